/*
 * Serialises demo volumes to disk, throwing std::runtime_error when a step fails. Both writers
 * open a file with Create, send their bytes through Put and end with Finish. PutArray serves both
 * forms and holds one plane in memory at a time. The forms differ in their header: node text
 * inside the volume file, or a text file of its own.
 */
#include "tools/demo/VolumeFileWriter.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"

namespace demo {

namespace {

// Closes the file when an exception unwinds, dropping the result of fclose; the normal path goes
// through Finish.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Create(const std::wstring& path) {
  File f(std::fopen(plat::ToNativePath(path).c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot create " + plat::ToNativePath(path));
  return f;
}

void Put(FILE* f, const void* data, std::size_t bytes, const std::wstring& path) {
  // With an item size of 1 fwrite returns a byte count, so a short write shows as a mismatch.
  if (bytes && std::fwrite(data, 1, bytes, f) != bytes) throw std::runtime_error("cannot write " + plat::ToNativePath(path));
}

// Copies the value as it lies in memory, so the file takes the host's byte order.
void PutInt32(FILE* f, std::int32_t v, const std::wstring& path) { Put(f, &v, 4, path); }

// The length goes first and no terminator follows: "CArray3D" takes 4 + 8 = 12 bytes.
void PutText(FILE* f, const std::string& text, const std::wstring& path) {
  PutInt32(f, static_cast<std::int32_t>(text.size()), path);
  Put(f, text.data(), text.size(), path);
}

template <class S>
void PutArray(FILE* f, const VolumeBounds& b, const PlaneSource<S>& source, const std::wstring& path) {
  PutText(f, "CArray3D", path);
  for (int v : {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}) PutInt32(f, v, path);
  // Bounds are inclusive: x 0..3 and z 0..1 give 4 * 2 = 8 samples. Widening before the product
  // avoids int overflow.
  std::vector<S> plane(static_cast<std::size_t>(b.NX()) * static_cast<std::size_t>(b.NZ()));
  for (int j = 0; j < b.NY(); ++j) {
    // The buffer is not cleared between planes, so a sample the source skips keeps the previous
    // plane's value.
    source(j, plane.data());
    Put(f, plane.data(), plane.size() * sizeof(S), path);
  }
}

void Finish(File& f, const std::wstring& path) {
  // Releasing first keeps the deleter from closing the file again when this throws.
  if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot write " + plat::ToNativePath(path));
}

}  // namespace

void VolumeHeader::Set(const std::string& key, const std::string& text) {
  // A repeated key is replaced in place, so keys keep the order of their first Set.
  for (auto& kv : values)
    if (kv.first == key) {
      kv.second = text;
      return;
    }
  values.emplace_back(key, text);
}

void VolumeHeader::Set(const std::string& key, double value) {
  Set(key, plat::FormatText("%.9g", value));
}

std::string VolumeHeader::Text() const {
  CNode root("Volume");
  CNode& attr = root.GetOrCreatePath("Attribute");
  for (const auto& [key, text] : values) attr.GetOrCreatePath(key).Attribute("value").AssignValue(text);
  if (!additionalInfo.Children().empty()) attr.AddChild(additionalInfo);
  bool ok = false;
  std::string text = root.WriteXmlString(&ok);
  if (!ok) throw std::runtime_error("the volume header cannot be written as node text");
  return text;
}

void WriteVolumeFile(const std::wstring& path, const VolumeHeader& header, const VolumeBounds& bounds,
                     const PlaneSource<std::int16_t>& source) {
  File f = Create(path);
  PutText(f.get(), "QvVolumeVersion=1", path);
  PutText(f.get(), header.Text(), path);
  PutArray(f.get(), bounds, source, path);
  Finish(f, path);
}

void WriteLegacyPair(const std::wstring& folder, const LegacyHeader& h, const VolumeBounds& bounds,
                     const PlaneSource<float>& source) {
  const std::wstring headerPath = plat::JoinPath(folder, L"Volume.0");
  File text = Create(headerPath);
  std::string lines = "Orvella demo volume (legacy form)\r\n";
  // The lines carry no names, so a value is known only by its position in this list.
  for (double v : {h.statRadius, h.statZMax, h.statZMin, h.statSkipLength, h.statSideLength, h.statIntervalLength,
                   h.xGrid, h.yGrid, h.zGrid, h.xLen, h.yLen, h.zLen}) {
    lines += plat::FormatText("%.9g\r\n", v);
  }
  Put(text.get(), lines.data(), lines.size(), headerPath);
  Finish(text, headerPath);

  const std::wstring samplesPath = plat::JoinPath(folder, L"Volume.1");
  File f = Create(samplesPath);
  PutArray(f.get(), bounds, source, samplesPath);
  Finish(f, samplesPath);
}

}  // namespace demo
