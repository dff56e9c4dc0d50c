/*
 * Shows image and general settings in a property grid and writes edits back to the document, its
 * image records or the shared XYZ settings. BuildPropertyGrid creates the rows for the current
 * layout tab, and RefreshValues updates rows that exist. An edit enters at OnGridNotify, tries
 * ApplyOtherItem and then ApplyImageItem, and ends as a hint to the other views. Two pieces of
 * state tie this together: m_itemData links image categories to their curves and is refilled with
 * each build, and m_bQuiet marks values set by code so that they are not taken for edits. The view
 * is registered with the curves from OnInitialUpdate until its destructor.
 */
#include "viewer/panels/ApplicationSettingsView.h"

#include <algorithm>
#include <cmath>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/xyz/XYZSettings.h"

IMPLEMENT_DYNCREATE(CApplicationSettingsView, CView)

namespace {

const plat::ui::NeutralTexts kApplicationSettingsTexts{
    {566, L"Images"}, {570, L"XYZ and Ravo"}, {485, L"Axial"}, {486, L"Cross Sections"}, {487, L"Panorama"},
    {488, L"Other"}, {574, L"Dual-SLNR"}, {378, L"Orientation Indicator Position"}, {385, L"Orientation Indicator Color"},
    {501, L"Animation Resolution"}, {432, L"Measurement Cursor"}, {433, L"Drawing Cursor"},
    {409, L"Carving Tool Diameter [mm]"}, {469, L"Copy Rulers on Image"}, {520, L"Contrast Sensitivity"},
    {422, L"Color Sensitivity"}, {315, L"3D Drawing on Slices"}, {547, L"Use Mid-Sagittal Line"},
    {593, L"Auto-scroll to Cross Section"}, {733, L"Cross Section View Mode"},
    {438, L"Lock Attitude when Spline Exists"}, {597, L"Sculpt Mode"}, {628, L"Arrow Draw Order"},
    {313, L"Mouse Wheel Deltas"}, {719, L"Slice Depth"}, {489, L"Axial Depth [voxel]"}, {514, L"Ravo Zoom"},
    {515, L"Window Width [voxel]"}, {516, L"Window Level [voxel]"}, {517, L"Window Sharpness"},
    {518, L"Sculpt Radius [mm]"}, {519, L"Nerve Canal Radius [mm]"},
};

// The numbers are string ids and item ids at once: Text(nID) gives the caption, and the same id
// later finds the row and selects its case in ApplyOtherItemTo. A new row therefore needs an id
// that is unused in the grid or told apart by its parent.
enum : UINT {
  IDS_IMAGES = 566, IDS_XYZ = 570, IDS_AXIAL = 485, IDS_CROSS = 486, IDS_PANORAMA = 487, IDS_OTHER = 488,
  IDS_DUAL = 574, IDS_WHEEL = 313, IDS_VOLUME_MARGIN = 631, IDS_DIMENSIONS = 497, IDS_INTERVAL = 498,
  IDS_SCALE = 500, IDS_RULER = 529,
  ID_INDICATOR_POS = 378, ID_INDICATOR_COLOR = 385, ID_ANIMATION = 501, ID_MEASURE_CURSOR = 432,
  ID_DRAW_CURSOR = 433, ID_CARVER = 409, ID_COPY_RULERS = 469, ID_CONTRAST = 520, ID_COLOR_SENS = 422,
  ID_3D_DRAWING = 315, ID_MID_SAGITTAL = 547, ID_AUTO_SCROLL = 593, ID_XSEC_MODE = 733, ID_AUTO_LOCK = 438,
  ID_SCULPT_MODE = 597, ID_ARROW_ORDER = 628, ID_SLICE_DEPTH = 719, ID_AXIAL_DEPTH = 489, ID_RAVO_ZOOM = 514,
  ID_WINDOW_WIDTH = 515, ID_WINDOW_LEVEL = 516, ID_SHARPNESS = 517, ID_SCULPT_RADIUS = 518, ID_NERVE_RADIUS = 519,
};

// Curve numbers kept in m_itemData for image categories. The value 0 means that a category belongs
// to no curve.
constexpr int kKeySLNR = 1000, kKeyTMJ1 = 1001, kKeyTMJ2 = 1002;

// Turns a stored curve number into the document's curve key. Null, as for the XYZ group with its
// 0, tells ApplyImageItem not to look for curve images.
const wchar_t* CurveKey(int iData) {
  switch (iData) {
    case kKeySLNR: return SLNR_CURVE_ID;
    case kKeyTMJ1: return TMJ1_CURVE_ID;
    case kKeyTMJ2: return TMJ2_CURVE_ID;
    default: return nullptr;
  }
}

using plat::ui::Text;

// "Dual-SLNR (curve name)" of a TMJ curve.
std::wstring CurveCategoryCaption(CSellanDoc& doc, const wchar_t* key) {
  // A missing curve leaves the parentheses empty. RefreshValues finds the category again by this
  // exact text, so both sides have to build it here.
  const CCurveData* pCurve = doc.GetCurveData(key);
  return plat::FormatText(L"%ls (%ls)", Text(IDS_DUAL).c_str(), pCurve ? pCurve->GetComments().c_str() : L"");
}

// A list row: its option texts and the value of each.
struct ListChoice {
  const wchar_t* text;
  int value;
};
const std::vector<ListChoice> kIndicatorChoices = {
    {L"Hide", 0}, {L"Bottom Left", 1}, {L"Bottom Right", 2}, {L"Top Left", 3}, {L"Top Right", 4}};
const std::vector<ListChoice> kAnimationChoices = {
    {L"Highest (Slowest)", 0}, {L"High", 1}, {L"Normal", 2}, {L"Low (Fastest)", 3}};
// The values are not list positions: Cross stands at index 1 but has the value 32515. IndexOfValue
// and SelectedValue translate between the two, and the settings store the value.
const std::vector<ListChoice> kCursorChoices = {{L"Default", 0}, {L"Cross", 32515}, {L"Arrow", 32512}};
const std::vector<ListChoice> kXSecModeChoices = {{L"Show all", 0}, {L"Region of interest", 1}};
const std::vector<ListChoice> kSculptChoices = {{L"Right double click", 0}, {L"Right click", 1}};
const std::vector<ListChoice> kArrowChoices = {{L"Head to Tail", 0}, {L"Tail to Head", 1}};

// Null means that the row is not a list, which ApplyOtherItemTo uses as its test. An id added here
// needs a row made by AddList, because SelectedValue expects a list item.
const std::vector<ListChoice>* ChoicesOf(UINT nID) {
  switch (nID) {
    case ID_INDICATOR_POS: return &kIndicatorChoices;
    case ID_ANIMATION: return &kAnimationChoices;
    case ID_MEASURE_CURSOR:
    case ID_DRAW_CURSOR: return &kCursorChoices;
    case ID_XSEC_MODE: return &kXSecModeChoices;
    case ID_SCULPT_MODE: return &kSculptChoices;
    case ID_ARROW_ORDER: return &kArrowChoices;
    default: return nullptr;
  }
}

// Gives -1 for a value that is not among the choices. The list then starts without a selection
// instead of showing a wrong entry.
int IndexOfValue(const std::vector<ListChoice>& choices, int value) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].value == value) return static_cast<int>(i);
  return -1;
}

