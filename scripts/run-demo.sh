#!/usr/bin/env bash
# The main job: makes the demo CT task when missing and opens it with what the suite has so far.
set -euo pipefail
build="$1"
bin="$build/bin"
data="${ORVELLA_DEMO_DIR:-$build/demo}"
# A task made before the demo had its saved viewing state or its version-control file is made again.
if [ -x "$bin/make_demo_task" ] && { [ ! -d "$data/task" ] || [ ! -f "$data/task/SLNR_0.xml" ] ||
  [ ! -f "$data/task/ver_ctrl.txt" ]; }; then
  "$bin/make_demo_task" "$data/task"
fi
# The demo export that Pellar opens (build/bin/Pellar build/demo/export).
if [ -x "$bin/make_demo_export" ] && [ ! -f "$data/export/CT_Series/slices.pak" ]; then
  "$bin/make_demo_export" "$data/export"
fi
# The export's launcher (build/demo/export/Brannox) and, as its 64-bit build, the built Pellar.
if [ -x "$bin/BrannoxPellar" ] && [ -x "$bin/Pellar" ] && [ -d "$data/export" ]; then
  cp -f "$bin/BrannoxPellar" "$data/export/Brannox"
  mkdir -p "$data/export/bin/x64"
  ln -sfn "$(cd "$bin" && pwd)/Pellar" "$data/export/bin/x64/Pellar"
fi
if [ -x "$bin/Voxa" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  # A display: the viewer's window on the demo task. Unless a registry folder is chosen already, the
  # viewer runs on a registry of its own under the demo folder whose data folder is the task, so
  # the user's settings stay untouched.
  if [ -z "${HALVEX_REGISTRY_DIR:-}" ]; then
    export HALVEX_REGISTRY_DIR="$data/registry"
    mkdir -p "$HALVEX_REGISTRY_DIR"
    if [ ! -f "$HALVEX_REGISTRY_DIR/HKCU.reg" ]; then
      task="$(cd "$data/task" && pwd)"
      printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Halvex\\zrkd_v1.1\\General]\r\n"strDataDirectory"="%s"\r\n\r\n' \
        "${task//\\/\\\\}" > "$HALVEX_REGISTRY_DIR/HKCU.reg"
    fi
  fi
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
