#include "rendering/render/Organ.h"

#include "rendering/render/RayCaster.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A centre coordinate truncated toward zero; NaN reads as 0 and values far outside any volume
// saturate, so that offsets added to them cannot overflow.
std::int64_t TruncCentre(double v) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (!(v == v)) return 0;
  if (v >= kLimit) return std::int64_t{1} << 62;
  if (v <= -kLimit) return -(std::int64_t{1} << 62);
  return static_cast<std::int64_t>(v);
}

std::uint64_t ClampIndex(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<std::uint64_t>(std::clamp(v, lo, hi));
}

std::uint64_t Square(std::int64_t d) {
  const auto u = static_cast<std::uint64_t>(d < 0 ? -d : d);
  return u * u;
}

// Calls f(dx, dy, dz) for the offsets of the cube of half-side r, dz outermost and dx innermost,
// each ascending; a sphere leaves out the offsets farther than r from the centre.
template <class F>
void ForEachOffset(std::int64_t r, bool sphere, F&& f) {
  const std::uint64_t r2 = r > 0 ? Square(r) : 0;
  for (std::int64_t dz = -r; dz <= r; ++dz)
    for (std::int64_t dy = -r; dy <= r; ++dy)
      for (std::int64_t dx = -r; dx <= r; ++dx) {
        if (sphere && Square(dx) + Square(dy) + Square(dz) > r2) continue;
        f(dx, dy, dz);
      }
}

// The smoothing kernel w(a, b, c) = exp(-(a^2 + b^2 + c^2) / 2) for a, b, c in -2..2, divided by
// its sum (added up with c outermost and a innermost), and the element offsets of the
// neighbourhood in a volume of first and second extents nx, ny; both indexed [c][b][a].
struct SmoothingKernel {
  double w[5][5][5];
  std::int64_t offset[5][5][5];

  SmoothingKernel(std::uint64_t nx, std::uint64_t ny) {
    double sum = 0.0;
    for (int c = -2; c <= 2; ++c)
      for (int b = -2; b <= 2; ++b)
        for (int a = -2; a <= 2; ++a) {
          const double v = std::exp(-static_cast<double>(a * a + b * b + c * c) / 2.0);
          w[c + 2][b + 2][a + 2] = v;
          sum += v;
          offset[c + 2][b + 2][a + 2] =
              (c * static_cast<std::int64_t>(ny) + b) * static_cast<std::int64_t>(nx) + a;
        }
    for (auto& plane : w)
      for (auto& row : plane)
        for (double& v : row) v /= sum;
  }

  // Weighted sum over the neighbourhood of the element at base, c outermost, a innermost.
  double Apply(const short* data, std::int64_t base) const {
    double s = 0.0;
    for (int c = 0; c < 5; ++c)
      for (int b = 0; b < 5; ++b)
        for (int a = 0; a < 5; ++a) s += w[c][b][a] * static_cast<double>(data[base + offset[c][b][a]]);
    return s;
  }
};

}  // namespace

Organ::~Organ() {
  std::printf(" destructore is called\n");
  // The ray volume is a view of the voxels (useBricks is never set here): only the record goes.
  delete bricks;
  bricks = nullptr;
  std::printf(" destructor end\n");
}

void Organ::AnalyseVolume() {
  if (valueCounts.size() != static_cast<std::size_t>(kValueBins))
    valueCounts.assign(kValueBins, 0);
  else
    std::fill(valueCounts.begin(), valueCounts.end(), 0);
  if (volume && volume->data) {
    const std::uint64_t count = volume->nx * volume->ny * volume->nz;
    const short* const data = volume->data;
    for (std::uint64_t i = 0; i < count; ++i) {
      const short v = data[i];
      if (v >= 0 && v < kValueBins) ++valueCounts[static_cast<std::size_t>(v)];
    }
  }
  modeValue = 0;
  modeCount = 0;
  for (int v = 0; v < kValueBins; ++v) {
    if (valueCounts[static_cast<std::size_t>(v)] > modeCount) {
      modeCount = valueCounts[static_cast<std::size_t>(v)];
      modeValue = v;
    }
  }
}

