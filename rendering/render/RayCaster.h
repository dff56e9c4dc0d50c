// The multi-threaded ray caster of the volume holder Organ: the ray volume (a view of the holder's
// voxels with the rendering box, the cutting planes and the clip cylinder of the current render),
// the per-worker record, and the ray set-up helpers. Organ::RenderDispatch takes a TeskRavoParam,
// normalises its dir and up in place, copies its clipping geometry into the holder's ray volume and
// renders the top-left square (highResSize or lowResSize pixels) of drawBuffer with one std::thread
// per worker (cpuNums, or the processor count below 1); rows are interleaved among the workers and
// every worker writes only its own rows, so the pictures do not depend on the worker count. Voxel
// space is the holder's index space; ray space has z multiplied by voxelRatio. The state that the
// caster keeps between renders (ready, skip allowed, the row stride taken at the first cast, the
// stop flag) lives in the holder's ray volume, so holders of different engines may cast at once.
// A rendering method without a worker procedure starts no thread and leaves the images untouched.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "rendering/render/TeskRavoParam.h"

class Organ;

// Divides v by its length when the length exceeds 1e-8, else sets it to zero.
void NormalizeVector(double v[3]);

// The ray caster's view of a holder's voxels (it owns none of them).
class CRayVolume {
 public:
  static constexpr std::int64_t kNew = 3;    // layout when created
  static constexpr std::int64_t kBuilt = 4;  // layout after Organ::BuildRayVolume

  // A record in layout kNew over the given extents, with no planes and a zero clip cylinder.
  CRayVolume(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz);
  CRayVolume(const CRayVolume&) = delete;
  CRayVolume& operator=(const CRayVolume&) = delete;

  std::uint64_t extent[3] = {0, 0, 0};
  std::int64_t box[6] = {0, 0, 0, 0, 0, 0};         // min x, y, z, max x, y, z (voxel indices)
  std::int64_t contentBox[6] = {0, 0, 0, 0, 0, 0};  // [2, n - 3] on each axis once built
  std::int64_t layout = kNew;
  short* voxels = nullptr;  // the holder's voxel data once built
  std::vector<CRayCutPlane> planes;
  double clipCylinderCenter[3] = {0, 0, 0};
  double clipCylinderAxis[3] = {0, 0, 0};
  double clipCylinderRadiusSq = 0;
  std::int32_t clipCylinderOn = 0;

  // Caster state of the holder. ready: set by the holder's render entry once the record is built,
  // cleared while it is rebuilt; RenderDispatch answers -1 without it.
  std::atomic<int> ready{0};
  int skipAllowed = 0;        // distDataReadyFlag of the last request
  int stride = 0;             // row length of the images, taken from drawBuffer at the first cast
  std::atomic<int> stop{0};   // cleared by every cast; a set flag ends the compositing workers' rows
};

// One worker's share of a render.
struct CRayWorkerParams {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // columns x0..x1-1; rows y0, y0 + rowStep, ... below y1
  // Shared by the workers of one render: when set, each takes the next row from it (from y0 on,
  // one at a time, below y1) instead of its own every rowStep-th, so that a worker the scheduler
  // holds up delays only the row in its hands.
  std::atomic<std::int32_t>* nextRow = nullptr;
  double pos[3] = {0, 0, 0};
  double dir[3] = {0, 0, 0};
  double right[3] = {0, 0, 0};
  double upScaled[3] = {0, 0, 0};
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float* depth = nullptr;
  unsigned char* colour = nullptr;  // RGBA bytes of drawBuffer
  CRayVolume* rayVolume = nullptr;
  Organ* organ = nullptr;
  std::int32_t rowStep = 1;
  std::int32_t windowWidth = 0;
  std::int32_t windowLevel = 0;
  TeskRavoParam* param = nullptr;
  double seconds = 0;       // out
  std::int32_t samples = 0;  // out
  std::int32_t clearObservedRegion = 0;
};

// A worker's first row and the row after y.
inline std::int32_t FirstRayRow(const CRayWorkerParams& w) {
  return w.nextRow ? w.y0 + w.nextRow->fetch_add(1, std::memory_order_relaxed) : w.y0;
}
inline std::int32_t NextRayRow(const CRayWorkerParams& w, std::int32_t y) {
  return w.nextRow ? w.y0 + w.nextRow->fetch_add(1, std::memory_order_relaxed) : y + w.rowStep;
}

// The float camera vectors of a worker, made once per worker for Organ::CastRay.
struct CRayCamera {
  explicit CRayCamera(const CRayWorkerParams& w);
  float pos[3];
  float dir[3];
  float right[3];
  float upScaled[3];
};

// One ray of a pixel: the parameter interval (ray-space units; empty when nearT >= farT), the unit
// step direction L (z scaled by aspectZ), the voxel-space entry point and direction (one ray-space
// unit long) and the ray-space entry point.
struct CRaySegment {
  double nearT = 0;
  double farT = 0;
  float L[3] = {0, 0, 0};
  float entry[3] = {0, 0, 0};
  float dirVoxel[3] = {0, 0, 0};
  float entryRay[3] = {0, 0, 0};
};

// A parameter interval that no ray can pass.
inline constexpr double kRayMissNear = 1000000.0;
inline constexpr double kRayMissFar = -10.0;
inline constexpr double kRayCylinderMissFar = -100000.0;
inline constexpr double kRayNoPick = -99999999.0;
