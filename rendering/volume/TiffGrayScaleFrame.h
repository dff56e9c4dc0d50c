// One page of an uncompressed grey-scale TIFF file: a two-dimensional array plus the page's tag
// table. Reads one sample per pixel of 8 to 16 bits; writes 16-bit pages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "rendering/volume/Array2D.h"
#include "rendering/volume/TiffField.h"

namespace tiffio {
// The sixteen tags of every tag table, ascending, with their names.
struct StandardTag {
  std::uint16_t tag;
  const char* name;
};
// ReadTags decodes only the tags listed here and skips other entries. WriteFrame has its own list
// of the same tags, so a change here does not alter what is written.
inline constexpr StandardTag kStandardTags[16] = {
    {254, "NewSubfileType"},  {256, "ImageWidth"},      {257, "ImageLength"},
    {258, "BitsPerSample"},   {259, "Compression"},     {262, "PhotometricInterpretation"},
    {270, "ImageDescription         "}, {273, "StripOffsets"}, {274, "Orientation"},
    {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},    {279, "StripByteCounts"},
    {282, "XResolution"},     {283, "YResolution"},     {284, "PlanarConfiguration"},
    {296, "ResolutionUnit"},
};
enum : std::uint16_t {
  kNewSubfileType = 254, kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
  kPhotometric = 262, kImageDescription = 270, kStripOffsets = 273, kOrientation = 274,
  kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279, kXResolution = 282,
  kYResolution = 283, kPlanarConfiguration = 284, kResolutionUnit = 296,
};
// Resolution pair (numerator, denominator) of a resolution value; always a valid rational.
std::pair<std::uint32_t, std::uint32_t> ResolutionPair(double r);
}  // namespace tiffio

// Holds the pixels and the tag table of one page. Read calls ReadTags to fill the table, checks
// the tags and then loads the strips. WriteFrame builds its directory from the array size and its
// arguments and asks the table only for the orientation. File handles are passed in and are not
// closed here.
template <class T>
class CTiffGrayScaleFrame : public CArray2D<T> {
 public:
  CTiffGrayScaleFrame() { EnsureStandardTags(); }
  ~CTiffGrayScaleFrame() override = default;

  // Adds each missing standard tag as an empty entry; resets the read state.
  void EnsureStandardTags() {
    // Entries already present are left alone, so a repeated call changes only the state below.
    for (const auto& t : tiffio::kStandardTags)
      if (m_mapTags.find(t.tag) == m_mapTags.end()) m_mapTags.emplace(t.tag, CTiffField(t.tag, t.name));
    m_bValid = false;
    m_bLittleEndian = true;
    m_uiNextDirectory = 0;
  }

