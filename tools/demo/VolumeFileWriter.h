// Writers of the two CT volume file forms, for the demo task and for tests and benchmarks. The
// samples come plane by plane (planes of constant y; x rows, z fastest) from a callback, so a
// volume never needs to be in memory whole.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nodetree/Node.h"

namespace demo {

// Inclusive index ranges of the file's array.
struct VolumeBounds {
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
  int NX() const { return xmax - xmin + 1; }
  int NY() const { return ymax - ymin + 1; }
  int NZ() const { return zmax - zmin + 1; }
};

// Fills the samples of file plane j (0-based, y = ymin + j): NX rows of NZ samples.
template <class S>
using PlaneSource = std::function<void(int j, S* samples)>;

// Header values of a current volume file (the keys of the "Attribute" node).
struct VolumeHeader {
  std::vector<std::pair<std::string, std::string>> values;
  CNode additionalInfo{"CAdditionalVolumeInfo"};  // written when it has children
  void Set(const std::string& key, const std::string& text);
  void Set(const std::string& key, double value);  // "%.9g"
  // The header node text: a root "Volume" with the child "Attribute".
  std::string Text() const;
};

// Writes "QvVolumeVersion=1", the header text and the CArray3D block of 16-bit samples, asking the
// source for one plane at a time. Throws std::runtime_error when the file cannot be written.
void WriteVolumeFile(const std::wstring& path, const VolumeHeader& header, const VolumeBounds& bounds,
                     const PlaneSource<std::int16_t>& source);

// Writes the legacy pair into folder: Volume.0 (the twelve header values, one a line after a title
// line) and Volume.1 (the CArray3D block of float samples).
struct LegacyHeader {
  double statRadius = 0, statZMax = 0, statZMin = 0, statSkipLength = 0, statSideLength = 0, statIntervalLength = 0;
  double xGrid = 0, yGrid = 0, zGrid = 0, xLen = 0, yLen = 0, zLen = 0;
};
void WriteLegacyPair(const std::wstring& folder, const LegacyHeader& header, const VolumeBounds& bounds,
                     const PlaneSource<float>& source);

}  // namespace demo
