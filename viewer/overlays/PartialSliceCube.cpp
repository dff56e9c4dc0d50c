/*
 * Places a cube in the volume, picks it on a slice, draws its section outline and stores it in the
 * registry and in XML. The cube is held twice, as m_attitude in voxels and m_cuboid in
 * millimetres; SetFromAttitude and SetCentre write both so that they describe the same place,
 * while picking and drawing read the cuboid. HitTest works out the section's edges by geometry,
 * RenderSection finds the section by counting faces in the stencil, and neither depends on the
 * other having run. The XML writer and reader must keep the same element order, because the reader
 * only moves forward.
 */
#include "viewer/overlays/PartialSliceCube.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "nodetree/Node.h"
#include "platform/gl/Gl.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/CutCube.h"
#include "viewer/overlays/OverlayStencilPasses.h"

IMPLEMENT_SERIAL(CPartialSliceCube, C3DObjectBase, 0)

namespace {

// Screen pixels. HitTest divides them by the slice's scale, so the tolerance in millimetres
// shrinks as the view is zoomed in.
constexpr double kMarginPixels = 5.0;
// Divided by the voxel size to give the attitude's lower limit in voxels: at 0.5 mm per voxel the
// smallest side is 10 voxels.
constexpr double kMinimumSideMM = 5.0;
constexpr float kMinimumThickness = 1.0f;

std::wstring VectorLog(const C3DVectorD& v) { return plat::FormatText(L"(%f, %f, %f)", v.x, v.y, v.z); }

// The set pixels with an unset 4-neighbour, and the set pixels on the image's border.
void OutlineWithBorder(const CStencilImage& mask, CStencilImage& outline) {
  // ExtractOutline takes neighbours outside the image as set, so a section running off the picture
  // would stay open at the border. The loop below closes it: a fully set 4 x 4 mask gets its 12
  // border pixels from the loop alone.
  COpenGLStencilUtil::ExtractOutline(mask, outline);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if ((x == 0 || y == 0 || x == mask.width - 1 || y == mask.height - 1) && mask.At(x, y)) outline.At(x, y) = 1;
}

}  // namespace

// The size limits stay 0 until SetFromAttitude places the cube. The default line colour is yellow,
// red being the low byte. The attitude carries the object's uid, and SetFromXML sets it again
// after loading.
CPartialSliceCube::CPartialSliceCube(const std::wstring& strVolumeState) : C3DObjectBase(strVolumeState) {
  crLine = 0x00FFFF;
  m_attitude.SetDefault();
  m_attitude.fVoxelRatio = 1.0;
  m_attitude.dMinCuboidSize = m_attitude.dMaxCuboidSize = 0;
  m_attitude.uid = uid;
}

// ---- Placing ----

void CPartialSliceCube::SetFromAttitude(const CAttitude& att, double s, double m) {
  // SetDefault wipes the whole attitude, so it comes first and each value needed is filled in
  // after it. The view's point of interest becomes the cube's centre. `m` must not be 0, since the
  // unlocked branch divides by it.
  CAttitude& a = m_attitude;
  a.SetDefault();
  a.v3dvolumeCenter = att.v3dpoi;
  a.v3dvolumeDimensions = C3DVectorD(s, s, s);
  a.ComputeBoundingBox();
  a.v3dup = att.v3dup.Normalized();
  a.v3dfore = att.v3dfore.Normalized();
  a.fDistanceToEye = att.fDistanceToEye;
  // Needs the new fore and up vectors, so it must follow both assignments.
  a.UpdateRight();
  a.v3dpoi = a.v3dvolumeCenter;
  a.bZFlipped = att.bZFlipped;
  a.bXFlipped = att.bXFlipped;
  // Equal limits pin a locked cube to its present side; an unlocked one may range from 5 mm up to
  // the limit of the given attitude.
  if (IsLocked()) {
    a.dMinCuboidSize = a.dMaxCuboidSize = s;
  } else {
    a.dMinCuboidSize = kMinimumSideMM / m;
    a.dMaxCuboidSize = att.dMaxCuboidSize;
  }
  // Half the side in millimetres: 40 voxels at 0.5 mm give h = 10. The corners are relative to the
  // cube's centre, which v3dtfPosition holds separately, so SetCentre can move the cube without
  // touching them.
  const double h = s * m * 0.5;
  m_cuboid.SetCorners(C3DVectorD(h, h, h), C3DVectorD(-h, -h, -h));
  m_cuboid.v3dtfPosition = a.v3dpoi * m;
  m_cuboid.SetDirections(a.v3dfore, a.v3dup);
}

