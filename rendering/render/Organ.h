// The ray caster's per-volume holder: a view of the 16-bit voxels that are ray cast (the voxels
// belong to the engine's volume), the mark bytes (dataMist) and the look-up-table-set bytes
// (dataMaskMist) of the same extents, the voxel edge lengths, and the undo histories of carving and
// marking. Axes are the holder's: the first is the volume's Z axis (fastest in memory), the second
// its X, the third its Y; voxel (x, y, z) of a view lies at data[(z * ny + y) * nx + x].
//
// The engine installs a volume in this order:
//   organ->useBricks = 0; organ->FreeVolume();
//   organ->InstallVolume(samples, nx, ny, nz, zGrid, xGrid, yGrid);
//   if (organ->ResizeMist(nx, ny, nz, zGrid, xGrid, yGrid) != 0) organ->FreeVolume();  // unready
//   else organ->FinishInstall();
// and releases it with FreeVolume() before deleting the holder; the destructor deletes no view.
// The holder takes no lock: the caller keeps sculpting and undo apart from ray casts (the engine's
// render lock). Console lines go to standard output.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "rendering/render/RavoLut.h"
#include "rendering/render/RenderRecords.h"
#include "rendering/render/VolumeView.h"

class CRayVolume;
struct CRayWorkerParams;
struct CRayCamera;
struct CRaySegment;
struct TeskRavoParam;

// One voxel before a change: indices along the holder's three axes and the value it had (a voxel
// value for carving, a mark for marking).
struct VoxelChange {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t z = 0;
  short value = 0;
};

// The changes of one operation, in the order they were made.
struct SculptStep {
  std::vector<VoxelChange> changes;
};

class Organ {
 public:
  static constexpr int kValueBins = 32000;  // value-count table of AnalyseVolume
  static constexpr int kOpacityEntries = CRavoLut::kEntryCount;  // entries of the opacity table SculptMarked reads
  static constexpr unsigned char kSculptMark = 35;

  Organ() = default;
  // Prints " destructore is called" and " destructor end"; releases the histories, the value
  // counts and the two byte grids.
  virtual ~Organ();
  Organ(const Organ&) = delete;
  Organ& operator=(const Organ&) = delete;

  // Counts the voxels per value 0..31999 into valueCounts (made on the first call, cleared on
  // later ones; values outside are not counted) and records the first most frequent value and its
  // count in modeValue and modeCount. Without voxel data every count is 0.
  virtual void AnalyseVolume();
  // Prints "Organ::hookedFunctionBySliceLoaded called".
  virtual void hookedFunctionBySliceLoaded();

  // Stores the edge lengths and voxelRatio = sz / sx; when both volume and mist exist they get the
  // three lengths too. Returns sz / sx.
  double SetVoxelSize(double sx, double sy, double sz);
  // Sizes dataMist (and dataMaskMist while hasMaskMist) to nx * ny * nz bytes with edge lengths
  // sx, sy, sz and makes new mist and maskMist views of them (the old views are deleted). 0 when
  // the bytes exist; -1 otherwise, with both grids empty, the views' data null and markVolume,
  // maskVolume and hasMarkAndMask cleared. Prints "before/after dataMist resize nx ny nz" (and the
  // dataMaskMist pair) and "insufficient memory" when dataMist cannot be had.
  int ResizeMist(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double sx, double sy, double sz);
  // Releases the bytes of both grids, nulls the data of mist and maskMist (the views stay) and
  // clears markVolume, maskVolume and hasMarkAndMask.
  void FreeMist();
  // Clears ready, deletes the volume, mist and maskMist views and clears markVolume, maskVolume
  // and hasMarkAndMask. The voxels stay with their owner, the bytes with the grids.
  void FreeVolume();

  // A new volume view over the caller's samples (not owned) with the given extents, replacing any
  // earlier one, and SetVoxelSize(sx, sy, sz). The view's edge lengths stay 1.0 while mist does not
  // exist.
  void InstallVolume(short* samples, std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double sx, double sy,
                     double sz);
  // The end of an install after a successful ResizeMist: marks 0, masks 255 (while hasMaskMist),
  // hookedFunctionBySliceLoaded, ready and both change flags set, AnalyseVolume. 0; -1 (nothing
  // done) when mist or maskMist has no data.
  int FinishInstall();

  // Carving. center: three doubles in holder index units, truncated toward zero; radius in
  // voxels; iSculptType 0 a cube of side 2r + 1, any other value a sphere (offsets with
  // dx^2 + dy^2 + dz^2 <= r^2). Positions are clamped to the volume, so offsets beyond an edge hit
  // the edge voxel. The region's voxels become 0, then the region grown by one voxel is smoothed
  // in place with a 5 x 5 x 5 Gaussian of one voxel sigma at positions clamped to 2..n-3 (no
  // smoothing when an extent is below 5). One step goes onto sculptHistory with every voxel
  // changed, in order; nothing happens without voxel data. Should the history itself fail to grow
  // (std::bad_alloc passes on), every change made is recorded in the step already on the history.
  void Sculpt(const double center[3], int radius, int iSculptType);
  // Marking: in the same region (no smoothing), voxels whose value v has opacity[v] > 0 (values
  // outside 0..kOpacityEntries-1 have none) get the mark kSculptMark in dataMist; each mark that
  // changes is recorded with its previous value. One step goes onto markHistory. Nothing happens
  // without voxel data, without an opacity table, or when dataMist's extents differ from the
  // volume's.
  void SculptMarked(const double center[3], int radius, const float* opacity, int iSculptType);
  // Take back the newest step, last change first, and drop it; nothing with an empty history.
  // Carving puts the recorded values back into the voxels (so a voxel recorded twice ends with its
  // value from before the operation); marking writes 0 at every recorded position (the previous
  // marks are not restored). Without voxels (marks) to write into the step is only dropped.
  void UndoSculpt();
  void UndoSculptMarked();

