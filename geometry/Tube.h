// The nerve canal: control points with a radius each, sampled by a cardinal spline into spheres
// and cone frusta for hit tests, and drawn as a smooth tube mesh.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "geometry/GeometricObject.h"
#include "geometry/SplineCurve.h"
#include "geometry/Solids.h"

class CNode;
class CLoader;

// The surface of a tube along a centre line with one radius per point, drawn from vertex arrays
// in OpenGL axes. Rings have 21 vertices at k * pi / 10 (the first and last coincide).
class CPrimitiveTube : public COpenGLDisplayList {
 public:
  CPrimitiveTube() = default;
  ~CPrimitiveTube() override = default;

  // Not visible: nothing. List 0: the colour and the mesh drawn directly; otherwise the list
  // (expected to hold the mesh) is called.
  void Draw() override;
  // The mesh from vertex arrays kept until the centre line or the radii change. One point: a
  // sphere. Two or more: ring strips between the points and a hemispherical cap at each end.
  // Normals are unit directions from the ring centres.
  void DrawArrays() const;

  // One glDrawArrays of the kept mesh.
  struct MeshRun {
    unsigned mode;  // a GLenum
    int first;
    int count;
  };

  // Centre line and radii of equal count (false and nothing changes otherwise).
  bool SetCentreLine(const std::vector<CVector3D<double>>& points,
                     const std::vector<double>& radii);
  const std::vector<CVector3D<double>>& Points() const { return m_vecv3ddPoints; }
  const std::vector<double>& Radii() const { return m_vecdRadius; }

  // Unit direction at point i: towards the next point, at the last point that of the last
  // segment. Zero for an index outside the line, for a line of one point, and for a segment of
  // zero length.
  CVector3D<double> TangentAt(int i) const;
  CVector3D<double> GetDirection(int i) const { return TangentAt(i); }
  // Unit vectors across the line at point i: n horizontal (in the volume's xy plane; (+-1, 0, 0)
  // when the line runs along z) and b = t x n, so that n x b = t. Zero outside the line.
  void FrameAt(int i, CVector3D<double>& n, CVector3D<double>& b) const;
  void GetRingFrame(int i, CVector3D<double>& n, CVector3D<double>& b) const { FrameAt(i, n, b); }

  std::vector<CVector3D<double>> m_vecv3ddPoints;
  std::vector<double> m_vecdRadius;
  double m_tfZeroLimit = 1e-12;  // squared length below which a cross product counts as zero

 private:
  template <class Sink>
  void EmitMesh(Sink& sink) const;

  mutable std::vector<double> m_meshData;  // normal and vertex per vertex, OpenGL axes
  mutable std::vector<MeshRun> m_meshRuns;
  mutable std::vector<CVector3D<double>> m_meshPoints;  // what the arrays were built from
  mutable std::vector<double> m_meshRadii;
  mutable double m_meshZeroLimit = 0.0;
  mutable bool m_bMeshCached = false;
};

class CTube2 {
 public:
  static constexpr std::uint32_t kDefaultColor = 0xFF6464FFu;  // bytes 255, 100, 100, 255

  CTube2();

  // Appends a control point with its radius and control sphere; a point that the control curve
  // refuses (a repetition of its neighbour) adds nothing. Returns whether it was accepted.
  bool AddControlPoint(const CVector3D<double>& point, double radius);
  // Inserts a control point with its radius and marker at index (0 ... count); refused, with
  // nothing changed, for an index outside that range or a point equal to the control point
  // before or after the insertion place. No rebuild.
  bool InsertControlPoint(int index, const CVector3D<double>& point, double radius);
  // Removes control point index with its radius and marker; false for an index outside the
  // points. No rebuild.
  bool RemoveControlPoint(int index);
  // Appends a sampled sphere and, from the second sample on, the cone from the previous sample.
  bool AppendSample(const CVector3D<double>& point, double radius);
  // The frustum from a (radius ra) to b (radius rb) along b - a.
  static CTruncatedCone<double> MakeCone(const CVector3D<double>& a, const CVector3D<double>& b,
                                         double ra, double rb);
  // Samples the control curve with the tube spline into spheres and cones and hands the samples
  // to the mesh. Sampled radii below 0 (the cubic overshoots between very different radii) are
  // taken as 0; a control point the sampling caps leave out of the samples is logged.
  void Rebuild();
  // Per control point, the index of the first sample at exactly its coordinates, searched from
  // the previous control point's sample on; -1 for a control point not found.
  std::vector<int> FindSampleIndices() const;

