/*
 * Casts one ray per pixel through a voxel volume and writes the result to a colour buffer or, for
 * a pick, to pickOut. Render prepares the shared ray volume when something changed, RenderDispatch
 * copies the crop box and clip shapes into it, and RenderMultiThreaded hands one parameter record
 * to each worker. The workers have CastRay turn a pixel into a clipped segment and then sample the
 * voxels along it. The ray volume must be complete before the workers start, since they read it
 * without locking, and their counters are collected once the casting is done.
 */
#include "rendering/render/RayCaster.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/sync/ThreadScheduling.h"
#include "platform/system/SystemInfo.h"
#include "platform/text/NumberText.h"
#include "rendering/render/Organ.h"
#include "rendering/render/PieceLoop.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RayCell.h"
#include "rendering/render/RenderBuffer.h"

namespace {

using RayWorker = void (*)(CRayWorkerParams*);

// The rendering methods 0..9: the worker procedure (null: none yet or none at all) and whether the
// method takes part in empty-space skipping (its ravoskipMethod is cleared without a ready map).
struct RayMethod {
  RayWorker worker;
  bool skipRule;
};

// The index is the method number, so the order of the rows is fixed. A null worker draws nothing,
// though RenderMultiThreaded still fills in times and status text.
const RayMethod kRayMethods[10] = {
    {&Organ::CompositeWorker, true},         // 0 compositing
    {nullptr, false},                        // 1
    {&Organ::MaximumIntensityWorker, true},  // 2
    {&Organ::AverageIntensityWorker, true},  // 3
    {nullptr, true},                         // 4
    {&Organ::SelectiveMarkingWorker, true},  // 5 selective marking
    {&Organ::CompositeMarkedWorker, true},   // 6 compositing of marked cells
    {&Organ::MaskSetWorker, true},           // 7 per-set tables
    {&Organ::CompositeWorker, true},         // 8 compositing
    {&Organ::MarkingWorker, true},           // 9 marking
};

const RayMethod* MethodOf(int method) {
  return method >= 0 && method < 10 ? &kRayMethods[method] : nullptr;
}

unsigned char RayByte(float g) {
  // Written so that a value that is not a number fails the first test and becomes 0.
  g = g > 0.0f ? (g < 1.0f ? g : 1.0f) : 0.0f;
  // The fraction is dropped, not rounded: 0.5 gives 127.
  return static_cast<unsigned char>(static_cast<int>(g * 255.0f));
}

unsigned char* PixelOf(const CRayWorkerParams& w, int x, int y) {
  // The stride counts pixels, not bytes: with stride 512, pixel (3, 2) starts at byte (2 * 512 +
  // 3) * 4 = 4108.
  return w.colour + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w.stride) + static_cast<std::size_t>(x)) * 4;
}

void WriteGreyPixel(unsigned char* px, unsigned char r, unsigned char g, unsigned char b) {
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = 255;
}

bool FlushToZeroOn() {
#if defined(__SSE__)
  // The mode belongs to the calling thread, so the answer says nothing about the worker threads.
  return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON;
#else
  return false;
#endif
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Whether the cast is to end: the holder's stop flag or that of the job that casts.
bool CastStopped(const CRayWorkerParams& w) {
  const std::atomic<std::int32_t>* job = w.param ? w.param->stopFlag : nullptr;
  // Relaxed loads are enough because the flags only ask for an early end and hand over no other
  // data.
  return w.rayVolume->stop.load(std::memory_order_relaxed) != 0 ||
         (job && job->load(std::memory_order_relaxed) != 0);
}

}  // namespace

void NormalizeVector(double v[3]) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A vector too short to have a usable direction becomes zero instead of being divided by almost
  // nothing.
  if (len > 1e-8) {
    for (int i = 0; i < 3; ++i) v[i] /= len;
  } else {
    v[0] = v[1] = v[2] = 0.0;
  }
}

CRayVolume::CRayVolume(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz) : extent{nx, ny, nz} {}

CRayCamera::CRayCamera(const CRayWorkerParams& w) {
  // The float copies are made once per worker, which spares CastRay the conversion for each pixel.
  for (int i = 0; i < 3; ++i) {
    pos[i] = static_cast<float>(w.pos[i]);
    dir[i] = static_cast<float>(w.dir[i]);
    right[i] = static_cast<float>(w.right[i]);
    upScaled[i] = static_cast<float>(w.upScaled[i]);
  }
}

