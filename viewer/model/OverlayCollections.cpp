/*
 * Reads, writes, draws and hit-tests the overlay objects of three collections built on
 * C3DObjectCollection. The list holds C3DObjectBase pointers; what a kind can do is reached by a
 * dynamic_cast to its overlay interface, and objects without it are skipped. A reader creates one
 * object per series element, fills it from the element's markup, adjusts it to the document and
 * only then adds it, without notification. The document pointer may be null and is tested before
 * use.
 */
#include "viewer/model/OverlayCollections.h"

#include "viewer/model/RenderContext.h"

namespace {

// A new object of the registered class that implements the overlay interface; null otherwise.
template <class Interface>
C3DObjectBase* CreateOverlayObject(const char* className) {
  CObject* pObject = CRuntimeClass::CreateObject(className);
  auto* pBase = dynamic_cast<C3DObjectBase*>(pObject);
  // The interface is not a base of C3DObjectBase, so the cast goes across the object's run-time
  // type. Passing this test lets the readers use AsImplant or AsCube on the result without a null
  // check.
  if (!pBase || !dynamic_cast<Interface*>(pBase)) {
    delete pObject;
    return nullptr;
  }
  return pBase;
}

IImplantOverlayObject* AsImplant(C3DObjectBase* p) { return dynamic_cast<IImplantOverlayObject*>(p); }
ITubeOverlayObject* AsTube(C3DObjectBase* p) { return dynamic_cast<ITubeOverlayObject*>(p); }
IPartialSliceCubeObject* AsCube(C3DObjectBase* p) { return dynamic_cast<IPartialSliceCubeObject*>(p); }

BYTE OverlayRenderingMethod(const IObjectDocument* pDocument) {
  return pDocument && pDocument->Get3DRenderingMode() == 1 ? 1 : 0;
}

// Works through the reference GetCubeAttitude returns, so the cube itself changes. With a voxel
// size of 0.5, a coordinate of 40 voxels becomes 20 mm when multiplied and 40 again when divided.
void ScaleCube(IPartialSliceCubeObject* pCube, double factor, bool bDivide) {
  CAttitude& a = pCube->GetCubeAttitude();
  auto apply = [&](double& v) { v = bDivide ? v / factor : v * factor; };
  for (C3DVectorD* v : {&a.v3dpoi, &a.v3dcuboid, &a.v3dvolumeDimensions, &a.v3dvolumeCenter}) {
    apply(v->x);
    apply(v->y);
    apply(v->z);
  }
  apply(a.fDistanceToEye);
}

}  // namespace

// ---- Implants ----

void CImplantOverlayCollection::RemoveLinkedLabels(C3DObjectBase* pImplant) {
  IImplantOverlayObject* pOverlay = AsImplant(pImplant);
  CAnnotationCollection* pLabels = m_pDocument ? m_pDocument->GetFirstAnnotationCollection() : nullptr;
  if (!pOverlay || !pLabels) return;
  // A copy, so the loop does not depend on the implant's own list staying unchanged while labels
  // are removed.
  const std::vector<std::wstring> uids = pOverlay->GetLinkedLabelUids();
  for (const std::wstring& uid : uids) pLabels->RemoveByUID(uid, FALSE);
}

BOOL CImplantOverlayCollection::AddObject(C3DObjectBase* pObject, BOOL bAtTail, BOOL bNotify) {
  if (pObject && m_pDocument) m_pDocument->LoadImplant(pObject);
  return C3DObjectCollection::AddObject(pObject, bAtTail, bNotify);
}

void CImplantOverlayCollection::RemoveByUID(const std::wstring& uid, BOOL bNotify) {
  C3DObjectBase* pImplant = FindByUID(uid);
  // A locked implant keeps its labels and engine data as well as its place in the list.
  if (!pImplant || pImplant->IsLocked()) return;
  RemoveLinkedLabels(pImplant);
  if (m_pDocument) m_pDocument->UnloadImplant(uid);
  C3DObjectCollection::RemoveByUID(uid, bNotify);
}

void CImplantOverlayCollection::RemoveAll() {
  // No lock is tested here, unlike in RemoveByUID. The loop needs each implant's uid and labels,
  // so it runs before the base call.
  for (C3DObjectBase* pImplant : m_objects) {
    RemoveLinkedLabels(pImplant);
    if (m_pDocument) m_pDocument->UnloadImplant(pImplant->uid);
  }
  C3DObjectCollection::RemoveAll();
}