// Stores the state without moving the cube. IsDragged reports this flag alone, while IsTracking
// also wants the cube selected.
void CPartialSliceCube::SetDragState(bool bDragged, const C3DVectorD& offset) {
  m_bTracking = bDragged ? 1 : 0;
  m_grabOffset = offset;
}

// Both arguments must be the same point in the two units; nothing here converts one into the
// other. Side and axes are kept.
void CPartialSliceCube::SetCentre(const C3DVectorD& voxels, const C3DVectorD& millimetres) {
  m_attitude.v3dvolumeCenter = m_attitude.v3dpoi = voxels;
  m_cuboid.v3dtfPosition = millimetres;
}

// ---- Picking ----

BOOL CPartialSliceCube::HitTest(const C3DSlicePlane& plane, const C2DVectorD& ptPixelsPerMM,
                                const C2DVectorD& fmmPoint, CDC*) {
  if (!IsVisible()) return FALSE;
  CSmartLog_ log(m_iLogChannel, L"IfLC| CPartialSliceCube::HitTest()");
  // The strings VectorLog returns are temporaries that live until the end of the whole call, which
  // keeps their c_str() pointers valid while the line is formatted.
  log.LogFormatLineW(L"ptPixelsPerMM = (%f, %f), fmmPoint = (%f, %f), fWidthVx = %f, fHeightVx = %f, fMMPerVoxel = %f, "
                    L"vectCenter = %ls",
                    ptPixelsPerMM.x, ptPixelsPerMM.y, fmmPoint.x, fmmPoint.y, plane.fWidthVx, plane.fHeightVx,
                    plane.fMMPerVoxel, VectorLog(plane.vectCenter).c_str());
  // The slice's horizontal axis. With the reversal signs below it turns the plane point into a
  // volume point in millimetres, the cuboid's unit.
  const C3DVectorD r = plane.vectVertical.Cross(plane.vectNormal).Normalized();
  const double h = plane.bReverseHorizontal ? -1.0 : 1.0, v = plane.bReverseVertical ? -1.0 : 1.0;
  const C3DVectorD centre = plane.vectCenter * plane.fMMPerVoxel;
  const C3DVectorD test = centre + r * (fmmPoint.x * h) + plane.vectVertical * (fmmPoint.y * v);
  const C3DVectorD side = m_cuboid.v3dtfMaxCorner - m_cuboid.v3dtfMinCorner;
  const C3DVectorD ex = m_cuboid.v3dtfMainDirection * side.x;
  const C3DVectorD ey = m_cuboid.v3dtfSubDirection * side.y;
  // The cross product supplies only the direction; it is normalised first because its length is
  // the product of the two sides.
  const C3DVectorD ez = ex.Cross(ey).Normalized() * side.z;
  // CCutCube is given a corner and three edge vectors, so half of each edge is taken off the
  // centre.
  const C3DVectorD corner = m_cuboid.v3dtfPosition - (ex + ey + ez) / 2.0;
  // Only the horizontal scale counts: 5 pixels at 2 pixels per mm are 2.5 mm.
  const double margin = kMarginPixels / ptPixelsPerMM.x;
  log.LogFormatLineW(L"v3ddTestPoint = %ls, v3ddSideLen = %ls, v3ddCubeEX = %ls, v3ddCubeEY = %ls, v3ddCubeEZ = %ls, "
                    L"v3ddCubePos = %ls, dmmMarginRadius = %f",
                    VectorLog(test).c_str(), VectorLog(side).c_str(), VectorLog(ex).c_str(), VectorLog(ey).c_str(),
                    VectorLog(ez).c_str(), VectorLog(m_cuboid.v3dtfPosition).c_str(), margin);
  for (const CEdge& segment : CCutCube(corner, ex, ey, ez).IntersectWithPlane(plane.vectNormal, centre)) {
    log.LogFormatLineW(L"rv3ddPoint0 = %ls, rv3ddPoint1 = %ls", VectorLog(segment.v3ddPoint0).c_str(),
                      VectorLog(segment.v3ddPoint1).c_str());
    const C3DVectorD d = segment.v3ddPoint1 - segment.v3ddPoint0, w = test - segment.v3ddPoint0;
    const double along = w.Dot(d), length2 = d.Dot(d);
    // |w x d| / |d| is the distance from the line, compared here without dividing. With d = (10,
    // 0, 0), w = (4, 2, 0) and a margin of 2.5, `along` is 40 within 0..100 and 20 < 25, a hit. An
    // edge of zero length never hits, as 0 < 0 is false.
    if (along >= 0 && along <= length2 && w.Cross(d).Length() < std::sqrt(length2) * margin) {
      log.LogFormatLineW(L"Hit! ");
      return TRUE;
    }
  }
  return FALSE;
}

// ---- Drawing ----

