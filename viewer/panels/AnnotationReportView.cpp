/*
 * Lists the document's objects in a report control and turns ticks, comment edits, keys and menu
 * choices into changes of those objects. Control starts in two places. The document's hints enter
 * through OnUpdate, which refills the list, drops a row or reselects rows. The report's callbacks,
 * bound in InitialSetUp, enter through the OnReport handlers, which go from the row to its uid to
 * the object and then tell the views. The flag m_bSelecting keeps a selection made for the
 * document from being sent back to it. InitialSetUp has to run before the first fill, because the
 * columns, images and callbacks come from it.
 */
#include "viewer/panels/AnnotationReportView.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontMetrics>
#include <QMenu>
#include <QShortcut>
#include <QTreeView>
#include <algorithm>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/model/widgets/AnnotationRecordItems.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CAnnotationReportView, CXTPReportView)

namespace {

// The ids from 33310 up are also the command ids of the row menu, so TrackContextMenu can pass a
// command straight to ReportText to get its caption.
const plat::ui::NeutralTexts kTexts{
    {246, L"Comments"}, {276, L"Date"}, {277, L"Check State: TRUE"}, {278, L"Check State: FALSE"},
    {33310, L"Show"}, {33314, L"Hide"}, {33311, L"Lock"}, {33316, L"Unlock"}, {33312, L"Delete"},
};

// Update hints of the document.
constexpr LPARAM kHintRemove = 0x8000000, kHintObjectsChanged = 0x800088;

// The position in this table is the image index, so entries must not be reordered. The first three
// are header images, picked by column number in InitialSetUp, and the object type icons start at
// index 5, where MakeRecord expects them.
const std::vector<std::wstring> kThemeIcons = {
    L"Voxa_CategoryAnnotationAnnotationlistTitleAnnotation", L"Voxa_CategoryAnnotationAndImplantlistTitleCheckBox",
    L"Voxa_CategoryAnnotationAndImplantlistTitleLock",       L"Voxa_CategoryAnnotationAndImplantlistUnLock",
    L"Voxa_CategoryAnnotationAndImplantlistLock",            L"Voxa_CategoryAnnotationAnnotationlistDistance",
    L"Voxa_CategoryAnnotationAnnotationlistAngle",           L"Voxa_CategoryAnnotationAnnotationlistArrow",
    L"Voxa_CategoryAnnotationAnnotationlistText",            L"Voxa_CategoryAnnotationAnnotationlistPartialSlice",
    L"Voxa_CategoryAnnotationToolNerve",                     L"Voxa_CategoryImplantImplantlistImplant",
    L"Varnel_Line",                                          L"Varnel_Rectangle",
    L"Varnel_Ellipse",                                       L"Voxa_FreehandDrawing",
    L"Voxa_LineProfileTool",                                 L"Varnel_Polygon"};

// Keeps the part of a string before its first line break, so "Show\nShow the objects" gives
// "Show". Without a break, find returns npos and substr keeps the whole text.
std::wstring ReportText(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text.substr(0, text.find(L'\n'));
}

// The row of an object: its type's icon (types 1 to 13 show image type + 4), its state and its comment
// text (a text annotation's is its text).
CAnnotationRecord* MakeRecord(const C3DObjectBase& object) {
  // Type 1 gives image 5 (distance) and type 13 gives image 17 (polygon), the last entry of
  // kThemeIcons. A type outside this range gets -1, so a new type needs both an icon and a wider
  // range here.
  const int type = object.GetIconIndex();
  return new CAnnotationRecord(type >= 1 && type <= 13 ? type + 4 : -1, object.IsVisible() != FALSE,
                               object.IsLocked() != FALSE, object.szComments, object.dtDate, object.uid);
}

}  // namespace

CAnnotationReportView::CAnnotationReportView() : m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)) {}

CAnnotationReportView::~CAnnotationReportView() = default;

CSellanDoc* CAnnotationReportView::Doc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// The const_cast is needed because GetReportCtrl is not const. The result is null when the record
// is not a CAnnotationRecord, so callers test it or pass it to FindObject, which accepts null.
CAnnotationRecord* CAnnotationReportView::GetRow(int nRow) const {
  return dynamic_cast<CAnnotationRecord*>(const_cast<CAnnotationReportView*>(this)->GetReportCtrl().GetRecord(nRow));
}