// Dereferences the result of ChoicesOf without a test, so it may be called only with ids that have
// choices.
CXTPPropertyGridItem* AddList(CXTPPropertyGridItem* pParent, UINT nID, int value) {
  const std::vector<ListChoice>& choices = *ChoicesOf(nID);
  std::vector<std::wstring> texts;
  for (const ListChoice& c : choices) texts.emplace_back(c.text);
  CXTPPropertyGridItem* pItem =
      pParent->AddChildItem(new CXTPPropertyGridItemList(Text(nID), texts, IndexOfValue(choices, value)));
  pItem->SetID(nID);
  return pItem;
}

// Creates a row whose caption comes from its id and passes the remaining arguments to the
// constructor of the item class. Setting the id here is what lets FindItem and the edit handlers
// recognise the row.
template <class Item, class... Args>
CXTPPropertyGridItem* Add(CXTPPropertyGridItem* pParent, UINT nID, Args... args) {
  CXTPPropertyGridItem* pItem = pParent->AddChildItem(new Item(Text(nID), args...));
  pItem->SetID(nID);
  return pItem;
}

// The selected entry's value of a list row; false when none is selected.
bool SelectedValue(const CXTPPropertyGridItem* pItem, int& value) {
  const auto* pList = dynamic_cast<const CXTPPropertyGridItemList*>(pItem);
  const std::vector<ListChoice>* pChoices = ChoicesOf(pItem->GetID());
  // A negative selection is refused before it is used as an index. A row of another kind and an id
  // without choices give false as well.
  if (!pList || !pChoices || pList->GetSelected() < 0) return false;
  value = (*pChoices)[static_cast<std::size_t>(pList->GetSelected())].value;
  return true;
}

// This reader and the two below answer 0 or FALSE for a row of another kind. The id in
// ApplyOtherItemTo therefore has to match the item class that AddOtherItems created, or an edit
// would store zero.
double DoubleOf(const CXTPPropertyGridItem* pItem) {
  const auto* p = dynamic_cast<const CXTPPropertyGridItemDouble*>(pItem);
  return p ? p->GetDouble() : 0.0;
}
int NumberOf(const CXTPPropertyGridItem* pItem) {
  const auto* p = dynamic_cast<const CXTPPropertyGridItemNumber*>(pItem);
  return p ? p->GetNumber() : 0;
}
BOOL BoolOf(const CXTPPropertyGridItem* pItem) {
  const auto* p = dynamic_cast<const CXTPPropertyGridItemBool*>(pItem);
  return p && p->GetBool() ? TRUE : FALSE;
}
// The grid's reports of values the view sets itself are not edits.
struct QuietScope {
  explicit QuietScope(bool& flag) : m_flag(flag), m_before(flag) { flag = true; }
  // Restores the earlier value instead of setting false, because scopes nest. If a refresh runs
  // inside OnGridNotify, the flag was already true and stays true until the outer scope ends.
  ~QuietScope() { m_flag = m_before; }
  bool& m_flag;
  bool m_before;
};

