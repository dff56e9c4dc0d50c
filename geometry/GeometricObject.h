// Placement of a solid (position and a right-handed local frame) and its drawable part (an
// OpenGL display list, a colour and a visible flag). Volume points (x, y, z) are drawn at
// OpenGL (x, z, -y).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/Vector3D.h"

class CNode;
class CLoader;

// A triangle of a surface model: the unit normal, then the three vertices.
struct CFacet {
  CVector3D<double> normal;
  CVector3D<double> vertex[3];
};

class COpenGLDisplayList;

// A byte image of the viewport for stencil read-back and write-back: width x height bytes, rows
// from the bottom, 0 unmarked.
struct CStencilImage {
  CStencilImage() = default;
  CStencilImage(int w, int h) { Resize(w, h); }
  // New size, every pixel 0; negative sizes count as 0.
  void Resize(int w, int h);
  std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Stencil passes for the section pictures of the overlay solids (implants, tubes, cubes): fills
// and outlines through the stencil buffer of the current OpenGL context, and the byte-image work
// between a read-back and a write-back. Every drawing operation saves and restores the
// attributes it changes (and the matrices where it loads identity); the mask operations need no
// context.
class COpenGLStencilUtil {
 public:
  virtual ~COpenGLStencilUtil() = default;

  // Paints the whole viewport in the colour (red in the low byte, alpha in the high byte,
  // blended by alpha) wherever the stencil is not 0.
  static void FillStencilArea(std::uint32_t rgba);
  // A quad over the whole viewport with identity matrices (restored after), in the current state.
  static void DrawViewportQuad();
  // The same where the stencil passes the test (an OpenGL comparison function, its reference and
  // mask) instead.
  static void FillStencilArea(std::uint32_t rgba, unsigned func, int reference, unsigned mask);
  // Draws the image (at least width x height bytes) as stencil indices from the lower-left corner
  // of a (0, 0, width, height) viewport: its bytes become the stencil values there. The stencil
  // function takes the reference and replaces (replace set) or keeps; colour and depth stay
  // untouched.
  static void WriteStencilImage(int width, int height, const CStencilImage& image, int reference);
  static void WriteStencilImage(int width, int height, const CStencilImage& image, bool replace,
                                int reference);
  // The same from the window point (x, y) on: a viewport of (x, y, width, height).
  static void WriteStencilImage(int x, int y, int width, int height, const CStencilImage& image,
                                bool replace, int reference);
  // Reads the stencil of (0, 0, width, height), or from (x, y) on, into the image, which takes
  // that size.
  static void ReadStencilImage(int width, int height, CStencilImage& image);
  static void ReadStencilImage(int x, int y, int width, int height, CStencilImage& image);
  // Clears the stencil and marks with 1 where the object's visible pixels land (depth writes on
  // or off as asked); colour writes are off while it draws. Leaves the stencil test off.
  static void DrawIntoStencil(COpenGLDisplayList& object, bool depthWrites);
  // Stencil test on, cleared, always passing with reference 0, counting up on depth pass; colour
  // writes off.
  static void PrepareStencilCount();
  // Clears the stencil, writes the mask in without marking, then draws the object only where the
  // stencil is not 0. Leaves the stencil test off.
  static void DrawThroughMask(COpenGLDisplayList& object, int width, int height,
                              const CStencilImage& mask);

  // Outline of a mask: the set pixels with at least one unset 4-neighbour inside the image
  // (neighbours outside the image do not count). The outline takes the mask's size.
  static void ExtractOutline(const CStencilImage& mask, CStencilImage& outline);
  // Every pixel at least radius pixels from all four borders takes the maximum of the
  // (2 radius + 1)-square around it; the border band keeps its values. Radius 0 or less: no change.
  static void DilateMask(CStencilImage& image, int radius);
  // Clears in target every pixel set in source (the first width x height bytes of both).
  static void SubtractMask(int width, int height, CStencilImage& target,
                           const CStencilImage& source);

  // Cull-face selector of the capping passes: set, the counting-up pass culls front faces and the
  // counting-down pass back faces; clear, the other way round.
  std::uint8_t m_bReverseFaces = 0;
  // The clip plane of the last capping pass, switched off at its end.
  int m_iClipPlane = 0;
};

class COpenGLDisplayList : public COpenGLStencilUtil {
 public:
  // Colour bytes in memory order red, green, blue, alpha (0xAABBGGRR as a number).
  static constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