// Gives null for a null record, a missing document or a uid the document no longer knows. Handlers
// can therefore pass the result of GetRow directly and need one test on the object.
C3DObjectBase* CAnnotationReportView::FindObject(const CAnnotationRecord* pRecord) const {
  const CSellanDoc* pDoc = Doc();
  return pDoc && pRecord ? pDoc->FindObjectByUid(pRecord->GetUid()) : nullptr;
}

// The set-up is guarded because a second run would add the columns and shortcuts again. The refill
// is not guarded, so a repeated initial update shows the current objects.
void CAnnotationReportView::OnInitialUpdate() {
  CXTPReportView::OnInitialUpdate();
  if (!m_bSetUp) InitialSetUp();
  RefillList();
}

// Builds the parts of the list that do not depend on the document: images, columns, callbacks and
// keys. The flag that OnInitialUpdate tests is set here.
void CAnnotationReportView::InitialSetUp() {
  m_bSetUp = true;
  CXTPReportControl& report = GetReportCtrl();
  // The bitmap strip is the fallback when the theme icons cannot be loaded. Rows refer to images
  // by index, so both sources have to follow the same order.
  if (!LoadIconImageList(m_imageList, kThemeIcons, 16, 18))
    LoadBitmapImageList(m_imageList, IDB_ROW_IMAGES, 16, 0xFF00FF, 18, 1);
  // The report is given the address of the member, so the image list has to live as long as the
  // view and must not become a local variable.
  report.SetImageList(&m_imageList);
  ApplyReportThemeColours(*report.GetPaintManager());
  // The order of the AddColumn calls fixes the column numbers, and these have to agree with the
  // constants in CAnnotationRecord: type, visible, lock, comment, date.
  report.AddColumn(L"", 18, ReportColumnKind::Icon);
  report.AddColumn(L"", 18, ReportColumnKind::Check);
  report.AddColumn(L"", 18, ReportColumnKind::Icon);
  report.AddColumn(ReportText(246), 100);
  // The date column as wide as a date and time of two-digit fields in the list's font; the comment
  // column takes the width left.
  const QString widest = QString::fromStdWString(
      CXTPReportRecordItemDateTime::LocaleText(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58))));
  // Measures with the font of the tree if there is one, then of the report's widget, then of the
  // application, since the width is only right for the font the rows are drawn in.
  const QWidget* pList = report.GetTreeView() ? static_cast<QWidget*>(report.GetTreeView()) : report.GetWidget();
  const QFontMetrics metrics(pList ? pList->font() : QApplication::font());
  // The 16 pixels are added to the text width, and 100 is the lower limit: a text of 130 pixels
  // gives a column of 146, one of 70 gives 100.
  report.AddColumn(ReportText(276), std::max(100, metrics.horizontalAdvance(widest) + 16));
  report.SetFillColumn(CAnnotationRecord::kCommentColumn);
  report.SetColumnEditable(CAnnotationRecord::kCommentColumn, true);
  for (int column : {CAnnotationRecord::kTypeColumn, CAnnotationRecord::kVisibleColumn, CAnnotationRecord::kLockColumn})
    report.SetColumnHeaderImage(column, column);
  // Ticks and text edits share one handler. It is not told which cell changed, because
  // OnReportItemChanged finds that out by comparing the row with its object.
  report.m_onCheckChanged = [this](CXTPReportRecord* pRecord, int) {
    OnReportItemChanged(dynamic_cast<CAnnotationRecord*>(pRecord));
  };
  report.m_onValueChanged = report.m_onCheckChanged;
  report.m_onDblClick = [this](int nRow, CPoint) { OnReportItemDblClick(nRow); };
  report.m_onRClick = [this](int, CPoint screen) { OnReportItemRClick(screen); };
  report.m_onSelChanged = [this] { OnReportSelChanged(); };
  // The list's keys: Delete, Ctrl+C and Ctrl+Insert, Ctrl+A.
  const std::pair<QKeySequence, UINT> keys[] = {{QKeySequence(Qt::Key_Delete), ID_DELETE_SELECTED},
                                                {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
                                                {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
                                                {QKeySequence(Qt::CTRL | Qt::Key_A), ID_EDIT_SELECT_ALL}};
  // The shortcut context limits the keys to the list's widget and its children, so Ctrl+C in
  // another pane is not caught here. The keys go through OnCmdMsg, the same entry that routed
  // commands use.
  for (const auto& [key, nID] : keys) {
    auto* pShortcut = new QShortcut(key, GetWidget(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    QObject::connect(pShortcut, &QShortcut::activated, GetWidget(), [this, id = nID] { OnCmdMsg(id, CN_COMMAND, nullptr); });
  }
  // The pane that holds the list gives it the room for its headers and dates.
  GetWidget()->setMinimumWidth(report.GetNeededWidth());
}

// Throws the rows away and rebuilds them from the document, so row numbers and record pointers
// taken before the call must not be used after it. Without a document the list ends up empty.
void CAnnotationReportView::RefillList() {
  CXTPReportControl& report = GetReportCtrl();
  report.RemoveAllRecords();
  if (CSellanDoc* pDoc = Doc()) {
    // The casts give the different collection classes one common pointer type, which the braced
    // list needs. The order here is the order of the rows.
    for (const C3DObjectCollection* pCollection :
         {static_cast<const C3DObjectCollection*>(&pDoc->m_annotations), static_cast<const C3DObjectCollection*>(&pDoc->m_panoramaAnnotations),
          static_cast<const C3DObjectCollection*>(&pDoc->m_cubes), static_cast<const C3DObjectCollection*>(&pDoc->m_tubes),
          static_cast<const C3DObjectCollection*>(&pDoc->m_implants),
          static_cast<const C3DObjectCollection*>(&pDoc->m_markingAnnotations)})
      AddCollectionRows(*pCollection);
  }
  report.Populate();
}

void CAnnotationReportView::AddCollectionRows(const C3DObjectCollection& collection) {
  for (const C3DObjectBase* pObject : collection.GetObjects())
    if (pObject) GetReportCtrl().AddRecord(MakeRecord(*pObject));
}

// Clears the selection first and then selects each row whose uid matches. With a null object the
// loop does not start, so the call only clears.
void CAnnotationReportView::SelectRowsOf(const C3DObjectBase* pObject) {
  CXTPReportControl& report = GetReportCtrl();
  // Has to be set before ClearSelection, since clearing and selecting can both raise the selection
  // callback. While it is set, OnReportSelChanged returns at once. Otherwise the list would send
  // the document's own selection back to it.
  m_bSelecting = true;
  report.ClearSelection();
  for (int row = 0; pObject && row < report.GetRecordCount(); ++row)
    if (GetRow(row) && GetRow(row)->GetUid() == pObject->uid) report.SetRowSelected(row, true);
  m_bSelecting = false;
}

// The object branches form one chain in which the first match wins, so a hint with both SET and
// SELECTION is treated as SET. The test for UPDATE_CONTROLS stands apart, because one hint may
// carry both kinds of bits.
void CAnnotationReportView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log(m_iLogChannel, L"5G95| CAnnotationReportView::OnUpdate()");
  auto* pObject = dynamic_cast<C3DObjectBase*>(pHint);
  if (lHint & UpdateHint::OBJECTS_3D) {
    CXTPReportControl& report = GetReportCtrl();
    if ((lHint & UpdateHint::SET) && pObject) {
      report.AddRecord(MakeRecord(*pObject));
      RefillList();
      pObject->SetSelected(TRUE);
    } else if ((lHint & kHintRemove) && pObject) {
      // Finds the row by uid and does not ask the document, so it works whether or not the object
      // is still in its collection. The loop stops after the removal, because the row numbers
      // behind it have shifted.
      for (int row = 0; row < report.GetRecordCount(); ++row)
        if (GetRow(row) && GetRow(row)->GetUid() == pObject->uid) {
          report.RemoveRecord(row);
          break;
        }
    } else if (lHint & UpdateHint::SELECTION) {
      // A selection hint without an object passes null on, which clears the list's selection.
      SelectRowsOf(pObject);
    } else if ((lHint & UpdateHint::RENDER) && !(lHint & 0x100) && !(lHint & 0x10000)) {
      // A render hint that also carries 0x100 or 0x10000 does not get here, so the rows and their
      // selection are kept for those updates.
      RefillList();
    }
  }
  if (lHint & UpdateHint::UPDATE_CONTROLS) {
    const CSellanDoc* pDoc = Doc();
    EnableWindow(pDoc && pDoc->m_bVolumeLoaded ? TRUE : FALSE);
  }
}

// Takes plain commands only. Other notification codes, and calls with pExtra set, which in MFC ask
// for the handler instead of running it, go on to the base class. The menu's own ids are not
// handled here but in OnReportItemRClick.
BOOL CAnnotationReportView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nCode == CN_COMMAND && !pExtra) {
    switch (nID) {
      case ID_DELETE_SELECTED: OnDeleteSelected(); return TRUE;
      case ID_EDIT_COPY: OnEditCopy(); return TRUE;
      case ID_EDIT_SELECT_ALL: OnEditSelectAll(); return TRUE;
      default: break;
    }
  }
  return CXTPReportView::OnCmdMsg(nID, nCode, pExtra);
}

