// A planned dental implant: a triangle mesh (from the implant library's STL model) placed in the
// volume, tested through a cylinder fitted to the mesh, with a handle (a thin cylinder or a line
// along its axis) that the user grabs to move it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Bounding.h"
#include "geometry/GeometricObject.h"
#include "geometry/Implant/Stl.h"
#include "geometry/Solids.h"

class CNode;
class CLoader;

class CImplant : public CGeometricObject<double>, public COpenGLDisplayList {
 public:
  CImplant();
  CImplant(const CImplant& other);
  CImplant& operator=(const CImplant& other);
  ~CImplant() override;

  // The coarse sphere first (a false answer ends the test); false without the exact volume.
  bool ContainsPoint(const Vector& point, double margin) override;
  bool IsLineNear(const Vector& linePoint, const Vector& lineDirection, double margin) override;
  bool IsRayNear(const Vector& start, const Vector& direction, double margin) override;
  bool IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, double margin) override;

  virtual void SetColors(std::uint32_t rgba);
  virtual void SetImplantColor(std::uint32_t rgba) { SetColor(rgba); }
  virtual void SetHandleColor(std::uint32_t rgba) { m_handle.SetColor(rgba); }
  virtual std::uint32_t GetImplantColor() const { return GetColor(); }
  virtual std::uint32_t GetHandleColor() const { return m_handle.GetColor(); }
  virtual void SetListNames(int implantList, int handleList);
  virtual int GetImplantListName() const { return GetListName(); }
  virtual int GetHandleListName() const { return m_handle.GetListName(); }

  // Draws handle (by its mode) and body; nothing without facets or when hidden.
  void Draw() override;

  // After the facets are filled: fits the exact cylinder along the model axes, the coarse sphere
  // around the model origin, stores the unit axes and sizes the handle (-2R to 2R, radius
  // 2R / 50, R the farthest vertex). Zero or parallel axes are refused (false, nothing changes).
  bool SetModel(const Vector& mainAxis, const Vector& subAxis);

  // Parameter record: model axes, "iHandleMode", placement, display list, then the handle's
  // "dMaxMainAxis", "dMinMainAxis", "dRadius", placement and display list.
  void LoadRecord(CLoader& loader);
  // An implant element: "CGeometricObject", "COpenGLDisplayList", "eHandleMode" (missing: 0)
  // and the handle's "CCylinder"; the handle takes the implant's directions and position.
  void FromNode(const CNode& element);
  // Fills the element (named "CImplant" by the caller) in the form FromNode reads, plus the model
  // axes: "v3dtfMainAxis", "v3dtfSubAxis" ("%.15f" each), "eHandleMode", then the children
  // "CGeometricObject" (vectors "%+.15f" each), "COpenGLDisplayList" ("0X%X", "1"/"0") and the
  // handle's "CCylinder" ("%g" sizes, its own placement and display list).
  void ToNode(CNode& element) const;

  // The facets as OpenGL polygons, in model coordinates.
  void DrawFacets() const { CGeometricObject<double>::DrawFacets(m_vecFacets); }

  std::vector<CFacet>& Facets() { return m_vecFacets; }
  const std::vector<CFacet>& Facets() const { return m_vecFacets; }
  const CBounding<double>* ExactBounding() const { return m_pExactBounding.get(); }
  const CBoundingSphere<double>* CoarseBounding() const { return m_pCoarseBounding.get(); }

  // 1 draws the handle cylinder, 2 the axis line, any other value no handle.
  int iHandleMode = 0;
  Vector v3dtfMainAxis;  // the model's own axes in STL coordinates, unit after SetModel
  Vector v3dtfSubAxis;
  CCylinder<double> m_handle;
  bool m_bShaded = true;

  // The handle by its mode: 1 the cylinder's list drawing, 2 a line along its main-axis range in the
  // handle colour (lighting off), otherwise nothing.
  void DrawHandle();
  // The facets in the implant colour, placed and turned by the model axes and the placement.
  void DrawBody();
  // Multiplies the current matrix by the one DrawBody places the facets with.
  void MultBodyMatrix() const;

 private:

  std::vector<CFacet> m_vecFacets;
  std::unique_ptr<CBounding<double>> m_pExactBounding;
  std::unique_ptr<CBoundingSphere<double>> m_pCoarseBounding;
};
