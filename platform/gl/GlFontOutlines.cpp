#include "platform/gl/GlFontOutlines.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace plat {

char32_t FontListCharacter(unsigned char code) {
  // 0x80-0x9F of Windows-1252; 0 where the code page defines nothing.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
  };
  if (code < 0x20 || code == 0x7F) return 0;
  if (code >= 0x80 && code < 0xA0) return kHigh[code - 0x80];
  return code;
}

namespace {

struct Point {
  double x = 0;
  double y = 0;
};

// Number of equal parameter steps that keep a Bezier curve within `deviation` of its chords:
// the chord error of a step h is at most h^2 / 8 times the largest second derivative.
int CurveSteps(double secondDifference, double factor, double deviation) {
  const double steps = std::ceil(std::sqrt(factor * secondDifference / deviation));
  return std::clamp(static_cast<int>(steps), 1, 128);
}

double Length(double x, double y) { return std::hypot(x, y); }

// The closed contours of an outline as polygons (the closing point not repeated).
std::vector<std::vector<Point>> FlattenOutline(const GlyphOutline& outline, double deviation) {
  std::vector<std::vector<Point>> contours;
  auto add = [&](Point p) {
    std::vector<Point>& c = contours.back();
    if (c.empty() || c.back().x != p.x || c.back().y != p.y) c.push_back(p);
  };
  for (const OutlineSegment& s : outline.segments) {
    if (s.verb == OutlineVerb::MoveTo || contours.empty()) {
      contours.emplace_back();
      if (s.verb == OutlineVerb::MoveTo) {
        add({s.x[0], s.y[0]});
        continue;
      }
    }
    const Point p0 = contours.back().empty() ? Point{} : contours.back().back();
    switch (s.verb) {
      case OutlineVerb::MoveTo:
      case OutlineVerb::LineTo:
        add({s.x[0], s.y[0]});
        break;
      case OutlineVerb::ConicTo: {
        // B'' = 2 (p0 - 2 c + p2): steps = sqrt(|p0 - 2 c + p2| / (4 deviation)).
        const double d = Length(p0.x - 2 * s.x[0] + s.x[1], p0.y - 2 * s.y[0] + s.y[1]);
        const int n = CurveSteps(d, 0.25, deviation);
        for (int i = 1; i <= n; ++i) {
          const double t = static_cast<double>(i) / n, u = 1 - t;
          add({u * u * p0.x + 2 * u * t * s.x[0] + t * t * s.x[1],
               u * u * p0.y + 2 * u * t * s.y[0] + t * t * s.y[1]});
        }
        break;
      }
      case OutlineVerb::CubicTo: {
        // |B''| <= 6 max(|p0 - 2 c1 + c2|, |c1 - 2 c2 + p3|).
        const double d = std::max(Length(p0.x - 2 * s.x[0] + s.x[1], p0.y - 2 * s.y[0] + s.y[1]),
                                  Length(s.x[0] - 2 * s.x[1] + s.x[2], s.y[0] - 2 * s.y[1] + s.y[2]));
        const int n = CurveSteps(d, 0.75, deviation);
        for (int i = 1; i <= n; ++i) {
          const double t = static_cast<double>(i) / n, u = 1 - t;
          const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
          add({a * p0.x + b * s.x[0] + c * s.x[1] + e * s.x[2], a * p0.y + b * s.y[0] + c * s.y[1] + e * s.y[2]});
        }
        break;
      }
    }
  }
  for (std::vector<Point>& c : contours) {
    if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y) c.pop_back();
  }
  std::erase_if(contours, [](const std::vector<Point>& c) { return c.size() < 3; });
  return contours;
}

// The triangles of one glyph, three points each, counter-clockwise in the x-y plane.
struct TessVertexData {
  GLdouble xyz[3] = {};
};

struct Tessellation {
  std::deque<TessVertexData> vertices;  // stable addresses until the polygon ends
  std::vector<Point> triangles;
  bool failed = false;
};

// With an edge-flag callback the tessellator hands out independent triangles only: no fans or
// strips, so each glyph is one GL_TRIANGLES batch.
void TessBegin(GLenum mode, void* data) {
  if (mode != GL_TRIANGLES) static_cast<Tessellation*>(data)->failed = true;
}

void TessEdgeFlag(GLboolean, void*) {}