std::wstring CImplantOverlayCollection::GetSeriesXML() {
  CAnnotationCollection* pLabels = m_pDocument ? m_pDocument->GetFirstAnnotationCollection() : nullptr;
  for (C3DObjectBase* pImplant : m_objects) {
    IImplantOverlayObject* pOverlay = AsImplant(pImplant);
    if (!pOverlay) continue;
    std::vector<std::wstring>& uids = pOverlay->GetLinkedLabelUids();
    // Runs from the back, so an erase shifts only entries already tested: of A, B, C with B gone,
    // C is kept at 2, B erased at 1, A kept at 0. The list is the implant's own, so the uids stay
    // dropped after writing; without a label collection all go.
    for (std::size_t i = uids.size(); i-- > 0;)
      if (!pLabels || !pLabels->FindByUID(uids[i])) uids.erase(uids.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return WriteSeries(L"IMPLANT_SERIES");
}

void CImplantOverlayCollection::SetSeriesFromXML(const std::wstring& text) {
  CXmlDocument doc;
  if (!EnterSeries(text, L"IMPLANT_SERIES", doc)) return;
  const bool bPlanning = m_pDocument && (m_pDocument->GetFeatureSet() & 0x2) != 0;
  while (doc.FindElement(nullptr)) {
    C3DObjectBase* pImplant = CreateOverlayObject<IImplantOverlayObject>(GetObjectClassName());
    if (!pImplant) continue;
    pImplant->SetFromXML(doc.GetElementMarkup(doc.GetCurrentPos()));
    // Follows SetFromXML so that IsLocked reflects the stored state. Lack of planning, or of a
    // document, adds a lock; planning does not clear a stored one.
    pImplant->SetLocked((pImplant->IsLocked() || !bPlanning) ? TRUE : FALSE);
    pImplant->SetRenderingMethod(OverlayRenderingMethod(m_pDocument));
    // Tested before AddObject, which would load the implant into the engine. The list does not
    // hold the object yet, so it is deleted here.
    if (!AsImplant(pImplant)->HasModelData()) {
      delete pImplant;
      continue;
    }
    AddObject(pImplant, TRUE, FALSE);
  }
}

void CImplantOverlayCollection::ReplaceImplant(C3DObjectBase* pOld, C3DObjectBase* pNew, BOOL bNotify) {
  if (!pOld || !pNew || pOld == pNew) return;
  if (m_pDocument) {
    // Unloading goes by uid, so it comes before the load: in the other order it could hit the new
    // implant when both share a uid.
    m_pDocument->UnloadImplant(pOld->uid);
    m_pDocument->LoadImplant(pNew);
  }
  // The new implant takes the old one's slot, which keeps the drawing and hit-test order. The
  // tests of m_pPending keep it from pointing at the deleted implant.
  for (C3DObjectBase*& pListed : m_objects) {
    if (pListed->uid != pOld->uid) continue;
    if (pListed == m_pPending) m_pPending = nullptr;
    pListed = pNew;
    break;
  }
  if (m_pPending == pOld) m_pPending = nullptr;
  delete pOld;
  if (bNotify) Update(UpdateHint::OBJECTS_3D | UpdateHint::RENDER | UpdateHint::RAVO, pNew);
}

void CImplantOverlayCollection::RenderAll(CRenderContext* pContext, BYTE renderingMethod, COLORREF color,
                                          COLORREF selectedColor, BOOL bFlag) {
  auto render = [&](C3DObjectBase* pImplant) {
    IImplantOverlayObject* pOverlay = AsImplant(pImplant);
    if (!pOverlay) return;
    pImplant->SetRenderingMethod(renderingMethod);
    pOverlay->Render(pContext, pImplant->IsSelected() ? selectedColor : color, bFlag);
  };
  // Runs from the back, so the first list entry is drawn last among the listed ones, the same one
  // HitTest3D tries first.
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) render(*it);
  // A pending object may not be in the list yet; the test keeps one that is from being drawn
  // twice.
  if (m_pPending && !IsInList(m_pPending)) render(m_pPending);
}

C3DObjectBase* CImplantOverlayCollection::HitTest3D(const C3DVectorD& point, const C3DVectorD& direction) {
  for (C3DObjectBase* pImplant : m_objects) {
    IImplantOverlayObject* pOverlay = AsImplant(pImplant);
    if (pOverlay && pOverlay->HitTestBodyAndHandle(point, direction)) return pImplant;
  }
  return nullptr;
}

// ---- Tubes ----

void CTubeOverlayCollection::SetSeriesFromXML(const std::wstring& text) {
  CXmlDocument doc;
  if (!EnterSeries(text, L"NERVE_CANAL_SERIES", doc)) return;
  while (doc.FindElement(nullptr)) {
    C3DObjectBase* pTube = CreateOverlayObject<ITubeOverlayObject>(GetObjectClassName());
    if (!pTube) continue;
    pTube->SetFromXML(doc.GetElementMarkup(doc.GetCurrentPos()));
    pTube->SetRenderingMethod(OverlayRenderingMethod(m_pDocument));
    AddObject(pTube, TRUE, FALSE);
  }
}

void CTubeOverlayCollection::RenderAll(CRenderContext* pContext, double dFirst, double dSecond, COLORREF color,
                                       COLORREF selectedColor, BOOL bFlag) {
  auto render = [&](C3DObjectBase* pTube) {
    ITubeOverlayObject* pOverlay = AsTube(pTube);
    if (!pOverlay) return;
    pOverlay->SetDisplayValues(dFirst, dSecond);
    pOverlay->Render(pContext, pTube->IsSelected() ? selectedColor : color, bFlag);
  };
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) render(*it);
  if (m_pPending && !IsInList(m_pPending)) render(m_pPending);
}

