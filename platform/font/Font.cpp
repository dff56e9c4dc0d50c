/*
 * Finds font files on disk, loads them through FreeType and yields glyph bitmaps, glyph outlines
 * or a whole line of text as ink pixels. CFontFace owns one library and one face; Open comes
 * first, and SetPixelSize must precede the metrics and RenderMono, while GetOutline works without
 * a size. RenderFixedText uses a single shared face, sized once to fit the fixed cell, and copies
 * each glyph into the line's bitmap under a lock.
 */
#include "platform/font/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/text/Text.h"

namespace plat {

namespace fs = std::filesystem;

// The copy in the usual system folder wins, even over one in the user's own folders. After that
// the roots are searched in the order they were added, and the first regular file with exactly
// this name is returned.
std::string FindFontFile(std::string_view fileName) {
  if (fileName.empty()) return {};
  std::vector<fs::path> roots;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) roots.emplace_back(fs::path(data) / "fonts");
  if (const char* home = std::getenv("HOME"); home && *home) roots.emplace_back(fs::path(home) / ".fonts");
  roots.emplace_back("/usr/local/share/fonts");
  roots.emplace_back("/usr/share/fonts");
  // The usual place first, then a search below each root.
  const fs::path usual = fs::path("/usr/share/fonts/truetype/dejavu") / std::string(fileName);
  std::error_code ec;
  if (fs::is_regular_file(usual, ec)) return usual.string();
  for (const auto& root : roots) {
    if (!fs::is_directory(root, ec)) continue;
    // An error while walking ends the search of this root only; the next root is still tried.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->path().filename() == fileName && it->is_regular_file(ec)) return it->path().string();
    }
  }
  return {};
}

struct CFontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first, because closing the library also destroys the faces that belong to it.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

CFontFace::CFontFace() : m_p(std::make_unique<Impl>()) {}
CFontFace::~CFontFace() = default;

bool CFontFace::Open(const std::string& path) {
  // A fresh Impl closes the font opened before, so a failed Open leaves the object closed instead
  // of on its old font.
  m_p = std::make_unique<Impl>();
  if (path.empty() || FT_Init_FreeType(&m_p->library) != 0) return false;
  if (FT_New_Face(m_p->library, path.c_str(), 0, &m_p->face) != 0) {
    m_p->face = nullptr;
    return false;
  }
  // Bitmap-only fonts are refused: they have no outlines and cannot take any pixel size asked for.
  if (!FT_IS_SCALABLE(m_p->face)) {
    FT_Done_Face(m_p->face);
    m_p->face = nullptr;
    return false;
  }
  return true;
}

bool CFontFace::IsOpen() const { return m_p->face != nullptr; }

bool CFontFace::SetPixelSize(int pixels) {
  // Width 0 tells FreeType to use the same value as the height.
  return IsOpen() && pixels > 0 && FT_Set_Pixel_Sizes(m_p->face, 0, static_cast<FT_UInt>(pixels)) == 0;
}

// 26.6 fixed point to whole pixels, rounded up.
static int Ceil26_6(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// Metrics come in 64ths of a pixel: 640 gives 10 and 641 gives 11. Rounding up keeps the glyphs
// inside the reported size.
int CFontFace::Ascender() const { return IsOpen() ? Ceil26_6(m_p->face->size->metrics.ascender) : 0; }
// FreeType's descender is negative below the baseline, hence the sign change before rounding.
int CFontFace::Descender() const { return IsOpen() ? Ceil26_6(-m_p->face->size->metrics.descender) : 0; }
int CFontFace::MaxAdvance() const { return IsOpen() ? Ceil26_6(m_p->face->size->metrics.max_advance) : 0; }

bool CFontFace::HasGlyph(char32_t ch) const { return IsOpen() && FT_Get_Char_Index(m_p->face, ch) != 0; }

// Loading a glyph overwrites the face's one glyph slot, although the method is const, so two
// threads must not use the same face at once. A space succeeds with an advance and no ink.
bool CFontFace::RenderMono(char32_t ch, GlyphBitmap& out) const {
  out = GlyphBitmap{};
  if (!IsOpen()) return false;
  FT_Face face = m_p->face;
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  // Rounded to the nearest pixel, unlike the metrics: 480 / 64 = 7.5 becomes 8.
  out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  out.ink.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int r = 0; r < out.height; ++r) {
    // Rows are pitch bytes apart, which can be more than the pixels need.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    for (int c = 0; c < out.width; ++c) {
      // Monochrome rows hold eight pixels per byte, leftmost in the high bit: column 10 is in byte
      // 1, shifted right by 5. Other bitmaps are read as one byte per pixel and count as ink from
      // 128.
      const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[c >> 3] >> (7 - (c & 7))) & 1) != 0
                                                          : row[c] >= 128;
      out.ink[static_cast<std::size_t>(r) * out.width + c] = on ? 1 : 0;
    }
  }
  return true;
}