void CPartialSliceCube::SetDisplayListNames(int first, int second) {
  // RenderSection hands the second name to the cuboid; the first is only stored here.
  m_iFirstListName = first;
  m_iSecondListName = second;
}

void CPartialSliceCube::RenderSection(const C3DSlicePlane* pPlane, int mode) {
  if (!pPlane || !IsVisible() || mode == 4) return;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The images span from the window origin to the viewport's far edge, so a viewport starting at x
  // = 100 and 400 wide needs 500 columns.
  const int width = viewport[0] + viewport[2], height = viewport[1] + viewport[3];
  if (width <= 0 || height <= 0) return;
  const C3DVectorD& n = pPlane->vectNormal;
  // The drawing has volume z as its y and minus volume y as its z, hence the swapped normal. For a
  // drawn point (x, z, -y) the equation gives n . (x, y, z) - n . centre in millimetres, so the
  // side the normal points to is kept.
  const GLdouble equation[4] = {n.x, n.z, -n.y, -n.Dot(pPlane->vectCenter) * pPlane->fMMPerVoxel};
  // OpenGL transforms the equation by the model-view matrix current at this call, so that matrix
  // must be in place already. Being set before the push, the equation also remains after the pop.
  glClipPlane(GL_CLIP_PLANE0, equation);
  m_cuboid.SetListName(m_iSecondListName);
  m_cuboid.SetColor(WithAlpha(GetLineColor(), 0xFF));
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  CStencilImage inside(width, height), outline(width, height);
  // With both at 0 the second pass culls front faces and clip plane 0 is the one switched off
  // afterwards.
  m_bReverseFaces = 0;
  m_iClipPlane = 0;
  // The stencil counts the clipped box's faces: non-zero where the slice lies inside the box.
  BeginSectionStencil(GL_BACK);
  // Front faces count up here and back faces down in the next draw. A pixel showing one of each
  // returns to 0; where the plane has removed one of the pair, a count remains.
  m_cuboid.Draw();
  CountBackFacesDown(m_bReverseFaces ? GL_BACK : GL_FRONT);
  m_cuboid.Draw();
  EndSectionStencil(GL_CLIP_PLANE0 + static_cast<GLenum>(m_iClipPlane));
  // Must be read before the clear below, which makes room for the outline in the same stencil
  // buffer.
  ReadStencilImage(width, height, inside);
  OutlineWithBorder(inside, outline);
  glClear(GL_STENCIL_BUFFER_BIT);
  WriteStencilImage(width, height, outline, true, 1);
  // The counting passes leave colour writes off; without this the fill would change no pixel.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  FillStencilArea(WithAlpha(GetLineColor(), 0xFF));
  glDisable(GL_STENCIL_TEST);
  glPopAttrib();
}

// ---- Object interface ----

void CPartialSliceCube::CopyFrom(const C3DObjectBase* pOther) {
  // Beyond the base part only the two thicknesses are taken over; position, attitude and cuboid
  // stay this cube's own. A source of another type gives just its base part.
  C3DObjectBase::CopyFrom(pOther);
  if (const auto* pCube = dynamic_cast<const CPartialSliceCube*>(pOther)) {
    fLineThicknessKocchi = pCube->fLineThicknessKocchi;
    fLineThicknessAttchi = pCube->fLineThicknessAttchi;
  }
}

void CPartialSliceCube::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  C3DObjectBase::FillPropertyGrid(pCategory);
  const BOOL bLock = IsLocked();
  auto thickness = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, IDS_PROP_CUBE_THICKNESS,
                                                       L"Thickness");
  // One item stands for both thicknesses and shows the larger: 1.5 and 3 appear as 3.00. An edit
  // then sets both to the same value.
  thickness->SetValue(plat::FormatText(L"%.2f", std::max(fLineThicknessAttchi, fLineThicknessKocchi)));
  thickness->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(thickness));
  auto color = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR, L"Color");
  color->SetColor(GetLineColor());
  color->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(color));
}

void CPartialSliceCube::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  if (!pItem || IsLocked()) return;
  switch (pItem->GetID()) {
    case IDS_PROP_COLOR: SetLineColor(pItem->GetColor()); break;
    case IDS_PROP_CUBE_THICKNESS:
      // Anything below 1, such as 0.2, is raised to 1.
      fLineThicknessKocchi = fLineThicknessAttchi =
          std::max(static_cast<float>(plat::ParseDouble(pItem->GetValue())), kMinimumThickness);
      break;
    default: C3DObjectBase::OnPropertyGridItemChanged(pItem); break;
  }
}

// ---- Settings ----

