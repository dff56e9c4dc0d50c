/*
 * Edits, picks and stores a tube given by control points with a radius each; the geometry itself
 * lives in m_tube. Editing calls change the control points and then call Rebuild, so that picking
 * and rendering work on the new shape. Parts are numbered alternately, even for control points and
 * odd for the stretches between, and the context menu relies on that numbering. Colours and
 * opacities pass between the property grid, the registry and the XML, where opacity is a byte and
 * only the grid shows percent. The diameter is one value shared by all tubes.
 */
#include "viewer/overlays/TubeOverlay.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "foundation/Xml/XmlDocument.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/RenderContext.h"
#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CTubeOverlay, C3DObjectBase, 0)

double CTubeOverlay::m_fmmDiameter = 3.0;

namespace {

// Fixed in volume units, so unlike the cube's pixel margin it does not follow the zoom.
constexpr double kPickTolerance = 0.2;  // mm
// Put in front of stored tube markup that has no declaration of its own, to tell the parser the
// encoding.
constexpr const char* kNodeDeclaration = "<?xml version='1.0' encoding='Shift_JIS' ?>\n";

// Opacity byte shown as percent, to the nearest integer, halves away from zero.
long TubeOpacityPercent(BYTE value) { return std::lround(value * 100.0 / 255.0); }
// Percent back to the byte: rounded percent x 255 / 100, truncated.
BYTE OpacityFromPercent(long percent) {
  // 50 percent gives 12750 / 100 = 127, which is shown as 50 again; each whole percent from 0 to
  // 100 survives the round trip. Percent must stay in that range, which the grid items set,
  // because the mask wraps: 101 would give 257, stored as 1.
  const long rounded = std::lround(static_cast<double>(percent));
  return static_cast<BYTE>((rounded * 255 / 100) & 0xFF);
}

// Registry values of the tube: native view, else the 32-bit view.
class CTubeRegistry : public CRegistryEx {
 public:
  using CRegistryEx::CRegistryEx;
  // The result tells whether the value was found; LoadSettings uses `value` only when it is true,
  // since one variable serves several reads.
  bool ReadDword(const std::wstring& name, DWORD& value) const { return ReadFourBytes(name, value); }
};

}  // namespace

// Both colours start alike, and the volume state goes to the base.
CTubeOverlay::CTubeOverlay(const std::wstring& strVolumeState) : C3DObjectBase(strVolumeState) {
  m_tube.m_dwColorOther = kDefaultColor;
  m_tube.m_dwColorControlPoint = kDefaultColor;
  szComments.clear();
}

// ---- Editing ----

int CTubeOverlay::AddPoint(int index, const C3DVectorD& point, double radius) {
  // Negative indexes are refused here, while the upper limit is left to InsertControlPoint.
  // Returns the index, or -1 with no rebuild when the insertion is refused.
  if (index < 0 || !m_tube.InsertControlPoint(index, point, radius)) return -1;
  m_tube.Rebuild();
  return index;
}

// Points after the removed one move down by one, so indexes held by a caller are out of date after
// a success.
int CTubeOverlay::RemovePoint(int index) {
  if (!m_tube.RemoveControlPoint(index)) return -1;
  m_tube.Rebuild();
  return index;
}

// Replaces a point by inserting the new one and removing the old, keeping its radius. Returns -1
// when the index is out of range or the new position coincides exactly with a neighbour's.
int CTubeOverlay::MovePoint(int index, const C3DVectorD& point) {
  const int count = GetControlPointCount();
  if (index < 0 || index >= count) return -1;
  const std::vector<C3DVectorD>& points = m_tube.m_controlCurve.Points();
  // A neighbour outside the list stands for control point 0.
  auto at = [&](int i) { return points[static_cast<std::size_t>(i >= 0 && i < count ? i : 0)]; };
  if (index == 0 && count > 1 && (point - at(1)).LengthSquared() == 0) return -1;
  if (index == count - 1 && index > 0 && (point - at(index - 1)).LengthSquared() == 0) return -1;
  if ((point - at(index + 1)).LengthSquared() == 0 || (point - at(index - 1)).LengthSquared() == 0) return -1;
  // Reached by an unmoved point other than point 0: nothing is replaced, yet the tube is rebuilt
  // and the call succeeds.
  if ((point - at(index)).LengthSquared() == 0) {
    m_tube.Rebuild();
    return index;
  }
  // Read before the insertion, which shifts the radii along with the points.
  const double radius = GetRadiusAt(index);
  // Moving point 1 of A, B, C gives A, B', B, C, and removing index 2 leaves A, B', C. Inserting
  // first means that the list never drops below its original length, so even a single point can be
  // moved.
  if (!m_tube.InsertControlPoint(index, point, radius)) return -1;
  if (!m_tube.RemoveControlPoint(index + 1)) return -1;
  m_tube.Rebuild();
  return index;
}

