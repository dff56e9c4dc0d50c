/*
 * Turns an AVI file on disk into stream headers plus a table of sample positions, then fetches
 * samples on demand. Open walks the top-level chunk headers, loads 'hdrl' into memory for the
 * stream's information and format, and builds m_index from 'idx1'. ReadSample sizes a string from
 * that table and hands over to ReadSampleInto, which does the disk read. Both need the handle and
 * index that Open leaves behind, so Open comes first; another Open replaces them.
 */
#include "platform/vfw/AviFrameReader.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/FileIO.h"
#include "platform/vfw/AviLayout.h"

namespace plat {

namespace {

// Builds the value from the highest byte down, so host byte order and alignment don't matter: 38
// 00 00 00 gives 56. The unsigned cast keeps bytes from 80 up from sign-extending into the higher
// ones.
std::uint32_t Le32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
std::uint16_t Le16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// Returns false so that a check can report and leave in one statement; a null error drops the
// reason.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// data is the file offset just past the 8-byte header. It is 64-bit, so adding a 32-bit size to it
// cannot wrap.
struct Chunk {
  std::uint32_t id;
  std::uint64_t data;
  std::uint32_t size;
};

}  // namespace

AviFrameReader::~AviFrameReader() {
  if (m_pFile) std::fclose(m_pFile);
}

// Members are reset before the first check, so a failed Open never shows the previous file's
// values. After a later failure the handle stays open until the next Open or the destructor, and
// whatever was filled by then remains; callers must go by the result.
bool AviFrameReader::Open(std::wstring_view path, std::string* error) {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = OpenFileStream(path, "rb");
  m_streamInfo = {};
  m_format = {};
  m_formatBytes.clear();
  m_uFileSize = 0;
  m_index.clear();
  if (!m_pFile) return Fail(error, "cannot read the file");
  if (std::fseek(m_pFile, 0, SEEK_END) != 0) return Fail(error, "cannot read the file");
  const long end = std::ftell(m_pFile);
  // A failed ftell gives -1 and is rejected here too. From here on fileSize is at least 12, so the
  // subtraction of 8 below cannot wrap.
  if (end < 12) return Fail(error, "not RIFF 'AVI '");
  const auto fileSize = static_cast<std::uint64_t>(end);
  m_uFileSize = fileSize;
  char head[12];
  if (!ReadFileAt(m_pFile, 0, head, 12) || Le32(head) != avi::kRiff || Le32(head + 8) != avi::kAvi)
    return Fail(error, "not RIFF 'AVI '");
  if (Le32(head + 4) != fileSize - 8) return Fail(error, "RIFF size does not match the file");

  // The top-level chunks, headers only.
  std::vector<Chunk> top;
  for (std::uint64_t at = 12; at < fileSize;) {
    char h[8];
    if (fileSize - at < 8 || !ReadFileAt(m_pFile, at, h, 8)) return Fail(error, "truncated chunk header");
    const Chunk c{Le32(h), at + 8, Le32(h + 4)};
    // At least 8 bytes were left at this point, so c.data is at most fileSize and the subtraction
    // cannot wrap.
    if (c.size > fileSize - c.data) return Fail(error, "chunk runs past its parent");
    top.push_back(c);
    // Odd-sized data is followed by a pad byte that the size leaves out: a chunk at 12 with size 5
    // has data at 20 and the next header at 26. Without a final pad byte, at ends one past
    // fileSize, which the loop condition accepts.
    at = c.data + c.size + (c.size & 1u);
  }
  // These point into top, which must not grow from here on.
  const Chunk* hdrl = nullptr;
  const Chunk* movi = nullptr;
  const Chunk* idx1 = nullptr;
  for (const Chunk& c : top) {
    char type[4] = {};
    // Requiring 4 bytes for the type code also keeps hdrl->size - 4 below from wrapping.
    const bool bList = c.id == avi::kList && c.size >= 4 && ReadFileAt(m_pFile, c.data, type, 4);
    if (bList && Le32(type) == avi::kHdrl && !hdrl) hdrl = &c;
    if (bList && Le32(type) == avi::kMovi && !movi) movi = &c;
    if (c.id == avi::kIdx1 && !idx1) idx1 = &c;
  }
  if (!hdrl || !movi) return Fail(error, "no 'hdrl' or 'movi' list");

  // The headers are small: read and walk them in memory.
  std::string h(hdrl->size - 4, '\0');
  if (!h.empty() && !ReadFileAt(m_pFile, hdrl->data + 4, h.data(), h.size())) return Fail(error, "cannot read 'hdrl'");
  bool bFirst = true, bStream = false;
  for (std::size_t at = 0; at < h.size();) {
    if (h.size() - at < 8) return Fail(error, "truncated chunk header in 'hdrl'");
    const std::uint32_t id = Le32(h.data() + at), size = Le32(h.data() + at + 4);
    const std::size_t data = at + 8;
    if (size > h.size() - data) return Fail(error, "chunk runs past 'hdrl'");
    // Only the presence and size of 'avih' are checked; its fields are not kept. A 'hdrl' holding
    // nothing but its type code skips the loop and fails later for want of a stream.
    if (bFirst && (id != avi::kAvih || size < 56)) return Fail(error, "'hdrl' does not start with 'avih'");
    bFirst = false;
    if (!bStream && id == avi::kList && size >= 4 && Le32(h.data() + data) == avi::kStrl) {
      // 'strh' then 'strf', each inside the list.
      const std::size_t listEnd = data + size;
      const std::size_t strh = data + 4;
      if (listEnd - strh < 8 || Le32(h.data() + strh) != avi::kStrh) return Fail(error, "'strl' without 'strh'");
      const std::uint32_t strhSize = Le32(h.data() + strh + 4);
      const std::size_t strf = strh + 8 + strhSize + (strhSize & 1u);
      // The order of these tests matters: strhSize must be known to fit the list before strf is
      // used to read from h. With a 56-byte 'strh', strf lies 64 bytes after strh.
      if (strhSize < 56 || strhSize > listEnd - strh - 8 || listEnd < strf + 8 || Le32(h.data() + strf) != avi::kStrf ||
          Le32(h.data() + strf + 4) < sizeof(BITMAPINFOHEADER) || listEnd - strf - 8 < sizeof(BITMAPINFOHEADER))
        return Fail(error, "'strl' without 'strh' and 'strf'");
      const char* s = h.data() + strh + 8;
      m_streamInfo.fccType = Le32(s);
      m_streamInfo.fccHandler = Le32(s + 4);
      m_streamInfo.dwFlags = Le32(s + 8);
      m_streamInfo.wPriority = Le16(s + 12);
      m_streamInfo.wLanguage = Le16(s + 14);
      m_streamInfo.dwInitialFrames = Le32(s + 16);
      m_streamInfo.dwScale = Le32(s + 20);
      m_streamInfo.dwRate = Le32(s + 24);
      m_streamInfo.dwStart = Le32(s + 28);
      m_streamInfo.dwLength = Le32(s + 32);
      m_streamInfo.dwSuggestedBufferSize = Le32(s + 36);
      m_streamInfo.dwQuality = Le32(s + 40);
      m_streamInfo.dwSampleSize = Le32(s + 44);
      // The file holds the rectangle as four signed 16-bit values; the cast through int16_t keeps
      // the sign, so FFFF becomes -1 and not 65535.
      m_streamInfo.rcFrame = {static_cast<std::int16_t>(Le16(s + 48)), static_cast<std::int16_t>(Le16(s + 50)),
                              static_cast<std::int16_t>(Le16(s + 52)), static_cast<std::int16_t>(Le16(s + 54))};
      std::memcpy(&m_format, h.data() + strf + 8, sizeof(BITMAPINFOHEADER));
      // The declared size is cut to what the list really holds: 1064 declared with 40 bytes left
      // keeps 40.
      m_formatBytes.assign(h.data() + strf + 8, std::min<std::size_t>(Le32(h.data() + strf + 4), listEnd - strf - 8));
      bStream = true;
    }
    at = data + size + (size & 1u);
  }
  if (!bStream) return Fail(error, "no video stream");

  if (!idx1) return Fail(error, "no 'idx1' index");
  if (idx1->size % 16 != 0) return Fail(error, "'idx1' size not a multiple of 16");
  std::string index(idx1->size, '\0');
  if (!index.empty() && !ReadFileAt(m_pFile, idx1->data, index.data(), index.size()))
    return Fail(error, "cannot read 'idx1'");
  const std::uint64_t moviType = movi->data, moviEnd = movi->data + movi->size;
  std::uint64_t sampleBytes = 0;
  m_index.reserve(index.size() / 16);
  for (std::size_t e = 0; e < index.size(); e += 16) {
    // Offsets count from the 'movi' type code, so with that code at 2056 an offset of 4 means a
    // chunk header at 2060. The entry's flags, at e + 8 - 4, are not kept.
    const Entry entry{Le32(index.data() + e), moviType + Le32(index.data() + e + 8), Le32(index.data() + e + 12)};
    // The chunk header itself is not read here; ReadSampleInto compares it with the entry when the
    // sample is wanted.
    if (entry.chunk < moviType + 4 || entry.chunk + 8 > moviEnd || entry.size > moviEnd - entry.chunk - 8)
      return Fail(error, "index entry " + std::to_string(m_index.size()) + " does not point into 'movi'");
    // sampleBytes never exceeds movi->size, so the subtraction cannot wrap. With a 'movi' of 1000
    // and 900 counted, an entry of 200 fails.
    if (entry.size > movi->size - sampleBytes) return Fail(error, "index entries hold more bytes than 'movi'");
    sampleBytes += entry.size;
    m_index.push_back(entry);
  }
  return true;
}

// A bad index leaves bytes untouched, but a failed read leaves it already resized.
bool AviFrameReader::ReadSample(std::size_t index, std::string& bytes, std::string* error) {
  if (!m_pFile || index >= m_index.size()) return Fail(error, "no such sample");
  bytes.resize(m_index[index].size);
  return ReadSampleInto(index, bytes.data(), error);
}

bool AviFrameReader::ReadSampleInto(std::size_t index, void* buffer, std::string* error) {
  if (!m_pFile || index >= m_index.size()) return Fail(error, "no such sample");
  const Entry& entry = m_index[index];
  char header[8];
  if (!ReadFileAt(m_pFile, entry.chunk, header, 8) || Le32(header) != entry.id || Le32(header + 4) != entry.size)
    return Fail(error, "index entry " + std::to_string(index) + " does not point at its chunk");
  // An empty sample succeeds without touching buffer.
  if (entry.size && !ReadFileAt(m_pFile, entry.chunk + 8, buffer, entry.size))
    return Fail(error, "cannot read sample " + std::to_string(index));
  return true;
}

}  // namespace plat
