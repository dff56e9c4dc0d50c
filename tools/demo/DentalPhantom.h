// Synthetic dental CT phantom: upper and lower jaw arches of cortical and cancellous bone, 28
// teeth with enamel, dentin and pulp, the two mandibular nerve canals, the airway, palate, nasal
// cavity and maxillary sinuses, a vertebra, soft tissue with a fat layer, and noise.
//
// Frame (mm): x across the face, y toward the back of the head, z upward; x and y are 0 at the
// centre of the field of view, z is 0 at the lowest slice. Arc lengths u along the arch are
// positive on the side of positive x. Voxel
// (i, j, k) of the file's array (i, j from -n/2, k from 0) lies at (i, j, k) * voxel size.
//
// File samples: s = 2 * HU (16-bit), i.e. tfA 0.0001 and tfB 0.2 give the linear attenuation in
// 1/cm, and HU = 5000 * attenuation - 1000.
#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tools/demo/VolumeFileWriter.h"

namespace demo {

struct PhantomOptions {
  int nx = 400, ny = 400, nz = 300;  // samples per axis
  double voxel = 0.25;               // mm
  double noise = 25.0;               // standard deviation in HU
  std::uint64_t seed = 1;
};

inline constexpr double kTfA = 0.0001;  // attenuation (1/cm) per file sample
inline constexpr double kTfB = 0.2;
inline constexpr double kV2HuSlope = 5000.0;
inline constexpr double kV2HuIntercept = -1000.0;
// The header's anti-aliasing angle: the rendering library turns the volume's frame by it about the
// z axis through the centre of the field of view, so the viewer shows the phantom turned.
inline constexpr double kAntiAliasAngleDegrees = 45.0;

// The viewer's volume frame (mm from voxel 0) is the phantom's turned by kAntiAliasAngleDegrees
// about the z axis through the centre of the field of view; z is the same in both.
inline void PhantomToVolume(const PhantomOptions& o, double x, double y, double& vx, double& vy) {
  const double a = kAntiAliasAngleDegrees * std::numbers::pi / 180.0;
  vx = x * std::cos(a) - y * std::sin(a) + o.nx * o.voxel / 2;
  vy = x * std::sin(a) + y * std::cos(a) + o.ny * o.voxel / 2;
}
// The way back of PhantomToVolume.
inline void VolumeToPhantom(const PhantomOptions& o, double vx, double vy, double& x, double& y) {
  const double a = kAntiAliasAngleDegrees * std::numbers::pi / 180.0;
  const double dx = vx - o.nx * o.voxel / 2, dy = vy - o.ny * o.voxel / 2;
  x = dx * std::cos(a) + dy * std::sin(a);
  y = -dx * std::sin(a) + dy * std::cos(a);
}

// Hounsfield values of the tissues (before texture and noise).
namespace hu {
inline constexpr double kAir = -1000, kFat = -90, kSoftTissue = 45, kCortical = 1800, kMaxillaCortical = 1400,
                        kCancellous = 450, kEnamel = 2800, kDentin = 1750, kPulp = 60, kCanalWall = 1200,
                        kCanalLumen = 40;
}

class CDentalPhantom {
 public:
  explicit CDentalPhantom(const PhantomOptions& options);

  const PhantomOptions& Options() const { return m_options; }
  VolumeBounds Bounds() const;
  double OcclusalZ() const { return m_zOcclusal; }

  // Noise-free Hounsfield value at a point (mm).
  double Hu(double x, double y, double z) const;
  // File planes j0 .. j0 + count - 1 (0-based; x rows, z fastest) as 16-bit samples (2 * HU,
  // noise included) or as attenuation floats (1/cm).
  void FillPlanes(int j0, int count, std::int16_t* samples) const;
  void FillPlanes(int j0, int count, float* samples) const;

  struct Tooth {
    bool upper;
    int position;           // 1 central incisor .. 7 second molar
    double u;               // signed arc length of its centre (right side positive)
    double x, y;            // centre of its cross-section
    double halfWidth;       // along the arch
    double halfDepth;       // across the arch
    double tip, cej, apex;  // z of the crown tip, the crown's base and the root apex
  };
  const std::vector<Tooth>& Teeth() const { return m_teeth; }
  // Centre of the nerve canal of the side of u (u beyond the mental foramen, |u| >= 20).
  void CanalCentre(double u, double& x, double& y, double& z) const;
  double CanalRadius() const { return 1.3; }
  // Centre of the airway's cross-section at height z.
  void AirwayCentre(double z, double& x, double& y) const;
  // Point of the arch at arc length u, moved by s across it (positive: toward the lips/cheeks).
  void ArchPoint(double u, double s, double& x, double& y) const;

 private:
  struct Column;
  struct Airway {
    double x, y, rx, ry;
  };
  Column ColumnAt(double x, double y) const;
  Airway AirwayAt(double z) const;
  double HuInColumn(const Column& c, double z, const Airway& airway) const;
  double ThetaOfArc(double u) const;
  void CanalAcross(double u, double& s, double& z) const;
  double Noise(int i, int j, int k) const;
  template <class S, class Convert>
  void FillPlanesAs(int j0, int count, S* samples, Convert convert) const;

  PhantomOptions m_options;
  double m_zOcclusal;
  std::vector<double> m_arcTheta, m_arcLength;  // arc length from the midline per angle
  std::vector<Tooth> m_teeth;
};

// Header values of the demo volume file (voxel sizes, lengths, statistics region, tfA/tfB, the
// Hounsfield calibration, additional information).
VolumeHeader MakeDemoHeader(const PhantomOptions& options);

// The scan's date and time: the status file's image date, and the version-control file's
// acquisition date (20240115093000).
inline constexpr const char* kDemoScanDate = "2024/01/15 09:30:00";

// Writes the demo task into folder (created when missing): CT_0.vol, or with legacy the pair
// Volume.0 / Volume.1 instead, then the status file CtStatus.csv (task identifier "DEMO-" and the
// seed in six digits, the volume's voxel size and bounds, a demo patient), when the folder has
// none the task identifier file CtTaskId.qvd, and the version-control file ver_ctrl.txt (the
// patient and the scan's date). Returns the volume files, then those three.
std::vector<std::wstring> WriteDemoTask(const std::wstring& folder, const PhantomOptions& options, bool legacy);

}  // namespace demo