double CTubeOverlay::GetRadiusAt(int index) const {
  // An index outside the list reads as radius 0 and is not an error.
  if (index < 0 || index >= static_cast<int>(m_tube.vecdRadius.size())) return 0.0;
  return m_tube.vecdRadius[static_cast<std::size_t>(index)];
}

void CTubeOverlay::SetRadiusAt(int index, double radius) {
  // The index has to be valid for the points and for the radii. An invalid one changes no radius,
  // but the rebuild still runs.
  if (index >= 0 && index < GetControlPointCount() && index < static_cast<int>(m_tube.vecdRadius.size()))
    m_tube.vecdRadius[static_cast<std::size_t>(index)] = radius;
  m_tube.Rebuild();
}

// Gives 0 for no part, 3 for even parts (control points) and 2 for odd ones (the stretches between
// them). The sign is tested first because -1 % 2 is -1 in C++ and would pass for an odd part.
int CTubeOverlay::GetPartKind(int part) {
  if (part < 0) return 0;
  return part % 2 == 0 ? 3 : 2;
}

std::vector<int> CTubeOverlay::HitTestParts(const C3DVectorD& point) {
  // A hidden tube cannot be picked, the same rule as in HitTest.
  if (!IsVisible()) return {};
  return m_tube.HitTestPoint(point, kPickTolerance);
}

BOOL CTubeOverlay::HitTest(const C3DSlicePlane& plane, const C2DVectorD&, const C2DVectorD& point, CDC*) {
  if (!IsVisible()) return FALSE;
  // The point arrives in slice coordinates, while the tube is tested in volume coordinates.
  const C3DVectorD v = plane.PlaneToVolume(C3DVectorD(point.x, point.y, 0));
  if (!m_tube.HitTestPoint(v, kPickTolerance).empty()) return TRUE;
  // The line through the point along the slice normal, both ways.
  const C3DVectorD n = plane.vectNormal;
  // Lets a tube lying in front of or behind the slice be picked where it is seen along the normal.
  // The point itself was tried first, and the opposite direction follows only if this one misses.
  if (!m_tube.HitTestLine(v, n, kPickTolerance).empty()) return TRUE;
  return m_tube.HitTestLine(v, n * -1.0, kPickTolerance).empty() ? FALSE : TRUE;
}

void CTubeOverlay::SetDisplayLists(std::uint32_t secondList, std::uint32_t sphereList) {
  m_uiSecondList = secondList;
  m_uiSphereList = sphereList;
}

void CTubeOverlay::SetDisplayValues(double dFirst, double dSecond) {
  // The casts drop the fraction, so 7.9 becomes 7. The values must fit an unsigned 32-bit integer,
  // as the conversion is undefined for a negative such as -1.
  SetDisplayLists(static_cast<std::uint32_t>(dFirst), static_cast<std::uint32_t>(dSecond));
}

// Adapts the general drawing call to the overload that takes a plane: `method` is passed on as a
// plain mode number, and a null context becomes a null plane.
void CTubeOverlay::Render(CRenderContext* pContext, COLORREF method, BOOL bFlag) {
  Render(pContext ? &pContext->GetPlane() : nullptr, static_cast<int>(method), bFlag);
}

CNode CTubeOverlay::GetRenderNode() const { return m_tube.GetRenderNode(IsVisible() != FALSE); }

// ---- Object interface ----

void CTubeOverlay::CopyFrom(const C3DObjectBase* pOther) {
  // Takes over appearance only, that is colours and opacities; control points and radii stay this
  // tube's own. A source that is not a tube gives just its base part.
  C3DObjectBase::CopyFrom(pOther);
  const auto* pTube = dynamic_cast<const CTubeOverlay*>(pOther);
  if (!pTube) return;
  m_tube.m_dwColorOther = pTube->m_tube.m_dwColorOther;
  m_tube.m_dwColorControlPoint = pTube->m_tube.m_dwColorControlPoint;
  ucOpacityCS = pTube->ucOpacityCS;
  ucOpacity3D = pTube->ucOpacity3D;
}

void CTubeOverlay::FillExtendedPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, IDS_PROP_TUBE_DIAMETER,
                                                  L"Diameter [mm]");
  // Comes from the static member, so each tube's grid shows the same diameter.
  item->SetValue(plat::FormatText(L"%.3f", m_fmmDiameter));
  item->SetReadOnly(IsLocked());
  // The move leaves `item` empty, so value and read-only flag have to be set before it.
  pCategory->AddChildItem(std::move(item));
  FillPropertyGrid(pCategory);
}