namespace {
struct OutlineSink {
  GlyphOutline* out;
  double scale;
  // Stores the points in the order given, control points first and the end point last. A cubic
  // segment fills all three slots.
  void Add(OutlineVerb verb, std::initializer_list<const FT_Vector*> pts) {
    OutlineSegment s;
    s.verb = verb;
    s.points = 0;
    for (const FT_Vector* p : pts) {
      s.x[s.points] = static_cast<double>(p->x) * scale;
      s.y[s.points] = static_cast<double>(p->y) * scale;
      ++s.points;
    }
    out->segments.push_back(s);
  }
};
int MoveTo(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Add(OutlineVerb::MoveTo, {to});
  // Zero tells FT_Outline_Decompose to go on; another value would stop it and make GetOutline
  // fail.
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Add(OutlineVerb::LineTo, {to});
  return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Add(OutlineVerb::ConicTo, {c, to});
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Add(OutlineVerb::CubicTo, {c1, c2, to});
  return 0;
}
}  // namespace

bool CFontFace::GetOutline(char32_t ch, GlyphOutline& out) const {
  out = GlyphOutline{};
  if (!IsOpen()) return false;
  FT_Face face = m_p->face;
  // FT_LOAD_NO_SCALE gives coordinates in font units, so the result does not depend on
  // SetPixelSize. With 2048 units per em, 1024 becomes 0.5.
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  const double scale = 1.0 / face->units_per_EM;
  OutlineSink sink{&out, scale};
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return false;
  out.advance = static_cast<double>(face->glyph->advance.x) * scale;
  out.evenOdd = (face->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
  return true;
}

namespace {

// The process's fixed-pitch face, sized so that its glyphs fit the fixed cell.
struct FixedFont {
  std::mutex lock;
  CFontFace face;
  bool ready = false;
  int baseline = 0;  // rows from the top of the cell

  FixedFont() {
    if (!face.Open(FindFontFile(kFixedPitchFontFile))) return;
    // Counts down from 32 pixels, so the first size that fits 8 by 16 is the largest one. If none
    // fits, ready stays false.
    for (int px = 2 * kFixedCellHeight; px >= 4; --px) {
      if (!face.SetPixelSize(px)) return;
      if (face.MaxAdvance() <= kFixedCellWidth && face.Ascender() + face.Descender() <= kFixedCellHeight) {
        // Spare rows are split above and below: ascender 10 and descender 2 leave 4, so the
        // baseline is at row 12.
        baseline = face.Ascender() + (kFixedCellHeight - face.Ascender() - face.Descender()) / 2;
        ready = true;
        return;
      }
    }
  }
};

FixedFont& TheFixedFont() {
  // Built on the first call, and only once even when threads race. A font that was missing then
  // stays missing for the life of the process.
  static FixedFont font;
  return font;
}

// The width follows the byte count in the ANSI code page, not the font's own advance.
int CellsOf(wchar_t ch) {
  const std::string bytes = WideToCodePage(std::wstring_view(&ch, 1), CP_ACP);
  return bytes.size() >= 2 ? 2 : 1;
}

}  // namespace

bool RenderFixedText(std::wstring_view text, TextBitmap& out) {
  int cells = 0;
  // The pen below moves by the same CellsOf widths; the two sums must agree, or pixels would land
  // outside the bitmap.
  for (wchar_t ch : text) cells += CellsOf(ch);
  out.width = cells * kFixedCellWidth;
  out.height = kFixedCellHeight;
  out.ink.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  FixedFont& font = TheFixedFont();
  if (!font.ready) return false;
  std::lock_guard<std::mutex> hold(font.lock);
  int penX = 0;
  GlyphBitmap glyph;
  for (wchar_t ch : text) {
    const int width = CellsOf(ch) * kFixedCellWidth;
    if (font.face.RenderMono(static_cast<char32_t>(ch), glyph)) {
      // Full-width characters the face draws narrow are centred in their two cells.
      const int shift = glyph.advance < width ? (width - glyph.advance) / 2 : 0;
      for (int r = 0; r < glyph.height; ++r) {
        // Top counts upward from the baseline: with baseline 12 and top 9, the glyph's first row
        // lands on row 3.
        const int y = font.baseline - glyph.top + r;
        if (y < 0 || y >= out.height) continue;
        for (int c = 0; c < glyph.width; ++c) {
          const int x = glyph.left + shift + c;
          // Ink outside the character's own cells is dropped, so it cannot spill into a neighbour
          // or wrap into another row.
          if (x < 0 || x >= width || !glyph.ink[static_cast<std::size_t>(r) * glyph.width + c]) continue;
          out.ink[static_cast<std::size_t>(y) * out.width + penX + x] = 1;
        }
      }
    }
    // Moves on even when the glyph could not be rendered, leaving a blank and keeping later
    // characters on the grid.
    penX += width;
  }
  return true;
}

}  // namespace plat
