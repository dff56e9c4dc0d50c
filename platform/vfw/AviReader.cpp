/*
 * Loads a whole AVI file into one string and copies its main header, first stream and indexed
 * samples into an AviContents. Chunks splits a byte range into chunks and is used at each level:
 * the file, 'hdrl', 'strl' and 'movi'. ReadAviFile picks the lists it needs from the result and
 * reads fields at fixed offsets, once the enclosing chunk's size has been checked. Offsets are
 * absolute positions in the string throughout.
 */
#include "platform/vfw/AviReader.h"

#include <cstring>
#include <optional>

#include "platform/vfw/AviLayout.h"
#include "platform/fs/FileIO.h"

namespace plat {

namespace {

// No bounds check: the caller must have made sure that four bytes exist at at.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

struct Chunk {
  std::uint32_t id;
  std::size_t data;  // offset of the chunk's data
  std::size_t size;  // its size field
};

// The chunks between begin and end, each inside the range (data padded to an even size).
std::optional<std::vector<Chunk>> Chunks(const std::string& b, std::size_t begin, std::size_t end, std::string& why) {
  // An empty range gives an empty vector, not a failure, so callers that need a chunk must check
  // for one. On failure why names the absolute offset in the file.
  std::vector<Chunk> chunks;
  std::size_t at = begin;
  while (at < end) {
    if (end - at < 8) {
      why = "truncated chunk header at " + std::to_string(at);
      return std::nullopt;
    }
    const Chunk c{Le32(b, at), at + 8, Le32(b, at + 4)};
    if (c.size > end - c.data) {
      why = "chunk at " + std::to_string(at) + " runs past its parent";
      return std::nullopt;
    }
    chunks.push_back(c);
    // Skips the pad byte after odd-sized data. If the last chunk lacks it, at passes end by one
    // and the loop still stops.
    at = c.data + c.size + (c.size & 1u);
  }
  return chunks;
}

// The size test guards the read of the type code, and lets callers start at data + 4 without
// passing the list's end.
bool IsList(const std::string& b, const Chunk& c, std::uint32_t type) {
  return c.id == avi::kList && c.size >= 4 && Le32(b, c.data) == type;
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// contents is emptied first; a failure further on leaves the parts filled by then, so use it only
// when the result is true.
bool ReadAviFile(std::wstring_view path, AviContents& contents, std::string* error) {
  contents = AviContents{};
  std::string b;
  if (!ReadWholeFile(path, b)) return Fail(error, "cannot read the file");
  if (b.size() < 12 || Le32(b, 0) != avi::kRiff || Le32(b, 8) != avi::kAvi) return Fail(error, "not RIFF 'AVI '");
  // The size field leaves out the first 8 bytes, so a file of 2068 bytes must say 2060.
  if (Le32(b, 4) != b.size() - 8) return Fail(error, "RIFF size " + std::to_string(Le32(b, 4)) + " for a file of " +
                                                          std::to_string(b.size()) + " bytes");
  std::string why;
  const auto top = Chunks(b, 12, b.size(), why);
  if (!top) return Fail(error, why);

  const Chunk* hdrl = nullptr;
  const Chunk* movi = nullptr;
  const Chunk* idx1 = nullptr;
  for (const Chunk& c : *top) {
    if (IsList(b, c, avi::kHdrl) && !hdrl) hdrl = &c;
    if (IsList(b, c, avi::kMovi) && !movi) movi = &c;
    if (c.id == avi::kIdx1 && !idx1) idx1 = &c;
  }
  if (!hdrl || !movi) return Fail(error, "no 'hdrl' or 'movi' list");

  // The type code takes the first four bytes of the list's data, so its chunks start after it.
  const auto headers = Chunks(b, hdrl->data + 4, hdrl->data + hdrl->size, why);
  if (!headers) return Fail(error, why);
  if (headers->empty() || (*headers)[0].id != avi::kAvih || (*headers)[0].size < 56)
    return Fail(error, "'hdrl' does not start with 'avih'");
  const std::size_t h = (*headers)[0].data;
  contents.dwMicroSecPerFrame = Le32(b, h);
  contents.dwFlags = Le32(b, h + 12);
  contents.dwTotalFrames = Le32(b, h + 16);
  contents.dwStreams = Le32(b, h + 24);
  contents.dwSuggestedBufferSize = Le32(b, h + 28);
  contents.dwWidth = Le32(b, h + 32);
  contents.dwHeight = Le32(b, h + 36);

  // Takes the first 'strl' and stops. Without one, reading goes on and bHasStream stays false,
  // whereas AviFrameReader::Open fails in that case.
  for (const Chunk& strl : *headers) {
    if (!IsList(b, strl, avi::kStrl)) continue;
    const auto parts = Chunks(b, strl.data + 4, strl.data + strl.size, why);
    if (!parts) return Fail(error, why);
    // 'strh' and 'strf' must be the first two chunks, in that order; further chunks in the list
    // are ignored.
    if (parts->size() < 2 || (*parts)[0].id != avi::kStrh || (*parts)[0].size < 56 || (*parts)[1].id != avi::kStrf ||
        (*parts)[1].size < sizeof(BITMAPINFOHEADER))
      return Fail(error, "'strl' without 'strh' and 'strf'");
    const std::size_t s = (*parts)[0].data;
    AVISTREAMINFOA& si = contents.streamInfo;
    si.fccType = Le32(b, s);
    si.fccHandler = Le32(b, s + 4);
    si.dwFlags = Le32(b, s + 8);
    si.wPriority = Le16(b, s + 12);
    si.wLanguage = Le16(b, s + 14);
    si.dwInitialFrames = Le32(b, s + 16);
    si.dwScale = Le32(b, s + 20);
    si.dwRate = Le32(b, s + 24);
    si.dwStart = Le32(b, s + 28);
    si.dwLength = Le32(b, s + 32);
    si.dwSuggestedBufferSize = Le32(b, s + 36);
    si.dwQuality = Le32(b, s + 40);
    si.dwSampleSize = Le32(b, s + 44);
    si.rcFrame = {static_cast<std::int16_t>(Le16(b, s + 48)), static_cast<std::int16_t>(Le16(b, s + 50)),
                  static_cast<std::int16_t>(Le16(b, s + 52)), static_cast<std::int16_t>(Le16(b, s + 54))};
    // Only the fixed header is copied; a colour table after it is not kept.
    std::memcpy(&contents.format, b.data() + (*parts)[1].data, sizeof(BITMAPINFOHEADER));
    contents.bHasStream = true;
    break;
  }

  // The chunk list is thrown away: this walk only checks that the chunks in 'movi' fit inside it.
  // The samples themselves are found through the index.
  if (!Chunks(b, movi->data + 4, movi->data + movi->size, why)) return Fail(error, why);
  if (!idx1) return Fail(error, "no 'idx1' index");
  if (idx1->size % 16 != 0) return Fail(error, "'idx1' size not a multiple of 16");
  const std::size_t moviType = movi->data;
  const std::size_t moviEnd = movi->data + movi->size;
  // Chunks do not overlap, so the samples together hold at most what 'movi' holds; index entries
  // naming one chunk many times would otherwise copy it that many times.
  std::size_t sampleBytes = 0;
  for (std::size_t e = idx1->data; e < idx1->data + idx1->size; e += 16) {
    AviSample sample;
    sample.dwChunkId = Le32(b, e);
    sample.dwFlags = Le32(b, e + 4);
    const std::size_t chunk = moviType + Le32(b, e + 8);
    const std::size_t size = Le32(b, e + 12);
    // The range tests come first, so that the chunk's id and size are read only once its header is
    // known to lie inside 'movi'. With the type code at 2056, an offset of 4 puts the header at
    // 2060 and the sample's bytes at 2068.
    if (chunk < moviType + 4 || chunk + 8 > moviEnd || size > moviEnd - chunk - 8 || Le32(b, chunk) != sample.dwChunkId ||
        Le32(b, chunk + 4) != size)
      return Fail(error, "index entry " + std::to_string(contents.samples.size()) + " does not point at its chunk");
    // sampleBytes stays at or below movi->size, which keeps this subtraction from wrapping.
    if (size > movi->size - sampleBytes)
      return Fail(error, "index entries hold more bytes than 'movi' (entry " + std::to_string(contents.samples.size()) + ")");
    sampleBytes += size;
    sample.bytes = b.substr(chunk + 8, size);
    contents.samples.push_back(std::move(sample));
  }
  return true;
}

}  // namespace plat