void Organ::hookedFunctionBySliceLoaded() { std::printf("Organ::hookedFunctionBySliceLoaded called\n"); }

double Organ::SetVoxelSize(double sx, double sy, double sz) {
  voxelSizeX = sx;
  voxelSizeY = sy;
  voxelSizeZ = sz;
  voxelRatio = sz / sx;
  if (volume && mist) {
    volume->sx = mist->sx = sx;
    volume->sy = mist->sy = sy;
    volume->sz = mist->sz = sz;
  }
  return sz / sx;
}

int Organ::ResizeMist(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double sx, double sy, double sz) {
  // The old views go; nothing may keep pointing at them.
  markVolume = maskVolume = nullptr;
  hasMarkAndMask = 0;

  // Sizes one byte grid with its edge lengths and makes a new view of it.
  const auto resize = [&](const char* name, CByteGrid3D& grid, VolumeView<unsigned char>*& view, bool report) {
    std::printf("before %s resize %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, nx, ny, nz);
    if (!grid.Resize(nx, ny, nz) && report) std::printf("insufficient memory\n");
    grid.dSpacingX = sx;
    grid.dSpacingY = sy;
    grid.dSpacingZ = sz;
    delete view;
    view = nullptr;
    MakeVolumeView(grid, view);
    std::printf("after %s resize %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, nx, ny, nz);
  };
  resize("dataMist", dataMist, mist, true);

  if (!hasMaskMist) {
    if (mist->data) return 0;
    FreeMist();
    return -1;
  }
  resize("dataMaskMist", dataMaskMist, maskMist, false);  // a failure here is not reported

  if (mist->data && maskMist->data) {
    markVolume = mist;
    maskVolume = maskMist;
    hasMarkAndMask = 1;
    return 0;
  }
  FreeMist();
  return -1;
}

void Organ::FreeMist() {
  dataMist.Resize(0, 0, 0);
  dataMaskMist.Resize(0, 0, 0);
  if (mist) mist->data = nullptr;
  if (maskMist) maskMist->data = nullptr;
  markVolume = maskVolume = nullptr;
  hasMarkAndMask = 0;
}

void Organ::FreeVolume() {
  ready = 0;
  delete volume;
  delete mist;
  delete maskMist;
  volume = nullptr;
  mist = maskMist = nullptr;
  markVolume = maskVolume = nullptr;
  hasMarkAndMask = 0;
}

void Organ::InstallVolume(short* samples, std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double sx,
                          double sy, double sz) {
  delete volume;
  volume = nullptr;
  auto* view = new VolumeView<short>;
  view->nx = nx;
  view->ny = ny;
  view->nz = nz;
  volume = view;
  SetVoxelSize(sx, sy, sz);
  volume->data = samples;
}

int Organ::FinishInstall() {
  if (!mist || !mist->data || !maskMist || !maskMist->data) return -1;
  volumeChanged = 1;
  std::memset(dataMist.pucData, 0, static_cast<std::size_t>(dataMist.llCount));
  if (hasMaskMist) std::memset(dataMaskMist.pucData, 255, static_cast<std::size_t>(dataMaskMist.llCount));
  hookedFunctionBySliceLoaded();
  ready = 1;
  dataChanged = 1;
  AnalyseVolume();
  return 0;
}

void Organ::Sculpt(const double center[3], int radius, int iSculptType) {
  if (!volume || !volume->data || volume->nx == 0 || volume->ny == 0 || volume->nz == 0) return;
  const std::uint64_t nx = volume->nx, ny = volume->ny, nz = volume->nz;
  const std::int64_t lastX = static_cast<std::int64_t>(nx) - 1;
  const std::int64_t lastY = static_cast<std::int64_t>(ny) - 1;
  const std::int64_t lastZ = static_cast<std::int64_t>(nz) - 1;
  short* const data = volume->data;
  const std::int64_t cx = TruncCentre(center[0]), cy = TruncCentre(center[1]), cz = TruncCentre(center[2]);
  const bool sphere = iSculptType != 0;

  // The step goes onto the history first and every change is recorded before it is made, so the
  // history holds what was changed even when it fails to grow.
  std::vector<VoxelChange>& changes = sculptHistory.emplace_back().changes;

  ForEachOffset(radius, sphere, [&](std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    const std::uint64_t x = ClampIndex(cx + dx, 0, lastX);
    const std::uint64_t y = ClampIndex(cy + dy, 0, lastY);
    const std::uint64_t z = ClampIndex(cz + dz, 0, lastZ);
    short& voxel = data[(z * ny + y) * nx + x];
    if (voxel == 0) return;
    changes.push_back({x, y, z, voxel});
    voxel = 0;
  });

  if (nx < 5 || ny < 5 || nz < 5) return;  // no position has its whole neighbourhood inside
  const SmoothingKernel kernel(nx, ny);
  ForEachOffset(std::int64_t{radius} + 1, sphere, [&](std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    const std::uint64_t x = ClampIndex(cx + dx, 2, lastX - 2);
    const std::uint64_t y = ClampIndex(cy + dy, 2, lastY - 2);
    const std::uint64_t z = ClampIndex(cz + dz, 2, lastZ - 2);
    const std::uint64_t index = (z * ny + y) * nx + x;
    const auto smoothed = static_cast<short>(static_cast<int>(kernel.Apply(data, static_cast<std::int64_t>(index))));
    short& voxel = data[index];
    if (smoothed == voxel) return;
    changes.push_back({x, y, z, voxel});
    voxel = smoothed;
  });
}

void Organ::SculptMarked(const double center[3], int radius, const float* opacity, int iSculptType) {
  if (!volume || !volume->data || volume->nx == 0 || volume->ny == 0 || volume->nz == 0 || !opacity) return;
  const std::uint64_t nx = volume->nx, ny = volume->ny, nz = volume->nz;
  if (!dataMist.pucData || dataMist.llDimX != nx || dataMist.llDimY != ny || dataMist.llDimZ != nz) return;
  const short* const data = volume->data;
  unsigned char* const marks = dataMist.pucData;
  const std::int64_t cx = TruncCentre(center[0]), cy = TruncCentre(center[1]), cz = TruncCentre(center[2]);

  std::vector<VoxelChange>& changes = markHistory.emplace_back().changes;
  ForEachOffset(radius, iSculptType != 0, [&](std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    const std::uint64_t x = ClampIndex(cx + dx, 0, static_cast<std::int64_t>(nx) - 1);
    const std::uint64_t y = ClampIndex(cy + dy, 0, static_cast<std::int64_t>(ny) - 1);
    const std::uint64_t z = ClampIndex(cz + dz, 0, static_cast<std::int64_t>(nz) - 1);
    const std::uint64_t index = (z * ny + y) * nx + x;
    const short value = data[index];
    if (value < 0 || value >= kOpacityEntries || !(opacity[value] > 0.0f)) return;
    unsigned char& mark = marks[index];
    if (mark == kSculptMark) return;
    changes.push_back({x, y, z, mark});
    mark = kSculptMark;
  });
}

void Organ::UndoSculpt() {
  if (sculptHistory.empty()) return;
  if (volume && volume->data) {
    const std::uint64_t nx = volume->nx, ny = volume->ny, nz = volume->nz;
    const std::vector<VoxelChange>& changes = sculptHistory.back().changes;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
      if (it->x < nx && it->y < ny && it->z < nz) volume->data[(it->z * ny + it->y) * nx + it->x] = it->value;
  }
  sculptHistory.pop_back();
}

void Organ::UndoSculptMarked() {
  if (markHistory.empty()) return;
  if (dataMist.pucData) {
    const std::uint64_t nx = dataMist.llDimX, ny = dataMist.llDimY, nz = dataMist.llDimZ;
    const std::vector<VoxelChange>& changes = markHistory.back().changes;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
      if (it->x < nx && it->y < ny && it->z < nz) dataMist.pucData[(it->z * ny + it->y) * nx + it->x] = 0;
  }
  markHistory.pop_back();
}
