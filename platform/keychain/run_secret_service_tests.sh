#!/bin/sh
# Runs the keychain contract tests against a throwaway Secret Service (gnome-keyring on a
# private session bus, with a login keyring unlocked by a fixed test password), so the
# Secret Service backend is checked too. Fails when that service cannot be reached: the
# contract test would otherwise skip and the pass would prove nothing. Leaks are checked, but
# for the weak references GIO keeps for libsecret's item proxies (scripts/lsan-secret-service.supp).
# Usage: run_secret_service_tests.sh <build dir>
set -eu
build=${1:?build directory}
root=$(cd "$(dirname "$0")/../.." && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/scripts/lsan-secret-service.supp:fast_unwind_on_malloc=0"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/data KEYCHAIN_TESTS_REQUIRE_SECRET_SERVICE=1 dbus-run-session -- sh -c '
  printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  "$0"/platform/keychain/platform_keychain_tests --gtest_filter="SecretService*"' "$build"