void Organ::BuildRayVolume() {
  // On this early return the layout stays as it was, so a new ray volume is still refused by
  // RenderDispatch.
  if (!bricks || !volume || !volume->data) return;
  CRayVolume& r = *bricks;
  r.layout = CRayVolume::kBuilt;
  // The ray volume shares the voxels of the source volume rather than copying them, so the clamp
  // below changes that volume in place.
  r.voxels = volume->data;
  r.extent[0] = volume->nx;
  r.extent[1] = volume->ny;
  r.extent[2] = volume->nz;
  for (int i = 0; i < 3; ++i) {
    r.contentBox[i] = 2;
    // Two voxels stay free on each side, so an extent of 512 gives 2..509. The cast to signed
    // comes before the subtraction, so an extent below 3 turns negative instead of wrapping.
    r.contentBox[i + 3] = static_cast<std::int64_t>(r.extent[i]) - 3;
  }
  std::copy_n(r.contentBox, 6, r.box);
  const std::uint64_t count = r.extent[0] * r.extent[1] * r.extent[2];
  // Keeps each voxel inside the value entries 0..29999 of the look-up tables, below the label
  // entries.
  for (std::uint64_t i = 0; i < count; ++i) r.voxels[i] = std::clamp<short>(r.voxels[i], 0, 29999);
}

int Organ::Render(TeskRavoParam& p) {
  if (!ready) return 5;
  CRavoLutBank* bank = p.rgbSetting;
  const bool check = !bricks || volumeChanged || dataChanged || (bank && bank->GetChangeFlag() != 0);
  if (check) {
    int idle = 0;
    // Only one thread rebuilds. Another that arrives meanwhile skips this block, and
    // RenderDispatch returns -1 to it while the ready flag is 0.
    if (rebuilding.compare_exchange_strong(idle, 1)) {
      std::printf("%s", FlushToZeroOn() ? "flsuh = on\n" : "flush = off\n");
      // Must be cleared before the volume is deleted or refilled, so that a render checking the
      // flag turns back.
      if (bricks) bricks->ready.store(0);
      if (!bricks || p.sliceChanged) {
        delete bricks;
        bricks = nullptr;
        if (volume) bricks = new CRayVolume(volume->nx, volume->ny, volume->nz);
      }
      // The voxels are prepared again only for a new ray volume or changed slices; a change of the
      // look-up tables alone leaves them as they are.
      if (bricks && (p.sliceChanged || bricks->layout == CRayVolume::kNew)) BuildRayVolume();
      if (bricks) bricks->ready.store(1);
      rebuilding.store(0);
    }
    volumeChanged = 0;
    dataChanged = 0;
    if (bank) bank->ClearChangeFlag();
  }
  return RenderDispatch(p);
}

int Organ::RenderDispatch(TeskRavoParam& p) {
  CRayVolume* r = bricks;
  if (!r || !r->ready.load() || r->layout != CRayVolume::kBuilt || !r->voxels) return -1;
  // Normalised in the caller's parameters, because RenderMultiThreaded builds its camera vectors
  // from the same fields.
  NormalizeVector(p.dir);
  NormalizeVector(p.up);
  r->skipAllowed = p.distDataReadyFlag;
  if (p.ravoVOI == 1) {
    const std::int64_t crop[6] = {p.ravoVOIXS, p.ravoVOIYS, p.ravoVOIZS, p.ravoVOIXE, p.ravoVOIYE, p.ravoVOIZE};
    for (int i = 0; i < 3; ++i) {
      // The samples read up to two voxels around the box: the minimum stays inside the content box too.
      r->box[i] = std::max(crop[i], r->contentBox[i]);
      // The crop can only shrink the content box: with content 2..509, a crop of 100..600 ends as
      // 100..509.
      r->box[i + 3] = crop[i + 3] >= r->contentBox[i + 3] ? r->contentBox[i + 3] : crop[i + 3];
    }
  } else {
    std::copy_n(r->contentBox, 6, r->box);
  }
  r->planes = p.vecArbPlates;
  std::copy_n(p.clipCylinderCenter, 3, r->clipCylinderCenter);
  std::copy_n(p.clipCylinderAxis, 3, r->clipCylinderAxis);
  r->clipCylinderRadiusSq = p.clipCylinderRadiusSq;
  r->clipCylinderOn = p.clipCylinderOn;
  RenderMultiThreaded(p);
  return 0;
}