  // Header and one directory (at uiOffset, or the first one when uiOffset is 0) into the table.
  bool ReadTags(FILE* file, std::uint32_t uiOffset) {
    CTiffHeader header;
    if (!header.Read(file)) return Fail(header.m_strError);
    m_bLittleEndian = header.m_bLittleEndian;
    // 0 is free to mean the first directory, because the file header occupies that position.
    const std::uint32_t d = uiOffset ? uiOffset : header.m_uiFirstDirectory;
    const long long size = tiffio::FileSize(file);
    unsigned char buf[4];
    if (static_cast<long long>(d) + 2 > size || !tiffio::ReadAt(file, d, buf, 2))
      return Fail("Directory is outside the file");
    const std::uint16_t n = tiffio::Get16(buf, m_bLittleEndian);
    // Position of the next-directory offset, behind the 2-byte count and the entries: with d = 8
    // and 16 entries it is 8 + 2 + 192 = 202, and the file must reach at least 206.
    const unsigned long long next = static_cast<unsigned long long>(d) + 2 + 12ull * n;
    if (static_cast<long long>(next) + 4 > size) return Fail("Directory is outside the file");
    // ReadFrame collects these positions to notice a chain that leads back to an earlier
    // directory.
    m_uiDirectoryPosition = d;
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto pos = static_cast<std::uint32_t>(d + 2 + 12 * i);
      if (!tiffio::ReadAt(file, pos, buf, 2)) return Fail("Directory is outside the file");
      // The tag is read on its own first, to find the table entry that then decodes all 12 bytes.
      const auto it = m_mapTags.find(tiffio::Get16(buf, m_bLittleEndian));
      if (it == m_mapTags.end()) continue;
      if (!it->second.Read(file, pos, m_bLittleEndian, size)) {
        char text[64];
        std::snprintf(text, sizeof text, "Tag %u has values outside the file", it->first);
        return Fail(text);
      }
    }
    if (!tiffio::ReadAt(file, next, buf, 4)) return Fail("Directory is outside the file");
    m_uiNextDirectory = tiffio::Get32(buf, m_bLittleEndian);
    return true;
  }

  // Reads the page whose directory is at uiOffset (0: the first) into the array. Offsets, byte
  // counts and sizes are checked against the file before use.
  bool Read(FILE* file, std::uint32_t uiOffset) {
    using namespace tiffio;
    // ReadTags has already set the message, and Invalid without a text keeps it.
    if (!ReadTags(file, uiOffset)) return Invalid();
    if (!Tag(kSamplesPerPixel).HasValue() || Tag(kSamplesPerPixel).GetValue(0) != 1)
      return Invalid("SamplesPerPixel is not 1");
    // A missing tag becomes 0 and so fails the range check below.
    const std::uint32_t bits = Tag(kBitsPerSample).HasValue() ? Tag(kBitsPerSample).GetValue(0) : 0;
    if (bits < 8 || bits > 16) {
      char text[64];
      std::snprintf(text, sizeof text, "BitsPerSample = %d, should be 8 to16 ", static_cast<int>(bits));
      return Invalid(text);
    }
    // A missing tag, 0 and 1 pass as uncompressed.
    if (Tag(kCompression).HasValue() && Tag(kCompression).GetValue(0) > 1) return Invalid("Can't read compressed image");
    // The count tells an absent tag, which passes, from a present one whose values could not be
    // decoded, which is refused.
    if (Tag(kPlanarConfiguration).m_uiCount != 0 &&
        (!Tag(kPlanarConfiguration).HasValue() || Tag(kPlanarConfiguration).GetValue(0) != 1))
      return Invalid("PlanarConfiguration is not Chunky");
    // Orientation 1 stores the top row first, 4 the bottom row first; missing or 0 counts as 1.
    std::uint32_t orientation = Tag(kOrientation).HasValue() ? Tag(kOrientation).GetValue(0) : 1;
    if (orientation == 0) orientation = 1;
    if (orientation != 1 && orientation != 4) return Invalid("Orientation is not left to right");
    const std::uint32_t w = Tag(kImageWidth).HasValue() ? Tag(kImageWidth).GetValue(0) : 0;
    if (w == 0) return Invalid("ImageWidth is 0");
    const std::uint32_t h = Tag(kImageLength).HasValue() ? Tag(kImageLength).GetValue(0) : 0;
    if (h == 0) return Invalid("iImageLength is 0");

    // Samples of 9 to 16 bits are taken as two whole bytes each.
    const unsigned b = bits <= 8 ? 1 : 2;
    const long long size = FileSize(file);
    const unsigned long long rowBytes = static_cast<unsigned long long>(w) * b;
    // The int limits come first: they fit the array bounds and keep rowBytes * h within 64 bits.
    // Comparing with the file size also limits the array allocated below.
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || rowBytes * h > static_cast<unsigned long long>(size))
      return Invalid("Image is larger than the file");
    const CTiffField& offsets = Tag(kStripOffsets);
    const CTiffField& counts = Tag(kStripByteCounts);
    if (!offsets.HasValue()) return Invalid("StripOffsets is missing");
    const int strips = offsets.GetCount();
    // A single strip can do without byte counts, as its size follows from the page dimensions.
    if (strips > 1 && counts.GetCount() < strips) return Invalid("StripByteCounts is missing");

    // From here on the array has the new bounds, so a later failure leaves a resized array with
    // m_bValid false.
    this->SetBoundsWithMode(0, static_cast<int>(w) - 1, 0, static_cast<int>(h) - 1, 1);
    const std::uint32_t rowsPerStrip = Tag(kRowsPerStrip).HasValue() ? Tag(kRowsPerStrip).GetValue(0) : 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    // Number of file rows passed so far, in file order and not in array order.
    unsigned long long counter = 0;
    for (int s = 0; s < strips && counter < h; ++s) {
      unsigned long long offset = offsets.GetValue(s);
      unsigned long long bytes;
      if (strips == 1) {
        bytes = rowBytes * h;
        // A wrong byte count means the entry holds the position of the real offset.
        if (counts.HasValue() && counts.GetValue(0) != bytes) {
          unsigned char p[4];
          // The real offset is as wide as the StripOffsets type. For a 100 x 50 page of 8 bits,
          // any byte count other than 5000 leads here.
          const unsigned width = offsets.m_usType == kShort ? 2 : 4;
          if (offset + width > static_cast<unsigned long long>(size) || !ReadAt(file, offset, p, width))
            return Invalid("Strip 0 is outside the file");
          offset = width == 2 ? Get16(p, m_bLittleEndian) : Get32(p, m_bLittleEndian);
        }
      } else {
        bytes = counts.GetValue(s);
      }
      if (offset + bytes > static_cast<unsigned long long>(size)) {
        char text[48];
        std::snprintf(text, sizeof text, "Strip %d is outside the file", s);
        return Invalid(text);
      }
      // Only whole rows count: 250 bytes at 100 bytes per row give 2 rows.
      const unsigned long long rows = bytes / rowBytes;
      // Moves to the strip without reading; the fread calls below continue from there.
      if (rows > 0 && !ReadAt(file, offset, nullptr, 0)) return Invalid("Strip is outside the file");
      // The second condition keeps an overlong last strip from storing rows outside the array.
      for (unsigned long long r = 0; r < rows && counter + r < h; ++r) {
        if (std::fread(row.data(), 1, row.size(), file) != row.size()) break;
        const int rowIndex = static_cast<int>(counter + r);
        // With h = 50 and orientation 1, file row 0 goes to y = 49 and row 49 to y = 0, so y grows
        // upward; orientation 4 already has that order.
        StoreRow(orientation == 4 ? rowIndex : static_cast<int>(h) - 1 - rowIndex, row.data(), b);
      }
      // RowsPerStrip decides where the next strip starts, even if this one held fewer rows;
      // without the tag, the rows found do.
      counter += rowsPerStrip ? rowsPerStrip : rows;
    }
    m_bValid = true;
    return true;
  }

  // Writes one directory and its data area at uiPosition; returns the end of the data area, or
  // 0 when a write failed. *puiNextPointer receives the position of the next-directory offset.
  std::uint32_t WriteFrame(FILE* file, std::uint32_t uiPosition, std::uint32_t* puiNextPointer, bool bPageFlag,
                           int iBits, double dXResolution, double dYResolution) {
    using namespace tiffio;
    const std::uint32_t w = static_cast<std::uint32_t>(this->XLen());
    const std::uint32_t h = static_cast<std::uint32_t>(this->YLen());
    const std::uint32_t n = 16;
    m_pWriteFile = file;
    m_uiEntryPosition = uiPosition;
    // The page is laid out as directory, description, samples, x resolution, y resolution. At
    // position 8 the directory takes 2 + 192 + 4 = 198 bytes, so data starts at 206. An empty
    // description takes 2 bytes, a 10 x 4 image 80, so the resolutions stand at 288 and 296 and
    // the page ends at 304.
    m_uiDataPosition = uiPosition + 2 + 12 * n + 4;
    // Handed back so that Close can overwrite the offset of the last page with 0.
    if (puiNextPointer) *puiNextPointer = uiPosition + 2 + 12 * n;

    // The text with its NUL, padded to an even length in the data area. The count leaves the pad
    // byte out, and a text of up to 4 bytes also stands in the entry itself, as TIFF readers expect.
    std::string description = m_strDescription.c_str();
    description.push_back('\0');
    const auto descCount = static_cast<std::uint32_t>(description.size());
    // The even length keeps the samples at an even offset when the page starts at one.
    if (description.size() % 2) description.push_back('\0');
    const std::uint32_t descAt = m_uiDataPosition;
    const std::uint32_t samplesAt = descAt + static_cast<std::uint32_t>(description.size());
    const std::uint32_t sampleBytes = 2 * w * h;
    const std::uint32_t xResAt = samplesAt + sampleBytes;
    const std::uint32_t yResAt = xResAt + 8;
    const std::uint32_t end = yResAt + 8;

    struct Entry {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    // TIFF requires entries in ascending tag order, so a new one must go in its place, with both
    // the array size and n raised.
    const Entry entries[16] = {
        {kNewSubfileType, kLong, 1, bPageFlag ? 2u : 0u},
        {kImageWidth, kLong, 1, w},
        {kImageLength, kLong, 1, h},
        {kBitsPerSample, kShort, 1, static_cast<std::uint32_t>(iBits)},
        {kCompression, kShort, 1, 1},
        {kPhotometric, kShort, 1, 1},
        {kImageDescription, kAscii, descCount, descCount <= 4 ? 0u : descAt},
        {kStripOffsets, kLong, 1, samplesAt},
        {kOrientation, kShort, 1, 1},
        {kSamplesPerPixel, kShort, 1, 1},
        {kRowsPerStrip, kShort, 1, h},
        {kStripByteCounts, kLong, 1, w * h * (iBits <= 8 ? 1u : 2u)},
        {kXResolution, kRational, 1, xResAt},
        {kYResolution, kRational, 1, yResAt},
        {kPlanarConfiguration, kShort, 1, 1},
        {kResolutionUnit, kShort, 1, 3},
    };
    std::vector<unsigned char> dir(2 + 12 * n + 4);
    Put16(dir.data(), static_cast<std::uint16_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      unsigned char* e = dir.data() + 2 + 12 * i;
      Put16(e, entries[i].tag);
      Put16(e + 2, entries[i].type);
      Put32(e + 4, entries[i].count);
      // In little-endian order a SHORT written as 4 bytes lands in the first two, so one call
      // serves both types. This relies on the little-endian header that AppendFrame writes.
      Put32(e + 8, entries[i].value);
      // The table holds 0 for such a text, so bytes it does not fill stay 0: "abc" with its NUL
      // fills all four.
      if (entries[i].tag == kImageDescription && descCount <= 4)
        std::copy_n(description.data(), descCount, e + 8);
    }
    // Points to where a following page would start; the chain is valid only once another page is
    // appended or Close writes 0 here.
    Put32(dir.data() + 2 + 12 * n, end);

    // Samples as 16-bit values, the row of the highest y first unless the page is top-down.
    CArray2D<unsigned short> copy(0, static_cast<int>(w) - 1, 0, static_cast<int>(h) - 1);
    const bool topDown = Tag(kOrientation).HasValue() && Tag(kOrientation).GetValue(0) == 4;
    for (std::uint32_t y = 0; y < h; ++y) {
      // With h = 4, output row 0 comes from the fourth array row, or from the first when topDown
      // is set. Adding the minimum allows arrays whose ranges do not start at 0.
      const int src = this->m_iYMin + static_cast<int>(topDown ? y : h - 1 - y);
      for (std::uint32_t x = 0; x < w; ++x)
        copy(static_cast<int>(x), static_cast<int>(y)) =
            static_cast<unsigned short>((*this)(this->m_iXMin + static_cast<int>(x), src));
    }
    unsigned char res[16];
    // A value of 0.25 gives 10000000 / 250; an unset value of 0 gives 0 / 1.
    const auto xr = ResolutionPair(dXResolution), yr = ResolutionPair(dYResolution);
    Put32(res, xr.first);
    Put32(res + 4, xr.second);
    Put32(res + 8, yr.first);
    Put32(res + 12, yr.second);

    // Only the first write seeks; the others follow on, so their order and lengths must match the
    // offsets computed above. The samples go out as they lie in memory, which fits the header on a
    // little-endian machine.
    const bool ok = WriteAt(file, uiPosition, dir.data(), dir.size()) &&
                    std::fwrite(description.data(), 1, description.size(), file) == description.size() &&
                    std::fwrite(copy.m_ptData, 2, static_cast<std::size_t>(w) * h, file) == static_cast<std::size_t>(w) * h &&
                    std::fwrite(res, 1, sizeof res, file) == sizeof res;
    m_uiEntryPosition = uiPosition + 2 + 12 * n;
    m_uiDataPosition = end;
    // 0 can signal failure because a page ends beyond its own 198-byte directory.
    return ok ? end : 0;
  }

  // Throws std::out_of_range for a tag not in the table; the constructor puts in the standard
  // ones.
  const CTiffField& Tag(std::uint16_t tag) const { return m_mapTags.at(tag); }

  // Byte order of the file read last; StoreRow decodes 16-bit samples with it.
  bool m_bLittleEndian = true;
  std::map<std::uint16_t, CTiffField> m_mapTags;
  // 0 marks the last page of the chain.
  std::uint32_t m_uiNextDirectory = 0;
  bool m_bValid = false;
  std::string m_strError;
  FILE* m_pWriteFile = nullptr;
  std::uint32_t m_uiEntryPosition = 0;
  std::uint32_t m_uiDataPosition = 0;
  // Text for the ImageDescription entry; WriteFrame takes it up to its first NUL.
  std::string m_strDescription;
  std::uint32_t m_uiDirectoryPosition = 0;  // where the directory read last starts

 protected:
  // Leaves m_bValid untouched, unlike Invalid; ReadTags uses it, and its callers Read and
  // ReadFrame clear the flag themselves.
  bool Fail(const std::string& text) {
    m_strError = text;
    return false;
  }
  bool Invalid(const std::string& text = {}) {
    if (!text.empty()) m_strError = text;
    m_bValid = false;
    return false;
  }

 private:
  // Expects the bounds set by Read, with x starting at 0, and src holding XLen() samples of b
  // bytes. The row is filled through one pointer, so neighbours in x must be adjacent in memory.
  void StoreRow(int y, const unsigned char* src, unsigned b) {
    const int w = this->XLen();
    T* dst = &(*this)(0, y);
    if (b == 1) {
      for (int x = 0; x < w; ++x) dst[x] = static_cast<T>(src[x]);
    } else {
      for (int x = 0; x < w; ++x) dst[x] = static_cast<T>(tiffio::Get16(src + 2 * x, m_bLittleEndian));
    }
  }
};