  virtual void SetColor(std::uint32_t rgba) { m_uirgbaColor = rgba; }
  virtual std::uint32_t GetColor() const { return m_uirgbaColor; }
  virtual void SetListName(int name) { m_iListName = name; }
  virtual int GetListName() const { return m_iListName; }
  // When visible: push all attributes and the matrix, set the colour, call the list, pop both.
  virtual void Draw();
  virtual void SetVisible(bool visible) { m_bShow = visible; }
  virtual bool IsVisible() const { return m_bShow; }

  // Record: "m_uirgbaColor" (32-bit unsigned) and "m_bShow" (bool); not the list name.
  void LoadRecord(CLoader& loader);
  // A "COpenGLDisplayList" element: "uirgbaColor" (default "0Xffffffff", unsigned in automatic
  // base) and "bShow" (default "1", decimal, non-zero shows).
  void FromNode(const CNode& element);
  // The element FromNode reads: "uirgbaColor" ("0X%X") and "bShow" (0 or 1).
  CNode ToNode() const;

  // Hands the colour to OpenGL as four bytes.
  void ApplyColor() const;

 protected:
  int m_iListName = 0;
  std::uint32_t m_uirgbaColor = kOpaqueWhite;
  bool m_bShow = true;
};

template <class T = double>
class CGeometricObject {
 public:
  using Vector = CVector3D<T>;

  CGeometricObject() = default;
  CGeometricObject(const CGeometricObject&) = default;
  CGeometricObject& operator=(const CGeometricObject&) = default;
  virtual ~CGeometricObject() = default;

  // Hit tests in millimetres; the margin grows the solid.
  virtual bool ContainsPoint(const Vector& point, T margin) = 0;
  virtual bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, T margin) = 0;
  virtual bool IsRayNear(const Vector& start, const Vector& direction, T margin) = 0;
  virtual bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, T margin) = 0;

  // Main direction = main / |main|; sub direction = the part of other orthogonal to main,
  // normalised. Returns |(main x other) x main|, the length before that normalisation. A zero
  // main vector or an other vector parallel to it is refused: nothing changes and 0 is returned.
  T SetDirections(const Vector& main, const Vector& other);
  T SetAxis(const Vector& main, const Vector& sub) { return SetDirections(main, sub); }

  Vector ThirdDirection() const { return v3dtfMainDirection.Cross(v3dtfSubDirection); }
  // Local frame: origin at the position, axes main, sub and main x sub.
  Vector ToLocalPoint(const Vector& point) const { return ToLocalDirection(point - v3dtfPosition); }
  Vector ToLocalDirection(const Vector& d) const {
    return {v3dtfMainDirection.Dot(d), v3dtfSubDirection.Dot(d), ThirdDirection().Dot(d)};
  }
  // The local frame in OpenGL axes: columns main, main x sub and -sub. Row-major for arithmetic,
  // column-major for glMultMatrixd.
  std::array<double, 16> FrameMatrixRowMajor() const;
  std::array<double, 16> FrameMatrixColumnMajor() const;
  static std::array<double, 16> FrameMatrixRowMajor(const Vector& main, const Vector& sub);

  // A "CGeometricObject" element: "v3dtfPosition" (default "0,0,0"), "v3dtfMainDirection"
  // ("1,0,0") and "v3dtfSubDirection" ("0,1,0"); the directions go through SetDirections.
  void ReadPlacementNode(const CNode& placement);
  // The element ReadPlacementNode reads, components "%+.15f" joined by ",".
  CNode WritePlacementNode() const;
  // Record form: raw position, main direction and sub direction (24 bytes each).
  void LoadPlacementRecord(CLoader& loader);

  // The facets as OpenGL triangles: each one's normal and its three vertices, coordinates as given.
  static void DrawFacets(const std::vector<CFacet>& facets);

  Vector v3dtfPosition{0, 0, 0};
  Vector v3dtfMainDirection{0, 1, 0};
  Vector v3dtfSubDirection{0, 0, 1};
};

// Reads a raw point of three doubles from a record.
CVector3D<double> ReadRawVector(CLoader& loader);

// A double or a vector value of a child element: its attribute "value", or the default text.
double ReadNodeDouble(const CNode& element, const char* name, const char* defaultText);
CVector3D<double> ReadNodeVector(const CNode& element, const char* name, const char* defaultText);
// Unsigned 32-bit conversion in automatic base (0x hexadecimal, leading 0 octal, else decimal).
std::uint32_t ParseUnsignedAutoBase(const char* text);

extern template class CGeometricObject<double>;
