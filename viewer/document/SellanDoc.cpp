/*
 * Holds the state of one open data set and keeps the views in step with it: object collections,
 * curves, attitudes, filters and settings. A change goes into a member or collection first and
 * then out through UpdateAllViews with a hint that tells the views what to refresh. Selected and
 * pending objects are found by asking the collections in a fixed order. The constructor reads the
 * registry, wires the members to the document and then runs DeleteContents, which also empties the
 * document later. Settings come from the registry, with the present member values often serving as
 * defaults.
 */
#include "viewer/document/SellanDoc.h"
#include "viewer/model/CarveList.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Wnd.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/SlicePlane.h"

IMPLEMENT_DYNCREATE(CSellanDoc, CDocumentBase)

namespace {

constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr const wchar_t* kVolumeKey = L"SOFTWARE\\Halvex\\Orvella\\Volume";
constexpr const wchar_t* kSliceKey = L"SOFTWARE\\Halvex\\Orvella\\Slice";

// The position is the attitude index that GetAttitude takes: the constructor gives name i to
// attitude i, so reordering this list would change the identities.
constexpr std::array<const wchar_t*, 9> kAttitudeNames = {
    L"ATTITUDE_ORG_EB0A7769-1109-4c5e-951D-8BD8064AD48B",
    L"ATTITUDE_MAIN_4CE6BD34-7FD1-49de-9848-CE9EEDBCB954",
    L"ATTITUDE_RAVO_E5EFA0A0-2B24-4d88-8378-CA09D54433CC",
    L"ATTITUDE_SLNR_74B23AD0-F1D6-4c58-9175-4D6FD113533B",
    L"ATTITUDE_TMJ_BB4F1F74-385D-4b91-BF3A-EE96E7475C64",
    L"ATTITUDE_MAIN_BK_1F488242-D34C-404F-AF29-8FAC8CA667E5",
    L"ATTITUDE_AIRWAY_XYZ_ORG_9F7D68F9-1E40-4B52-9883-1C45B59640F1",
    L"ATTITUDE_AIRWAY_XYZ_E2C48A4F-715C-4BA0-8072-7DD03029DBCC",
    L"ATTITUDE_AIRWAY_RAVO_E74C7CEE-E735-47BF-9CDA-69B894A8424C",
};

// Indexed by the tool mode number. The empty text at 18 keeps the later names in place, so that 19
// is FREEHAND and 22 is AIRWAY.
constexpr std::array<const wchar_t*, 23> kToolModeNames = {
    L"NULL",       L"SELECT",         L"ERASE",          L"MEASURE_LENGTH", L"MEASURE_ANGLE", L"MEASURE_SPLINE",
    L"MAGNIFY",    L"CONTRAST",       L"ZRKD",           L"NERVE",          L"MEASURE_ARROW", L"MEASURE_TEXT",
    L"CARVE",      L"DRAW_LINE",      L"DRAW_RECTANGLE", L"DRAW_ELLIPSE",   L"SNAPSHOT",      L"DICOM_SNAPSHOT",
    L"",           L"FREEHAND",       L"LINE_PROFILE",   L"MEASURE_AREA",   L"AIRWAY",
};

// Whether the object's class or one of its bases has the name (classes the model does not define).
bool IsOfClassNamed(const C3DObjectBase* pObject, std::string_view className) {
  for (const CRuntimeClass* pClass = pObject->GetRuntimeClass(); pClass; pClass = pClass->m_pBaseClass)
    if (className == pClass->m_lpszClassName) return true;
  return false;
}

// HKCU over HKLM: the HKLM value is the default of the HKCU read.
DWORD ReadUserOverMachine(const wchar_t* lpszKey, const wchar_t* lpszName, DWORD dwDefault) {
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, lpszKey);
  const CRegistryEx user(HKEY_CURRENT_USER, lpszKey);
  // With 0 in HKLM and nothing in HKCU the result is 0; with neither value it is dwDefault.
  return user.ReadDWord(lpszName, machine.ReadDWord(lpszName, dwDefault));
}

constexpr const wchar_t* kImagesKey = L"SOFTWARE\\Halvex\\Orvella\\Images\\";
constexpr const wchar_t* kImageFiltersKey = L"SOFTWARE\\Halvex\\Orvella\\ImageFilters";
// The curve keys and the names of their registry keys.
constexpr std::pair<const wchar_t*, const wchar_t*> kCurveKeyNames[] = {
    {SLNR_CURVE_ID, L"SLNR"}, {TMJ1_CURVE_ID, L"TMJ1"}, {TMJ2_CURVE_ID, L"TMJ2"}};

}  // namespace

void CSellanDoc::CEngineShutdown::Shutdown() {
  if (m_doc.m_pEngine) m_doc.m_pEngine->Shutdown();
}

namespace {
// A function-local static is built on first use, so installing a factory does not depend on the
// order in which other static objects are initialised.
std::function<std::unique_ptr<ICarveList>(CSellanDoc&)>& CarveListFactory() {
  static std::function<std::unique_ptr<ICarveList>(CSellanDoc&)> factory;
  return factory;
}
}  // namespace