void Organ::RenderMultiThreaded(TeskRavoParam& p) {
  CRayVolume* r = bricks;
  if (!r) return;
  RenderBuffer* colour = p.drawBuffer;
  // The stride is taken from the first colour buffer and then kept, which is why later buffers are
  // checked against it below.
  if (r->stride == 0 && colour) r->stride = colour->width;
  const int size = p.resolFlag ? p.highResSize : p.lowResSize;
  // A pick draws no image, so the recorded size stays that of the last drawn one.
  if (!p.pickingFlag) p.actualDrawBufferSize = {size, size};
  // The square must fit the colour buffer (and the depth buffer when there is one) at the kept stride.
  const auto fits = [&](const RenderBuffer* b, std::size_t pixelBytes) {
    // The last row needs only size pixels, not a full stride: size 512 at stride 1024 needs 511 *
    // 1024 + 512 = 523776 pixels.
    return b && b->data && size <= r->stride &&
           (static_cast<std::size_t>(size - 1) * static_cast<std::size_t>(r->stride) + static_cast<std::size_t>(size)) *
                   pixelBytes <=
               static_cast<std::size_t>(b->size);
  };
  // The test for a positive size comes first, because size - 1 would wrap in the unsigned
  // arithmetic of fits.
  const bool drawable = size > 0 && fits(colour, 4) && (!p.depthBuffer || fits(p.depthBuffer, 4));

  const double t = std::tan(p.fovy * 3.141592 * 0.5 / 180.0);
  // The cross product of dir and up points to the right of the view; swapping the operands would
  // mirror the image.
  double c[3] = {p.dir[1] * p.up[2] - p.dir[2] * p.up[1], p.dir[2] * p.up[0] - p.dir[0] * p.up[2],
                 p.dir[0] * p.up[1] - p.dir[1] * p.up[0]};
  NormalizeVector(c);
  const double aspect = p.winSize.y != 0 ? static_cast<double>(p.winSize.x) / p.winSize.y : 1.0;
  double right[3], upScaled[3];
  // Both vectors are scaled to half the view at distance 1, so CastRay only multiplies them by
  // coordinates in -1..1. The aspect ratio widens the horizontal one alone.
  for (int i = 0; i < 3; ++i) {
    right[i] = c[i] * t * aspect;
    upScaled[i] = p.up[i] * t;
  }

  if (p.rgbSetting) {
    // The list is rebuilt from zero for each render and holds the numbers of the shown sets in
    // ascending order.
    p.maskFlagNum = 0;
    for (int s = 0; s < 8; ++s)
      if (p.rgbSetting->GetShowFlag(s) != 0) p.maskFlag[p.maskFlagNum++] = s;
  }
  // Old marks have to be wiped before the workers start.
  if (p.ravoobserveRegionDetection == 2 && mist && mist->data)
    std::memset(mist->data, 0, static_cast<std::size_t>(mist->nx * mist->ny * mist->nz));

  const auto start = std::chrono::steady_clock::now();
  int workers = p.cpuNums >= 1 ? p.cpuNums : std::max(1, plat::GetProcessorCount());
  // Preset so that a pick that hits nothing can be told from one that does.
  for (double& v : p.pickOut) v = kRayNoPick;
  // The pick result is a single shared field, so one worker must own it.
  if (p.pickingFlag) workers = 1;

  // Sized once and not grown afterwards, since the workers hold pointers to the elements. Each
  // worker writes its counters into its own record.
  std::vector<CRayWorkerParams> records(static_cast<std::size_t>(workers));
  std::atomic<std::int32_t> nextRow{0};
  for (int i = 0; i < workers; ++i) {
    CRayWorkerParams& w = records[static_cast<std::size_t>(i)];
    std::copy_n(p.pos, 3, w.pos);
    std::copy_n(p.dir, 3, w.dir);
    std::copy_n(right, 3, w.right);
    std::copy_n(upScaled, 3, w.upScaled);
    w.stride = r->stride;
    w.width = w.height = size;
    w.depth = p.depthBuffer && p.depthBuffer->data ? reinterpret_cast<float*>(p.depthBuffer->data) : nullptr;
    w.colour = colour ? colour->data : nullptr;
    w.rayVolume = r;
    w.organ = this;
    w.rowStep = workers;
    w.windowWidth = p.sliceWW;
    w.windowLevel = p.sliceWL;
    w.param = &p;
    w.clearObservedRegion = p.clearObservedRegion;
    if (p.pickingFlag) {
      const auto pixel = [size](double in) {
        // Maps -1..1 to 0..size - 1 and drops the fraction: at size 512, an input of 0 gives pixel
        // 255. The clamp handles positions outside the view.
        const auto v = static_cast<std::int32_t>((in + 1.0) * 0.5 * (size - 1));
        return std::clamp<std::int32_t>(v, 0, std::max(size - 1, 0));
      };
      w.x0 = pixel(p.pickIn[0]);
      w.y0 = pixel(p.pickIn[1]);
      w.x1 = w.x0 + 1;
      w.y1 = w.y0 + 1;
    } else {
      w.x0 = 0;
      w.x1 = size;
      w.y0 = 0;
      w.y1 = size;
      w.nextRow = &nextRow;
    }
  }

  const RayMethod* method = MethodOf(p.ravoctValInterpMethod);
  // The result is written back to the parameters as 0 or 1, and skipping needs both the request
  // and a ready distance map.
  if (method && method->skipRule) p.ravoskipMethod = p.ravoskipMethod != 0 && r->skipAllowed ? 1 : 0;

  // Cleared before the workers start, so a stop requested earlier does not end this cast.
  r->stop.store(0);
  if (method && method->worker && drawable) {
    const RayWorker worker = method->worker;
    const int count = static_cast<int>(records.size());
    // As many pieces as records, so that each record is worked through by one thread.
    ForEachPiece(count, count, [&](int begin, int end) {
      // Best effort: the rows run at the highest priority the process may take; the thread (a
      // kept helper of the piece loops, or the caller) has its own back after.
      const plat::ScopedThreadNice raised(-20);
      for (int i = begin; i < end; ++i) worker(&records[static_cast<std::size_t>(i)]);
    });
  }

  long long total = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // There may be more workers than time slots; the surplus times are dropped while their samples
    // still count.
    if (i < std::size(p.renderingTimeEachThread)) p.renderingTimeEachThread[i] = records[i].seconds;
    total += records[i].samples;
  }
  renderSeconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 1000.0;
  if (p.resolFlag) {
    statusText = plat::FormatText(" %5.2f M Samples/Sec (%lld sample in total) ",
                                  static_cast<double>(total) / renderSeconds / 1000.0 / 1000.0, total) +
                 "High Resol. Using SSE2 Instructions";
  } else {
    statusText = plat::FormatText("Low Resol. Using SSE2 Instructions Mem %lld", static_cast<long long>(r->layout));
  }
}

