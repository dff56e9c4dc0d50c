/*
 * Converts QImage pictures to packed DIBs and BMP files, and scales them through a 24-bit working
 * image. For a file, BitmapToDIB builds the block, SaveDIB writes it and FreeDIB releases it, with
 * the header routines giving the colour table's size to both of the first two. For scaling,
 * ResampleBitmap copies the picture into an IMAGE24, resamples that into a second one and copies
 * the result back into an RGB32 bitmap. Both targets store blue first, but DIB rows run bottom up
 * and IMAGE24 rows top down.
 */
#include "packageviewer/model/BitmapFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"

namespace pellar {

namespace {

constexpr DWORD kPieceBytes = 32767;
// This gives 21844, whose stride is 65532. One pixel more would need 65536, which a 16-bit field
// cannot hold.
constexpr int kMaxImage24Width = (0xFFFF - 3) / 3;  // the stride must fit 16 bits too

std::uint32_t ReadU32(const void* p) {
  std::uint32_t v;
  // Copying the bytes lets the header start at any address, aligned or not.
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t ReadU16(const void* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Bits per pixel of a device bitmap; 0 for a format without a DIB layout here.
int BitsOf(const QImage& bitmap) {
  switch (bitmap.format()) {
    case QImage::Format_Indexed8:
      return 8;
    case QImage::Format_RGB888:
      return 24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return 32;
    default:
      return 0;
  }
}

}  // namespace

// Any header size other than 40 is read as a core header. That form has no used-colours field, so
// its count comes from the bit depth alone, whereas a nonzero biClrUsed overrides the depth.
WORD DIBNumColors(const void* header) {
  const auto* bytes = static_cast<const std::uint8_t*>(header);
  const std::uint32_t size = ReadU32(bytes);
  int bits = 0;
  if (size != sizeof(BITMAPINFOHEADER)) {
    bits = ReadU16(bytes + 10);  // the core header's bit count
  } else {
    const std::uint32_t used = ReadU32(bytes + offsetof(BITMAPINFOHEADER, biClrUsed));
    if (used != 0) return static_cast<WORD>(used);
    bits = ReadU16(bytes + offsetof(BITMAPINFOHEADER, biBitCount));
  }
  switch (bits) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

// Core tables hold 3-byte entries and the others 4-byte ones, so 256 colours take 768 or 1024
// bytes.
WORD PaletteSize(const void* header) {
  const bool core = ReadU32(header) != sizeof(BITMAPINFOHEADER);
  return static_cast<WORD>(DIBNumColors(header) * (core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD)));
}

HDIB BitmapToDIB(const QImage* bitmap, const std::vector<RGBQUAD>* palette, LONG xPelsPerMeter,
                 LONG yPelsPerMeter) {
  if (!bitmap || bitmap->isNull()) return nullptr;
  QImage source = *bitmap;
  int bits = BitsOf(source);
  // Formats without a direct layout are converted to RGB32 and written as 32 bits per pixel.
  if (bits == 0) {
    source = source.convertToFormat(QImage::Format_RGB32);
    bits = 32;
  }
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = source.width();
  bi.biHeight = source.height();
  bi.biPlanes = 1;
  bi.biBitCount = static_cast<std::uint16_t>(bits);
  bi.biXPelsPerMeter = xPelsPerMeter;
  bi.biYPelsPerMeter = yPelsPerMeter;
  // Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, which become 4
  // units or 16 bytes.
  const std::size_t stride = ((std::size_t(bi.biWidth) * bits + 31) / 32) * 4;
  const std::size_t imageBytes = stride * std::size_t(bi.biHeight);
  // The margin of 2048 covers the file header, the info header and a 1024-byte table, so the total
  // sizes still fit in 32 bits.
  if (imageBytes > 0xFFFFFFFFu - 2048) return nullptr;
  bi.biSizeImage = static_cast<std::uint32_t>(imageBytes);
  // biClrUsed is still zero, so the table size follows biBitCount, which must be set by now: 1024
  // bytes for 8 bits, none for 24 or 32.
  const std::size_t table = PaletteSize(&bi);
  auto* dib = new (std::nothrow) std::vector<std::uint8_t>();
  if (!dib) return nullptr;
  try {
    // The zero fill also supplies the row padding and black for colour entries that are not set
    // below.
    dib->assign(sizeof(bi) + table + imageBytes, 0);
  } catch (const std::bad_alloc&) {
    delete dib;
    return nullptr;
  }
  std::memcpy(dib->data(), &bi, sizeof(bi));
  if (bits == 8) {
    auto* entries = reinterpret_cast<RGBQUAD*>(dib->data() + sizeof(bi));
    const QList<QRgb> colours = source.colorTable();
    for (int i = 0; i < 256; ++i) {
      if (palette) {
        // A palette shorter than 256 entries leaves the rest black; the bitmap's own colours do
        // not fill the gap.
        if (std::size_t(i) < palette->size()) entries[i] = (*palette)[std::size_t(i)], entries[i].rgbReserved = 0;
      } else if (i < colours.size()) {
        entries[i] = RGBQUAD{std::uint8_t(qBlue(colours[i])), std::uint8_t(qGreen(colours[i])),
                             std::uint8_t(qRed(colours[i])), 0};
      }
    }
  }
  std::uint8_t* rows = dib->data() + sizeof(bi) + table;
  for (int y = 0; y < bi.biHeight; ++y) {
    // Output row 0 takes the last scan line because the DIB is stored bottom up.
    const uchar* line = source.constScanLine(bi.biHeight - 1 - y);
    std::uint8_t* out = rows + std::size_t(y) * stride;
    if (bits == 8) {
      std::memcpy(out, line, std::size_t(bi.biWidth));
    } else if (bits == 24) {
      for (int x = 0; x < bi.biWidth; ++x) {
        // RGB888 keeps red first in memory and the DIB wants blue first, so the outer bytes swap.
        out[3 * x] = line[3 * x + 2];
        out[3 * x + 1] = line[3 * x + 1];
        out[3 * x + 2] = line[3 * x];
      }
    } else {
      const auto* px = reinterpret_cast<const QRgb*>(line);
      for (int x = 0; x < bi.biWidth; ++x) {
        out[4 * x] = std::uint8_t(qBlue(px[x]));
        out[4 * x + 1] = std::uint8_t(qGreen(px[x]));
        out[4 * x + 2] = std::uint8_t(qRed(px[x]));
        out[4 * x + 3] = 0;
      }
    }
  }
  return dib;
}

// A count of 70000 goes out as 32767, 32767 and 4466 bytes. A piece is listed before it is
// written, so a failed one also appears in pieces. A count of zero returns 0, the same value as a
// failure.
DWORD WriteFilePieces(int fd, const void* buffer, DWORD count, std::vector<DWORD>* pieces) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  DWORD done = 0;
  while (done < count) {
    const DWORD piece = std::min(kPieceBytes, count - done);
    if (pieces) pieces->push_back(piece);
    if (!plat::WriteToDescriptor(fd, bytes + done, piece)) return 0;
    done += piece;
  }
  return count;
}

WORD SaveDIB(HDIB dib, const std::wstring& path) {
  if (!dib || dib->size() < sizeof(BITMAPINFOHEADER)) return 0xFFFF;
  const int fd = plat::OpenFileDescriptor(path, plat::FileWrite::kTruncate);
  if (fd < 0) return 0xFFFF;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfSize = static_cast<std::uint32_t>(sizeof(file) + dib->size());
  // The pixels start after the file header, the info header and the table: 14 + 40 + 1024 = 1078
  // for an 8-bit picture, 54 without a table.
  file.bfOffBits = static_cast<std::uint32_t>(sizeof(file) + ReadU32(dib->data()) + PaletteSize(dib->data()));
  bool ok = WriteFilePieces(fd, &file, sizeof(file)) == sizeof(file) &&
            WriteFilePieces(fd, dib->data(), static_cast<DWORD>(dib->size())) == dib->size();
  // The descriptor is closed even after a failed write, and before the file is deleted. A failed
  // close counts as a failed save.
  if (!plat::CloseDescriptor(fd)) ok = false;
  if (ok) return 0;
  plat::DeleteFile(path);
  return 0xFFFF;
}

WORD FreeDIB(HDIB dib) {
  delete dib;
  return 0;
}

bool AllocImage24(IMAGE24& image, int width, int height) {
  if (width < 0 || height < 0 || width > kMaxImage24Width || height > 0xFFFF) return false;
  image.width = static_cast<std::uint16_t>(width);
  image.height = static_cast<std::uint16_t>(height);
  // Rounds 3 bytes per pixel up to a multiple of 4, so width 5 gives 16. Zero sizes are accepted
  // and leave pixels empty.
  image.stride = static_cast<std::uint16_t>((3 * width + 3) & ~3);
  image.pixels.assign(std::size_t(image.stride) * std::size_t(height), 0);
  return true;
}

bool BitmapToImage24(const QImage& bitmap, IMAGE24& image) {
  // A null bitmap has size 0 × 0 and succeeds here with an empty image; ResampleImage24 is what
  // turns it down.
  if (!AllocImage24(image, bitmap.width(), bitmap.height())) return false;
  const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    const auto* px = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* out = image.pixels.data() + std::size_t(y) * image.stride;
    for (int x = 0; x < image.width; ++x) {
      out[3 * x] = std::uint8_t(qBlue(px[x]));
      out[3 * x + 1] = std::uint8_t(qGreen(px[x]));
      out[3 * x + 2] = std::uint8_t(qRed(px[x]));
    }
  }
  return true;
}

bool Image24ToBitmap(const IMAGE24& image, QImage& bitmap) {
  if (bitmap.width() != image.width || bitmap.height() != image.height) return false;
  if (bitmap.format() != QImage::Format_RGB32) bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* px = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
    const std::uint8_t* in = image.pixels.data() + std::size_t(y) * image.stride;
    for (int x = 0; x < image.width; ++x) px[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
  }
  return true;
}

namespace {

// One axis of the reduction: for each source index the destination index it starts in, its share
// there, and whether the rest goes to the next one.
struct AxisShare {
  int target;
  double share;  // of the source pixel that goes to target; 1 - share goes to target + 1
};

// Walks the source adding destinationSize per pixel, and moves to the next target whenever the sum
// reaches sourceSize. Reducing 5 to 2 gives targets 0, 0, 0, 1, 1 with shares 1, 1, 0.5, 1, 1. It
// needs 0 < destinationSize <= sourceSize. The last pixel then ends exactly on the boundary with
// share 1, so nothing is passed on beyond the last target.
std::vector<AxisShare> Shares(int sourceSize, int destinationSize) {
  std::vector<AxisShare> shares(static_cast<std::size_t>(sourceSize));
  long long counter = 0;
  int target = 0;
  for (int i = 0; i < sourceSize; ++i) {
    counter += destinationSize;
    if (counter < sourceSize) {
      shares[std::size_t(i)] = {target, 1.0};
    } else {
      const double next = double(counter - sourceSize) / destinationSize;
      shares[std::size_t(i)] = {target, 1.0 - next};
      counter -= sourceSize;
      ++target;
    }
  }
  return shares;
}

}  // namespace

bool ResampleImage24(const IMAGE24& source, IMAGE24& destination, int width, int height) {
  if (source.width == 0 || source.height == 0) return false;
  // This overwrites destination, so it must not be the same object as source.
  if (!AllocImage24(destination, width, height)) return false;
  if (width == 0 || height == 0) return true;
  const int sw = source.width, sh = source.height;
  // One larger side is enough to send both axes down this path.
  if (width > sw || height > sh) {
    // Enlargement: the source pixel under each destination pixel's centre.
    for (int y = 0; y < height; ++y) {
      // From 2 rows to 4, the rows picked are 0, 0, 1, 1. The quotient stays below sh, and the
      // 64-bit arithmetic keeps the product from overflowing.
      const int sy = static_cast<int>((2LL * y + 1) * sh / (2LL * height));
      const std::uint8_t* in = source.pixels.data() + std::size_t(sy) * source.stride;
      std::uint8_t* out = destination.pixels.data() + std::size_t(y) * destination.stride;
      for (int x = 0; x < width; ++x) {
        const int sx = static_cast<int>((2LL * x + 1) * sw / (2LL * width));
        std::memcpy(out + 3 * x, in + 3 * sx, 3);
      }
    }
    return true;
  }
  const std::vector<AxisShare> columns = Shares(sw, width);
  const std::vector<AxisShare> rows = Shares(sh, height);
  std::vector<double> sums(std::size_t(width) * height * 3, 0.0);
  std::vector<double> rowSums(std::size_t(width) * 3);
  for (int y = 0; y < sh; ++y) {
    // The row's own split over the destination columns first, then over the destination rows.
    std::fill(rowSums.begin(), rowSums.end(), 0.0);
    const std::uint8_t* in = source.pixels.data() + std::size_t(y) * source.stride;
    for (int x = 0; x < sw; ++x) {
      const AxisShare& c = columns[std::size_t(x)];
      for (int k = 0; k < 3; ++k) {
        const double v = in[3 * x + k];
        rowSums[std::size_t(c.target) * 3 + k] += v * c.share;
        // The test also keeps the index in range, because the last source column has share 1 and
        // no column follows its target.
        if (c.share < 1.0) rowSums[std::size_t(c.target + 1) * 3 + k] += v * (1.0 - c.share);
      }
    }
    const AxisShare& r = rows[std::size_t(y)];
    double* current = sums.data() + std::size_t(r.target) * width * 3;
    for (std::size_t i = 0; i < rowSums.size(); ++i) current[i] += rowSums[i] * r.share;
    if (r.share < 1.0) {
      double* next = current + std::size_t(width) * 3;
      for (std::size_t i = 0; i < rowSums.size(); ++i) next[i] += rowSums[i] * (1.0 - r.share);
    }
  }
  // Each destination pixel has gathered sw * sh / (width * height) source pixels' worth of value,
  // so this turns sums into averages. Going from 5 × 1 to 2 × 1 gathers 2.5 pixels and scales by
  // 0.4.
  const double scale = double(width) * height / (double(sw) * sh);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = destination.pixels.data() + std::size_t(y) * destination.stride;
    const double* in = sums.data() + std::size_t(y) * width * 3;
    // Adding 0.5 rounds to nearest, and the cap stops a full-white sum from going past 255.
    for (int i = 0; i < width * 3; ++i)
      out[i] = static_cast<std::uint8_t>(std::min(255.0, in[i] * scale + 0.5));
  }
  return true;
}

QImage ResampleBitmap(const QImage& bitmap, int width, int height) {
  IMAGE24 source, reduced;
  if (!BitmapToImage24(bitmap, source) || !ResampleImage24(source, reduced, width, height)) return QImage();
  QImage result(width, height, QImage::Format_RGB32);
  // Cannot fail on size, since result and reduced were made with the same width and height.
  Image24ToBitmap(reduced, result);
  return result;
}

}  // namespace pellar