// Halves away from zero.
int RoundWhole(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

CApplicationSettingsView::CApplicationSettingsView() : m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)) {}

// The curves hold this view from OnInitialUpdate on, so it has to be taken out before it goes
// away, or a later notification would reach a destroyed view.
CApplicationSettingsView::~CApplicationSettingsView() { UnregisterFromCurves(); }

CSellanDoc* CApplicationSettingsView::Doc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// The base class goes first because the grid is created as a child of this window.
int CApplicationSettingsView::OnCreate() {
  const int result = CView::OnCreate();
  RECT rc;
  GetClientRect(&rc);
  m_wndGrid.Create(this, rc, IDC_GRID, true);
  m_wndGrid.ShowHelp(false);
  ApplyPropertyGridThemeColours(m_wndGrid);
  // The grid reports changes through this one callback, including values set by code, which is why
  // OnGridNotify checks m_bQuiet first.
  m_wndGrid.m_onValueChanged = [this](CXTPPropertyGridItem* pItem) { OnGridNotify(pItem); };
  return result;
}

void CApplicationSettingsView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  m_wndGrid.MoveWindow(CRect(0, 0, cx, cy), TRUE);
}

// Registers with the three curves and then builds the grid. The list of keys has to match the one
// in UnregisterFromCurves, or a registration would be left behind.
void CApplicationSettingsView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  if (CSellanDoc* pDoc = Doc())
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
      if (CCurveData* pCurve = pDoc->GetCurveData(key)) pCurve->RegisterView(this);
  BuildPropertyGrid();
}

void CApplicationSettingsView::UnregisterFromCurves() {
  if (CSellanDoc* pDoc = Doc())
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
      if (CCurveData* pCurve = pDoc->GetCurveData(key)) pCurve->UnregisterView(this);
}

// Treats WMU_UPDATE as an update from a document. The hint travels in lParam and the object in
// wParam, and the answer 1 marks the message as handled.
LRESULT CApplicationSettingsView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE) {
    OnUpdate(nullptr, lParam, reinterpret_cast<CObject*>(wParam));
    return 1;
  }
  return CView::WindowProc(message, wParam, lParam);
}

// The two tests are independent. The first also accepts two exact hint values and refreshes the
// rows. The second needs both bits, as in 0x10004000, and rebuilds the grid, since new data may
// call for other rows.
void CApplicationSettingsView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  if ((lHint & UpdateHint::UPDATE_CONTROLS) || lHint == 0x2001000 || lHint == 0x2002000) {
    const CSellanDoc* pDoc = Doc();
    m_wndGrid.EnableWindow(pDoc && pDoc->m_bVolumeLoaded ? TRUE : FALSE);
    RefreshValues();
  }
  if ((lHint & 0x10000000) && (lHint & 0x4000)) BuildPropertyGrid();
}

// An unchanged tab returns early, which saves a rebuild. After the build the values are refreshed
// as well, because RefreshValues also sets the read-only state for a busy document, which the
// build does not do.
void CApplicationSettingsView::SetLayoutTab(int iTab) {
  if (iTab == m_iLayoutTab) return;
  m_iLayoutTab = iTab;
  BuildPropertyGrid();
  RefreshValues();
}

// Makes the rows anew for the current tab. It needs a document and a created grid, and does
// nothing when called before either exists.
void CApplicationSettingsView::BuildPropertyGrid() {
  CSellanDoc* pDoc = Doc();
  if (!pDoc || !m_wndGrid.GetWidget()) return;
  // Covers the whole build, so values reported while rows are being made are not written back as
  // edits.
  const QuietScope quiet(m_bQuiet);
  CXTPPropertyGridUpdateContext context;
  m_wndGrid.BeginUpdate(context);
  // The map is keyed by item pointers, which are of no use once the rows are replaced. An old
  // entry could even match a new item at the same address and give it the wrong curve.
  m_itemData.clear();
  CXTPPropertyGridItemCategory* pImages = m_wndGrid.AddCategory(Text(IDS_IMAGES), IDS_IMAGES);
  AddImageGroups(pImages);
  pImages->Expand();
  AddOtherItems();
  m_wndGrid.EndUpdate(context);
  // The pane that holds the view gives it the room its names and values need.
  GetWidget()->setMinimumWidth(m_wndGrid.GetNeededWidth());
  // Building also hands the stored 3D drawing setting to the document again, so this call has an
  // effect beyond the grid.
  pDoc->Set3DDrawingOnSlices(pDoc->m_viewSettings.bEnable3DDrawingOnPlanes);
}

