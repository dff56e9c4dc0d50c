#!/bin/sh
# Runs a command on a virtual X display of its own, for the tests that need an X server:
#
#   scripts/xvfb-run.sh [-s "<server arguments>"] <command> [<argument>...]
#
# xvfb-run -a chooses the display number from the lock files in /tmp before it starts the server:
# a server of another process that has no lock file there yet, or no longer has one while it still
# shuts down, takes the same number, and the command then finds no server it may talk to ("could
# not connect to display"). Here the server chooses a free number itself (-displayfd: it names the
# number once every listening socket of that number is its own) and is not reset between clients
# (-noreset). The command runs once a client has reached the server; a server that does not come
# up is started again (three tries). Exits with the command's status, 1 when no server came up.
set -u

server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_args=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  sed -n '2,4p' "$0" >&2
  exit 2
fi

dir=$(mktemp -d -t xvfb-run.XXXXXX) || exit 1
server=
clean_up() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap clean_up EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server takes every cookie of its authority file, whatever display an entry names.
auth=$dir/Xauthority
cookie=$(mcookie)
: >"$auth"
xauth -f "$auth" add :0 . "$cookie" >/dev/null 2>&1

display=
for try in 1 2 3; do
  : >"$dir/display"
  # shellcheck disable=SC2086
  Xvfb -displayfd 3 $server_args -nolisten tcp -noreset -auth "$auth" 3>"$dir/display" >>"$dir/server.log" 2>&1 &
  server=$!
  waited=0
  while [ ! -s "$dir/display" ] && kill -0 "$server" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  number=$(tr -dc 0-9 <"$dir/display")
  if [ -n "$number" ] && kill -0 "$server" 2>/dev/null; then
    xauth -f "$auth" add ":$number" . "$cookie" >/dev/null 2>&1
    if ! command -v xdotool >/dev/null ||
       DISPLAY=":$number" XAUTHORITY="$auth" xdotool getmouselocation >/dev/null 2>>"$dir/server.log"; then
      display=":$number"
      break
    fi
  fi
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
done
if [ -z "$display" ]; then
  cat "$dir/server.log" >&2
  echo "xvfb-run.sh: no X server came up" >&2
  exit 1
fi

DISPLAY=$display XAUTHORITY=$auth "$@"