  // Part codes near a point: 2j for control point j (within its marker's current radius +
  // tolerance), then 2j - 1 for the segment between control points j - 1 and j (a cone within
  // its mean radius + tolerance, or a sample sphere within its radius + tolerance, so a sample
  // of radius r picks at 2r + tolerance). Spans next to a control point missing from the samples
  // are skipped; a tube of one control point lists markers only.
  std::vector<int> HitTestPoint(const CVector3D<double>& point, double tolerance);
  // The same walk with the solids' ray test: the ray from point along direction within margin.
  std::vector<int> HitTestLine(const CVector3D<double>& point, const CVector3D<double>& direction,
                               double margin);
  // 2k for each sample sphere k the plane through centre with this normal cuts, then 2k + 1 for
  // each cone k it cuts.
  std::vector<int> PlaneHits(const CVector3D<double>& centre, const CVector3D<double>& normal,
                             double margin);

  // Parameter record: control points ("iCount" and raw points), "iControlPointCount" radii
  // ("tfRadius" each), the two colours, "m_tfAccuracy" and "m_tfTension".
  void LoadRecord(CLoader& loader);
  // A "CTube2" element: "dwColorControl", "dwColorOther", "tfAccuracy" (default 1),
  // "tfTension" (0.5), the "Point"s of "CLineApproximation/CSplineCurve" with radius 1, then the
  // i-th "dRadius" of "vecdRadius" as the radius of the i-th point (dropped with a refused
  // point; values past the points are ignored).
  void FromNode(const CNode& element);
  // The same, then a rebuild when asked.
  void FromNode(const CNode& element, bool rebuild);
  // The "CTube2" element: "CLineApproximation", "vecdRadius" ("dRadius" per point, "%.15f"),
  // "dwColorControl" and "dwColorOther" ("0X%08X"), "tfAccuracy" and "tfTension" ("%.15f").
  CNode ToNode() const;
  // The element the rendering library receives: this tube's, or an empty tube's when hidden.
  CNode GetRenderNode(bool visible) const;

  // The tube in the 3D scene: control spheres (0.3 times their radius, the sphere list given)
  // and the mesh, as their switches ask; nothing while hidden or without control points.
  void DrawInScene(int sphereListName);
  // Marker j's drawing radius: 0.3 times its control point's radius, else the marker's own.
  double MarkerRadius(std::size_t j) const {
    return j < vecdRadius.size() ? 0.3 * vecdRadius[j] : m_vecControlSpheres[j].GetRadius();
  }
  // Plain (composite false): markers at 0.3 times their control point's radius in
  // dwColorControl with the sphere list, and the mesh in dwColorOther when drawBody. Composite:
  // each marker and the mesh through its own stencil mask (BuildMasks), depth test off, so every
  // pixel is painted by one part only; the marker radii are kept. Nothing while the draw flag is
  // off or without control points.
  void Draw(int sphereListName, bool drawBody, bool composite);
  // Plain Draw with only the markers listed (control-point indices, increasing) drawn; every
  // marker still takes its colour, sphere list and drawing radius as Draw gives them.
  void DrawSelected(int sphereListName, const std::vector<std::size_t>& markers, bool drawBody);
  // Stencil masks (w x h bytes) of the visible parts: marker i where it is in front of everything
  // drawn before it, less the masks of earlier markers it overlaps and less the body; the body
  // where it is in front. Masks of hidden parts are not added.
  void BuildMasks(int w, int h, int sphereListName, std::vector<CStencilImage>& markerMasks,
                  std::vector<CStencilImage>& bodyMasks);

  CLineApproximation<double> m_controlCurve;
  std::vector<CSphere<double>> m_vecSampledSpheres;
  std::vector<CSphere<double>> m_vecControlSpheres;
  std::vector<double> vecdRadius;  // one per control point
  std::vector<CTruncatedCone<double>> m_vecSampledCones;
  bool m_bShowControlPoints = true;
  bool m_bShowTube = true;
  std::uint32_t m_dwColorControlPoint = kDefaultColor;
  std::uint32_t m_dwColorOther = kDefaultColor;
  CPrimitiveTube m_mesh;
  CCardinalSplineND m_spline;
  double m_tfAccuracy = 0.1;
  double m_tfTension = 0.5;
  bool m_bVisible = true;

 private:
  void ClearAll();
  // Marker j's colour, sphere list and drawing radius (0.3 times its control point's radius).
  void PrepareMarker(std::size_t j, int sphereListName);
};