C3DObjectBase* CTubeOverlayCollection::HitTest3D(const C3DVectorD& point) {
  for (C3DObjectBase* pTube : m_objects) {
    ITubeOverlayObject* pOverlay = AsTube(pTube);
    // An empty hit list is a miss; where tubes overlap, the earlier one in the list wins.
    if (pOverlay && !pOverlay->GetHitList(point).empty()) return pTube;
  }
  return nullptr;
}

// ---- Partial-slice cubes ----

std::wstring CPartialSliceCubeCollection::GetSeriesXML() {
  const double voxel = m_pDocument ? m_pDocument->GetVoxelSizeMM() : 1.0;
  // The cubes themselves hold millimetres from here until the second loop, so nothing in between
  // may read them as voxels or return early. Both loops must use the same voxel value, or each
  // save would resize the cubes.
  for (C3DObjectBase* pCube : m_objects)
    if (IPartialSliceCubeObject* p = AsCube(pCube)) ScaleCube(p, voxel, false);
  std::wstring text = WriteSeries(L"PARTIAL_SLICE_CUBE_SERIES");
  for (C3DObjectBase* pCube : m_objects)
    if (IPartialSliceCubeObject* p = AsCube(pCube)) ScaleCube(p, voxel, true);
  return text;
}

void CPartialSliceCubeCollection::SetSeriesFromXML(const std::wstring& text) {
  CXmlDocument doc;
  if (!EnterSeries(text, L"PARTIAL_SLICE_CUBE_SERIES", doc)) return;
  const double voxel = m_pDocument ? m_pDocument->GetVoxelSizeMM() : 1.0;
  while (doc.FindElement(nullptr)) {
    C3DObjectBase* pCube = CreateOverlayObject<IPartialSliceCubeObject>(GetObjectClassName());
    if (!pCube) continue;
    if (m_pDocument) {
      // Copied before reading, so values set from the text replace those of the template.
      if (const C3DObjectBase* pTemplate = m_pDocument->GetToolTemplate(L"CPartialSliceCube")) pCube->CopyFrom(pTemplate);
    }
    pCube->SetFromXML(doc.GetElementMarkup(doc.GetCurrentPos()));
    // 10 mm at a voxel size of 0.5 gives 20 voxels. Dividing before AddObject means the list only
    // receives cubes in voxels.
    ScaleCube(AsCube(pCube), voxel, true);
    AddObject(pCube, TRUE, FALSE);
  }
}

void CPartialSliceCubeCollection::RenderAll(CRenderContext* pContext) {
  if (!pContext) return;
  for (C3DObjectBase* pObject : m_objects) {
    if (IPartialSliceCubeObject* p = AsCube(pObject)) {
      p->SetDisplayListNames(static_cast<int>(pContext->GetList(4)), static_cast<int>(pContext->GetList(5)));
      p->RenderSection(&pContext->GetPlane(), 1);
    }
  }
}

C3DObjectBase* CPartialSliceCubeCollection::CreateFromSlicePlane(const CAttitude& attitude, double dSizeVx,
                                                                 double dMMPerVoxel, const std::wstring& strVolumeState) {
  C3DObjectBase* pCube = CreateOverlayObject<IPartialSliceCubeObject>(GetObjectClassName());
  if (!pCube) return nullptr;
  pCube->strVolumeState = strVolumeState;
  if (m_pDocument) {
    if (const C3DObjectBase* pTemplate = m_pDocument->GetToolTemplate(L"CPartialSliceCube")) pCube->CopyFrom(pTemplate);
  }
  // Placement follows the template copy, which could otherwise overwrite it.
  AsCube(pCube)->SetFromAttitude(attitude, dSizeVx, dMMPerVoxel);
  return pCube;
}
