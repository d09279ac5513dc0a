#!/usr/bin/env bash
# Runs a command under a virtual X display of its own and exits with its status:
#   own-display.sh <Xvfb> <command> [argument]...
# Xvfb picks a free display number itself (taking its lock file atomically) and tells it through
# a pipe (-displayfd), so that starts side by side never share one, as those that look for a free
# number first and then start the server can. The display takes only the clients that show this
# run's random cookie (no TCP).
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: own-display.sh <Xvfb> <command> [argument]..." >&2
  exit 2
fi
xvfb=$1
shift

folder=$(mktemp -d "${TMPDIR:-/tmp}/own-display.XXXXXX")
server=
finish() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap finish EXIT

# One cookie for any display (family "wild", no address, no number): the number is not known yet.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$folder/Xauthority"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$cookie" |
  xauth -q -f "$folder/Xauthority" nmerge -

mkfifo "$folder/display"
"$xvfb" -displayfd 3 -auth "$folder/Xauthority" -nolisten tcp -screen 0 1280x1024x24 \
  3>"$folder/display" 2>"$folder/server.log" &
server=$!
# The number comes once the server takes clients; end of file when it could not start.
number=
read -r number <"$folder/display" || true
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "own-display.sh: Xvfb did not start:" >&2
  cat "$folder/server.log" >&2
  exit 1
fi

status=0
DISPLAY=":$number" XAUTHORITY="$folder/Xauthority" "$@" || status=$?
exit "$status"
