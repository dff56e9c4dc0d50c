#!/usr/bin/python3
"""Drives the exported-data viewer on an X display (run it under xvfb-run) with X events sent by
xdotool, and checks what the screen shows.

  pellar_x_drive.py SCENARIO PELLAR EXPORT WORKDIR

PELLAR is the program, EXPORT the export folder it opens (its window is titled
"Pellar - <folder name>"), WORKDIR a folder for screenshots and files. Scenarios:

  exit        File > Exit ends the program, with exit status 0.
  statusbar   View > Status Bar hides the status bar and shows it again.
  icons       every tool bar button shows an icon: 14 coloured tiles in the tool bar row, no text
              buttons and no overflow button.
  histogram   the Histogram pane, floated off the frame, changes the Z slice's grey when its pivot
              is dragged.
  peak_shown  the program's peak memory (/usr/bin/time -v) until its window has shown.
  peak_refused  the same for an export it refuses: its messages answered, it ends by itself.
  export      File > Export Slices into WORKDIR/out, then three Cancel clicks and Esc while it
              runs: the program lives on, the progress dialog closes, every file is a whole bitmap.
  panes       as the window opens: the Information pane's tool bar shows two 16 x 16 images, the
              histogram's "Range" stands in a group box frame, the histogram control and the
              position overview's text are large enough to read.
  rulers      the rulers in the gaps between the slice windows and the bottom one carry whole
              numbers between their ticks, the bottom one above the status bar.

Prints the figures; exit status 1 with the reason when a check fails.
"""
import os
import struct
import subprocess
import sys
import time

import numpy as np
from PIL import Image


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def xdo(*args, check=True):
    result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True)
    if check and result.returncode != 0:
        fail("xdotool %s: %s" % (" ".join(str(a) for a in args), result.stderr.strip()))
    return result.stdout.strip()


def find_window(name, seconds):
    """The first window whose name matches, looked for one call at a time (xdotool's own wait
    meets X errors when short-lived windows go away while it walks the tree); None when none came."""
    end = time.time() + seconds
    while time.time() < end:
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
        ids = result.stdout.split()
        if result.returncode == 0 and ids:
            return ids[0]
        time.sleep(0.2)
    return None


def geometry(window):
    out = xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def shot(workdir, name):
    path = os.path.join(workdir, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int32)


class Viewer:
    def __init__(self, pellar, export):
        self.process = subprocess.Popen([pellar, export])
        self.title = "Pellar - " + os.path.basename(os.path.normpath(export))
        self.window = find_window(self.title, 60)
        if not self.window:
            self.stop()
            fail("no window titled %r" % self.title)
        time.sleep(3)  # the slices drawn, the panes laid out
        self.focus()

    def focus(self):
        xdo("windowfocus", "--sync", self.window, check=False)
        time.sleep(0.3)

    def keys(self, *keys, pause=0.6):
        for key in keys:
            xdo("key", key)
            time.sleep(pause)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def z_cell(screen):
    """The Z slice window's rectangle (x, y, w, h): left of the position overview, whose picture
    has the dark ground RGB(8, 12, 20), as wide as the overview is high times the export's
    aspect (the caller's exports are square in X and Y)."""
    r, g, b = screen[..., 0], screen[..., 1], screen[..., 2]
    dark = (r == 8) & (g == 12) & (b == 20)
    ys, xs = np.nonzero(dark)
    if len(xs) < 1000:
        fail("no position overview found")
    rows = np.nonzero(dark.sum(axis=1) > 0.3 * (xs.max() - xs.min()))[0]
    cols = np.nonzero(dark.sum(axis=0) > 0.3 * (ys.max() - ys.min()))[0]
    top, bottom, left = rows.min(), rows.max() + 1, cols.min()
    side = bottom - top
    return left - 18 - side, top, side, side


def scenario_exit(viewer, workdir):
    viewer.keys("alt+f", "x")
    end = time.time() + 15
    while viewer.alive() and time.time() < end:
        time.sleep(0.2)
    if viewer.alive():
        fail("Pellar still runs after File > Exit")
    print("exit status", viewer.process.returncode)
    if viewer.process.returncode != 0:
        fail("Pellar ended with status %d" % viewer.process.returncode)


def status_strip(screen, window):
    x, y, w, h = geometry(window)
    return screen[y + h - 20:y + h, x:x + w]