// Adds the image categories of the current tab and lets each image record fill in its own rows.
// Tabs other than 0, 1 and 2 get no image rows.
void CApplicationSettingsView::AddImageGroups(CXTPPropertyGridItem* pImages) {
  CSellanDoc* pDoc = Doc();
  // Creates a category and notes its curve number. ApplyImageItem later looks up the parent of an
  // edited row in this map to learn which curve's images to change.
  auto group = [this](CXTPPropertyGridItem* pParent, UINT nID, int iData) {
    CXTPPropertyGridItem* pCategory = Add<CXTPPropertyGridItemCategory>(pParent, nID);
    m_itemData[pCategory] = iData;
    return pCategory;
  };
  switch (m_iLayoutTab) {
    case 0: {
      CXTPPropertyGridItem* pXYZ = group(pImages, IDS_XYZ, 0);
      pDoc->m_xyzImageData.FillPropertyGrid(pXYZ);
      pXYZ->Expand();
      break;
    }
    case 1:
      // The three categories belong to the same curve. A category is added even if its image
      // record is missing, and then stays empty.
      for (UINT nID : {IDS_AXIAL, IDS_CROSS, IDS_PANORAMA}) {
        CXTPPropertyGridItem* pCategory = group(pImages, nID, kKeySLNR);
        if (nID == IDS_AXIAL) {
          if (CImageData* p = pDoc->GetAxialImageData(SLNR_CURVE_ID)) p->FillPropertyGrid(pCategory);
        } else if (nID == IDS_CROSS) {
          if (CImageData* p = pDoc->GetCrossSectionImageData(SLNR_CURVE_ID)) p->FillPropertyGrid(pCategory);
        } else if (CImageData* p = pDoc->GetPanoramaImageData(SLNR_CURVE_ID)) {
          p->FillPropertyGrid(pCategory);
        }
        pCategory->Expand();
      }
      break;
    case 2: {
      m_itemData[pImages] = kKeyTMJ1;
      // The axial image is shown once, from the first TMJ curve, while cross sections and panorama
      // follow for each of the two curves below.
      CXTPPropertyGridItem* pAxial = group(pImages, IDS_AXIAL, kKeyTMJ1);
      if (CImageData* p = pDoc->GetAxialImageData(TMJ1_CURVE_ID)) p->FillPropertyGrid(pAxial);
      for (const auto& [key, data] : {std::pair{TMJ1_CURVE_ID, kKeyTMJ1}, std::pair{TMJ2_CURVE_ID, kKeyTMJ2}}) {
        // This category gets no id, because both curves would share it. RefreshValues therefore
        // finds it by its caption.
        CXTPPropertyGridItem* pNamed = pImages->AddChildItem(new CXTPPropertyGridItemCategory(CurveCategoryCaption(*pDoc, key)));
        m_itemData[pNamed] = data;
        CXTPPropertyGridItem* pCross = group(pNamed, IDS_CROSS, data);
        if (CImageData* p = pDoc->GetCrossSectionImageData(key)) p->FillPropertyGrid(pCross);
        CXTPPropertyGridItem* pPanorama = group(pNamed, IDS_PANORAMA, data);
        if (CImageData* p = pDoc->GetPanoramaImageData(key)) p->FillPropertyGrid(pPanorama);
        pNamed->Expand();
      }
      break;
    }
    default: break;
  }
}

