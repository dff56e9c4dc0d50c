#!/usr/bin/env bash
# The main job: makes the demo CT task when missing and opens it with what the suite has so far.
set -euo pipefail
build="$1"
bin="$build/bin"
data="${ORVELLA_DEMO_DIR:-$build/demo}"
if [ -x "$bin/make_demo_task" ] && [ ! -d "$data/task" ]; then
  "$bin/make_demo_task" "$data/task"
fi
if [ -x "$bin/Voxa" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  # A display: the viewer's window.
  exec "$bin/Voxa" "$data/task"
elif [ -x "$bin/load_demo_task" ] && [ -d "$data/task" ]; then
  "$bin/load_demo_task" "$data/task"
  # The same task through the viewer's engine proxy, as the viewer will load and render it.
  if [ -x "$bin/render_demo" ]; then
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin/render_demo" "$data"
  fi
else
  echo "Built the suite in $build; no viewer to open yet."
fi
