#!/usr/bin/env bash
# The Airway tab of the running viewer on the demo task, on a virtual display: opens the task as the
# README's run does, picks Tools > Draw Airway (the Airway tab in its drawing layout), draws the
# airway box in the X slice around the air passage that the X slice shows behind the tongue, and
# waits for the result layout. The screenshot of the result must show the legend in the colours of
# the marking table, slice panes that are not flat, and the marking in the X slice within the rows
# of the box that was drawn (airway_screenshot_check.py).
#   Usage: airway_tab_check.sh <build folder> [<output folder>]   (run under xvfb-run -a -s "-screen 0 1280x1024x24")
set -euo pipefail
build="$(cd "$1" && pwd)"
out="${2:-$build/airway_check}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
mkdir -p "$out"
export ORVELLA_DEMO_DIR="$out/demo" ORVELLA_LOG_XYZ_PANES=1 ORVELLA_LOG_AIRWAY_PANES=1
log="$out/voxa.log"
bash "$root/scripts/run-demo.sh" "$build" > "$log" 2>&1 &
voxa=$!
trap 'kill $voxa 2>/dev/null || true' EXIT
# Waits (at most the seconds given) until the log has a line matching the pattern.
wait_for() {
  for _ in $(seq 1 $(($2 * 2))); do
    grep -q "$1" "$log" && return 0
    sleep 0.5
  done
  echo "waited in vain for: $1"
  return 1
}
# The caution notice, then the main window and the loaded volume (the XYZ view logs its panes).
for _ in $(seq 1 60); do
  sleep 1
  if xdotool search --name "Orvella" > /dev/null 2>&1; then xdotool key Return || true; fi
  grep -q "^XYZ pane 3D" "$log" && break
done
wait_for "^XYZ ravo image .* full" 60
sleep 1
# Tools > Draw Airway (the menu's title at (140, 8) of the full-screen main window; the command is
# its last item): the Airway tab in its drawing layout, with the airway tool on; a second time the
# tool goes and the tab stays.
draw_airway() {
  xdotool mousemove 140 8 click 1
  sleep 1
  xdotool key Up
  sleep 0.3
  xdotool key Return
  sleep 2
}
draw_airway
wait_for "^Airway image AirwayZView" 30
draw_airway
# The demo shows the phantom turned by 45 degrees: a turn of the Z slice by a drag around its centre
# brings its mid-sagittal plane into the X slice, so that the box the tool draws there is centred
# on the air passage across the face.
read -r _ _ _ zx zy zw zh _ < <(grep "^Airway image AirwayZView" "$log" | tail -1)
cx=$((zx + zw / 2)); cy=$((zy + zh / 2))
arc() {  # points on a circle of the radius around the centre, from degree $2 to $3 by $4
  for a in $(seq "$2" "$4" "$3"); do
    awk -v a="$a" -v r="$1" -v x="$cx" -v y="$cy" 'BEGIN { t = a * 3.14159265 / 180; printf "%d %d\n", x + r * cos(t), y - r * sin(t) }'
  done
}
read -r px py < <(arc 120 20 20 1)
xdotool mousemove "$px" "$py" mousedown 1
while read -r px py; do
  xdotool mousemove "$px" "$py"
  sleep 0.05
done < <(arc 132 20 -25 -1)
xdotool mouseup 1
sleep 3
draw_airway
import -window root "$out/airway_drawing.png"
read -r _ _ _ ix iy iw ih ppmm < <(grep "^Airway image AirwayXView" "$log" | tail -1)
read -r ax ay bx by < <(/usr/bin/python3 "$here/airway_screenshot_check.py" box "$out/airway_drawing.png" \
  "$ix" "$iy" "$iw" "$ih" "$ppmm")
echo "airway box from ($ax, $ay) to ($bx, $by)"
xdotool mousemove "$ax" "$ay" click 1
for i in $(seq 1 10); do
  xdotool mousemove $((ax + (bx - ax) * i / 10)) $((ay + (by - ay) * i / 10))
  sleep 0.05
done
xdotool click --repeat 2 --delay 60 1
sleep 2
import -window root "$out/airway_box.png"
# The marking job, then the result layout with its images.
wait_for "^Airway layout 2" 120
wait_for "^Airway image AirwayRavoView" 60
sleep 3
import -window root "$out/airway_result.png"
grep "^Airway pane\|^Airway image\|^Airway legend" "$log" > "$out/panes.txt"
/usr/bin/python3 "$here/airway_screenshot_check.py" result "$out/airway_result.png" "$out/panes.txt"
