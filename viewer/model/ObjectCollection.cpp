/*
 * Implements the owning object lists and their XML loading. An object enters through AddObject,
 * either from a caller or from a series reader that creates it by class name and fills it from its
 * element, and the collection deletes it later. Membership is decided by uid rather than by
 * pointer, and the pending object is deleted separately only when its uid is not in the list. That
 * test reads the listed objects, so the pending object must be settled before they are deleted.
 * Changes reach the views and the modified flag through the document, when one is set.
 */
#include "viewer/model/ObjectCollection.h"

#include <algorithm>
#include <iterator>

#include "viewer/model/AnnotationBase.h"

namespace {

// The annotation classes the annotation reader creates, in the order their names are compared.
const wchar_t* const kAnnotationFactoryClasses[] = {
    L"CAngle",        L"CAnnotationArrow", L"CAnnotationLine", L"CAnnotationRectangle", L"CAnnotationEllipse",
    L"CAnnotationText", L"CLine2D",        L"CFreeHandLine",   L"CLineProfile",         L"CAnnotationPolygon",
};

// Narrows character by character, which suits only plain ASCII class names.
std::string CollectionClassName(const std::wstring& name) { return std::string(name.begin(), name.end()); }

// A new object of a registered class deriving from C3DObjectBase; null otherwise.
C3DObjectBase* CreateCollectionObject(const std::wstring& name) {
  // The class must be registered under this exact name. The derivation test is what makes the
  // static_cast below valid. CreateObject runs the object's constructor, so loaded objects raise
  // the running object number too.
  const CRuntimeClass* pClass = CRuntimeClass::FromName(CollectionClassName(name));
  if (!pClass || !pClass->IsDerivedFrom(RUNTIME_CLASS(C3DObjectBase))) return nullptr;
  return static_cast<C3DObjectBase*>(pClass->CreateObject());
}

struct CachedXml {
  std::wstring text;
  std::unique_ptr<CXmlDocument> doc;
  int parses = 0;
};

CachedXml& TheCachedXml() {
  static CachedXml cache;
  return cache;
}

}  // namespace

std::unique_ptr<CXmlDocument> GetCachedXmlDocument(const std::wstring& text) {
  CachedXml& cache = TheCachedXml();
  // The doc test covers the first call, when there is no document yet to copy from.
  if (!cache.doc || cache.text != text) {
    if (!cache.doc) cache.doc = std::make_unique<CXmlDocument>();
    cache.doc->SetText(text);
    cache.text = text;
    ++cache.parses;
  }
  // Each caller gets its own copy, so moving through the elements does not disturb the position in
  // the cached document.
  auto copy = std::make_unique<CXmlDocument>();
  copy->Assign(*cache.doc);
  return copy;
}

int GetCachedXmlDocumentParseCount() { return TheCachedXml().parses; }

// For example, 1920 x 1080 gives 108, 800 x 600 gives 60 and is raised to 64, and a side below 10
// pixels gives 0 and so 96.
int GetScreenBasedSize(int iScreenWidth, int iScreenHeight) {
  int size = std::min(iScreenWidth, iScreenHeight) / 10;
  if (size <= 0) size = 96;
  return std::max(size, 64);
}

// ---- C3DObjectCollection ----

C3DObjectCollection::~C3DObjectCollection() {
  // Checked while the listed objects still exist, because IsInList reads their uids. A pending
  // object that is also listed is left to the loop, which avoids deleting it twice.
  if (m_pPending && !IsInList(m_pPending)) delete m_pPending;
  m_pPending = nullptr;
  for (C3DObjectBase* pObject : m_objects) delete pObject;
  m_objects.clear();
}

bool C3DObjectCollection::IsInList(const C3DObjectBase* pObject) const {
  return pObject && FindByUID(pObject->uid) != nullptr;
}

void C3DObjectCollection::Update(LPARAM lHint, C3DObjectBase* pHint) const {
  if (m_pDocument) m_pDocument->UpdateAllViews(lHint, pHint);
}

void C3DObjectCollection::SetModified() const {
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

// Handles three cases: a listed object, a pending object that was never added, and one that is
// both. For the last, the first line only forgets the pending pointer, since the list holds the
// object. The selection is dropped without an update of its own, before the lock is checked, so a
// locked object loses its selection but stays.
void C3DObjectCollection::RemoveByUID(const std::wstring& uid, BOOL bNotify) {
  if (m_pPending && m_pPending->uid == uid && FindByUID(uid)) SetPendingObject(nullptr);
  C3DObjectBase* pSelected = GetSelected();
  if (pSelected && pSelected->uid == uid) SetSelection(nullptr, FALSE);
  // Worked out before the loop because uid may refer to the string inside the object being
  // deleted, as it does when RemoveObject calls this.
  const bool bPendingHasUid = m_pPending && m_pPending->uid == uid;
  bool bRemoved = false;
  for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
    C3DObjectBase* pObject = *it;
    if (pObject->uid != uid) continue;
    if (pObject->IsLocked()) return;  // stays, and so does the pending object
    // The views are told before the deletion, so the hint object is still alive while they handle
    // it.
    if (bNotify)
      Update(UpdateHint::REMOVE | UpdateHint::OBJECTS_3D | UpdateHint::RENDER | UpdateHint::RAVO, pObject);
    // When an override returns false, neither the iterator nor the object is used again, so the
    // override may change the list. The document is marked modified in both cases.
    if (ReleasesRemovedObject(pObject)) {
      if (pObject == m_pPending) m_pPending = nullptr;
      m_objects.erase(it);
      delete pObject;
      bRemoved = true;
    }
    SetModified();
    break;
  }
  if (bPendingHasUid && m_pPending) {
    // bRemoved is tested first, so uid is not read again after the object that may hold it has
    // been deleted.
    if (!bRemoved && !FindByUID(uid)) delete m_pPending;  // it was not in the list
    m_pPending = nullptr;
  }
}

