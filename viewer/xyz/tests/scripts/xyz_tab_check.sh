#!/usr/bin/env bash
# The XYZ tab of the running viewer on the demo task, on a virtual display: opens the task as the
# README's run does, clicks the XYZ tab, takes a screenshot and checks each of the four panes (the
# view logs their screen rectangles) for a grey standard deviation above 10; then drags over the 3D
# pane for 2 seconds and checks that its region changed (mean absolute difference above 5), and
# prints the event-to-repaint times of the low-resolution images of the drag.
#   Usage: xyz_tab_check.sh <build folder> [<output folder>]   (run under xvfb-run -a -s "-screen 0 1280x1024x24")
set -euo pipefail
build="$(cd "$1" && pwd)"
out="${2:-$build/xyz_check}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
mkdir -p "$out"
export ORVELLA_DEMO_DIR="$out/demo" ORVELLA_LOG_XYZ_PANES=1 ORVELLA_LOG_XYZ_TIMING=1
# The viewer shows its window on the virtual display, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb
log="$out/voxa.log"
bash "$root/scripts/run-demo.sh" "$build" > "$log" 2>&1 &
voxa=$!
trap 'kill $voxa 2>/dev/null || true' EXIT
# The caution notice, then the main window and the loaded volume (the view logs its panes).
for _ in $(seq 1 60); do
  sleep 1
  if xdotool search --name "Orvella" > /dev/null 2>&1; then xdotool key Return || true; fi
  grep -q "^XYZ pane 3D" "$log" && break
done
grep -q "^XYZ pane 3D" "$log" || { echo "the XYZ view logged no panes"; exit 1; }
# Waits (at most a minute) until the log has more full-quality 3D images than the count given.
wait_full_image() {
  for _ in $(seq 1 120); do
    [ "$(grep -c "^XYZ ravo image .* full" "$log")" -gt "$1" ] && return 0
    sleep 0.5
  done
  echo "no full-quality 3D image came"
  return 1
}
wait_full_image 0
sleep 1
read -r _ _ _ zx zy _ _ < <(grep "^XYZ pane Z" "$log" | tail -1)
# The XYZ tab is the first tab, just above the top-left pane.
xdotool mousemove $((zx + 30)) $((zy - 14)) click 1
sleep 2
import -window root "$out/xyz_before.png"
read -r _ _ _ rx ry rw rh < <(grep "^XYZ pane 3D" "$log" | tail -1)
cx=$((rx + rw / 2)); cy=$((ry + rh / 2))
xdotool mousemove "$cx" "$cy" mousedown 1
for i in $(seq 1 40); do
  xdotool mousemove $((cx + i * rw / 100)) $((cy + i * rh / 200))
  sleep 0.05
done
fulls=$(grep -c "^XYZ ravo image .* full" "$log")
xdotool mouseup 1
wait_full_image "$fulls"
sleep 1
import -window root "$out/xyz_after.png"
grep "^XYZ pane" "$log" | tail -4 > "$out/panes.txt"
grep "^XYZ repaint" "$log" | awk '{print $3}' > "$out/repaint_ms.txt" || true
/usr/bin/python3 "$here/check_xyz_screenshots.py" "$out/panes.txt" "$out/xyz_before.png" "$out/xyz_after.png" \
  "$out/repaint_ms.txt"
