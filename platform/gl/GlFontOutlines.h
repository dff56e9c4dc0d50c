// Font-outline display lists, as wglUseFontOutlines builds them: one list per character code,
// each a filled, flat glyph of a scalable font in em units (the em is 1.0, y up, the pen at the
// origin), drawn as polygons in the plane z = 0 with the normal (0, 0, 1) and front faces toward
// +z, followed by glTranslatef(advance, 0, 0), so that glListBase(first) with glCallLists draws a
// string and advances the pen like the Windows lists. Character codes are those of the Windows
// Latin code page (Windows-1252); control codes and the codes it leaves undefined get an empty list
// (no drawing, no advance). A character the font lacks draws the font's missing-glyph box.
//
// Curves are flattened to straight lines whose chordal distance from the true curve is at most the
// given deviation (em units; 0 or less takes the default, 1/2048 em, about one design unit).
// Outlines are tessellated with the GLU tessellator under the glyph's own fill rule (non-zero
// winding or even-odd) into one batch of independent triangles per glyph (no fans or strips:
// Mesa's display lists leak memory on several triangle fans in one list).
//
// A GL context must be current on the calling thread; the lists firstList .. firstList + count - 1
// are compiled into it (GL_COMPILE), replacing what they held. Returns false, with nothing
// compiled, when no context is current, the arguments are out of range (firstList 0, count outside
// 1..256), the font cannot be found or opened, or a glyph cannot be tessellated. The font is
// named by its file name (found with FindFontFile) or by a path containing '/'. Thread-safe apart
// from the caller's context.
#pragma once
#include <string_view>

#include "platform/font/Font.h"
#include "platform/gl/Gl.h"

namespace plat {

// Default chordal deviation of the flattened curves, em units.
inline constexpr double kDefaultOutlineDeviation = 1.0 / 2048.0;

// The character a font-list code draws: Windows-1252 to Unicode; 0 (an empty list) for the
// control codes 0x00-0x1F and 0x7F and the undefined codes 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
char32_t FontListCharacter(unsigned char code);

bool GlUseFontOutlines(std::string_view fontFile, GLuint firstList, GLsizei count, double deviation = 0.0);

}  // namespace plat
