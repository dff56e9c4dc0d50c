#!/usr/bin/env bash
# The SLNR tab of the running viewer on the demo task, on a virtual display: opens the task as the
# README's run does, waits for the load, clicks the Sellan tab, draws the arch curve of the task's
# saved demo state (SLNR_0.xml) on the axial image with Tools > Draw Spline, as a user draws the
# first curve, and waits until the curve's cross sections are made. Then it takes a screenshot and
# checks the axial image, the panorama pane and the cross-section pane (the frame logs their screen
# rectangles) for a picture each, and the axial image against a numpy slice of the volume file at
# the logged plane and window (check_slnr_screenshot.py).
#   Usage: slnr_tab_check.sh <build folder> [<output folder>]   (run under xvfb-run -a -s "-screen 0 1600x1000x24")
set -euo pipefail
build="$(cd "$1" && pwd)"
out="${2:-$build/slnr_check}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
mkdir -p "$out"
export ORVELLA_DEMO_DIR="$out/demo" ORVELLA_LOG_XYZ_PANES=1 ORVELLA_LOG_SLNR_PANES=1
# The task is kept between runs; the viewer's settings start afresh.
rm -rf "$out/demo/registry"
log="$out/voxa.log"
bash "$root/scripts/run-demo.sh" "$build" > "$log" 2>&1 &
voxa=$!
trap 'kill $voxa 2>/dev/null || true' EXIT
# The caution notice, then the main window; the XYZ view logs its panes once the volume is shown.
for _ in $(seq 1 60); do
  sleep 1
  if xdotool search --name "Orvella" > /dev/null 2>&1; then xdotool key Return || true; fi
  grep -q "^XYZ pane 3D" "$log" && break
done
grep -q "^XYZ pane 3D" "$log" || { echo "the viewer logged no loaded volume"; exit 1; }
sleep 2
read -r _ _ _ zx zy _ _ < <(grep "^XYZ pane Z" "$log" | tail -1)
# The Sellan tab is the second tab, above the top-left pane.
xdotool mousemove $((zx + 99)) $((zy - 14)) click 1
for _ in $(seq 1 60); do
  sleep 0.5
  grep -q "^SLNR axial corners" "$log" && break
done
grep -q "^SLNR axial corners" "$log" || { echo "the axial pane showed no image"; exit 1; }
sleep 1
import -window root "$out/slnr_axial.png"
# Tools > Draw Spline (the menu's seventh item).
xdotool mousemove 139 8 click 1
sleep 1
xdotool mousemove 185 163 click 1
sleep 1
# The state's control points, on the screen through the logged corners of the axial image.
read -r ix iy iw ih < <(grep "^SLNR axial image" "$log" | tail -1 | cut -d' ' -f4-)
corners="$(grep "^SLNR axial corners" "$log" | tail -1 | cut -d' ' -f4-)"
mapfile -t clicks < <(/usr/bin/python3 - "$out/demo/task/SLNR_0.xml" "$ix" "$iy" "$iw" "$ih" $corners <<'PY'
import re, sys
import numpy as np
text = open(sys.argv[1]).read()
points = [np.array([float(v) for v in m.split(",")]) for m in re.findall(r"<Vector>([^<]*)</Vector>", text)]
x, y, w, h = (int(v) for v in sys.argv[2:6])
a, b, c = np.array([float(v) for v in sys.argv[6:15]]).reshape(3, 3)
basis = np.stack([b - a, c - a], axis=1)
for p in points:
    (u, v), *_ = np.linalg.lstsq(basis, p - a, rcond=None)
    print("%d %d" % (round(x + u * w), round(y + v * h)))
PY
)
[ "${#clicks[@]}" -ge 3 ] || { echo "no arch points in the demo state"; exit 1; }
for i in "${!clicks[@]}"; do
  read -r px py <<< "${clicks[$i]}"
  xdotool mousemove "$px" "$py"
  sleep 0.3
  if [ "$i" -eq $((${#clicks[@]} - 1)) ]; then xdotool click --repeat 2 --delay 80 1; else xdotool click 1; fi
  sleep 0.3
done
# The curve is calculated and its cross sections rendered.
for _ in $(seq 1 120); do
  sleep 0.5
  grep -q "^SLNR curve calculated idle" "$log" && break
done
grep -q "^SLNR curve calculated" "$log" || { echo "no arch curve was made"; exit 1; }
sleep 4
xdotool mousemove 1590 990
sleep 1
import -window root "$out/slnr.png"
# The screenshot's areas and the axial image's plane, beside it.
grep "^SLNR" "$log" | tail -7 > "$out/slnr_panes.txt"
/usr/bin/python3 "$here/check_slnr_screenshot.py" "$log" "$out/slnr_axial.png" "$out/slnr.png" "$out/demo/task"