// Read only by the constructor: a document that already exists keeps the carve list it was made
// with.
void CSellanDoc::SetCarveListFactory(std::function<std::unique_ptr<ICarveList>(CSellanDoc&)> factory) {
  CarveListFactory() = std::move(factory);
}

CSellanDoc::CSellanDoc()
    : m_vecVOIColors(kVOITableSize, 0xFFFFFFFFu), m_vecVOIOpacities(kVOITableSize, 0.0) {
  CSmartLog_ log(m_iLogChannel, L"nYg6| CSellanDoc::CSellanDoc()");
  SetImageFilters(this);  // the contrast drag works on the document's own chains
  // The airway boxes made from now on (drawn or read from a state) switch this document's marking.
  CAnnotationAirway::SetCreationDocument(this);
  if (const auto& factory = CarveListFactory()) {
    // The factory gets a document whose curves, attitudes and collections are not wired yet, so it
    // should keep the reference and not read them. The owning pointer holds the list's lifetime;
    // the rest of the code works through the plain one.
    m_pOwnedCarveList = factory(*this);
    m_pCarveList = m_pOwnedCarveList.get();
  }
  // These are the fallbacks of the registry reads in LoadRegistrySettings, so they must be set
  // before that call. As a COLORREF, 0x000054E0 is red 224, green 84, blue 0.
  m_voiInitialPreset.enumType = 3;
  m_voiInitialPreset.fOpacity = 1.0f;
  m_voiInitialPreset.crLeft = 0x000054E0;
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID}) {
    m_splines[key] = CCurveData(0.5, this, key);
    // The bare index expressions are there for their side effect: they make the entry for the key.
    m_crossSectionImageData[key];
    m_panoramaImageData[key];
  }
  // No axial entry is made for TMJ2 here; LoadRegistrySettings tests the pointer for each key
  // before it loads.
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID}) m_axialImageData[key];
  // Both references are used again at the end of the constructor, after DeleteContents has reset
  // the curves, so ResetAll must leave the entries where they are.
  CCurveData& tmj1 = m_splines[TMJ1_CURVE_ID];
  tmj1.crLine = 0x00FF00, tmj1.crPoints = 0xFFFF00;
  tmj1.m_crCurrentCrossSection = 0xFF4600, tmj1.m_crCrossSectionSelection = 0xFFFF00;
  CCurveData& tmj2 = m_splines[TMJ2_CURVE_ID];
  tmj2.crLine = 0x00A0FF, tmj2.m_crCurrentCrossSection = 0x8000FF, tmj2.m_crCrossSectionSelection = 0x00FFFF;

  // The volume filter read here is the starting point of the slice filter, whose own key is then
  // read over it. The volume filter itself is replaced by its default further down.
  m_filterRavo.LoadRegistry(kVolumeKey);
  m_filterSlice = m_filterRavo;
  m_filterSliceDefault = m_filterRavoDefault;
  m_filterSlice.LoadRegistry(kSliceKey);
  LoadRegistrySettings();
  // The presets file repeats the factory presets before the user's own: it replaces the list, so
  // that presets added in earlier sessions stay (each save writes the whole list).
  const std::wstring strPresetsPath = m_filterPresets.GetCustomDataFolderPath();
  CCustomFilterPresets savedPresets(L"");
  // An empty path, an unreadable file or a file without presets leaves the factory list in place.
  if (!strPresetsPath.empty() && savedPresets.LoadFile(strPresetsPath) && savedPresets.GetSize() > 0)
    m_filterPresets.SetEntries(savedPresets.GetEntries());

  // Assignment copies geometry only: each attitude takes its name as its identity.
  for (std::size_t i = 0; i < m_attitudes.size(); ++i) {
    m_attitudes[i].uid = kAttitudeNames[i];
    m_attitudes[i].SetDefault();
  }
  for (C3DObjectCollection* pCollection :
       std::initializer_list<C3DObjectCollection*>{&m_annotations, &m_panoramaAnnotations, &m_tubes, &m_cubes, &m_implants,
                                                &m_markingAnnotations})
    pCollection->SetDocument(this);
  m_splines.SetDocument(this);
  m_panoramaAnnotations.SetSeriesName(L"PANORAMA_ANNOTATION_SERIES");
  // Brings a new document to the same empty state as a closed one. The collections already know
  // their document at this point, and what must survive the reset is set afterwards.
  DeleteContents();
  m_filterRavo = m_filterRavoDefault;
  m_filterRavo.bEditable = false;
  m_bBusy = false;
  // The busy event that the host link names to the host: made not set; without it the busy state
  // stays this document's own.
  m_pBusyEvent = std::make_unique<plat::NamedEvent>(kBusyEventName, false);
  if (!m_pBusyEvent->IsValid()) {
    log.LogFormatLineErrorW(L"nYg7| The busy event %ls could not be made", kBusyEventName);
    m_pBusyEvent.reset();
  }

  // Attitudes and labels are given after the reset above. Both TMJ curves point at the same
  // attitude, so a change to it is seen by both.
  CCurveData& main = m_splines[SLNR_CURVE_ID];
  main.SetAttitude(&GetAttitude(ATTITUDE_SLNR)), main.m_bMainArch = TRUE;
  tmj1.SetAttitude(&GetAttitude(ATTITUDE_TMJ)), tmj1.szComments = L"1";
  tmj2.SetAttitude(&GetAttitude(ATTITUDE_TMJ)), tmj2.szComments = L"2";
  LoadRavoHumanHead(m_ravoHumanHead);
}