// Collects the general rows from three sources: the document, its view settings and the shared XYZ
// settings. Each row needs a case with the same id in ApplyOtherItemTo, or an edit of it would not
// be stored.
void CApplicationSettingsView::AddOtherItems() {
  CSellanDoc* pDoc = Doc();
  const CXYZSettings& xyz = XYZSettings();
  const CViewSettings& view = pDoc->m_viewSettings;
  CXTPPropertyGridItem* pOther = m_wndGrid.AddCategory(Text(IDS_OTHER), IDS_OTHER);
  AddList(pOther, ID_INDICATOR_POS, pDoc->GetOrientationIndicatorCorner());
  Add<CXTPPropertyGridItemColor>(pOther, ID_INDICATOR_COLOR, pDoc->m_crOrientationIndicator);
  AddList(pOther, ID_ANIMATION, view.iBinningLow);
  AddList(pOther, ID_MEASURE_CURSOR, static_cast<int>(view.dwMeasureCursorID));
  AddList(pOther, ID_DRAW_CURSOR, static_cast<int>(view.dwDrawCursorID));
  Add<CXTPPropertyGridItemDouble>(pOther, ID_CARVER, xyz.fRavoCarverDiameterMM, 3);
  Add<CXTPPropertyGridItemBool>(pOther, ID_COPY_RULERS, pDoc->GetShowRulers() != FALSE);
  Add<CXTPPropertyGridItemDouble>(pOther, ID_CONTRAST, pDoc->m_dContrastSensitivity, 3);
  Add<CXTPPropertyGridItemDouble>(pOther, ID_COLOR_SENS, xyz.dVOISensitivity, 3);
  Add<CXTPPropertyGridItemBool>(pOther, ID_3D_DRAWING, view.bEnable3DDrawingOnPlanes != FALSE);
  Add<CXTPPropertyGridItemBool>(pOther, ID_MID_SAGITTAL, pDoc->GetMainCurveMidSagittalLineEnabled() != 0);
  Add<CXTPPropertyGridItemBool>(pOther, ID_AUTO_SCROLL, view.bCrossSectionScrollToPosition != FALSE);
  AddList(pOther, ID_XSEC_MODE, pDoc->GetMainCurveCrossSectionVersion());
  Add<CXTPPropertyGridItemBool>(pOther, ID_AUTO_LOCK, view.bAutoLockAttitudeWhenSplineExists != FALSE);
  // A stored value other than 1 is shown as the first entry, so the list has a selection whatever
  // was stored. RefreshValues and ApplyOtherItemTo use the same rule.
  AddList(pOther, ID_SCULPT_MODE, xyz.iSculptKeyBind == 1 ? 1 : 0);
  AddList(pOther, ID_ARROW_ORDER, view.bDrawArrowFromTail ? 1 : 0);
  CXTPPropertyGridItem* pWheel = Add<CXTPPropertyGridItemCategory>(pOther, IDS_WHEEL);
  // With linked thickness one number stands for all three axes and shows the Z depth. Otherwise a
  // composite row holds X, Y and Z. Both share one id, and ApplyOtherItemTo tells them apart by
  // class.
  if (pDoc->m_xyzImageData.IsThicknessLinked()) {
    CXTPPropertyGridItem* pDepth =
        pWheel->AddChildItem(new CXTPPropertyGridItemNumber(Text(ID_SLICE_DEPTH) + L" [voxel]", xyz.ivxSliceDepthZ));
    pDepth->SetID(ID_SLICE_DEPTH);
  } else {
    auto* pDepth = new CCustomItemChilds(Text(ID_SLICE_DEPTH), xyz.ivxSliceDepthX, xyz.ivxSliceDepthY, xyz.ivxSliceDepthZ,
                                         L"%.0f; %.0f; %.0f;", L"%.0f", {L"X [voxel]", L"Y [voxel]", L"Z [voxel]"});
    pWheel->AddChildItem(pDepth)->SetID(ID_SLICE_DEPTH);
  }
  Add<CXTPPropertyGridItemNumber>(pWheel, ID_AXIAL_DEPTH, view.ivxSliceDepthAxial);
  Add<CXTPPropertyGridItemNumber>(pWheel, ID_RAVO_ZOOM, xyz.ivxRavoZoom);
  Add<CXTPPropertyGridItemNumber>(pWheel, ID_WINDOW_WIDTH, pDoc->m_iWindowWidthStep);
  Add<CXTPPropertyGridItemNumber>(pWheel, ID_WINDOW_LEVEL, pDoc->m_iWindowLevelStep);
  Add<CXTPPropertyGridItemDouble>(pWheel, ID_SHARPNESS, view.dWindowSharpness, 3);
  Add<CXTPPropertyGridItemDouble>(pWheel, ID_SCULPT_RADIUS, xyz.dmmSculptRadius, 3);
  Add<CXTPPropertyGridItemDouble>(pWheel, ID_NERVE_RADIUS, pDoc->m_dmmTubeRadiusStep, 3);
  pOther->Expand();
  pWheel->Expand();
}