// Sets the box and the object together for each selected row, then sends one hint after the loop
// instead of one per row. The lock state is not consulted: in this view it guards comments and
// deletion, not visibility.
void CAnnotationReportView::SetSelectedVisible(bool bVisible) {
  CXTPReportControl& report = GetReportCtrl();
  for (int row : report.GetSelectedRows()) {
    CAnnotationRecord* pRecord = GetRow(row);
    if (!pRecord) continue;
    pRecord->GetItem(CAnnotationRecord::kVisibleColumn)->SetChecked(bVisible);
    report.RefreshRow(row);
    if (C3DObjectBase* pObject = FindObject(pRecord)) pObject->SetVisible(bVisible ? TRUE : FALSE);
  }
  if (CSellanDoc* pDoc = Doc()) pDoc->UpdateAllViews(nullptr, kHintObjectsChanged, nullptr);
}

// Deletes the unlocked objects of the selection. Locked rows in a mixed selection are passed over
// without stopping the rest.
void CAnnotationReportView::OnDeleteSelected() {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  // The uids are collected before anything is deleted. A deletion can come back through OnUpdate
  // as a hint that drops or refills rows, and the selected row numbers would then point to other
  // objects.
  std::vector<std::wstring> uids;
  for (int row : GetReportCtrl().GetSelectedRows())
    if (const CAnnotationRecord* pRecord = GetRow(row); pRecord && !pRecord->IsLocked()) uids.push_back(pRecord->GetUid());
  bool bDeleted = false;
  for (const std::wstring& uid : uids) {
    // Looked up again for each uid, because the object may be gone by the time its turn comes.
    if (!pDoc->FindObjectByUid(uid)) continue;
    pDoc->ClearObject(uid, FALSE);
    bDeleted = true;
  }
  // With an empty selection, or one of locked rows, nothing was deleted, so no view is updated and
  // the list keeps its rows.
  if (!bDeleted) return;
  pDoc->UpdateAllViews(nullptr, kHintObjectsChanged, nullptr);
  RefillList();
}