// The objects go first, while the engine and the data client still exist; then the engine is shut
// down, and the data client is released last.
CSellanDoc::~CSellanDoc() {
  CSmartLog_ log(m_iLogChannel, L"K950| CSellanDoc::~CSellanDoc()");
  m_annotations.RemoveAll();
  m_panoramaAnnotations.RemoveAll();
  m_cubes.RemoveAll();
  m_vois.Clear();
  if (m_pCarveList) m_pCarveList->ResetSculpting(false);
  m_tubes.RemoveAll();
  m_implants.RemoveAll();
  m_markingAnnotations.RemoveAll();
  m_cutPlanes.RemoveAll();
  // A document made later may have registered itself in the meantime, and its registration has to
  // stay.
  if (CAnnotationAirway::GetCreationDocument() == static_cast<IAirwayMarkingDocument*>(this))
    CAnnotationAirway::SetCreationDocument(nullptr);
  m_bVolumeLoaded = FALSE;
  if (m_pEngine) m_pEngine->Shutdown();
  m_pDataClient.reset();
}

// ---- core ----

void CSellanDoc::UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) {
  CSmartLog_ log(m_iLogChannel, L"apy8| CSellanDoc::UpdateAllViews(pSender = 0X%p, lHint = 0X%lX, pHint = 0X%p)",
                 pSender, static_cast<unsigned long>(lHint), pHint);
  CDocument::UpdateAllViews(static_cast<plat::ui::IDocumentView*>(pSender), lHint, static_cast<CObject*>(pHint));
  // An object added, moved, resized, selected, hidden or removed: every window that draws objects
  // draws again, the sender's included, whatever its view made of the hint.
  constexpr LPARAM kObjectHints = DocHint::OBJECTS_3D | DocHint::SELECTION;
  // A hint of 0 without an object is the general update and counts as an object change too.
  if ((lHint & kObjectHints) || (lHint == 0 && !pHint)) {
    // The loop runs over its own vector, so it does not depend on the document's list staying
    // unchanged during the redraws.
    const std::vector<plat::ui::IDocumentView*> views = GetViews();
    for (plat::ui::IDocumentView* pView : views)
      if (auto* pWindows = dynamic_cast<IObjectWindowsView*>(pView)) pWindows->RedrawObjectWindows();
  }
}

void CSellanDoc::SetModifiedFlag(BOOL bModified) {
  CSmartLog_ log(m_iLogChannel, L"csar| CSellanDoc::SetModifiedFlag(bModified = %d)", bModified);
  CDocumentBase::SetModifiedFlag(bModified);
}