void Organ::IntersectBox(const double o[3], const double v[3], const CRayVolume& r, double& nearT, double& farT) {
  double lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = static_cast<double>(r.box[i]);
    hi[i] = static_cast<double>(r.box[i + 3]);
  }
  double hits[6];
  int n = 0;
  // Planes across axis a, in the order z, x, y; the hit is kept when its other two coordinates
  // (b, then c) lie in the box.
  const auto collect = [&](int a, int b, int cAxis) {
    // A ray parallel to these planes cannot cross them, and the division below would fail.
    if (v[a] == 0.0) return;
    for (const double plane : {lo[a], hi[a]}) {
      const double t = (plane - o[a]) / v[a];
      const double hb = o[b] + t * v[b];
      const double hc = o[cAxis] + t * v[cAxis];
      if (hb >= lo[b] && hb <= hi[b] && hc >= lo[cAxis] && hc <= hi[cAxis]) hits[n++] = t;
    }
  };
  collect(2, 0, 1);
  collect(0, 1, 2);
  collect(1, 2, 0);
  nearT = kRayMissNear;
  farT = kRayMissFar;
  // One crossing does not bound a segment, so the ray keeps the miss values.
  if (n < 2) return;
  double second = hits[1];
  // A ray through an edge meets two planes at the same distance. The repeats of the first hit are
  // skipped to find the other end: 5, 5, 9 gives 5..9.
  if (n > 2) {
    int k = 1;
    while (k < n && hits[k] == hits[0]) ++k;
    // With only equal hits the ray merely touches a corner, which counts as a miss.
    if (k == n) return;
    second = hits[k];
  }
  // The hits are in plane order, not in order along the ray, so they are sorted here.
  nearT = std::min(hits[0], second);
  farT = std::max(hits[0], second);
}