// Writes current values into existing rows without rebuilding. It covers the image rows and those
// general rows that are named below. Others, such as the wheel steps, are read when the grid is
// built.
void CApplicationSettingsView::RefreshValues() {
  CSellanDoc* pDoc = Doc();
  if (!pDoc || !m_wndGrid.GetWidget() || m_wndGrid.GetCategoryCount() == 0) return;
  const QuietScope quiet(m_bQuiet);
  if (CXTPPropertyGridItem* pXYZ = m_wndGrid.FindItem(IDS_XYZ)) pDoc->m_xyzImageData.RefreshPropertyGrid(pXYZ);
  const bool bBusy = pDoc->m_bBusy;
  CXTPPropertyGridItem* pImages = m_wndGrid.FindItem(IDS_IMAGES);
  auto refresh = [](CImageData* pData, CXTPPropertyGridItem* pCategory) {
    if (pData && pCategory) pData->RefreshPropertyGrid(pCategory);
  };
  // Searches direct children only. On tab 2 the ids for cross sections and panorama occur under
  // both curve categories, so a search through the whole grid could not tell them apart.
  auto child = [](CXTPPropertyGridItem* pParent, UINT nID) -> CXTPPropertyGridItem* {
    for (int i = 0; pParent && i < pParent->GetChildCount(); ++i)
      if (pParent->GetChild(i)->GetID() == nID) return pParent->GetChild(i);
    return nullptr;
  };
  if (m_iLayoutTab == 1) {
    refresh(pDoc->GetAxialImageData(SLNR_CURVE_ID), child(pImages, IDS_AXIAL));
    refresh(pDoc->GetCrossSectionImageData(SLNR_CURVE_ID), child(pImages, IDS_CROSS));
    refresh(pDoc->GetPanoramaImageData(SLNR_CURVE_ID), child(pImages, IDS_PANORAMA));
    // While the document is busy, cross sections and panorama cannot be edited, but the axial rows
    // stay open. On tab 2 the whole category of each curve is locked instead.
    for (UINT nID : {IDS_CROSS, IDS_PANORAMA})
      if (CXTPPropertyGridItem* p = child(pImages, nID)) p->SetReadOnly(bBusy);
  } else if (m_iLayoutTab == 2) {
    refresh(pDoc->GetAxialImageData(TMJ1_CURVE_ID), child(pImages, IDS_AXIAL));
    for (const wchar_t* key : {TMJ1_CURVE_ID, TMJ2_CURVE_ID}) {
      // The category has no id, so it is matched by the caption that the build gave it. If none
      // matches, the curve is skipped.
      const std::wstring caption = CurveCategoryCaption(*pDoc, key);
      CXTPPropertyGridItem* pNamed = nullptr;
      for (int i = 0; pImages && i < pImages->GetChildCount(); ++i)
        if (pImages->GetChild(i)->GetCaption() == caption) pNamed = pImages->GetChild(i);
      if (!pNamed) continue;
      refresh(pDoc->GetCrossSectionImageData(key), child(pNamed, IDS_CROSS));
      refresh(pDoc->GetPanoramaImageData(key), child(pNamed, IDS_PANORAMA));
      pNamed->SetReadOnly(bBusy);
    }
  }
  const CViewSettings& view = pDoc->m_viewSettings;
  if (auto* p = dynamic_cast<CXTPPropertyGridItemList*>(m_wndGrid.FindItem(ID_INDICATOR_POS)))
    p->SetSelected(IndexOfValue(kIndicatorChoices, pDoc->GetOrientationIndicatorCorner()));
  if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(m_wndGrid.FindItem(ID_COPY_RULERS))) p->SetBool(pDoc->GetShowRulers());
  if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(m_wndGrid.FindItem(ID_3D_DRAWING)))
    p->SetBool(view.bEnable3DDrawingOnPlanes);
  if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(m_wndGrid.FindItem(ID_MID_SAGITTAL)))
    p->SetBool(pDoc->GetMainCurveMidSagittalLineEnabled() != 0);
  if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(m_wndGrid.FindItem(ID_AUTO_SCROLL)))
    p->SetBool(view.bCrossSectionScrollToPosition);
  // The mode is used as the list position directly. That holds because kXSecModeChoices has the
  // values 0 and 1 in this order, and a new entry would have to keep value and position equal.
  if (auto* p = dynamic_cast<CXTPPropertyGridItemList*>(m_wndGrid.FindItem(ID_XSEC_MODE)))
    p->SetSelected(pDoc->GetMainCurveCrossSectionVersion());
  if (auto* p = dynamic_cast<CXTPPropertyGridItemDouble*>(m_wndGrid.FindItem(ID_CARVER)))
    p->SetDouble(XYZSettings().fRavoCarverDiameterMM);
  if (auto* p = dynamic_cast<CXTPPropertyGridItemList*>(m_wndGrid.FindItem(ID_SCULPT_MODE)))
    p->SetSelected(XYZSettings().iSculptKeyBind == 1 ? 1 : 0);
  if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(m_wndGrid.FindItem(ID_AUTO_LOCK)))
    p->SetBool(view.bAutoLockAttitudeWhenSplineExists);
}

LPARAM CApplicationSettingsView::ApplyOtherItem(CXTPPropertyGridItem* pItem, bool& bKnown) {
  // An edit reaches the views as a registry read does: through the document's settings setter.
  CSellanDoc* pDoc = Doc();
  // Works on a copy and hands it back as a whole, and only for a known row. A view setting changed
  // elsewhere in between would be replaced by the copy, so a case in ApplyOtherItemTo has to write
  // view settings to its parameter.
  CViewSettings view = pDoc->GetViewSettings();
  const LPARAM lHint = ApplyOtherItemTo(view, pItem, bKnown);
  if (bKnown) pDoc->SetViewSettings(view);
  return lHint;
}