  // The entry of a ray cast: 5 without an installed volume. When the holder has no ray volume yet,
  // or the volume, the data or the bank's change flag moved, (re)builds it first (anew with
  // p.sliceChanged) unless another call is rebuilding; the change flags are then cleared. Then
  // RenderDispatch.
  int Render(TeskRavoParam& p);
  // Ray casting (rendering/render/RayCaster.h). RenderDispatch: 0 after a cast, -1 (nothing
  // touched) while bricks is null or not ready. BuildRayVolume: layout 4 over the voxel data,
  // content box [2, n - 3], voxel values clamped in place to 0..29999.
  int RenderDispatch(TeskRavoParam& p);
  void RenderMultiThreaded(TeskRavoParam& p);
  void BuildRayVolume();
  // The ray of pixel (x, y) of worker w clipped by the box, the cutting planes and the cylinder.
  void CastRay(const CRayWorkerParams& w, int x, int y, const CRayCamera& camera, CRaySegment& ray) const;
  // Slab intersection of o + t v with r.box; a miss (or hits that all coincide) gives 1000000, -10.
  static void IntersectBox(const double o[3], const double v[3], const CRayVolume& r, double& nearT, double& farT);
  // Narrows [nearT, farT] to the inside of the infinite cylinder (centre c, unit axis a, squared
  // radius r2); a rejected ray gets 1000000, -100000.
  static void ClipCylinder(const double o[3], const double v[3], double& nearT, double& farT, const double c[3],
                           const double a[3], double r2);
  // Worker procedures: maximum (method 2) and mean (method 3) of the values along each ray.
  static void MaximumIntensityWorker(CRayWorkerParams* w);
  static void AverageIntensityWorker(CRayWorkerParams* w);
  // Front-to-back compositing through the current look-up table (RayCompositing.cpp): methods 0
  // and 8, and method 6 in which marked cells show opaque in their label colours. The low seven
  // bits of a mark byte are its label, bit 0x80 the observed-cell mark. p.distData, when set, is a
  // VolumeView<unsigned char> of the distance bytes (one per 4 x 4 x 4 block, (n + 3) / 4 per axis;
  // any other size is not used); leaps by it never change the picture, and method 6 uses it only
  // while no label entry (30000 to 30127) is visible.
  static void CompositeWorker(CRayWorkerParams* w);
  static void CompositeMarkedWorker(CRayWorkerParams* w);
  // Method 9: the labels alone, each voxel standing for table entry 30000 + its label (shaded by
  // the label gradient; no observed-cell marks). Without ravomarkingResult the colours are
  // interpolated between the two entries around the sample's value, as for voxel values.
  static void MarkingWorker(CRayWorkerParams* w);
  // Method 5: labelled regions selected by ravomarkingResult and ravomarkingOpacityResult, drawn
  // only where the pixel's alpha byte is already nonzero; coarse steps of two voxels; with
  // clearObservedRegion every fine step erases the mark bytes of its cell once its labels are read.
  static void SelectiveMarkingWorker(CRayWorkerParams* w);
  // Method 7: per cell, the sets listed in maskFlag whose bit is set in the OR of the corners'
  // maskMist bytes contribute their own tables' opacity and colour. Renders nothing without a
  // maskMist array over the voxels.
  static void MaskSetWorker(CRayWorkerParams* w);

  VolumeView<short>* volume = nullptr;  // owned view, not owned voxels
  CByteGrid3D dataMist;                 // mark label per voxel: 0 unmarked, kSculptMark sculpt-marked
  VolumeView<unsigned char>* mist = nullptr;
  CByteGrid3D dataMaskMist;  // bit s: look-up-table set s applies to the voxel
  VolumeView<unsigned char>* maskMist = nullptr;
  VolumeView<unsigned char>* markVolume = nullptr;  // mist and maskMist while hasMarkAndMask
  VolumeView<unsigned char>* maskVolume = nullptr;
  int hasMarkAndMask = 0;
  double voxelSizeX = 0.625;  // edge lengths of the first, second and third axis, mm
  double voxelSizeY = 0.625;
  double voxelSizeZ = 0.625;
  double voxelRatio = 1.0;  // voxelSizeZ / voxelSizeX
  double axisScale[3] = {1.0, 1.0, 1.0};
  CRayVolume* bricks = nullptr;  // the ray caster's brick volume; null until a render builds one
  std::atomic<int> rebuilding{0};  // a Render is (re)building bricks
  double renderSeconds = 0.0;
  std::string statusText = "None";
  int volumeChanged = 1;
  int ready = 0;
  int dataChanged = 0;
  int useBricks = 0;
  int hasMaskMist = 1;
  std::vector<SculptStep> sculptHistory;  // newest last
  std::vector<SculptStep> markHistory;    // newest last
  std::vector<std::uint32_t> valueCounts;
  int modeValue = 0;
  std::uint32_t modeCount = 0;
};
