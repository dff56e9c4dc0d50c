# The Airway tab's screenshots (see airway_tab_check.sh).
#   box <png> <x> <y> <w> <h> <pixels per mm>: the mid-sagittal X slice image at that screen
#     rectangle; prints the screen corners "ax ay bx by" of a box around the phantom's air passage.
#   result <png> <panes>: the result layout; the legend's colour column must be in the marking
#     table's colours dimmed to 80 % (truncated) with at least two of them, and the X and Z slice
#     images must not be flat (grey standard deviation above 10), and the marking tinted into the X
#     slice behind the centre must lie in the rows of the box that was drawn. Exit status 1 when a
#     check fails.
import subprocess
import sys
import numpy as np


def load(path):
    w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    raw = subprocess.check_output(["convert", path, "-depth", "8", "rgb:-"])
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(int)


def grey(rgb):
    return rgb.mean(axis=2)


# The box's extent behind the centre and its half height, mm.
BOX_NEAR, BOX_FAR, BOX_HALF_HEIGHT = 26, 49, 17.5


def back_side(image, w):
    return 1 if image[:, w // 2:].sum() < image[:, :w // 2].sum() else -1


def box(path, x, y, w, h, ppmm):
    image = grey(load(path)[y:y + h, x:x + w])
    # The jaws and teeth are in front; the air passage lies 36 mm behind the centre. The box runs
    # from 26 mm behind the centre to the back of the head, so that its sides hold the air around
    # the neck, which the segmentation needs beside the passage, and 35 mm high around the centre's
    # height, in the middle of the passage.
    back = back_side(image, w)
    near, far = w // 2 + back * int(BOX_NEAR * ppmm), w // 2 + back * int(BOX_FAR * ppmm)
    left, right = max(1, min(near, far)), min(w - 2, max(near, far))
    top, bottom = max(1, h // 2 - int(BOX_HALF_HEIGHT * ppmm)), min(h - 2, h // 2 + int(BOX_HALF_HEIGHT * ppmm))
    print(x + left, y + top, x + right, y + bottom)


def last_lines(panes_path):
    lines = {}
    for line in open(panes_path):
        parts = line.split()
        lines[" ".join(parts[:3])] = parts[3:]
    return lines


def result(path, panes_path):
    shot = load(path)
    lines = last_lines(panes_path)
    ok = True
    # The legend's colour column: the right tenth of its pane, without the white tick lines.
    lx, ly, lw, lh = map(int, lines["Airway pane Legend"])
    table = [int(c, 16) for c in lines["Airway legend colours"]]
    expected = {((c >> 16 & 0xFF) * 8 // 10, (c >> 8 & 0xFF) * 8 // 10, (c & 0xFF) * 8 // 10) for c in table}
    column = shot[ly:ly + lh, lx + int(lw * 0.9) + 1:lx + lw - 1].reshape(-1, 3)
    column = column[(column != 255).any(axis=1)]
    seen = [tuple(p) for p in column]
    matching = sum(1 for p in seen if p in expected)
    distinct = len({p for p in seen if p in expected})
    share = matching / max(1, len(seen))
    print("legend at (%d, %d) %dx%d: %.1f %% of its colour column in the table's colours, %d of them"
          % (lx, ly, lw, lh, 100 * share, distinct))
    ok &= share > 0.9 and distinct >= 2
    for name in ("AirwayXView", "AirwayZView"):
        key = "Airway image " + name
        if key not in lines:
            print("no %s image" % name)
            ok = False
            continue
        x, y, w, h = map(int, lines[key][:4])
        sd = grey(shot[y:y + h, x:x + w]).std()
        print("%s image at (%d, %d) %dx%d: grey standard deviation %.1f" % (name, x, y, w, h, sd))
        ok &= sd > 10
    # The tint behind the centre (clear of the volume of interest's outline around it, and above
    # the ruler's labels along the bottom): coloured pixels, none of them outside the drawn box's
    # rows (1.5 mm of slack for the slice's edges).
    if "Airway image AirwayXView" in lines:
        x, y, w, h = map(int, lines["Airway image AirwayXView"][:4])
        ppmm = float(lines["Airway image AirwayXView"][4])
        image = shot[y:y + h, x:x + w]
        back = back_side(grey(image), w)
        near, far = w // 2 + back * int((BOX_NEAR + 1) * ppmm), w // 2 + back * int(BOX_FAR * ppmm)
        margin = int(10 * ppmm)
        band = image[margin:h - margin, max(0, min(near, far)):min(w, max(near, far))]
        rows = np.nonzero(((band.max(axis=2) - band.min(axis=2)) > 40).any(axis=1))[0] + margin
        if len(rows) == 0:
            print("no tint behind the centre of the X slice")
            ok = False
        else:
            high, low = (h // 2 - rows.min()) / ppmm, (h // 2 - rows.max()) / ppmm
            print("tint in the X slice from %.1f mm above the centre to %.1f mm below, the box %.1f mm each way"
                  % (high, -low, BOX_HALF_HEIGHT))
            ok &= high <= BOX_HALF_HEIGHT + 1.5 and -low <= BOX_HALF_HEIGHT + 1.5
    print("OK" if ok else "FAILED")
    sys.exit(0 if ok else 1)


if sys.argv[1] == "box":
    box(sys.argv[2], *map(int, sys.argv[3:7]), float(sys.argv[7]))
else:
    result(sys.argv[2], sys.argv[3])
