// Font layer over FreeType: fonts from Debian's packages, monochrome glyph bitmaps, glyph
// outlines, and text drawn in the fixed character cell of the system's fixed-pitch font.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Font files (from fonts-dejavu-core) that stand in for the Windows faces.
inline constexpr const char* kFixedPitchFontFile = "DejaVuSansMono.ttf";
inline constexpr const char* kBoldSansFontFile = "DejaVuSans-Bold.ttf";

// Full path of an installed font file found by its file name, or empty.
std::string FindFontFile(std::string_view fileName);

// A glyph rendered without anti-aliasing: ink 1 or 0 per pixel, rows from the top.
// left/top place the bitmap relative to the pen position on the baseline (top is upward).
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  int advance = 0;  // pixels
  std::vector<unsigned char> ink;
};

// A glyph outline in em units (the em is 1.0, y upward, origin at the pen position). Each
// contour starts with MoveTo; ConicTo has one control point, CubicTo two; the last point of a
// segment is its end point.
enum class OutlineVerb { MoveTo, LineTo, ConicTo, CubicTo };
struct OutlineSegment {
  OutlineVerb verb = OutlineVerb::MoveTo;
  int points = 1;     // 1, 1, 2 or 3 by verb
  double x[3] = {};
  double y[3] = {};
};
struct GlyphOutline {
  std::vector<OutlineSegment> segments;
  double advance = 0;    // em units
  bool evenOdd = false;  // fill rule; false: non-zero winding
};

class CFontFace {
 public:
  CFontFace();
  ~CFontFace();
  CFontFace(const CFontFace&) = delete;
  CFontFace& operator=(const CFontFace&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const;
  // Em size in pixels for the bitmap operations.
  bool SetPixelSize(int pixels);
  // Metrics at the current pixel size, in whole pixels (descender positive below the baseline).
  int Ascender() const;
  int Descender() const;
  int MaxAdvance() const;
  bool HasGlyph(char32_t ch) const;

  // Characters without a glyph render the font's missing-glyph box.
  bool RenderMono(char32_t ch, GlyphBitmap& out) const;
  bool GetOutline(char32_t ch, GlyphOutline& out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_p;
};

// The fixed character cell: a single-byte character of the ANSI code page takes one cell, a
// double-byte (full-width) character two.
inline constexpr int kFixedCellWidth = 8;
inline constexpr int kFixedCellHeight = 16;

struct TextBitmap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> ink;  // width * height, rows from the top, 1 ink
};

// One line of text in the fixed-pitch font, black on white as ink/no ink. The bitmap is
// (cells x kFixedCellWidth) x kFixedCellHeight; an empty text gives 0 x kFixedCellHeight.
// False when the font is missing (the bitmap then has its size and no ink). Thread-safe.
bool RenderFixedText(std::wstring_view text, TextBitmap& out);

}  // namespace plat
