"""Reference of the volume render's composition without scene objects: the ray-cast square
(ray.rgba, hr x hr RGBA, row 0 first) at 75 % (truncated), drawn as a linearly filtered texture
over a W x H output (out.bgra, BGRA, bottom row first). Prints the PSNR of the output's colour
channels over its interior (a two-pixel frame left out) and the smallest alpha."""
import sys

import numpy as np

folder, hr, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ray = np.fromfile(folder + "/ray.rgba", dtype=np.uint8).reshape(hr, hr, 4).astype(np.float64)
out = np.fromfile(folder + "/out.bgra", dtype=np.uint8).reshape(h, w, 4)
mix = np.floor(0.75 * ray[:, :, :3])

# Texel centres at (k + 0.5) / hr; output pixel centres at (i + 0.5) / w.
def axis(n_out):
    t = (np.arange(n_out) + 0.5) / n_out * hr - 0.5
    t = np.clip(t, 0, hr - 1)
    i0 = np.floor(t).astype(int)
    i1 = np.minimum(i0 + 1, hr - 1)
    return i0, i1, t - i0

x0, x1, fx = axis(w)
y0, y1, fy = axis(h)
top = mix[y0][:, x0] * (1 - fx)[None, :, None] + mix[y0][:, x1] * fx[None, :, None]
bottom = mix[y1][:, x0] * (1 - fx)[None, :, None] + mix[y1][:, x1] * fx[None, :, None]
ref = top * (1 - fy)[:, None, None] + bottom * fy[:, None, None]
got = out[:, :, 2::-1].astype(np.float64)  # BGR to RGB
inner = (slice(2, h - 2), slice(2, w - 2))
mse = np.mean((ref[inner] - got[inner]) ** 2)
psnr = 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)
print("psnr %.3f" % psnr)
print("alpha %d" % out[:, :, 3].min())
print("lit %d" % int((ref[inner].max(axis=2) > 20).sum()))
