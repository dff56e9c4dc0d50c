/*
 * Builds the box that marks an airway on a slice and ties its visibility to a display flag held by
 * the document. A box made by class name comes from a factory that takes no arguments, so the
 * document has to be registered with SetCreationDocument beforehand; a box made directly gets it
 * through its constructor. From then on each box uses its own stored pointer, and later
 * registrations don't affect it. The XML methods save and restore a small set of flags, and a
 * restored box is complete and so no longer drawn.
 */
#include "viewer/model/AnnotationAirway.h"

#include <memory>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/SystemMetrics.h"
#include "viewer/model/WinMath.h"

namespace {

// Not owned. CreateAirwayBox reads it at the moment of creation, so clearing it affects later
// boxes only.
IAirwayMarkingDocument* g_pAirwayCreationDocument = nullptr;

CObject* CreateAirwayBox() {
  return new CAnnotationAirway(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring(),
                               g_pAirwayCreationDocument);
}

// The class-list entry of the name the marking collection creates; the boxes themselves answer the
// rectangle's run-time class.
const CRuntimeClass kAirwayBoxClass = {"CAnnotationAirway", sizeof(CAnnotationAirway), 0, CreateAirwayBox,
                                       RUNTIME_CLASS(CAnnotationRectangle)};
const CClassInit kAirwayBoxClassInit(&kAirwayBoxClass);

}  // namespace

void CAnnotationAirway::SetCreationDocument(IAirwayMarkingDocument* pDocument) {
  g_pAirwayCreationDocument = pDocument;
}

IAirwayMarkingDocument* CAnnotationAirway::GetCreationDocument() { return g_pAirwayCreationDocument; }

CAnnotationAirway::CAnnotationAirway(const C3DVectorD& normal, const C3DVectorD& point,
                                     const std::wstring& strVolumeState, const std::wstring& strMeta,
                                     IAirwayMarkingDocument* pDocument)
    : CAnnotationRectangle(normal, point, strVolumeState, strMeta), m_pDocument(pDocument) {
  bVisible = TRUE;
  szComments = L"Airway";
  // Points to pixels: at 96 dpi, 18 * 96 / 72 = 24, stored as -24 because a negative lfHeight asks
  // for character height rather than cell height.
  logFont.lfHeight = -static_cast<LONG>(model::MulDiv(18, GetScreenLogPixelsY(), 72));
}

void CAnnotationAirway::SetVisible(BOOL bShow) {
  bVisible = bShow;
  if (!m_pDocument) return;
  m_pDocument->SetShowAirwayMarking(bShow != 0 ? TRUE : FALSE);
  m_pDocument->UpdateAllViews(kMarkingHint);
}

void CAnnotationAirway::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD) {
  if (!pDC || IsComplete() || !IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return;
  DrawOutline(plane, scale, pDC, FALSE, 0, GetPointColor());
}

void CAnnotationAirway::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  // Calls the base class directly, passing over the rectangle's own override, then adds just the
  // line colour.
  CAnnotationBase::FillPropertyGrid(pCategory);
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR);
  item->SetColor(GetLineColor());
  item->SetReadOnly(IsLocked());
  pCategory->AddChildItem(std::move(item));
}

std::wstring CAnnotationAirway::GetXML() const {
  CXmlDocument doc;
  BeginAnnotationElement(doc, *this);
  WriteElementState(doc, *this);
  doc.AddElement(L"bShowTextOutline", ElementBoolText(IsShowTextOutline()));
  doc.AddElement(L"bShowText", ElementBoolText(IsShowText()));
  doc.LeaveElement();
  return doc.GetText();
}

void CAnnotationAirway::SetFromXML(const std::wstring& text) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CXmlDocument& doc = *pDoc;
  if (EnterAnnotationElement(doc, uid, version)) {
    std::wstring value;
    ReadElementState(doc, *this);
    if (FindElementText(doc, L"bShowTextOutline", value)) bShowTextOutline = ParseElementBool(value);
    if (FindElementText(doc, L"bShowText", value)) bShowText = ParseElementBool(value);
    doc.LeaveElement();
  } else {
    // Text without a usable element still gives a complete box: the version falls back to 1 and
    // the two text flags keep their present values.
    version = 1;
  }
  m_bComplete = 1;
  UpdateLabel();
}
