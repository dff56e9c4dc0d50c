#!/usr/bin/env bash
# The main job: makes the demo CT task when missing and opens it with what the suite has so far.
set -euo pipefail
build="$1"
bin="$build/bin"
data="${ORVELLA_DEMO_DIR:-$build/demo}"
if [ -x "$bin/make_demo_task" ] && [ ! -d "$data/task" ]; then
  "$bin/make_demo_task" "$data/task"
fi
if [ -x "$bin/Voxa" ]; then
  exec "$bin/Voxa" "$data/task"
elif [ -x "$bin/load_demo_task" ] && [ -d "$data/task" ]; then
  exec "$bin/load_demo_task" "$data/task"
else
  echo "Built the suite in $build; no viewer to open yet."
fi