void CTubeOverlay::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  C3DObjectBase::FillPropertyGrid(pCategory);
  const BOOL bLock = IsLocked();
  auto color = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR, L"Color");
  color->SetColor(GetLineColor());
  color->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(color));
  auto points = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, IDS_PROP_POINTS_COLOR,
                                                    L"Points Color");
  points->SetColor(GetPointColor());
  points->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(points));
  auto section = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number,
                                                     IDS_PROP_CROSS_SECTION_OPACITY, L"Cross Section Opacity");
  // The byte is shown rounded, so 128 appears as 50; confirming that 50 stores 127.
  section->SetNumber(TubeOpacityPercent(ucOpacityCS));
  section->SetRange(0, 100);
  section->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(section));
  auto solid = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, IDS_PROP_3D_OPACITY,
                                                   L"3D Opacity");
  solid->SetNumber(TubeOpacityPercent(ucOpacity3D));
  solid->SetRange(0, 100);
  solid->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(solid));
}

void CTubeOverlay::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  // The same lock that makes the items read-only also refuses a change arriving by another way.
  if (!pItem || IsLocked()) return;
  switch (pItem->GetID()) {
    case IDS_PROP_TUBE_DIAMETER:
      // Changes the shared diameter, not the radii of this tube's control points. The base is told
      // of the change as well.
      m_fmmDiameter = plat::ParseDouble(pItem->GetValue());
      C3DObjectBase::OnPropertyGridItemChanged(pItem);
      break;
    case IDS_PROP_3D_OPACITY: ucOpacity3D = OpacityFromPercent(pItem->GetNumber()); break;
    case IDS_PROP_CROSS_SECTION_OPACITY: ucOpacityCS = OpacityFromPercent(pItem->GetNumber()); break;
    default: C3DObjectBase::OnPropertyGridItemChanged(pItem); break;
  }
}

void CTubeOverlay::UpdateContextMenu(CMenu* pMenu) {
  if (!pMenu) return;
  C3DObjectBase::UpdateContextMenu(pMenu);
  auto remove = [pMenu](std::initializer_list<UINT> ids) {
    for (const UINT id : ids)
      while (pMenu->RemoveMenu(id, MF_BYCOMMAND)) {
      }
  };
  // With no selected part or a locked tube none of the three commands applies. An odd part is a
  // stretch, where a point can only be inserted; an even part is a control point, which can be
  // removed or edited.
  if (IsLocked() || m_iSelectedPart < 0)
    remove({ID_TUBE_INSERT_CONTROL_POINT, ID_TUBE_REMOVE_CONTROL_POINT, ID_TUBE_EDIT_CONTROL_POINT});
  else if (m_iSelectedPart % 2 == 1)
    remove({ID_TUBE_REMOVE_CONTROL_POINT, ID_TUBE_EDIT_CONTROL_POINT});
  else
    remove({ID_TUBE_INSERT_CONTROL_POINT});
}

// ---- Settings ----

void CTubeOverlay::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  C3DObjectBase::LoadSettings(hRoot, strSubKey);
  CTubeRegistry key(hRoot, strSubKey, 0);
  DWORD value = 0;
  // An entry that cannot be read leaves the current value alone.
  if (key.ReadDword(L"crLine", value)) SetLineColor(value);
  if (key.ReadDword(L"crPoints", value)) SetPointColor(value);
  // The present diameter is the fallback, written with 15 decimals so that it comes back nearly
  // unchanged. The result applies to all tubes.
  m_fmmDiameter = plat::ParseDouble(key.ReadString(L"fmmDiameter", plat::FormatText(L"%.15f", m_fmmDiameter)));
  if (key.ReadDword(L"ucOpacityCS", value)) ucOpacityCS = static_cast<BYTE>(value & 0xFF);
  if (key.ReadDword(L"ucOpacity3D", value)) ucOpacity3D = static_cast<BYTE>(value & 0xFF);
  key.Close();
}

void CTubeOverlay::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CRegistryEx key(hRoot, strSubKey, 1);
  if (!key.IsOpen()) return;
  // The cast to int keeps the 32 bits, and LoadSettings reads them back as an unsigned DWORD.
  key.WriteInt(L"crLine", static_cast<int>(GetLineColor()));
  key.WriteInt(L"crPoints", static_cast<int>(GetPointColor()));
  key.WriteDouble(L"fmmDiameter", m_fmmDiameter);
  key.WriteInt(L"ucOpacityCS", ucOpacityCS);
  key.WriteInt(L"ucOpacity3D", ucOpacity3D);
  key.Close();
}

// ---- Viewing state ----