def scenario_statusbar(viewer, workdir):
    shown = status_strip(shot(workdir, "status_shown"), viewer.window)
    viewer.keys("alt+v", "s")
    hidden = status_strip(shot(workdir, "status_hidden"), viewer.window)
    viewer.keys("alt+v", "s")
    again = status_strip(shot(workdir, "status_again"), viewer.window)
    gone = float(np.abs(shown - hidden).mean())
    back = float(np.abs(shown - again).mean())
    print("status strip change when hidden", round(gone, 2), "when shown again", round(back, 2))
    if gone < 3:
        fail("View > Status Bar left the status bar in place")
    if back > 1:
        fail("View > Status Bar did not bring the status bar back")


def tiles(screen, top, bottom):
    """Boxes (x0, y0, x1, y1) of the square tiles between the rows: blocks of 20 to 44 pixels
    darker than the bars' light ground, as the icons' tiles are, enabled, disabled (grey) or
    checked; text is dark in thin strokes only."""
    band = screen[top:bottom]
    mask = band.sum(axis=2) < 550
    seen = np.zeros_like(mask)
    boxes = []
    height, width = mask.shape
    for y0 in range(height):
        for x0 in np.nonzero(mask[y0] & ~seen[y0])[0]:
            stack = [(y0, x0)]
            seen[y0, x0] = True
            xs, ys = [], []
            while stack:
                y, x = stack.pop()
                xs.append(x)
                ys.append(y)
                for ny, nx in ((y + 1, x), (y - 1, x), (y, x + 1), (y, x - 1)):
                    if 0 <= ny < height and 0 <= nx < width and mask[ny, nx] and not seen[ny, nx]:
                        seen[ny, nx] = True
                        stack.append((ny, nx))
            w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
            if 20 <= w <= 44 and 20 <= h <= 44 and len(xs) > 0.5 * w * h:
                boxes.append((min(xs), min(ys) + top, max(xs) + 1, max(ys) + 1 + top))
    return sorted(boxes)


def scenario_icons(viewer, workdir):
    screen = shot(workdir, "icons")
    x, y, w, h = geometry(viewer.window)
    # The tool bar row lies between the menu bar and the slice windows, in the window's top 80 rows.
    found = tiles(screen[:, x:x + w], y + 20, y + 80)
    print("tool bar tiles", len(found), found)
    if len(found) != 14:
        fail("%d tool bar buttons show an icon, 14 should" % len(found))
    # Side by side in one row, none hidden behind an overflow button.
    middles = [(b[1] + b[3]) / 2 for b in found]
    if max(middles) - min(middles) > 3:
        fail("the tool bar icons are not in one row")


def find_histogram(screen):
    """The histogram control: its pivot (where its green lines cross) and its rectangle (the green
    horizontal line spans the data window, the vertical one the grey range). The slice windows'
    green cursor lines are vertical only."""
    r, g, b = screen[..., 0], screen[..., 1], screen[..., 2]
    green = (r == 0) & (g == 255) & (b == 0)
    line = green | ((r == 0) & (g == 0) & (b == 255))  # the blue curve may run along the line
    best = (0, 0, 0, 0)  # run length, row, first and last column
    for y in np.nonzero(green.sum(axis=1) > 20)[0]:
        xs = np.nonzero(line[y])[0]
        breaks = np.nonzero(np.diff(xs) > 3)[0]
        starts = np.concatenate(([0], breaks + 1))
        ends = np.concatenate((breaks, [len(xs) - 1]))
        for s0, e0 in zip(starts, ends):
            if xs[e0] - xs[s0] + 1 > best[0]:
                best = (xs[e0] - xs[s0] + 1, y, xs[s0], xs[e0])
    length, py, left, right = best
    if length < 60:
        fail("no histogram control found")
    # The vertical line: the column of the run with the longest green stretch through the row
    # (the blue curve may cross it at the pivot: gaps of two pixels are bridged).
    best_col = (0, 0, 0, 0)
    for x in range(left, right + 1):
        top = bottom = py
        while top > 0 and green[max(0, top - 3):top, x].any():
            top -= 1
        while bottom + 1 < green.shape[0] and green[bottom + 1:bottom + 4, x].any():
            bottom += 1
        if bottom - top > best_col[0]:
            best_col = (bottom - top, x, top, bottom)
    height, px, top, bottom = best_col
    if height < 10:
        fail("no pivot in the histogram control")
    return px, py, left, right, top, bottom


def caption_above(screen, left, right, top):
    """The middle row of the caption text above the control: going up from the control, past the
    plain margin of the form, the first run of rows with text in them."""
    rows = []
    for y in range(top - 3, max(0, top - 80), -1):
        row = screen[y, left:right].mean(axis=1)
        textured = row.std() > 12
        if textured:
            rows.append(y)
        elif rows:
            break
    return (rows[0] + rows[-1]) // 2 if rows else None


