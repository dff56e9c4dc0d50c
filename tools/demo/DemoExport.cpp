/*
 * Writes a synthetic dental scan as an export folder: three small descriptive files, then one
 * archive of grey bitmaps. WriteDemoExport samples the phantom once into a single array and cuts
 * axial, coronal and sagittal slices from it, with ExportGrey turning samples into pixels. The
 * encoded slices stay in memory until the archive is written at the end. A failed write throws and
 * leaves the files written before it on disk.
 */
#include "tools/demo/DemoExport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "packageviewer/model/PhotoIndex.h"
#include "packageviewer/model/SliceBitmap.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace demo {

namespace {

void Write(const std::wstring& path, const std::string& bytes, std::vector<std::wstring>& written) {
  if (!plat::WriteAllToFile(path, bytes, plat::FileWrite::kTruncate))
    throw std::runtime_error("cannot write " + plat::ToUtf8(path));
  written.push_back(path);
}

// Cuts the text to size - 1 bytes before padding, so the block ends in at least one zero byte;
// size must be at least 1.
std::string Block(const std::string& text, std::size_t size) {
  std::string block = text.substr(0, size - 1);
  block.resize(size, '\0');
  return block;
}

// Appends the value's bytes in the machine's own order without padding, so the order of the calls
// fixes the field offsets.
template <class T>
void Put(std::string& bytes, T value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The slice name of index t of n: its distance from the middle slice n / 2.
std::string SliceName(char axis, int t, int n) {
  // The width of 4 counts the sign: with n = 10, index 0 gives -005 and index 5 gives +000.
  return plat::FormatText("SL%c%+04d.BMP", axis, t - n / 2);
}

}  // namespace

unsigned char ExportGrey(std::int16_t sample) {
  const double hu = sample / 2.0;
  // Maps -1000..2000 linearly to 0..255: sample 0 gives 85.5, stored as 85. The clamp must precede
  // the cast, since converting a double outside the target range is undefined.
  return static_cast<unsigned char>(std::clamp((hu + 1000.0) * 255.0 / 3000.0 + 0.5, 0.0, 255.0));
}

std::vector<std::wstring> WriteDemoExport(const std::wstring& folder, const PhantomOptions& options) {
  plat::CreateDirectories(plat::JoinPath(folder, L"CT_Series"));
  std::vector<std::wstring> written;
  const int nx = options.nx, ny = options.ny, nz = options.nz;
  const std::string interval = plat::FormatText("%d", static_cast<int>(options.voxel * 1000.0 + 0.5));

  const std::string lines =
      "Ver=\"1.20\"'Data Version\r\n"
      "Date=20261215093000'Acquisition Date\r\n"
      "PatientID=DEMO-0001'Patient ID\r\n"
      "PatientName=\x83\x66\x83\x82 Phantom'Patient Name\r\n"  // "デモ" in Shift_JIS
      "BirthDay=19800102'Birthday\r\n"
      "Sex=O'Sex\r\n"
      "Attendant=kV:90@mA:8@EXPTIME:17500ms@SliceInterval:" +
      plat::FormatText("%.3f", options.voxel) +
      "@ACQMODE:Demo@FILTER:Al 1.5@'Acquisition\r\n"
      "Comment=synthetic'Comment\r\n";
  Write(plat::JoinPath(folder, L"ver_ctrl.txt"), lines, written);

  std::string comment = Block("", 256) + Block("Synthetic dental phantom~", 512) + Block("", 256) + Block("", 512);
  Put<std::uint32_t>(comment, 0);
  // A voxel of 0.2 gives "200" and a zero byte; 1.0 fills all four bytes with "1000" and leaves no
  // terminator.
  comment += Block(interval, 5).substr(0, 4);
  Write(plat::JoinPath(folder, L"comment.dat"), comment, written);

  // These 14 bytes, the 4-byte integer and five 2-byte ones put the slope at byte 28.
  std::string series(14, '\0');
  Put<std::int32_t>(series, 0);
  for (int i = 0; i < 5; ++i) Put<std::int16_t>(series, 0);
  Put<double>(series, 1.0);  // slope
  Put<double>(series, 0.0);
  Put<std::int16_t>(series, 128);  // data level
  Put<std::int16_t>(series, 127);  // grey level 255 - 127
  for (int i = 0; i < 5; ++i) Put<double>(series, 0.0);
  for (int i = 0; i < 3; ++i) Put<std::int16_t>(series, 0);
  Write(plat::JoinPath(folder, L"series.dat"), series, written);

  // Planes j (y) of x rows with z fastest.
  const CDentalPhantom phantom(options);
  // The cast makes the whole product std::size_t; as int, 1300 cubed would overflow.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(nx) * ny * nz);
  phantom.FillPlanes(0, ny, samples.data());
  const auto grey = [&](int i, int j, int k) {
    return ExportGrey(samples[(static_cast<std::size_t>(j) * nx + i) * nz + k]);
  };

  pellar::CPhotoIndex index;
  std::map<std::wstring, std::string> data;
  const auto add = [&](const std::string& name, const pellar::CSliceBitmap& bitmap) {
    auto pEntry = std::make_unique<pellar::CPhotoObject>();
    pEntry->SetName(name);
    pEntry->m_time = 1797327000;  // 2026-12-15 09:30 UTC
    index.Add(std::move(pEntry));
    // The index keeps the name's upper case while the data map is keyed in lower case: SLZ+000.BMP
    // is stored under slz+000.bmp.
    std::wstring key = plat::FromUtf8(name);
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::tolower(static_cast<int>(c)));
    data[key] = pellar::EncodeBitmapFile(bitmap);
  };
  pellar::CSliceBitmap bitmap;
  for (int k = 0; k < nz; ++k) {  // axial: x across, the face (small y) at the top
    bitmap.Create(nx, ny, 8);
    // Rows count from the bottom of the picture, so with ny = 10 plane j = 0 goes to row 9.
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) bitmap.Row(ny - 1 - j)[i] = grey(i, j, k);
    add(SliceName('Z', k, nz), bitmap);
  }
  for (int j = 0; j < ny; ++j) {  // coronal: x across, z up
    bitmap.Create(nx, nz, 8);
    for (int k = 0; k < nz; ++k)
      for (int i = 0; i < nx; ++i) bitmap.Row(k)[i] = grey(i, j, k);
    add(SliceName('Y', j, ny), bitmap);
  }
  for (int i = 0; i < nx; ++i) {  // sagittal: y across, z up
    bitmap.Create(ny, nz, 8);
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j) bitmap.Row(k)[j] = grey(i, j, k);
    add(SliceName('X', i, nx), bitmap);
  }
  Write(plat::JoinPath(folder, L"CT_Series/slices.pak"), pellar::WriteArchive(index, data), written);
  return written;
}

}  // namespace demo