// Joins the comments with line breaks in row order and leaves out empty ones: "A", "" and "B" give
// "A\r\nB". Line breaks at the very end are stripped, including those of the last comment itself.
// If nothing is left, the clipboard keeps its old content.
void CAnnotationReportView::OnEditCopy() {
  std::wstring text;
  for (int row : GetReportCtrl().GetSelectedRows()) {
    const CAnnotationRecord* pRecord = GetRow(row);
    const std::wstring comment = pRecord ? pRecord->GetItem(CAnnotationRecord::kCommentColumn)->GetCaption() : L"";
    if (!comment.empty()) text += comment + L"\r\n";
  }
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdWString(text));
}

void CAnnotationReportView::OnEditSelectAll() { GetReportCtrl().SelectAllRows(); }

// Counts the visible and the locked rows and compares them with the size of the selection. With
// three rows, two visible and one locked, it offers Show, Delete and Copy comments. With all three
// visible, Show becomes Hide.
std::vector<UINT> CAnnotationReportView::GetContextMenuCommands() const {
  int visible = 0, locked = 0;
  const std::vector<int> rows = const_cast<CAnnotationReportView*>(this)->GetReportCtrl().GetSelectedRows();
  for (int row : rows) {
    const CAnnotationRecord* pRecord = GetRow(row);
    if (!pRecord) continue;
    visible += pRecord->IsVisibleChecked() ? 1 : 0;
    locked += pRecord->IsLocked() ? 1 : 0;
  }
  const int count = static_cast<int>(rows.size());
  std::vector<UINT> commands;
  commands.push_back(visible < count ? ID_SHOW : ID_HIDE);
  // One unlocked row is enough for Delete to appear, and OnDeleteSelected then skips the locked
  // ones.
  if (locked < count) commands.push_back(ID_DELETE);
  commands.push_back(0);
  commands.push_back(ID_EDIT_COPY);
  return commands;
}