void Organ::ClipCylinder(const double o[3], const double v[3], double& nearT, double& farT, const double c[3],
                         const double a[3], double r2) {
  // Solves for the distances at which the ray crosses the cylinder wall, where g is the squared
  // distance of o from the axis for a unit a. With o at 0, v along x, the axis along z through
  // (10, 0, 0) and r2 = 9, f is 10 and the root 3, which gives 7..13.
  const double e = Dot(a, v);
  const double d[3] = {c[0] - o[0], c[1] - o[1], c[2] - o[2]};
  const double s = Dot(d, a);
  const double g = Dot(d, d) - s * s;
  const double k = 1.0 - e * e;
  const auto reject = [&] {
    nearT = kRayMissNear;
    farT = kRayCylinderMissFar;
  };
  if (k <= 1e-12) {  // the ray runs along the axis
    // The distance to the axis never changes on such a ray, so it is either wholly outside or left
    // unclipped.
    if (g > r2) reject();
    return;
  }
  const double f = Dot(d, v) - e * s;
  const double disc = f * f - (g - r2) * k;
  // A ray that only touches the wall is rejected as well, so the root below is positive.
  if (disc <= 0.0) return reject();
  const double root = std::sqrt(disc);
  const double tFar = (root + f) / k;
  // From outside, a negative f means the cylinder lies behind the start. From inside, the near end
  // stays and only the far end is cut.
  if (g > r2) {
    if (f < 0.0) return reject();
    nearT = std::max(nearT, (f - root) / k);
  }
  farT = std::min(farT, tFar);
}

void Organ::CastRay(const CRayWorkerParams& w, int x, int y, const CRayCamera& camera, CRaySegment& ray) const {
  const TeskRavoParam& p = *w.param;
  const CRayVolume& r = *w.rayVolume;
  const double ratio = voxelRatio > 0.0 ? voxelRatio : 1.0;
  const double scale[3] = {axisScale[0], axisScale[1], axisScale[2] / ratio};  // voxel from ray
  const float scaleF[3] = {static_cast<float>(scale[0]), static_cast<float>(scale[1]), static_cast<float>(scale[2])};

  // Pixel 0 maps to -1 and the middle pixel to 0; at width 512 the last pixel reaches 0.996, not
  // 1.
  const float ndcX = 2.0f * static_cast<float>(x) / static_cast<float>(w.width) - 1.0f;
  const float ndcY = 2.0f * static_cast<float>(y) / static_cast<float>(w.height) - 1.0f;
  float offset[3];
  for (int i = 0; i < 3; ++i) offset[i] = ndcX * camera.right[i] + ndcY * camera.upScaled[i];

  double o[3], v[3];
  // Method 0 is the perspective view, with rays fanning out from the camera position. Otherwise
  // the rays are parallel and the pixel offset moves their start instead.
  if (p.ravoprojectionMethod == 0) {
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = camera.dir[i] + offset[i];
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& di : d) di = len > 1e-8f ? di / len : 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float h = (camera.pos[i] + d[i]) * scaleF[i];
      const float e = camera.pos[i] * scaleF[i];
      // Taking the difference of two scaled points in float makes the rounding depend on the
      // camera position; d times the scale would give slightly different samples.
      v[i] = static_cast<double>(h - e);
      o[i] = w.pos[i] * scale[i];
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      // The start is set back 2000 units, so that parts of the volume behind the camera position
      // are still ahead of the ray.
      o[i] = (w.pos[i] + static_cast<double>(offset[i]) * p.zoom - 2000.0 * w.dir[i]) * scale[i];
      const float h = (camera.pos[i] + camera.dir[i]) * scaleF[i];
      const float e = camera.pos[i] * scaleF[i];
      v[i] = static_cast<double>(h - e);
    }
  }

  const float wz[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                       static_cast<float>(v[2]) * static_cast<float>(p.aspectZ)};
  const float wl = std::sqrt(wz[0] * wz[0] + wz[1] * wz[1] + wz[2] * wz[2]);
  for (int i = 0; i < 3; ++i) ray.L[i] = wl > 1e-8f ? wz[i] / wl : 0.0f;

  double nearT = 0.0, farT = 0.0;
  IntersectBox(o, v, r, nearT, farT);
  for (const CRayCutPlane& plane : r.planes) {
    if (plane.enabled != 1) continue;
    // A plane keeps the side its normal points away from. With the normal along +z at z = 100, a
    // ray from z = 0 along +z has P = 1 and Q = 100, so its far end is cut to 100.
    const double P = Dot(plane.normal, v);
    const double q[3] = {plane.point[0] - o[0], plane.point[1] - o[1], plane.point[2] - o[2]};
    const double Q = Dot(q, plane.normal);
    if (P < -1e-10) {
      nearT = std::max(nearT, Q / P);
    } else if (P > 1e-10) {
      // Planes only narrow the segment. If near ends up beyond far, the sampling loops of the
      // workers take no step.
      farT = std::min(farT, Q / P);
    } else if (Q < 0.0) {
      nearT = kRayMissNear;
      farT = kRayMissFar;
    }
  }
  if (r.clipCylinderOn == 1)
    ClipCylinder(o, v, nearT, farT, r.clipCylinderCenter, r.clipCylinderAxis, r.clipCylinderRadiusSq);
  // Nothing behind the start of the ray is sampled.
  if (nearT < 0.0) nearT = 0.0;
  ray.nearT = nearT;
  ray.farT = farT;
  for (int i = 0; i < 3; ++i) {
    const double entry = o[i] + nearT * v[i];
    ray.entry[i] = static_cast<float>(entry);
    ray.dirVoxel[i] = static_cast<float>(v[i]);
    // The same entry point in ray space, undoing the voxel scale.
    ray.entryRay[i] = static_cast<float>(entry / scale[i]);
  }
}