void CSellanDoc::SetBusyEvent(bool bSet) {
  // Recorded before the early return, so the state can be read even when the named event could not
  // be made.
  m_bBusyEventSet = bSet;
  // Without the event nothing is sent.
  if (!m_pBusyEvent) return;
  if (bSet)
    m_pBusyEvent->Set();
  else
    m_pBusyEvent->Reset();
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

// Sets both the document's own flag and the event. SetBusyEvent called alone changes the event and
// leaves m_bBusy as it is.
void CSellanDoc::SetBusy(bool bBusy) {
  m_bBusy = bBusy;
  SetBusyEvent(bBusy);
}

// The order decides when several collections have a selection: an annotation is returned before an
// implant, a curve after all five collections, and a marking annotation last. Null means that
// nothing is selected.
C3DObjectBase* CSellanDoc::GetActiveObject() const {
  for (const C3DObjectCollection* p : std::initializer_list<const C3DObjectCollection*>{
           &m_annotations, &m_panoramaAnnotations, &m_cubes, &m_implants, &m_tubes})
    if (C3DObjectBase* pObject = p->GetSelected()) return pObject;
  if (CCurveData* pCurve = const_cast<CSellanDoc*>(this)->m_splines.GetSelected()) return pCurve;
  return m_markingAnnotations.GetSelected();
}

// Curves are not in one of these collections, so their pending object is kept in m_pPendingCurve
// and asked last. Marking annotations are not asked.
C3DObjectBase* CSellanDoc::GetPendingObject() const {
  for (const C3DObjectCollection* p : std::initializer_list<const C3DObjectCollection*>{
           &m_annotations, &m_panoramaAnnotations, &m_cubes, &m_implants, &m_tubes})
    if (C3DObjectBase* pObject = p->GetPendingObject()) return pObject;
  return m_pPendingCurve;
}

// A null or locked object means "nothing pending" and clears; otherwise the object's class picks
// the collection that takes it. An object of another class is ignored, but the pending curve has
// been dropped by then in any case.
void CSellanDoc::SetPendingObject(C3DObjectBase* pObject) {
  m_pPendingCurve = nullptr;
  if (!pObject || pObject->IsLocked()) {
    for (C3DObjectCollection* p : std::initializer_list<C3DObjectCollection*>{&m_annotations, &m_panoramaAnnotations,
                                                                            &m_cubes, &m_tubes})
      p->SetPendingObject(nullptr);
    // Only a pending implant that is itself a member of the collection is cleared. The implant
    // dialog leaves its choice as the pending object, and one not yet added, even if it shares its
    // uid with a member, would be lost here.
    if (const C3DObjectBase* pImplant = m_implants.GetPendingObject();
        pImplant && m_implants.FindByUID(pImplant->uid) == pImplant)
      m_implants.SetPendingObject(nullptr);
    return;
  }
  if (IsOfClassNamed(pObject, "CCurveData")) {
    m_pPendingCurve = pObject;
  } else if (pObject->IsKindOf(RUNTIME_CLASS(CAnnotationBase))) {
    // The uid decides between the two annotation collections; an annotation found in neither does
    // not become pending.
    if (m_annotations.FindByUID(pObject->uid))
      m_annotations.SetPendingObject(pObject);
    else if (m_panoramaAnnotations.FindByUID(pObject->uid))
      m_panoramaAnnotations.SetPendingObject(pObject);
  } else if (IsOfClassNamed(pObject, "CPartialSliceCube")) {
    m_cubes.SetPendingObject(pObject);
  } else if (IsOfClassNamed(pObject, "CImplantOverlay")) {
    m_implants.SetPendingObject(pObject);
  } else if (IsOfClassNamed(pObject, "CTubeOverlay")) {
    m_tubes.SetPendingObject(pObject);
  }
}

// Curves are looked up by name because their key serves as their uid. Null when nothing matches.
C3DObjectBase* CSellanDoc::FindObjectByUid(const std::wstring& uid) const {
  for (const C3DObjectCollection* p : std::initializer_list<const C3DObjectCollection*>{
           &m_annotations, &m_panoramaAnnotations, &m_cubes, &m_implants, &m_tubes})
    if (C3DObjectBase* pObject = p->FindByUID(uid)) return pObject;
  if (CCurveData* pCurve = const_cast<CSellanDoc*>(this)->m_splines.FindByName(uid)) return pCurve;
  return m_markingAnnotations.FindByUID(uid);
}

void CSellanDoc::SelectObject(C3DObjectBase* pObject) {
  // Selecting the active object again, or nothing when nothing is active, sends no update.
  if (pObject == GetActiveObject()) return;
  LPARAM lHint = 0;
  constexpr LPARAM kSelected = DocHint::OBJECTS_3D | DocHint::SELECTION;
  // Each collection gets the call, also those that do not hold the object, so that they can drop
  // their old selection. The answers build the hint, and if none reports a change no view is told.
  for (C3DObjectCollection* p : std::initializer_list<C3DObjectCollection*>{&m_annotations, &m_panoramaAnnotations, &m_cubes})
    if (p->SetSelection(pObject, FALSE)) lHint = kSelected;
  // Assigning loses nothing: the only value lHint can have here besides 0 is kSelected, which the
  // new value contains.
  if (m_implants.SetSelection(pObject, FALSE)) lHint = kSelected | DocHint::RAVO | DocHint::RENDER;
  if (m_tubes.SetSelection(pObject, FALSE)) lHint |= kSelected;
  // The curve found by name must be the very object passed in; another object that shares the uid
  // deselects the curves instead.
  CCurveData* pCurve = pObject ? m_splines.FindByName(pObject->uid) : nullptr;
  if (m_splines.SetSelection(pCurve == pObject ? pCurve : nullptr, FALSE)) lHint |= kSelected;
  if (m_markingAnnotations.SetSelection(pObject, FALSE)) lHint |= kSelected;
  if (lHint) UpdateAllViews(nullptr, lHint, pObject);
}

void CSellanDoc::NotifyDataSetsChanged() {
  UpdateAllViews(nullptr, DocHint::FOLDER, nullptr);
  constexpr LPARAM kDataSetGallery = 33618;
  // Posted, so the window handles it after this call has returned. The cast fixes the base address
  // that goes into the WPARAM: a receiver has to turn it back into a CDocument pointer, not into a
  // CSellanDoc pointer.
  if (m_pMainWnd)
    m_pMainWnd->PostMessage(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(static_cast<CDocument*>(this)), kDataSetGallery);
}

// The uid is taken by value because a caller may pass the text of the very object being removed; a
// reference would dangle once the first collection has deleted it.
void CSellanDoc::ClearObject(std::wstring uid, BOOL bUpdateViews) {
  CSmartLog_ log(m_iLogChannel, L"LYF1| CSellanDoc::ClearObject(lpszUID = %ls, bUpdateViews = %d)", uid.c_str(),
                 bUpdateViews);
  for (C3DObjectCollection* p : std::initializer_list<C3DObjectCollection*>{&m_annotations, &m_cubes, &m_panoramaAnnotations,
                                                                          &m_tubes, &m_implants})
    p->RemoveByUID(uid, bUpdateViews);
  m_splines.RemoveByName(uid, bUpdateViews);
  m_markingAnnotations.RemoveByUID(uid, bUpdateViews);
  if (bUpdateViews) UpdateAllViews(nullptr, DocHint::OBJECT_CHANGED, nullptr);
}

CAttitude& CSellanDoc::GetAttitude(int index) {
  if (index < 0 || index >= static_cast<int>(m_attitudes.size())) throw std::out_of_range("attitude index");
  return m_attitudes[static_cast<std::size_t>(index)];
}

// Assignment leaves the uid alone, so the target keeps its identity. An index out of range throws
// before anything is copied.
void CSellanDoc::CopyAttitude(int nFrom, int nTo) {
  GetAttitude(nTo) = GetAttitude(nFrom);
  GetAttitude(nTo).UpdateRight();
}

namespace {
// A view with a live window: made, and still there.
bool HasLiveWindow(const CObject* pObject) {
  const auto* pWnd = dynamic_cast<const CWnd*>(pObject);
  return pWnd && pWnd->GetWidget();
}
}  // namespace

CObject* CSellanDoc::GetView(const CRuntimeClass* pClass) const {
  std::size_t nPos = 0;
  return GetNextViewOfClass(pClass, nPos);
}

// nPos is the caller's cursor: start with 0 and pass it back unchanged. A match at index 2 leaves
// it at 3; when nothing more is found, or the class is null, it ends at the number of views.
CObject* CSellanDoc::GetNextViewOfClass(const CRuntimeClass* pClass, std::size_t& nPos) const {
  const auto& views = GetViews();
  while (pClass && nPos < views.size())
    if (auto* pObject = dynamic_cast<CObject*>(views[nPos++]); pObject && pObject->IsKindOf(pClass) && HasLiveWindow(pObject))
      return pObject;
  nPos = views.size();
  return nullptr;
}

// The shell's views are not known to the document by type: their class chain is matched by name.
CObject* CSellanDoc::FindViewOfClassName(std::string_view className) const {
  // Unlike GetView, this does not ask for a live window. The first view in list order wins.
  for (plat::ui::IDocumentView* pView : GetViews()) {
    auto* pObject = dynamic_cast<CObject*>(pView);
    for (const CRuntimeClass* pClass = pObject ? pObject->GetRuntimeClass() : nullptr; pClass;
         pClass = pClass->m_pBaseClass)
      if (className == pClass->m_lpszClassName) return pObject;
  }
  return nullptr;
}

plat::ui::IDocumentView* CSellanDoc::FindViewByName(const std::wstring& strName) const {
  std::size_t nPos = 0;
  return FindNextViewByName(strName, nPos);
}

plat::ui::IDocumentView* CSellanDoc::FindNextViewByName(const std::wstring& strName, std::size_t& nPos) const {
  // Only the part before the first dot counts: "XYZ.2" looks for "XYZ". Without a dot, find gives
  // npos and the whole name is kept.
  const std::wstring name = strName.substr(0, strName.find(L'.'));
  const auto& views = GetViews();
  while (nPos < views.size()) {
    plat::ui::IDocumentView* pView = views[nPos++];
    if (auto* pNamed = dynamic_cast<INamedView*>(pView); pNamed && pNamed->GetViewName() == name) return pView;
  }
  return nullptr;
}

BOOL CSellanDoc::IsDatabaseAvailable() const {
  CSmartLog_ log(m_iLogChannel, L"kkHR| CSellanDoc::IsDatabaseAvailable()");
  return m_pHostLink && m_pHostLink->IsDatabaseAvailable() ? TRUE : FALSE;
}

// The tab view answers the query with a message number, which is compared with the one for the
// partial slice cube. Without a tab view the answer is FALSE.
BOOL CSellanDoc::IsPartialSliceCubeOpen() const {
  auto* pTabView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CMainTabView"));
  return pTabView && pTabView->SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0) == static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE)
             ? TRUE
             : FALSE;
}

