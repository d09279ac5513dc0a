#!/bin/sh
# Proves that the Secret Service pass cannot succeed without the service: runs
# run_secret_service_tests.sh with its session bus pointed at nothing (stand-ins for
# dbus-run-session and gnome-keyring-daemon first on PATH) and expects the contract test to
# fail rather than skip. Usage: secret_service_pass_check.sh <source dir> <build dir>
set -u
source_dir=${1:?source directory}
build=${2:?build directory}
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

cat >"$stubs/dbus-run-session" <<'STUB'
#!/bin/sh
# A session whose bus address leads nowhere.
[ "$1" = "--" ] && shift
DBUS_SESSION_BUS_ADDRESS="unix:path=$(dirname "$0")/no-bus" exec "$@"
STUB
cat >"$stubs/gnome-keyring-daemon" <<'STUB'
#!/bin/sh
cat >/dev/null
STUB
chmod +x "$stubs/dbus-run-session" "$stubs/gnome-keyring-daemon"

output=$(PATH="$stubs:$PATH" sh "$source_dir/platform/keychain/run_secret_service_tests.sh" "$build" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
  printf '%s\n' "$output"
  echo "FAIL: the Secret Service pass succeeded without a Secret Service"
  exit 1
fi
if ! printf '%s\n' "$output" | grep -q "FAILED  \] SecretServiceKeychainTest.KeepsTheContract"; then
  printf '%s\n' "$output"
  echo "FAIL: the pass failed (status $status), but not because the contract test did"
  exit 1
fi
echo "OK: without a Secret Service the pass fails (status $status)"