std::wstring CTubeOverlay::GetXML() const {
  CXmlDocument doc;
  doc.AddElement(L"OBJECT_3D");
  // Kept because the attributes belong to OBJECT_3D itself and are set before the document steps
  // inside it.
  const int pos = doc.GetCurrentPos();
  doc.SetAttribute(pos, L"value", GetTypeName().c_str());
  doc.SetAttribute(pos, L"uid", uid.c_str());
  doc.SetAttribute(pos, L"version", plat::FormatText(L"%d", version).c_str());
  doc.IntoElement();
  doc.AddElement(L"InternalObjectData");
  const std::string node = m_tube.ToNode().WriteXmlString();
  doc.AddSubDocument(plat::CodePageToWide(node).c_str(), XML_ADD_AS_CHILD);
  WriteElementState(doc, *this);
  // Unsigned, so a colour with its top bit set is not written as a negative number.
  doc.AddElement(L"crColor", plat::FormatText(L"%u", static_cast<unsigned>(GetLineColor())).c_str());
  doc.AddElement(L"crPoints", plat::FormatText(L"%u", static_cast<unsigned>(GetPointColor())).c_str());
  // The opacities are named differently here than in the registry; the names must match those
  // SetFromXML looks for.
  doc.AddElement(L"byteOpacityCS", plat::FormatText(L"%u", static_cast<unsigned>(ucOpacityCS)).c_str());
  doc.AddElement(L"byteOpacity3D", plat::FormatText(L"%u", static_cast<unsigned>(ucOpacity3D)).c_str());
  doc.AddElement(L"strVolumeState");
  if (!strVolumeState.empty()) doc.AddSubDocument(strVolumeState.c_str(), XML_ADD_AS_CHILD);
  doc.LeaveElement();
  return doc.GetText();
}

void CTubeOverlay::SetFromXML(const std::wstring& text) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CXmlDocument& doc = *pDoc;
  if (!doc.FindElement(L"OBJECT_3D")) return;
  const int pos = doc.GetCurrentPos();
  const std::wstring id = doc.GetAttribute(pos, L"uid");
  // An element without a uid leaves the object's present one in place, whereas a missing version
  // counts as 1.
  if (!id.empty()) uid = id;
  const std::wstring ver = doc.GetAttribute(pos, L"version");
  version = ver.empty() ? 1 : ParseElementInt(ver);
  doc.IntoElement();
  // Each element is looked for from the first child on, so their order does not matter.
  auto find = [&doc, pos](const wchar_t* name) {
    doc.SetPosition(pos, 0, 0);
    return doc.FindElement(name);
  };
  auto findText = [&](const wchar_t* name, std::wstring& value) {
    if (!find(name)) return false;
    value = doc.GetNodeText(doc.GetCurrentPos());
    return true;
  };
  if (find(L"InternalObjectData") && doc.FindChildElement(nullptr)) {
    std::string markup = plat::WideToCodePage(doc.GetElementMarkup(doc.GetChildPos()));
    // rfind with position 0 tests only the start of the text, so a declaration is added just when
    // there is none.
    if (markup.rfind("<?xml", 0) != 0) markup = kNodeDeclaration + markup;
    std::istringstream in(markup);
    const CNode node(in);
    // The tube may be the root itself or a child of it. The pointer refers into `node`, so it is
    // valid only within this block; if neither matches, the present tube stays.
    const CNode* pTube = node.GetName() == "CTube2" ? &node : node.FindChild("CTube2");
    if (pTube) m_tube.FromNode(*pTube, true);
  }
  std::wstring value;
  if (findText(L"bVisible", value)) SetVisible(ParseElementBool(value));
  if (findText(L"bLocked", value)) bLocked = value == L"TRUE" ? TRUE : FALSE;
  if (findText(L"szComments", value)) szComments = value;
  if (findText(L"dtDate", value))
    ParseElementDate(value, dtDate);
  else
    dtDate.SetStatus(COleDateTime::invalid);
  // A missing colour becomes 0, which is black, while a missing opacity below keeps its current
  // value.
  SetLineColor(findText(L"crColor", value) ? static_cast<COLORREF>(ParseElementInt(value)) : 0);
  SetPointColor(findText(L"crPoints", value) ? static_cast<COLORREF>(ParseElementInt(value)) : 0);
  if (findText(L"byteOpacityCS", value)) ucOpacityCS = static_cast<BYTE>(ParseElementInt(value) & 0xFF);
  if (findText(L"byteOpacity3D", value)) ucOpacity3D = static_cast<BYTE>(ParseElementInt(value) & 0xFF);
  if (find(L"strVolumeState") && doc.FindChildElement(nullptr))
    strVolumeState = doc.GetElementMarkup(doc.GetChildPos());
  // Balances the IntoElement above.
  doc.LeaveElement();
}