// Only method 1 switches the drawing on. Set3DDrawingOnSlices ends in the same helper, so the
// later call decides: method 1 followed by FALSE there leaves the objects at 0 while
// m_iObjectRenderingMethod is still 1.
void CSellanDoc::SetObjectRenderingMethod(int iMethod) {
  m_iObjectRenderingMethod = iMethod;
  ApplyCanalAndImplantDrawing(iMethod == 1);
}

void CSellanDoc::Set3DDrawingOnSlices(BOOL bOn) {
  m_viewSettings.bEnable3DDrawingOnPlanes = bOn ? TRUE : FALSE;
  ApplyCanalAndImplantDrawing(bOn != FALSE);
}

void CSellanDoc::ApplyCanalAndImplantDrawing(bool bOn) {
  const BYTE bySurface = bOn ? 1 : 0;
  for (const C3DObjectCollection* p : std::initializer_list<const C3DObjectCollection*>{&m_tubes, &m_implants})
    for (C3DObjectBase* pObject : p->GetObjects()) pObject->SetRenderingMethod(bySurface);
  // The templates are switched along with the existing objects so that the two do not drift apart;
  // a template that is not found is skipped.
  for (const wchar_t* lpszPrototype : {L"CTubeOverlay", L"CImplantOverlay"})
    if (C3DObjectBase* pPrototype = FindToolTemplate(lpszPrototype)) pPrototype->SetRenderingMethod(bySurface);
}