// Stores one general row and returns the hint for the other views. Some settings exist in two
// places, and the chained assignments keep these equal. bKnown starts as true and is cleared for
// unknown ids, which sends the caller on to ApplyImageItem.
LPARAM CApplicationSettingsView::ApplyOtherItemTo(CViewSettings& view, CXTPPropertyGridItem* pItem, bool& bKnown) {
  CSellanDoc* pDoc = Doc();
  CXYZSettings& xyz = XYZSettings();
  bKnown = true;
  int value = 0;
  const UINT nID = pItem->GetID();
  // A list row without a selection changes nothing. bKnown stays true here, so the row is not
  // offered to ApplyImageItem as well.
  if (ChoicesOf(nID) && !SelectedValue(pItem, value)) return UpdateHint::UPDATE_CONTROLS;
  switch (nID) {
    case ID_INDICATOR_POS: pDoc->SetOrientationIndicatorCorner(value); return 0x807C;
    case ID_INDICATOR_COLOR:
      if (const auto* p = dynamic_cast<const CXTPPropertyGridItemColor*>(pItem)) pDoc->m_crOrientationIndicator = p->GetColor();
      return 0x807C;
    // The value is limited to 0 to 3, the range of kAnimationChoices, and goes to both the view
    // settings and the XYZ settings.
    case ID_ANIMATION: view.iBinningLow = xyz.iBinningLow = std::clamp(value, 0, 3); return 0x8000;
    case ID_MEASURE_CURSOR: view.dwMeasureCursorID = xyz.dwMeasureCursorID = static_cast<DWORD>(value); return 0x817F;
    case ID_DRAW_CURSOR: view.dwDrawCursorID = xyz.dwDrawCursorID = static_cast<DWORD>(value); return 0x817F;
    case ID_CARVER: xyz.fRavoCarverDiameterMM = pDoc->m_dmmCarveDiameter = DoubleOf(pItem); return 0x8000;
    case ID_COPY_RULERS: pDoc->SetShowRulers(BoolOf(pItem)); return 0x8000;
    case ID_CONTRAST: pDoc->m_dContrastSensitivity = DoubleOf(pItem); return 0x8000;
    case ID_COLOR_SENS: xyz.dVOISensitivity = DoubleOf(pItem); return 0x8000;
    case ID_3D_DRAWING:
      // The copy is changed as well as the document, because ApplyOtherItem writes the copy back
      // afterwards and would otherwise bring back the old setting.
      view.bEnable3DDrawingOnPlanes = BoolOf(pItem);
      pDoc->Set3DDrawingOnSlices(BoolOf(pItem));
      if (CWnd* pMain = AfxGetMainWnd()) pMain->Invalidate(TRUE);
      return 0x8000;
    case ID_MID_SAGITTAL: pDoc->SetMidSagittalLineVisible(BoolOf(pItem)); return 0x8000;
    case ID_AUTO_SCROLL: view.bCrossSectionScrollToPosition = BoolOf(pItem); return 0x8000;
    case ID_XSEC_MODE: pDoc->SetCrossSectionViewMode(value); return 0x80008000;
    case ID_AUTO_LOCK: view.bAutoLockAttitudeWhenSplineExists = BoolOf(pItem); return 0x8000;
    case ID_SCULPT_MODE:
      xyz.iSculptKeyBind = pDoc->m_iCarveTrigger = value == 1 ? 1 : 0;
      return 0x8000;
    case ID_ARROW_ORDER: view.bDrawArrowFromTail = value == 1 ? TRUE : FALSE; return 0x8000;
    case ID_SLICE_DEPTH:
      // The class of the row shows whether the axes are linked. The composite row gives three
      // values that are rounded, so 2.5 is stored as 3. The plain number is stored for X, Y and Z
      // alike.
      if (const auto* p = dynamic_cast<const CCustomItemChilds*>(pItem)) {
        const auto v = p->GetValues();
        xyz.ivxSliceDepthX = RoundWhole(v[0]);
        xyz.ivxSliceDepthY = RoundWhole(v[1]);
        xyz.ivxSliceDepthZ = RoundWhole(v[2]);
      } else {
        xyz.ivxSliceDepthX = xyz.ivxSliceDepthY = xyz.ivxSliceDepthZ = NumberOf(pItem);
      }
      return 0x10000;
    case ID_AXIAL_DEPTH: view.ivxSliceDepthAxial = NumberOf(pItem); return 0x10000;
    case ID_RAVO_ZOOM: xyz.ivxRavoZoom = NumberOf(pItem); return 0x8000;
    case ID_WINDOW_WIDTH: pDoc->m_iWindowWidthStep = NumberOf(pItem); return 0x10000;
    case ID_WINDOW_LEVEL: pDoc->m_iWindowLevelStep = NumberOf(pItem); return 0x10000;
    case ID_SHARPNESS: {
      // The histogram's sharpness spin steps by the document's value.
      view.dWindowSharpness = pDoc->m_dWindowSharpnessStep = std::clamp(DoubleOf(pItem), 0.0, 1.0);
      // Puts the limited value back into the row, so an entry of 1.7 is shown as 1.0. OnGridNotify
      // holds the quiet flag meanwhile, so this does not start another edit.
      if (auto* p = dynamic_cast<CXTPPropertyGridItemDouble*>(pItem)) p->SetDouble(view.dWindowSharpness);
      return 0x10000;
    }
    case ID_SCULPT_RADIUS: xyz.dmmSculptRadius = DoubleOf(pItem); return 0x8000;
    case ID_NERVE_RADIUS: pDoc->m_dmmTubeRadiusStep = DoubleOf(pItem); return 0x8000;
    default: bKnown = false; return 0x8000;
  }
}