// Each action carries its command id as data, so the chosen command can be read back without
// comparing captions. exec blocks until the menu closes and gives null if it is dismissed. That
// becomes 0, which matches no case in OnReportItemRClick.
UINT CAnnotationReportView::TrackContextMenu(const std::vector<UINT>& commands, CPoint screenPoint) {
  CWnd* pMain = AfxGetMainWnd();
  QMenu menu(pMain && pMain->GetWidget() ? pMain->GetWidget() : GetWidget());
  for (UINT id : commands) {
    if (id == 0) {
      menu.addSeparator();
      continue;
    }
    // The copy command has a fixed caption because kTexts holds no text under its id.
    menu.addAction(QString::fromStdWString(id == ID_EDIT_COPY ? std::wstring(L"Copy comments") : ReportText(id)))->setData(id);
  }
  const QAction* pChosen = menu.exec(QPoint(screenPoint.x, screenPoint.y));
  return pChosen ? pChosen->data().toUInt() : 0;
}

void CAnnotationReportView::OnReportItemRClick(CPoint screenPoint) {
  if (GetReportCtrl().GetSelectedRows().empty()) return;
  switch (TrackContextMenu(GetContextMenuCommands(), screenPoint)) {
    case ID_SHOW: SetSelectedVisible(true); break;
    case ID_HIDE: SetSelectedVisible(false); break;
    case ID_DELETE: OnDeleteSelected(); break;
    case ID_EDIT_COPY: OnEditCopy(); break;
    default: break;
  }
}

// Compares the row with its object and carries over what differs. The comment comes first, then
// visibility, and the views are told last so that they see both changes.
void CAnnotationReportView::OnReportItemChanged(CAnnotationRecord* pRecord) {
  // FindObject answers null for a null record, so pRecord needs no test of its own after the check
  // below.
  C3DObjectBase* pObject = FindObject(pRecord);
  CSellanDoc* pDoc = Doc();
  if (!pObject || !pDoc) return;
  CXTPReportRecordItem* pComment = pRecord->GetItem(CAnnotationRecord::kCommentColumn);
  if (pComment && pComment->GetCaption() != pObject->szComments) {
    // The comment of a locked object is not changed. The cell gets the object's text back, and its
    // row is searched by record pointer for the redraw, since the callback delivers no row number.
    if (pObject->IsLocked()) {
      pComment->SetCaption(pObject->szComments);
      CXTPReportControl& report = GetReportCtrl();
      for (int row = 0; row < report.GetRecordCount(); ++row)
        if (report.GetRecord(row) == pRecord) report.RefreshRow(row);
    } else {
      pObject->szComments = pComment->GetCaption();
    }
  }
  if (pRecord->IsVisibleChecked() != (pObject->IsVisible() != FALSE)) pObject->SetVisible(pRecord->IsVisibleChecked() ? TRUE : FALSE);
  // The lock cell is never toggled here: a differing lock state changes nothing.
  const bool bLockDiffers = pRecord->IsLocked() != (pObject->IsLocked() != FALSE);
  // For an implant whose lock state differs while implant planning is disabled, the handler ends
  // before the views are told.
  if (bLockDiffers && dynamic_cast<const IImplantAxes*>(pObject) && !(GetEnabledFeatures() & FEATURE_IMPLANT_PLANNING)) return;
  // This view is passed as the sender, which UpdateAllViews leaves out in MFC. The list is thus
  // not refilled by its own edit while the callback still works with pRecord.
  pDoc->UpdateAllViews(this, kHintObjectsChanged, nullptr);
}

// With several rows selected, the first one in the list of selected rows decides which object the
// views go to. An emptied selection leaves the views where they are.
void CAnnotationReportView::OnReportSelChanged() {
  if (m_bSelecting) return;
  const std::vector<int> rows = GetReportCtrl().GetSelectedRows();
  if (rows.empty()) return;
  CSellanDoc* pDoc = Doc();
  if (C3DObjectBase* pObject = FindObject(GetRow(rows.front())); pObject && pDoc) pDoc->UpdateViewsForObject(pObject);
}