CrossSectionSelection CSellanDoc::GetCrossSectionSelection(const std::wstring& strCurveKey) {
  CrossSectionSelection selection;
  // FindByName is used instead of the index operator, so an unknown key gives the default
  // selection.
  if (const CCurveData* pCurve = m_splines.FindByName(strCurveKey)) {
    selection.nSelected = static_cast<int>(pCurve->m_setSelectedCrossSections.size());
    selection.bSingleSelection = pCurve->m_bSelected != FALSE;
  }
  return selection;
}

int CSellanDoc::GetMainCurveMidSagittalLineEnabled() { return m_splines[SLNR_CURVE_ID].m_bMidSagittalLineEnabled; }
int CSellanDoc::GetMainCurveCrossSectionVersion() { return m_splines[SLNR_CURVE_ID].m_iCrossSectionVersion; }

// Empty in three cases: no current state text, no DV_STATUS element in it, or an element with
// neither a uid nor a name.
std::wstring CSellanDoc::GetCurrentStatusUID() const {
  if (m_strCurrentStatusXML.empty()) return {};
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument doc;
  ParseCached(globals.pStatusParsed, globals.strStatusParseText, m_strCurrentStatusXML, doc);
  if (!doc.FindElement(L"//DV_STATUS")) return {};
  const int pos = doc.GetCurrentPos();
  std::wstring uid = doc.GetAttribute(pos, L"uid");
  return uid.empty() ? doc.GetAttribute(pos, L"name") : uid;
}

// A number outside the table gives an empty text and not null, so the result can go straight into
// a %ls log format.
const wchar_t* CSellanDoc::GetToolModeName(int iMode) {
  return iMode >= 0 && iMode < static_cast<int>(kToolModeNames.size()) ? kToolModeNames[static_cast<std::size_t>(iMode)]
                                                                       : L"";
}

CAnnotationText* CSellanDoc::FindEditingText(HWND hBox) const {
  // A null window handle accepts any text being typed; otherwise only the one whose edit box has
  // that handle. The panorama annotations are searched second.
  for (const C3DObjectCollection* p : {static_cast<const C3DObjectCollection*>(&m_annotations),
                                       static_cast<const C3DObjectCollection*>(&m_panoramaAnnotations)})
    for (C3DObjectBase* pObject : p->GetObjects())
      if (auto* pText = dynamic_cast<CAnnotationText*>(pObject);
          pText && pText->IsEditing() && (!hBox || pText->GetTextBox()->GetHandle() == hBox))
        return pText;
  return nullptr;
}