void CPartialSliceCube::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  C3DObjectBase::LoadSettings(hRoot, strSubKey);
  CRegistryEx key(hRoot, strSubKey, 0);
  const auto read = [&key](const wchar_t* name, float current) {
    // The current value is passed as the fallback text, so a missing entry keeps it, to seven
    // decimals.
    return static_cast<float>(plat::ParseDouble(key.ReadString(name, plat::FormatText(L"%.7f", current))));
  };
  fLineThicknessKocchi = read(L"fLineThicknessKocchi", fLineThicknessKocchi);
  fLineThicknessAttchi = read(L"fLineThicknessAttchi", fLineThicknessAttchi);
}

void CPartialSliceCube::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  C3DObjectBase::SaveSettings(hRoot, strSubKey);
  CRegistryEx key(hRoot, strSubKey, 1);
  // The base has already saved its part by now; a key that does not open skips only the
  // thicknesses.
  if (!key.IsOpen()) return;
  key.WriteFloat(L"fLineThicknessKocchi", fLineThicknessKocchi);
  key.WriteFloat(L"fLineThicknessAttchi", fLineThicknessAttchi);
}

// ---- Viewing state ----

std::wstring CPartialSliceCube::GetXML() const {
  CXmlDocument doc;
  BeginObjectElement(doc, L"OBJECT_3D", *this);
  doc.AddElement(L"InternalObjectData");
  // The cuboid's XML is code page text while the document is wide; SetFromXML converts the other
  // way.
  doc.AddSubDocument(plat::CodePageToWide(m_cuboid.ToXml()).c_str(), XML_ADD_AS_CHILD);
  WriteElementState(doc, *this);
  doc.AddElement(L"crColor", plat::FormatText(L"%d", static_cast<int>(GetLineColor())).c_str());
  // %g keeps six significant digits, so 1.2345678 is saved as 1.23457.
  doc.AddElement(L"fLineThicknessKocchi", plat::FormatText(L"%g", static_cast<double>(fLineThicknessKocchi)).c_str());
  doc.AddElement(L"fLineThicknessAttchi", plat::FormatText(L"%g", static_cast<double>(fLineThicknessAttchi)).c_str());
  // Written even when there is no state; only its content is optional.
  doc.AddElement(L"strVolumeState");
  if (!strVolumeState.empty()) doc.AddSubDocument(strVolumeState.c_str(), XML_ADD_AS_CHILD);
  doc.AddSubDocument(m_attitude.GetXML(false).c_str());
  doc.LeaveElement();
  return doc.GetText();
}

void CPartialSliceCube::SetFromXML(const std::wstring& text) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CXmlDocument& doc = *pDoc;
  // Without an OBJECT_3D element the cube is left as it was, drag state included.
  if (!EnterObjectElement(doc, L"OBJECT_3D", uid, version)) return;
  // Each search continues after the element found before.
  if (doc.FindElement(L"InternalObjectData") && doc.FindChildElement(nullptr)) {
    const std::string markup = plat::WideToCodePage(doc.GetElementMarkup(doc.GetChildPos()));
    std::istringstream in(markup);
    const CNode node(in);
    // The cuboid is replaced only by markup that parsed; otherwise the present one stays.
    if (node.GetParseResult() == 0) m_cuboid.FromNode(node);
  }
  std::wstring value;
  if (FindElementText(doc, L"bVisible", value)) SetVisible(ParseElementBool(value));
  if (FindElementText(doc, L"bLocked", value)) bLocked = value == L"TRUE" ? TRUE : FALSE;
  if (FindElementText(doc, L"szComments", value)) szComments = value;
  if (FindElementText(doc, L"dtDate", value)) ParseElementDate(value, dtDate);
  if (FindElementText(doc, L"crColor", value)) SetLineColor(static_cast<COLORREF>(ParseElementInt(value)));
  // A missing thickness becomes 0, unlike the elements above, which keep their current value when
  // absent.
  fLineThicknessKocchi =
      FindElementText(doc, L"fLineThicknessKocchi", value) ? static_cast<float>(plat::ParseDouble(value)) : 0.0f;
  fLineThicknessAttchi =
      FindElementText(doc, L"fLineThicknessAttchi", value) ? static_cast<float>(plat::ParseDouble(value)) : 0.0f;
  if (doc.FindElement(L"strVolumeState") && doc.FindChildElement(nullptr))
    strVolumeState = doc.GetElementMarkup(doc.GetChildPos());
  if (doc.FindElement(L"CAttitude")) m_attitude.ReadXML(doc.GetElementMarkup(doc.GetCurrentPos()), 1.0);
  // Comes after ReadXML so that the attitude ends with the object's uid whatever the loaded markup
  // held.
  m_attitude.uid = uid;
  doc.LeaveElement();
  m_bTracking = 0;
  m_grabOffset = C3DVectorD(0, 0, 0);
}