void C3DObjectCollection::RemoveObject(C3DObjectBase* pObject) {
  if (!pObject || pObject->IsLocked()) return;
  RemoveByUID(pObject->uid, TRUE);
}

void C3DObjectCollection::RemoveAll() {
  // Must come before the deletions, since it looks the pending object up in the list. It also runs
  // for an empty list, where a pending object may still exist.
  SetPendingObject(nullptr);
  if (m_objects.empty()) return;
  for (C3DObjectBase* pObject : m_objects) delete pObject;
  m_objects.clear();
  if (m_pDocument) m_pDocument->ClearViewingState();
  Update(UpdateHint::OBJECTS_3D, nullptr);
}

// On TRUE the list owns the object; on FALSE it stays with the caller. Adding the pending object
// does not clear m_pPending, and from then on SetPendingObject will not delete it because its uid
// is listed. The modified flag is set even without bNotify, so the series readers set it as well.
BOOL C3DObjectCollection::AddObject(C3DObjectBase* pObject, BOOL bAtTail, BOOL bNotify) {
  if (!pObject) return FALSE;
  if (bAtTail) m_objects.push_back(pObject);
  else m_objects.push_front(pObject);
  SetModified();
  if (bNotify) Update(UpdateHint::OBJECTS_3D | UpdateHint::SET, pObject);
  return TRUE;
}

C3DObjectBase* C3DObjectCollection::FindByUID(const std::wstring& uid) const {
  for (C3DObjectBase* pObject : m_objects)
    if (pObject->uid == uid) return pObject;
  return nullptr;
}

void C3DObjectCollection::PassAll() {
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->OnCollectionPass();
}

void C3DObjectCollection::DrawAll(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) {
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->Draw2D(plane, scale, pDC, dwFlags);
}

C3DObjectBase* C3DObjectCollection::HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale,
                                            const C2DVectorD& point, CDC* pDC) {
  for (C3DObjectBase* pObject : m_objects)
    if (pObject->HitTest(plane, scale, point, pDC)) return pObject;
  return nullptr;
}

// Returns TRUE when an object is passed or when something was selected before, so clearing an
// empty selection gives FALSE and no update. Passing the object that is already selected still
// updates the views. GetSelected searches only the list, so an unlisted object can be marked here
// without being found there.
BOOL C3DObjectCollection::SetSelection(C3DObjectBase* pObject, BOOL bNotify) {
  bool bWasSelected = false;
  for (C3DObjectBase* pListed : m_objects) {
    if (pListed->IsSelected()) bWasSelected = true;
    pListed->SetSelected(FALSE);
  }
  if (pObject) pObject->SetSelected(TRUE);
  const BOOL bResult = (pObject || bWasSelected) ? TRUE : FALSE;
  if (bResult && bNotify) Update(GetSelectionHint(), pObject);
  return bResult;
}

C3DObjectBase* C3DObjectCollection::GetSelected() const {
  for (C3DObjectBase* pObject : m_objects)
    if (pObject->IsSelected()) return pObject;
  return nullptr;
}

void C3DObjectCollection::SetPendingObject(C3DObjectBase* pObject) {
  // Setting the same object again does not delete it.
  if (m_pPending && m_pPending != pObject && !IsInList(m_pPending)) delete m_pPending;
  m_pPending = (pObject && !pObject->IsLocked()) ? pObject : nullptr;
}

void C3DObjectCollection::SetShowTextForAll(BOOL bShow, BOOL bNotify) {
  for (C3DObjectBase* pObject : m_objects)
    if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(pObject)) pAnnotation->SetShowText(bShow);
  if (bNotify) Update(UpdateHint::OBJECTS_3D, nullptr);
}

void C3DObjectCollection::ConvertLegacyPlanePoints(int iStep, double dScale) {
  // The run-time class test is what makes the static_cast valid.
  for (C3DObjectBase* pObject : m_objects)
    if (pObject->IsKindOf(RUNTIME_CLASS(CAnnotationBase)))
      static_cast<CAnnotationBase*>(pObject)->ConvertLegacyPlanePoint(iStep, dScale);
}