void CSellanDoc::SetToolMode(int nMode, int nOption) {
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::SetToolMode(%ls)", GetToolModeName(nMode));
  // Another tool ends the typing of a text: the box keeps its text, an empty text goes.
  while (CAnnotationText* pText = FindEditingText(nullptr)) {
    // The loop ends only because EndEdit takes the text out of the editing state. The uid is
    // copied below since removal destroys the object that owns it.
    pText->EndEdit();
    if (pText->szComments.empty()) ClearObject(std::wstring(pText->uid), FALSE);
  }
  m_iToolMode = nMode;
  // Mode 1 is SELECT in kToolModeNames; the right-drag flag survives only a change to that mode.
  if (nMode != 1) m_bSelectRightDrag = FALSE;
  m_bPartialSliceMode = nOption ? TRUE : FALSE;
  m_annotations.SetSelection(nullptr, TRUE);
  // A drag of an annotation ends with the tool that ran it.
  for (C3DObjectCollection* pCollection : {&m_annotations, &m_panoramaAnnotations}) {
    // The drag has to be ended while the object is still pending, because the next statement drops
    // the only pointer used to reach it.
    if (auto* pDragged = dynamic_cast<CAnnotationBase*>(pCollection->GetPendingObject()))
      pDragged->EndTrack(nullptr, FALSE);
    pCollection->SetPendingObject(nullptr);
  }
  if (C3DObjectBase* pPending = m_tubes.GetPendingObject()) {
    m_tubes.SetPendingObject(nullptr);
    (void)pPending;
  }
  m_tubes.SetSelection(nullptr, FALSE);
  // Calls the base class directly, so the extra RedrawObjectWindows pass of this class's override
  // does not run. The second call tells the controls about the new mode.
  CDocument::UpdateAllViews(nullptr, 0, nullptr);
  CDocument::UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

void CSellanDoc::ChangeToolMode(int nOption) {
  // Both sides are compared as booleans, so an option of 2 counts as unchanged when the partial
  // slice mode is on. A real change always returns to the select tool.
  if ((m_bPartialSliceMode != FALSE) != (nOption != 0)) SetToolMode(1, nOption);
}

void CSellanDoc::UpdateViewsForObject(CObject* pObject) {
  // SelectObject stays silent when the object is already active, hence the separate update below,
  // which is sent each time. An object of another type becomes null and clears the selection.
  SelectObject(dynamic_cast<C3DObjectBase*>(pObject));
  UpdateAllViews(nullptr, DocHint::SELECTION, pObject);
}

void CSellanDoc::NotifyImageFilterViews(bool bAllViews) {
  // The hint for FALSE is the one for TRUE with the bits 0x00010100 added.
  UpdateAllViews(nullptr, bAllViews ? 0x40008000 : 0x40018100, nullptr);
}

double CSellanDoc::GetVoxelSizeMM() const { return ViewerGlobals().GetVoxelSizeMM(); }

// ---- settings ----

void CSellanDoc::LoadVOISettings(CVOIPreset& voi, HKEY hRoot, const wchar_t* lpszSubKey) {
  // The preset's present values are the defaults of the reads, so a missing registry value changes
  // nothing. Opacity and sharpness are limited to 0 to 1: a stored 1.7 becomes 1.
  const CRegistryEx key(hRoot, lpszSubKey);
  voi.crRight = key.ReadDWord(L"crRight", voi.crRight);
  voi.crLeft = key.ReadDWord(L"crLeft", voi.crLeft);
  voi.fOpacity = std::clamp(static_cast<float>(key.GetDouble(L"fOpacity", voi.fOpacity)), 0.0f, 1.0f);
  voi.enumType = key.ReadInt(L"enumType", voi.enumType);
  voi.strName = key.ReadString(L"strName", voi.strName);
  voi.iWindowWidth = key.ReadInt(L"iWindowWidth", voi.iWindowWidth);
  voi.iWindowLevel = key.ReadInt(L"iWindowLevel", voi.iWindowLevel);
  voi.fSharpness = std::clamp(static_cast<float>(key.GetDouble(L"fSharpness", voi.fSharpness)), 0.0f, 1.0f);
}

namespace {
std::function<CViewSettings()>& ViewSettingsSource() {
  static std::function<CViewSettings()> source;
  return source;
}
}  // namespace

void CSellanDoc::SetViewSettingsSource(std::function<CViewSettings()> source) { ViewSettingsSource() = std::move(source); }

void CSellanDoc::SetViewSettings(const CViewSettings& settings) {
  m_viewSettings = settings;
  // Counted on each take-over, even when the settings are equal to the old ones.
  ++m_nViewSettingsReads;
}

void CSellanDoc::LoadRegistrySettings() {
  CSmartLog_ log(m_iLogChannel, L"VAcX| CSellanDoc::LoadRegistrySettings()");
  CDocumentBase::LoadRegistrySettings();
  // Without a source the present settings are set again, which still raises the read counter.
  SetViewSettings(ViewSettingsSource() ? ViewSettingsSource()() : m_viewSettings);
  LoadVOISettings(m_voiDefault, HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\VOI\\Default");
  LoadVOISettings(m_voiInitialPreset, HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\VOI\\Initial");
  m_voiInitial.iOpacityCurveType = m_voiInitialPreset.enumType;
  m_voiInitial.fOpacity = m_voiInitialPreset.fOpacity;
  m_voiInitial.fWindowSharpness = m_voiInitialPreset.fSharpness;
  m_voiInitial.strName = m_voiInitialPreset.strName;
  // The colours are stored by channel, left before right: red in 0 and 1, green in 2 and 3, blue
  // in 4 and 5. A left colour of 0x000054E0 puts 0xE0 in 0, 0x54 in 2 and 0 in 4.
  for (int pos = 0; pos < 2; ++pos) {
    const COLORREF cr = pos == 0 ? m_voiInitialPreset.crLeft : m_voiInitialPreset.crRight;
    m_voiInitial.aucColor[pos] = static_cast<unsigned char>(cr & 0xFF);
    m_voiInitial.aucColor[2 + pos] = static_cast<unsigned char>((cr >> 8) & 0xFF);
    m_voiInitial.aucColor[4 + pos] = static_cast<unsigned char>((cr >> 16) & 0xFF);
  }

  const CRegistryEx settings(HKEY_CURRENT_USER, kSettingsKey);
  m_bSyncRavo = settings.ReadDWord(L"bSyncRavo", TRUE) != 0 ? TRUE : FALSE;
  m_movieSettings.LoadRegistry(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Movie");
  m_iHistogramAxis = settings.ReadInt(L"enumHistogramAxis", 0);
  m_filterRavoDefault.LoadRegistry(kVolumeKey);
  m_filterSliceDefault.LoadRegistry(kSliceKey);
  // The clip colours are shared by every density conversion.
  CDensityConversion::crOverflow = settings.ReadDWord(L"crOverflow", CDensityConversion::crOverflow);
  CDensityConversion::crUnderflow = settings.ReadDWord(L"crUnderflow", CDensityConversion::crUnderflow);

  m_iBinningHigh = settings.ReadInt(L"iBinningHigh", m_iBinningHigh);
  m_bShowVolumeHierarchy =
      CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey).ReadDWord(L"bShowVolumeHierarchy", TRUE) != 0 ? TRUE : FALSE;
  // The machine value is read first, as the default of the user's value; with neither the name is
  // empty.
  m_strQuickStateSaveName = settings.ReadString(
      L"strQuickStateSaveName", CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey).ReadString(L"strQuickStateSaveName", L""));
  m_ravoImageData.LoadRegistrySettings(HKEY_CURRENT_USER, kImagesKey + std::wstring(L"VolumeRendering"));
  m_xyzImageData.LoadRegistrySettings(HKEY_CURRENT_USER, kImagesKey + std::wstring(L"XYZ"));
  // The lookups are tested for each key, since a curve need not have all kinds of image data.
  for (const auto& [key, name] : kCurveKeyNames) {
    const std::wstring images = kImagesKey + std::wstring(name);
    if (CCrossSectionImageData* pData = GetCrossSectionImageData(key))
      pData->LoadRegistrySettings(HKEY_CURRENT_USER, images + L"\\CrossSections");
    if (CPanoramaImageData* pData = GetPanoramaImageData(key))
      pData->LoadRegistrySettings(HKEY_CURRENT_USER, images + L"\\Panorama");
    if (CAxialImageData* pData = GetAxialImageData(key)) pData->LoadRegistrySettings(HKEY_CURRENT_USER, images + L"\\Axial");
    if (CCurveData* pCurve = m_splines.FindByName(key))
      pCurve->LoadSettings(HKEY_CURRENT_USER, std::wstring(L"SOFTWARE\\Halvex\\Orvella\\Spline\\") + name);
  }
  const BOOL bMidSagittal = ReadUserOverMachine(kSettingsKey, L"bEnableMidSagittalLine", TRUE) != 0 ? TRUE : FALSE;
  const int iVersion = static_cast<int>(ReadUserOverMachine(kSettingsKey, L"iCrossSectionVersion", 1));
  // One version goes to all three curves, whatever their own settings loaded above; it is 1 when
  // neither registry root has a value.
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID}) m_splines[key].SetCrossSectionVersion(iVersion);
  SetMidSagittalLineVisible(bMidSagittal);
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, kSettingsKey);
  m_strCustomFilterPresetDefault = settings.ReadString(
      L"strCustomFilterPresetDefault", machine.ReadString(L"strCustomFilterPresetDefault", kPresetAuto));
  m_imageFilterCollection.LoadRegistrySettings(HKEY_CURRENT_USER, kImageFiltersKey);
}

