// Placement of a solid (position and a right-handed local frame) and its drawable part (an
// OpenGL display list, a colour and a visible flag). Volume points (x, y, z) are drawn at
// OpenGL (x, z, -y).
#pragma once
#include <array>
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

// Stencil helpers of the drawable part; nothing of it is used here.
class COpenGLStencilUtil {
 public:
  virtual ~COpenGLStencilUtil() = default;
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
  // Record form: raw position, main direction and sub direction (24 bytes each).
  void LoadPlacementRecord(CLoader& loader);

  // One OpenGL polygon per facet: its normal and its three vertices, coordinates as given.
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