// Passes an edited image row to its record and chooses the hint. The result tells the caller what
// is left to do: true asks for an update of the document's views, false means that the curve's
// views have been notified here. The row must have a parent, which OnGridNotify has checked.
bool CApplicationSettingsView::ApplyImageItem(CXTPPropertyGridItem* pItem, LPARAM& lHint) {
  CSellanDoc* pDoc = Doc();
  CXTPPropertyGridItem* pParent = pItem->GetParentItem();
  const auto data = m_itemData.find(pParent);
  // Uses find so that a parent without an entry is not added to the map. Such a parent counts as 0
  // and gets no curve key.
  const wchar_t* key = CurveKey(data == m_itemData.end() ? 0 : data->second);
  const UINT nGroup = pParent->GetID();
  const UINT nItem = pItem->GetID();
  const bool bRulers = pDoc->GetShowRulers() != FALSE;
  CCurveData* pCurve = key ? pDoc->GetCurveData(key) : nullptr;
  if (key && (nGroup == IDS_AXIAL || nGroup == IDS_CROSS || nGroup == IDS_PANORAMA)) {
    if (nGroup == IDS_AXIAL) {
      if (CImageData* p = pDoc->GetAxialImageData(key)) p->OnPropertyItemChanged(pItem);
      // A scale change matters to the rulers too: while they are shown, the bit 0x80000000 is
      // added and 0x8084 becomes 0x80008084. A ruler change sends the smaller hint 0x8004.
      lHint = nItem == IDS_RULER ? 0x8004 : nItem == IDS_SCALE ? (bRulers ? 0x80008084 : 0x8084) : 0x8084;
    } else if (nGroup == IDS_CROSS) {
      if (CImageData* p = pDoc->GetCrossSectionImageData(key)) p->OnPropertyItemChanged(pItem);
      if (nItem == IDS_DIMENSIONS || nItem == IDS_INTERVAL) {
        const CCrossSectionImageData* pCross = pDoc->GetCrossSectionImageData(key);
        const CPanoramaImageData* pPanorama = pDoc->GetPanoramaImageData(key);
        // The record took over the new dimension or interval above, so the vectors are calculated
        // from the new values. Both image records are needed, and the selection is cleared
        // afterwards because the sections have changed.
        if (pCurve && pCross && pPanorama) pCurve->CalculateVectors(*pCross, *pPanorama);
        if (pCurve) pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
        lHint = 0x228081;
      } else if (nItem == IDS_RULER) {
        // A ruler change leaves the sections as they are, so the selection is kept, unlike in the
        // branches before and after.
        lHint = 0x4008001;
      } else {
        if (pCurve) pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
        lHint = 0x8081;
      }
    } else {
      if (CImageData* p = pDoc->GetPanoramaImageData(key)) p->OnPropertyItemChanged(pItem);
      lHint = nItem == IDS_RULER ? 0x4008002 : 0x8082;
    }
    // Curve images concern only the views registered with this curve. They are told here, and the
    // false below keeps OnGridNotify from updating the whole document as well.
    if (pCurve) pCurve->NotifyViews(this, lHint, static_cast<WPARAM>(0));
    return false;
  }
  if (nGroup == IDS_XYZ || nGroup == IDS_VOLUME_MARGIN) {
    pDoc->m_xyzImageData.OnPropertyItemChanged(pItem);
    // The base hint is 0x80F0. Items 632 to 634 and the scale add the bit 0x8, giving 0x80F8, and
    // the scale adds 0x80000000 on top while rulers are shown.
    if (nItem >= 632 && nItem <= 634)
      lHint = 0x80F8;
    else if (nItem == IDS_RULER)
      lHint = 0x4008070;
    else if (nItem == IDS_SCALE)
      lHint = bRulers ? 0x800080F8 : 0x80F8;
    else
      lHint = 0x80F0;
    return true;
  }
  // A row from any other group stores nothing here and leads to the general control hint.
  lHint = 0x8000;
  return true;
}

// Entry point for edits. It turns one changed row into a stored value and at most one update of
// the document's views.
void CApplicationSettingsView::OnGridNotify(CXTPPropertyGridItem* pItem) {
  CSellanDoc* pDoc = Doc();
  if (m_bQuiet || !pDoc || !pItem) return;
  const CXTPPropertyGridItem* pParent = pItem->GetParentItem();
  // Only rows directly below a category are handled. A part of a composite row, such as X of the
  // slice depth, has that row as its parent and is passed over.
  if (!pParent || !pParent->IsCategory()) return;
  CSmartLog_ log(m_iLogChannel, L"CApplicationSettingsView::OnGridNotify(%u)", pItem->GetID());
  // The records write their bounded values back into the rows: those are no further edits.
  const QuietScope quiet(m_bQuiet);
  bool bKnown = false;
  LPARAM lHint = ApplyOtherItem(pItem, bKnown);
  // The general rows are tried first. An image row whose curve views were already notified ends
  // here, and other edits go on to the update below.
  if (!bKnown && !ApplyImageItem(pItem, lHint)) return;
  // Passing this view as the sender leaves it out of the update in MFC, so the grid is not
  // refreshed by the edit that it has just reported.
  pDoc->UpdateAllViews(this, lHint, nullptr);
}