void Organ::MaximumIntensityWorker(CRayWorkerParams* w) {
  const CRayVolume& r = *w->rayVolume;
  const TeskRavoParam& p = *w->param;
  const CRayCamera camera(*w);
  const auto width = static_cast<float>(w->windowWidth);
  const auto level = static_cast<float>(w->windowLevel);
  // The upper edge of the grey window: width 400 and level 1200 give 1400.
  const float stopLevel = width * 0.5f + level;
  CRaySegment ray;
  std::int64_t samples = 0;
  for (int y = FirstRayRow(*w); y < w->y1; y = NextRayRow(*w, y)) {
    for (int x = w->x0; x < w->x1; ++x) {
      w->organ->CastRay(*w, x, y, camera, ray);
      // Voxels are clamped to 0 or more, so the first valid sample always replaces this start
      // value.
      float m = -9999.0f;
      float best[3] = {0, 0, 0};
      bool any = false;
      float pt[3] = {ray.entry[0], ray.entry[1], ray.entry[2]};
      CRayCell cell;
      // The point starts at the entry while u is already one step on: near 10 and far 20 give
      // seven samples, at distances 10 to 16.
      for (double u = ray.nearT + 1.0; ray.farT - 2.0 > u; u += 1.0) {
        if (cell.Set(pt, r.extent, 0)) {
          const float value = cell.Interpolate(r.voxels);
          if (value > m) {
            m = value;
            std::copy_n(pt, 3, best);
            any = true;
          }
          // A larger value would lie above the window anyway, so the ray ends here. A pick then
          // returns the first point that reached this level, not the true maximum.
          if (m >= stopLevel) break;
        }
        ++samples;
        for (int i = 0; i < 3; ++i) pt[i] += ray.dirVoxel[i];
      }
      if (p.pickingFlag) {
        // A pick render has one worker: pickOut is written by it alone.
        if (any)
          for (int i = 0; i < 3; ++i) w->param->pickOut[i] = best[i];
      } else {
        const unsigned char g = RayByte(RayGrey(m, level, width));
        WriteGreyPixel(PixelOf(*w, x, y), g, g, g);
      }
    }
  }
  // Counted in 64 bits and capped, since the record holds only 32.
  w->samples = static_cast<std::int32_t>(std::min<std::int64_t>(samples, INT32_MAX));
}