void TessVertex(void* vertex, void* data) {
  const GLdouble* v = static_cast<const GLdouble*>(vertex);
  static_cast<Tessellation*>(data)->triangles.push_back({v[0], v[1]});
}

void TessEnd(void*) {}

void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* t = static_cast<Tessellation*>(data);
  GLdouble* v = t->vertices.emplace_back().xyz;
  v[0] = coords[0];
  v[1] = coords[1];
  *out = v;
}

void TessError(GLenum, void* data) { static_cast<Tessellation*>(data)->failed = true; }

class CTessellator {
 public:
  CTessellator() : m_tess(gluNewTess()) {
    if (!m_tess) return;
    using Callback = _GLUfuncptr;
    gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&TessBegin));
    gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&TessEdgeFlag));
    gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&TessVertex));
    gluTessCallback(m_tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&TessEnd));
    gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&TessCombine));
    gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&TessError));
    // A given normal keeps the output triangles counter-clockwise in the x-y plane whatever
    // the direction of the font's contours.
    gluTessNormal(m_tess, 0, 0, 1);
  }
  ~CTessellator() {
    if (m_tess) gluDeleteTess(m_tess);
  }
  CTessellator(const CTessellator&) = delete;
  CTessellator& operator=(const CTessellator&) = delete;

  bool IsValid() const { return m_tess != nullptr; }

  // Filled triangles of the contours; false when the tessellator reports an error.
  bool Fill(const std::vector<std::vector<Point>>& contours, bool evenOdd, std::vector<Point>& out) {
    Tessellation t;
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessBeginPolygon(m_tess, &t);
    for (const std::vector<Point>& contour : contours) {
      gluTessBeginContour(m_tess);
      for (const Point& p : contour) {
        GLdouble* v = t.vertices.emplace_back().xyz;
        v[0] = p.x;
        v[1] = p.y;
        gluTessVertex(m_tess, v, v);
      }
      gluTessEndContour(m_tess);
    }
    gluTessEndPolygon(m_tess);
    out = std::move(t.triangles);
    return !t.failed && out.size() % 3 == 0;
  }

 private:
  GLUtesselator* m_tess = nullptr;
};

struct Glyph {
  bool drawn = false;  // false: an empty list without advance
  double advance = 0;
  std::vector<Point> triangles;
};

}  // namespace

bool GlUseFontOutlines(std::string_view fontFile, GLuint firstList, GLsizei count, double deviation) {
  if (firstList == 0 || count < 1 || count > 256) return false;
  if (glGetString(GL_VERSION) == nullptr) return false;  // no current context
  const std::string path =
      fontFile.find('/') != std::string_view::npos ? std::string(fontFile) : FindFontFile(fontFile);
  CFontFace face;
  if (path.empty() || !face.Open(path)) return false;
  if (!(deviation > 0)) deviation = kDefaultOutlineDeviation;

  // Every glyph is ready before the first list is touched.
  CTessellator tessellator;
  if (!tessellator.IsValid()) return false;
  std::vector<Glyph> glyphs(static_cast<std::size_t>(count));
  for (GLsizei code = 0; code < count; ++code) {
    const char32_t ch = FontListCharacter(static_cast<unsigned char>(code));
    if (ch == 0) continue;
    Glyph& glyph = glyphs[static_cast<std::size_t>(code)];
    GlyphOutline outline;
    if (!face.GetOutline(ch, outline)) return false;
    glyph.drawn = true;
    glyph.advance = outline.advance;
    const auto contours = FlattenOutline(outline, deviation);
    if (!contours.empty() && !tessellator.Fill(contours, outline.evenOdd, glyph.triangles)) return false;
  }

  for (GLsizei code = 0; code < count; ++code) {
    const Glyph& glyph = glyphs[static_cast<std::size_t>(code)];
    glNewList(firstList + static_cast<GLuint>(code), GL_COMPILE);
    if (glyph.drawn) {
      if (!glyph.triangles.empty()) {
        glNormal3f(0.0f, 0.0f, 1.0f);
        glBegin(GL_TRIANGLES);
        for (const Point& v : glyph.triangles) glVertex3d(v.x, v.y, 0.0);
        glEnd();
      }
      glTranslatef(static_cast<GLfloat>(glyph.advance), 0.0f, 0.0f);
    }
    glEndList();
  }
  return true;
}

}  // namespace plat