// The order of the type tests picks the action: implants align the volume, nerve canals do
// nothing, cubes move to the main point, and what remains is treated as an annotation with a
// stored volume state.
void CAnnotationReportView::OnReportItemDblClick(int nRow) {
  CSellanDoc* pDoc = Doc();
  C3DObjectBase* pObject = FindObject(GetRow(nRow));
  if (!pDoc || !pObject) return;
  if (const auto* pImplant = dynamic_cast<const IImplantAxes*>(pObject)) {
    pDoc->AlignVolumeToImplant(pImplant, FALSE);
    return;
  }
  if (dynamic_cast<ITubeOverlayObject*>(pObject)) return;
  if (auto* pCube = dynamic_cast<IPartialSliceCubeObject*>(pObject)) {
    // The centre is passed twice, in voxels and in millimetres. With a voxel size of 0.3 mm, a
    // coordinate of 200 voxels goes along with 60 mm.
    const C3DVectorD poi = pDoc->GetAttitude(1).v3dpoi;
    pCube->SetCentre(poi, poi * pDoc->GetVoxelSizeMM());
    pDoc->UpdateAllViews(nullptr, 0xF8, nullptr);
    return;
  }
  RestoreAnnotationState(pObject);
}

// Expects a document, which the double click handler has checked. If CompareVolumeState gives 0
// there is nothing to bring back and the call ends. For 1 the state is set directly, and for other
// results SaveModified has to agree first.
void CAnnotationReportView::RestoreAnnotationState(C3DObjectBase* pObject) {
  CSellanDoc* pDoc = Doc();
  const std::wstring state = pObject->strVolumeState;
  const int result = pDoc->CompareVolumeState(state);
  if (result == 0) return;
  if (result == 1) {
    // The current cross section is read before the state is set and put back after the views are
    // updated, so that restoring the volume does not leave the user on another section. Without a
    // curve the index is not used.
    CCurveData* pCurve = pDoc->GetCurveData(SLNR_CURVE_ID);
    const int index = pCurve ? pCurve->m_iCurrentCrossSection : -1;
    pDoc->SetStateFromString(state);
    pDoc->UpdateAllViews(nullptr, 0xFC, nullptr);
    if (pCurve) pCurve->SetCurrentCrossSection(index, TRUE);
  } else if (pDoc->SaveModified()) {
    pDoc->SetStateFromString(state);
    pDoc->UpdateAllViews(nullptr, 0x200FF, nullptr);
  }
  const auto* pAnnotation = dynamic_cast<const CAnnotationBase*>(pObject);
  auto* pTabView = dynamic_cast<CMainTabView*>(pDoc->GetView(RUNTIME_CLASS(CMainTabView)));
  CWnd* pLayout = pTabView ? pTabView->GetCurrentPageWindow() : nullptr;
  if (!pAnnotation || !pLayout) return;
  // Without stored slice data there is no cube to show, and an open cube is closed instead of
  // being replaced by a second one.
  if (pAnnotation->strMetaData.empty() || pDoc->IsPartialSliceCubeOpen()) {
    pLayout->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 1);
    return;
  }
  CAttitude attitude;
  attitude.ReadXML(pAnnotation->strMetaData, 1.0);
  const double dVoxel = pDoc->GetVoxelSizeMM();
  // The voxel size is the divisor below, so zero or a negative value ends the call before a cube
  // is made.
  if (dVoxel <= 0) return;
  // The stored lengths are converted from millimetres to voxels: 60 mm at 0.3 mm per voxel gives
  // 200. Each length used from the attitude has to be converted, or the cube would mix both units.
  attitude.v3dpoi = attitude.v3dpoi / dVoxel;
  attitude.v3dcuboid = attitude.v3dcuboid / dVoxel;
  attitude.v3dvolumeDimensions = attitude.v3dvolumeDimensions / dVoxel;
  attitude.v3dvolumeCenter = attitude.v3dvolumeCenter / dVoxel;
  attitude.fDistanceToEye /= dVoxel;
  std::unique_ptr<C3DObjectBase> pCube(pDoc->m_cubes.CreateFromSlicePlane(attitude, attitude.v3dcuboid.z, dVoxel, L""));
  if (!pCube) return;
  // SendMessage returns after the receiver has finished, so the cube is alive while it is read.
  // The unique_ptr destroys it when this method ends, which means the receiver must not keep the
  // pointer and the call must not become a posted message.
  pLayout->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, reinterpret_cast<LPARAM>(pCube.get()));
}