def scenario_histogram(viewer, workdir):
    before = shot(workdir, "histogram_docked")
    px, py, left, right, top, bottom = find_histogram(before)
    print("docked control", left, top, right, bottom, "pivot", px, py)
    caption = caption_above(before, left, right, top)
    if caption is None:
        fail("no caption above the histogram found")
    print("caption row", caption)
    # Float the pane: a double click on its caption.
    xdo("mousemove", left + 5, caption)
    xdo("click", "--repeat", 2, "--delay", 80, 1)
    time.sleep(1.5)
    floated = shot(workdir, "histogram_floated")
    px, py, left2, right2, top2, bottom2 = find_histogram(floated)
    print("floated control", left2, top2, right2, bottom2, "pivot", px, py)
    if (left2, top2) == (left, top):
        fail("the Histogram pane did not float")
    zx, zy, zw, zh = z_cell(floated)
    grey0 = float(floated[zy + 3:zy + zh - 3, zx + 3:zx + zw - 3].mean())
    # Drag the pivot down near the bottom: a lower output level, darker slices.
    xdo("mousemove", px, py)
    xdo("mousedown", 1)
    steps = 12
    for i in range(1, steps + 1):
        xdo("mousemove", px, py + (bottom2 - 2 - py) * i // steps)
        time.sleep(0.05)
    xdo("mouseup", 1)
    time.sleep(1.5)
    after = shot(workdir, "histogram_dragged")
    grey1 = float(after[zy + 3:zy + zh - 3, zx + 3:zx + zw - 3].mean())
    print("Z cell mean grey before", round(grey0, 1), "after", round(grey1, 1))
    if grey0 - grey1 < 10:
        fail("the drag in the floated Histogram pane left the Z slice's grey")


def components(mask, diagonal=False):
    """Boxes (x0, y0, x1, y1) of the 4-connected (or 8-connected) groups of set pixels."""
    seen = np.zeros_like(mask)
    boxes = []
    height, width = mask.shape
    for y0, x0 in zip(*np.nonzero(mask)):
        if seen[y0, x0]:
            continue
        stack = [(y0, x0)]
        seen[y0, x0] = True
        xs, ys = [], []
        while stack:
            y, x = stack.pop()
            xs.append(x)
            ys.append(y)
            steps = ((1, 0), (-1, 0), (0, 1), (0, -1)) + (((1, 1), (1, -1), (-1, 1), (-1, -1)) if diagonal else ())
            for dy, dx in steps:
                ny, nx = y + dy, x + dx
                if 0 <= ny < height and 0 <= nx < width and mask[ny, nx] and not seen[ny, nx]:
                    seen[ny, nx] = True
                    stack.append((ny, nx))
        boxes.append((min(xs), min(ys), max(xs) + 1, max(ys) + 1))
    return boxes


def grid_cells(screen):
    """The Z window's and the Y window below it: (x, y, w, h) each. The Y window ends where the
    white bottom ruler starts."""
    zx, zy, zw, zh = z_cell(screen)
    top = zy + zh + 18
    bottom = top
    while bottom < screen.shape[0] and (screen[bottom, zx:zx + zw].sum(axis=1) > 750).mean() < 0.6:
        bottom += 1
    return (zx, zy, zw, zh), (zx, top, zw, bottom - top)


def ruler_numbers(strip, horizontal):
    """The boxes of the glyphs in a ruler strip: dark groups (their grey edges with them) more
    than one pixel along the ruler (ticks are one pixel) and at least five across it, all inside
    the strip."""
    dark = strip.sum(axis=2) < 600
    if not horizontal:
        dark = dark.T
    thickness = dark.shape[0]
    return [b for b in components(dark, diagonal=True)
            if 2 <= b[2] - b[0] <= 12 and 5 <= b[3] - b[1] < thickness - 1 and b[1] > 0 and b[3] < thickness]


def scenario_rulers(viewer, workdir):
    screen = shot(workdir, "rulers")
    (zx, zy, zw, zh), (yx, yy, yw, yh) = grid_cells(screen)
    print("Z window", zx, zy, zw, zh, "Y window", yx, yy, yw, yh)
    strips = {
        "between Z and Y": (screen[zy + zh:yy, zx:zx + zw], True),
        "between Y and X": (screen[yy:yy + yh, yx + yw:yx + yw + 18], False),
        "below Y": (screen[yy + yh:yy + yh + 18, yx:yx + yw], True),
    }
    for name, (strip, horizontal) in strips.items():
        found = ruler_numbers(strip, horizontal)
        print("ruler", name, "whole numbers", len(found), found[:6])
        if len(found) < 3:
            fail("the ruler %s shows %d whole numbers" % (name, len(found)))
    # The bottom ruler lies wholly above the status bar.
    x, y, w, h = geometry(viewer.window)
    status = y + h - 1
    while status > 0 and float(np.abs(screen[status, x:x + w] - screen[y + h - 3, x:x + w]).mean()) < 8:
        status -= 1
    print("bottom ruler ends at", yy + yh + 18, "status bar starts below", status)
    if yy + yh + 18 > status + 1:
        fail("the bottom ruler runs under the status bar")


def pane_tool_images(screen, left, top, bottom):
    """Boxes of the Information pane's tool bar images: the groups of their dark bars, RGB(40, 44,
    52), right of left, between top and bottom."""
    region = screen[top:bottom, left:]
    dark = (region[..., 0] == 40) & (region[..., 1] == 44) & (region[..., 2] == 52)
    ys, xs = np.nonzero(dark)
    if len(xs) == 0:
        return []
    # Split at column gaps wider than the gap between two bars of one image.
    order = np.sort(np.unique(xs))
    groups, start = [], order[0]
    for a, b in zip(order[:-1], order[1:]):
        if b - a > 4:
            groups.append((start, a))
            start = b
    groups.append((start, order[-1]))
    boxes = []
    for g0, g1 in groups:
        sel = (xs >= g0) & (xs <= g1)
        boxes.append((left + g0, top + ys[sel].min(), left + g1 + 1, top + ys[sel].max() + 1))
    return boxes


def group_box_frame(screen, left, right, top):
    """The rectangle (x0, y0, x1, y1) of a frame in the 120 rows below top that starts at the
    control's left edge: a line differing from the form's ground over at least 100 pixels, with
    sides at both its ends that go down 36 of 40 pixels."""
    for y in range(top, min(screen.shape[0] - 45, top + 120)):
        ground = np.median(screen[y + 2:y + 40, left:right].reshape(-1, 3), axis=0)
        row = np.abs(screen[y, left - 6:right + 6] - ground).sum(axis=1) > 24
        xs = np.nonzero(row)[0]
        if len(xs) < 100:
            continue
        runs = np.split(xs, np.nonzero(np.diff(xs) > 1)[0] + 1)
        run = max(runs, key=len)
        if len(run) < 100 or run[0] == 0 or run[0] > 12 or run[-1] == len(row) - 1:
            continue
        x0, x1 = left - 6 + run[0], left - 6 + run[-1]
        # The sides, near the line's ends (a frame's corners may be rounded).
        down = lambda x: max(int((np.abs(screen[y:y + 40, c] - ground).sum(axis=1) > 24).sum()) for c in range(x - 2, x + 3))
        if down(x0) >= 36 and down(x1) >= 36:
            return x0, y, x1, y + 40
    return None


def overview_text_height(screen):
    """The median height of the green text lines in the left column of the position overview
    (left of its picture's cursor lines)."""
    zx, zy, zw, zh = z_cell(screen)
    cell = screen[zy:zy + zh, zx + zw + 18:zx + zw + 18 + zh * 2 // 5]
    green = (cell[..., 0] < 120) & (cell[..., 1] > 100) & (cell[..., 2] < 120)
    rows = np.nonzero(green.sum(axis=1) > 0)[0]
    if len(rows) < 10:
        fail("no text in the position overview")
    lines = np.split(rows, np.nonzero(np.diff(rows) > 1)[0] + 1)
    return float(np.median([len(line) for line in lines]))


def scenario_panes(viewer, workdir):
    screen = shot(workdir, "panes")
    x, y, w, h = geometry(viewer.window)
    print("window", x, y, w, h)
    zx, zy, zw, zh = z_cell(screen)
    # Right of the overview's ruler.
    images = pane_tool_images(screen, zx + zw + 18 + zh + 20, y + 80, y + h)
    print("Information tool bar images", images)
    if len(images) != 2:
        fail("%d images in the Information pane's tool bar, 2 should" % len(images))
    for box in images:
        if not (8 <= box[2] - box[0] <= 16 and 8 <= box[3] - box[1] <= 16):
            fail("an Information tool bar image of %d x %d" % (box[2] - box[0], box[3] - box[1]))
    if abs(images[0][1] - images[1][1]) > 8 or images[1][0] - images[0][2] > 40:
        fail("the Information tool bar images are not side by side")
    px, py, left, right, top, bottom = find_histogram(screen)
    print("histogram control", left, top, right, bottom)
    if bottom - top < 100:
        fail("the histogram control is %d pixels high" % (bottom - top))
    frame = group_box_frame(screen, left, right, bottom + 4)
    print("Range group box", frame)
    if frame is None:
        fail("no group box frame below the histogram")
    text = overview_text_height(screen)
    print("overview text line height", text)
    if text < 9:
        fail("the position overview's text is %.1f pixels high" % text)


def whole_bitmap(path):
    data = open(path, "rb").read()
    if len(data) < 54 or data[:2] != b"BM":
        return False
    size, = struct.unpack_from("<I", data, 2)
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    stride = (bits * width + 31) // 32 * 4
    return size == len(data) and offset + stride * abs(height) <= len(data)


def scenario_export(viewer, workdir):
    out = os.path.join(workdir, "out")
    os.makedirs(out, exist_ok=True)
    viewer.keys("alt+f", "e")
    chooser = find_window("Select export data folder", 10)
    if not chooser:
        fail("no folder chooser")
    # The folder typed and Return; all again while the chooser stays open (on a busy machine its
    # first keys can be lost).
    dialog = None
    for attempt in range(3):
        xdo("windowfocus", "--sync", chooser, check=False)
        time.sleep(0.5)
        xdo("key", "ctrl+a")
        xdo("type", "--delay", 5, out)
        xdo("key", "Return")
        end = time.time() + 10
        while not dialog and time.time() < end:
            dialog = find_window("Exporting Files", 0.5)
            if not dialog and not find_window("Select export data folder", 0.1):
                dialog = find_window("Exporting Files", max(0, end - time.time()))
                break
        if dialog or not find_window("Select export data folder", 0.1):
            break
        print("the chooser stayed open after attempt", attempt + 1)
    if not dialog:
        windows = xdo("search", "--onlyvisible", "--pid", viewer.process.pid, "", check=False).split()
        fail("no progress dialog; the program shows %s" % [xdo("getwindowname", w, check=False) for w in windows])
    # The keys go to the dialog (there is no window manager to give it the focus).
    xdo("windowfocus", dialog, check=False)
    time.sleep(0.3)
    x, y, w, h = geometry(dialog)
    # Cancel at (174, 60), 50 x 14 of the 231 x 81 dialog units.
    cx, cy = x + w * 199 // 231, y + h * 67 // 81
    written = len(os.listdir(out))
    xdo("mousemove", cx, cy)
    shot(workdir, "export_dialog")
    xdo("click", "--repeat", 3, "--delay", 1, 1)
    xdo("key", "Escape")
    time.sleep(3)
    print("files when cancelled", written, "in the end", len(os.listdir(out)))
    if not viewer.alive():
        fail("Pellar ended (status %d)" % viewer.process.returncode)
    if find_window("Exporting Files", 1):
        fail("the progress dialog stays open")
    files = os.listdir(out)
    if not files:
        fail("no file written")
    broken = [f for f in files if not whole_bitmap(os.path.join(out, f))]
    if broken:
        fail("files cut short: %s" % broken[:5])
    total = len(files)
    print("whole files", total)


def peak(pellar, export, workdir, ending):
    """The program run under /usr/bin/time -v: "shown" ends it once its window has shown,
    "refused" answers its messages until it ends by itself. Prints time's report."""
    report = os.path.join(workdir, "time.txt")
    timer = subprocess.Popen(["/usr/bin/time", "-v", "-o", report, pellar, export])
    end = time.time() + 120
    child = None
    while child is None and time.time() < end and timer.poll() is None:
        try:
            with open("/proc/%d/task/%d/children" % (timer.pid, timer.pid)) as f:
                child = int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            time.sleep(0.05)
    if ending == "shown":
        title = "Pellar - " + os.path.basename(os.path.normpath(export))
        if not find_window(title, 60):
            fail("no window titled %r" % title)
        time.sleep(3)
        if child:
            os.kill(child, 15)
    else:
        # Each message box the program shows gets Return, until it has ended.
        while timer.poll() is None and time.time() < end:
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(child), ""],
                                    capture_output=True, text=True)
            for window in result.stdout.split():
                xdo("windowfocus", window, check=False)
                xdo("key", "Return", check=False)
            time.sleep(0.5)
        if timer.poll() is None:
            if child:
                os.kill(child, 9)
            timer.wait()
            print(open(report).read())
            fail("the program did not end after its messages")
    timer.wait()
    print(open(report).read())


def main():
    scenario, pellar, export, workdir = sys.argv[1:5]
    if scenario.startswith("peak_"):
        peak(pellar, export, workdir, scenario[5:])
        print("OK")
        return
    viewer = Viewer(pellar, export)
    try:
        globals()["scenario_" + scenario](viewer, workdir)
    finally:
        viewer.stop()
    print("OK")


main()