std::wstring C3DObjectCollection::WriteSeries(const std::wstring& strSeriesName) const {
  CXmlDocument doc;
  if (!m_objects.empty()) {
    doc.AddElement(strSeriesName.c_str());
    for (const C3DObjectBase* pObject : m_objects) doc.AddSubDocument(pObject->GetXML().c_str(), XML_ADD_AS_CHILD);
  }
  return doc.GetText();
}

bool C3DObjectCollection::EnterSeries(const std::wstring& text, const std::wstring& strSeriesName,
                                      CXmlDocument& doc) {
  std::unique_ptr<CXmlDocument> cached = GetCachedXmlDocument(text);
  doc.Assign(*cached);
  if (!doc.FindElement(strSeriesName.c_str())) return false;
  // RemoveAll also clears the document's viewing-state text, so doc takes its copy of the parsed
  // series first. The collection is emptied only once the series element has been found.
  RemoveAll();
  doc.IntoElement();
  return true;
}

// ---- CAnnotationCollection ----

void CAnnotationCollection::ReadAnnotationXML(const std::wstring& text, const COleDateTime& fallbackDate) {
  CXmlDocument doc;
  if (!EnterSeries(text, m_strSeriesName, doc)) return;
  while (doc.FindElement(nullptr)) {
    const int pos = doc.GetCurrentPos();
    const std::wstring name = doc.GetAttribute(pos, L"value");
    if (std::find_if(std::begin(kAnnotationFactoryClasses), std::end(kAnnotationFactoryClasses),
                     [&](const wchar_t* known) { return name == known; }) == std::end(kAnnotationFactoryClasses))
      continue;
    C3DObjectBase* pObject = CreateCollectionObject(name);
    if (!pObject) continue;
    if (m_pDocument) {
      // The template goes in before SetFromXML, so values read from the element replace the tool's
      // defaults.
      if (const C3DObjectBase* pTemplate = m_pDocument->GetToolTemplate(name)) pObject->CopyFrom(pTemplate);
    }
    pObject->SetFromXML(doc.GetElementMarkup(pos));
    if (pObject->dtDate.GetStatus() != COleDateTime::valid) pObject->dtDate = fallbackDate;
    // Added at the tail without notifying, which keeps the file order and leaves the view update
    // to the caller.
    AddObject(pObject, TRUE, FALSE);
  }
}

// ---- CMarkingAnnotationCollection ----

BOOL CMarkingAnnotationCollection::AddObject(C3DObjectBase* pObject, BOOL bAtTail, BOOL bNotify) {
  // Boxes of the same type name are deleted before the new one goes in, so pObject must not be in
  // the list already. A refused object leaves the existing boxes alone.
  if (!IsKindOfBox(pObject)) return FALSE;
  RemoveAllOfClass(pObject->GetTypeName());
  return C3DObjectCollection::AddObject(pObject, bAtTail, bNotify);
}

// If the base class is not registered, nothing counts as a box and AddObject refuses every object.
bool CMarkingAnnotationCollection::IsKindOfBox(const C3DObjectBase* pObject) const {
  const CRuntimeClass* pBox = CRuntimeClass::FromName(GetBoxBaseClassName());
  return pObject && pBox && pObject->IsKindOf(pBox);
}

bool CMarkingAnnotationCollection::ReleasesRemovedObject(C3DObjectBase* pObject) {
  if (!IsKindOfBox(pObject)) return true;
  // The airway analysis owns the box: leaving its layout clears it.
  if (m_pDocument) m_pDocument->LeaveAirwayLayout();
  return false;
}

void CMarkingAnnotationCollection::RemoveAllOfClass(const std::wstring& strClassName) {
  for (auto it = m_objects.begin(); it != m_objects.end();) {
    if ((*it)->GetTypeName() != strClassName) {
      ++it;
      continue;
    }
    // The pending pointer is cleared before the delete so it cannot dangle.
    if (*it == m_pPending) m_pPending = nullptr;
    delete *it;
    it = m_objects.erase(it);
  }
  // Sent once after the loop, even when nothing matched, and without a hint object because the
  // removed ones no longer exist.
  Update(UpdateHint::REMOVE | UpdateHint::OBJECTS_3D | UpdateHint::RENDER, nullptr);
}

void CMarkingAnnotationCollection::ReadSeriesXML(const std::wstring& text, const COleDateTime& fallbackDate) {
  CXmlDocument doc;
  if (!EnterSeries(text, L"MARKING_ANNOTATION_SERIES", doc)) return;
  while (doc.FindElement(nullptr)) {
    const int pos = doc.GetCurrentPos();
    const std::wstring name = doc.GetAttribute(pos, L"value");
    if (name != L"CAnnotationAirway") continue;
    const std::string className = GetBoxClassName();
    C3DObjectBase* pObject = CreateCollectionObject(std::wstring(className.begin(), className.end()));
    if (!pObject) continue;
    pObject->SetFromXML(doc.GetElementMarkup(pos));
    if (pObject->dtDate.GetStatus() != COleDateTime::valid) pObject->dtDate = fallbackDate;
    // This is the overriding AddObject, so a later box replaces an earlier one with the same type
    // name.
    AddObject(pObject, TRUE, FALSE);
  }
}