void Organ::AverageIntensityWorker(CRayWorkerParams* w) {
  const CRayVolume& r = *w->rayVolume;
  const TeskRavoParam& p = *w->param;
  const Organ& organ = *w->organ;
  const CRayCamera camera(*w);
  const auto width = static_cast<float>(w->windowWidth);
  const auto level = static_cast<float>(w->windowLevel);
  // A step below the smallest (or not a number) is taken as the smallest.
  const auto h = static_cast<float>(p.castingStep >= kMinCastingStep ? p.castingStep : kMinCastingStep);
  // With an infinite step no ray is sampled, and the pixels are still written from a mean of 0.
  const bool stepOk = std::isfinite(h);
  // Label bytes are read only when they cover the voxels and there are colours for them.
  const unsigned char* marks = nullptr;
  const float* colours[3] = {nullptr, nullptr, nullptr};
  if (p.ravomarkingResult && p.rgbSetting && organ.mist && organ.mist->data && organ.mist->nx == r.extent[0] &&
      organ.mist->ny == r.extent[1] && organ.mist->nz == r.extent[2]) {
    marks = organ.mist->data;
    colours[0] = p.rgbSetting->CurrentRedB();
    colours[1] = p.rgbSetting->CurrentGreenB();
    colours[2] = p.rgbSetting->CurrentBlueB();
  }
  CRaySegment ray;
  std::int64_t samples = 0;
  for (int y = FirstRayRow(*w); y < w->y1; y = NextRayRow(*w, y)) {
    // Checked once per row, so a stop takes effect after the row in progress.
    if (CastStopped(*w)) break;
    for (int x = w->x0; x < w->x1; ++x) {
      w->organ->CastRay(*w, x, y, camera, ray);
      float sum = 0.0f;
      std::int64_t count = 0;
      float acc[3] = {0, 0, 0};
      float T = 1.0f;
      if (stepOk) {
        float pt[3], step[3];
        for (int i = 0; i < 3; ++i) {
          step[i] = h * ray.dirVoxel[i];
          // The first sample lies one ray unit before the entry plus one step: at h = 0.5 it is
          // half a unit before it, at h = 1 exactly on it.
          pt[i] = ray.entry[i] - ray.dirVoxel[i] + step[i];
        }
        CRayCell cell;
        for (double u = ray.nearT; u < ray.farT; u += h) {
          if (cell.Set(pt, r.extent, 0)) {
            if (p.resolFlag) {
              sum += cell.Interpolate(r.voxels);
              // Counts the non-zero corners of the cell, so that empty voxels do not pull down the
              // mean formed after the loop.
              for (const std::int64_t i : cell.index) count += r.voxels[i] != 0 ? 1 : 0;
            } else {
              sum += static_cast<float>(r.voxels[cell.base]);
              // The coarse path reads one voxel but counts a full cell, which keeps the same
              // divisor as the fine path.
              count += 8;
            }
            if (marks) {
              float f = 0.0f;
              float colour[3] = {0, 0, 0};
              for (int k = 0; k < 8; ++k) {
                const unsigned char b = marks[cell.index[k]];
                if (b == 0) continue;
                // f gathers the share of the cell that is marked, and the colour is weighted by
                // the same corner weights.
                f += cell.w[k];
                for (int ch = 0; ch < 3; ++ch) colour[ch] += cell.w[k] * colours[ch][30000 + b];
              }
              if (f > 0.0f) {
                f += 1e-5f;
                // The opacity of one step stays within 0..1, so T never turns negative.
                const float alpha = std::min(f * h, 1.0f);
                // Front to back: the mean label colour is added through the transparency left by
                // earlier steps, so T must be updated afterwards. With f and h both about 0.5,
                // alpha is 0.25 and T falls from 1 to 0.75.
                for (int ch = 0; ch < 3; ++ch) acc[ch] += colour[ch] / f * alpha * T;
                T *= 1.0f - alpha;
              }
            }
          }
          ++samples;
          for (int i = 0; i < 3; ++i) pt[i] += step[i];
        }
      }
      // The count is in corners, eight to a cell. Four samples of 500 with half their corners
      // empty give 2000 / 16 * 8 = 1000; an empty ray divides by 1 and gives 0.
      const float mean = sum / static_cast<float>(std::max<std::int64_t>(count, 1)) * 8.0f;
      const float G = RayGrey(mean, level, width) * T;
      // This worker reports no pick position, so pickOut keeps its preset value.
      if (!p.pickingFlag) {
        unsigned char* px = PixelOf(*w, x, y);
        for (int ch = 0; ch < 3; ++ch) px[ch] = RayByte(acc[ch] * (1.0f - T) + G);
        px[3] = 255;
      }
    }
  }
  w->samples = static_cast<std::int32_t>(std::min<std::int64_t>(samples, INT32_MAX));
}
