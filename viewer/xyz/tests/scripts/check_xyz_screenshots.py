# Checks the XYZ tab screenshots: every pane's grey standard deviation above 10 before the drag,
# the 3D pane's mean absolute difference above 5 after it; prints the repaint times' median and
# 95th percentile. Exit status 1 when a check fails.
import subprocess
import sys
import numpy as np

def load(path):
    # ImageMagick writes the screenshot as raw grey bytes; its size from identify.
    w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    raw = subprocess.check_output(["convert", path, "-colorspace", "Gray", "-depth", "8", "gray:-"])
    return np.frombuffer(raw, np.uint8).reshape(h, w).astype(float)

panes_path, before_path, after_path, times_path = sys.argv[1:5]
before, after = load(before_path), load(after_path)
ok = True
for line in open(panes_path):
    _, _, name, x, y, w, h = line.split()
    x, y, w, h = int(x), int(y), int(w), int(h)
    region = before[y:y + h, x:x + w]
    sd = region.std()
    print("pane %-2s at (%d, %d) %dx%d: grey standard deviation %.1f" % (name, x, y, w, h, sd))
    ok &= sd > 10
    if name == "3D":
        diff = np.abs(after[y:y + h, x:x + w] - region).mean()
        print("pane 3D after the drag: mean absolute difference %.1f" % diff)
        ok &= diff > 5
times = [float(t) for t in open(times_path).read().split()]
if times:
    print("low-resolution repaints: %d, median %.1f ms, 95th percentile %.1f ms"
          % (len(times), np.median(times), np.percentile(times, 95)))
print("OK" if ok else "FAILED")
sys.exit(0 if ok else 1)