void CSellanDoc::ReloadRegistrySettings() {
  // The XYZ image data returns to its initial values before the read. Other settings are read over
  // the present ones, so a value deleted from the registry, such as iBinningHigh, keeps what it
  // has now.
  m_xyzImageData.Initialize();
  LoadRegistrySettings();
}

void CSellanDoc::StoreRegistrySettings() { CSmartLog_ log(m_iLogChannel, L"Yr91| CSellanDoc::StoreRegistrySettings()"); }

void CSellanDoc::DeleteContents() {
  m_cutPlanes.RemoveAll();
  CSmartLog_ log(m_iLogChannel, L"UkDq| CSellanDoc::DeleteContents()");
  CDocumentBase::DeleteContents();
  // The filters and the XYZ image data are first reset and then read from the registry again, so a
  // new data set starts from the user's settings and not from the last one's changes.
  m_imageFilterCollection.ResetAll();
  m_imageFilterCollection.LoadRegistrySettings(HKEY_CURRENT_USER, kImageFiltersKey);
  m_xyzImageData.Initialize();
  m_xyzImageData.LoadRegistrySettings(HKEY_CURRENT_USER, kImagesKey + std::wstring(L"XYZ"));
  // From here on GetCurrentStatusUID answers with an empty text.
  m_strCurrentStatusXML.clear();
  m_annotations.RemoveAll();
  m_panoramaAnnotations.RemoveAll();
  m_cubes.RemoveAll();
  m_implants.RemoveAll();
  m_tubes.RemoveAll();
  if (m_pCarveList) m_pCarveList->ResetSculpting(false);
  m_strPrintTemplatePath.clear();
  m_ravoImageData.eCutMode = 0;
  m_splines.ResetAll();
  C3DObjectBase::SetObjectCounter(0);  // the next drawing object is number 1
  UpdateSyncCommands();
  const double dModifier = C3DSlicePlane::CoincidenceThresholdModifier(-1.0);
  log.LogFormatLineW(L"C3DSlicePlane::CoincidenceThresholdModifier(%g)", dModifier);
}

namespace {
// The number must stay the same as the one SaveModified loads.
const plat::ui::NeutralTexts kDocumentTexts{
    {144, L"Do you want to save the changes to the current data set?"},
};
}  // namespace

// TRUE lets the caller go on with closing or replacing the data set, FALSE stops it. An unmodified
// document is not asked about.
BOOL CSellanDoc::SaveModified() {
  CSmartLog_ log(m_iLogChannel, L"Wlvl| CSellanDoc::SaveModified()");
  if (!IsModified()) return TRUE;
  std::wstring text;
  plat::ui::LoadString(144, text);
  switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      // The result of the save is the answer, so a save that fails or is cancelled also stops the
      // caller.
      return DoFileSave();
    default:
      // The changes are given up, and the cleared flag keeps a second call from asking again.
      SetModifiedFlag(FALSE);
      return TRUE;
  }
}

