/*
 * Builds the SLNR page as three nested splitters and routes the view commands, DICOM commands and
 * partial-slice messages to them. The splitters hold which panes are hidden: ShowView changes that
 * state, IsViewHidden reads it back, and the menu handlers combine the two into a toggle. A DICOM
 * command is found in a table, enabled or run by OnCmdMsg, and passes through the dialog callback
 * to the views' image export and then to the host link. The splitters exist only after OnCreate,
 * so ShowView, IsViewHidden and WindowProc test their pointers first.
 */
#include "viewer/panels/SellanFrame.h"

#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"

#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/shell/NullView.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/windows/BaseView.h"

IMPLEMENT_DYNCREATE(CSellanFrame, CView)

namespace {

// LogPanes and OnCmdMsg both look the curve up under this key. If the document has no curve there,
// the DICOM commands that need one stay disabled.
constexpr const wchar_t* kSLNRCurveKey = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
// This bit and the next are tested against the document's feature set; a command's bWriteToDisk
// decides which of them it needs.
constexpr DWORD kFeatureDicomToDisk = 0x10;
constexpr DWORD kFeatureDicomToServer = 0x08;
constexpr UINT kFirstPaneId = 59648;

// The partial-slice pane's view, made by class name (the XYZ views register it); an empty view in a
// program without the XYZ views.
const CRuntimeClass* PartialSliceClass() {
  // OnCreate and the two partial-slice handlers must get the same answer here, or FindView would
  // search for a class the pane does not hold. A class without a create function counts as absent,
  // since the splitter could not make it by its runtime class.
  const CRuntimeClass* rc = CRuntimeClass::FromName("CPartialSliceXYZView");
  return rc && rc->m_pfnCreateObject ? rc : RUNTIME_CLASS(CNullView);
}

// The DICOM commands: dialog mode, preset choices (axial, panorama, cross sections), write to disk.
struct DicomCommand {
  UINT id;
  int nMode;
  bool bAxial, bPanorama, bCrossSections;
  // Picks the feature bit to test and is also handed to the host link with the files.
  bool bWriteToDisk;
};
// The ids have a gap: 33385 to 33387 have no row, so they are not treated as DICOM commands
// although they lie between ID_DICOM_FIRST and ID_DICOM_LAST. As an example, 33384 presets all
// three images in mode 0 and writes to disk, while 33391 presets the same three in mode 1 and does
// not.
constexpr DicomCommand kDicomCommands[] = {
    {33381, 2, true, false, false, true},  {33382, 2, false, true, false, true},
    {33383, 2, false, false, true, true},  {33384, 0, true, true, true, true},
    {33388, 3, true, false, false, false}, {33389, 3, false, true, false, false},
    {33390, 3, false, false, true, false}, {33391, 1, true, true, true, false},
};

// The result points into the constant table, so it stays valid; null means the id is not a DICOM
// command.
const DicomCommand* FindDicomCommand(UINT nID) {
  for (const DicomCommand& c : kDicomCommands)
    if (c.id == nID) return &c;
  return nullptr;
}

// The screen rectangle of a window: "x y w h"; zeros without one.
std::string ScreenRect(const CWnd* pWnd) {
  const QWidget* pWidget = pWnd ? pWnd->GetWidget() : nullptr;
  // A hidden window can still have a widget, so visibility is tested too, and a hidden pane logs
  // the same zeros as an absent one.
  if (!pWidget || !pWidget->isVisible()) return "0 0 0 0";
  const QPoint origin = pWidget->mapToGlobal(QPoint(0, 0));
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", origin.x(), origin.y(), pWidget->width(), pWidget->height());
  return text;
}

}  // namespace

CSellanFrame::CSellanFrame() : m_iLogChannel(CSmartLog_::GetLogChannelId("Orvella")) {}

// The frame owns the three splitters, so pointers taken from the getters end with it. Those that
// OnCreate never made are null, which delete ignores.
CSellanFrame::~CSellanFrame() {
  delete m_pTopSplitter;
  delete m_pMiddleSplitter;
  delete m_pTopRowSplitter;
}

// Null without a document or with one of another class, so callers test the result.
CSellanDoc* CSellanFrame::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

int CSellanFrame::OnCreate() {
  if (CView::OnCreate() == -1) return -1;
  CCreateContext context{GetDocument()};
  // The tree is built from the outside in, because each inner splitter is the return value of
  // CreatePane on the one around it.
  m_pTopSplitter = new ST_SplitterWnd(0);
  m_pTopSplitter->CreateStaticPanes(this, nullptr, RUNTIME_CLASS(CNullView), &context, true, kFirstPaneId);
  m_pMiddleSplitter = m_pTopSplitter->CreatePane(0, nullptr, RUNTIME_CLASS(CCrossSectionView), &context, false);
  m_pTopRowSplitter = m_pMiddleSplitter->CreatePane(0, RUNTIME_CLASS(CAxialView), RUNTIME_CLASS(CPanoramaView), &context, true);
  // This becomes view 1 of the pane, behind the cross sections at index 0. The open and close
  // handlers and the WMU_QUERY_IS_PARTIAL_SLICE answer rely on these two indexes.
  m_pMiddleSplitter->AddView(1, PartialSliceClass(), &context);
  m_pMiddleSplitter->SwitchView(1, 0);

  const CRegistryEx settings(HKEY_CURRENT_USER, kSettingsKey);
  // A missing value reads as 1, so contrast is synchronised by default: the three views then carry
  // the same filter key. The empty() tests keep an unfilled pane from being indexed.
  if (settings.ReadInt(L"bSyncContrast", 1) != 0) {
    for (CWnd* pView : {m_pTopRowSplitter->m_views[0].empty() ? nullptr : m_pTopRowSplitter->m_views[0][0],
                        m_pTopRowSplitter->m_views[1].empty() ? nullptr : m_pTopRowSplitter->m_views[1][0],
                        m_pMiddleSplitter->FindView(RUNTIME_CLASS(CCrossSectionView))})
      if (auto* pBase = dynamic_cast<CBaseView*>(pView)) pBase->m_strImageFilterKey = L"XYZImageFilters";
  }
  if (auto* pAxial = dynamic_cast<CBaseView*>(m_pTopRowSplitter->FindView(RUNTIME_CLASS(CAxialView))))
    pAxial->SetNotifyWindow(this);
  m_pTopSplitter->RestoreLayout(400);
  for (ST_SplitterWnd* p : {m_pTopSplitter, m_pMiddleSplitter, m_pTopRowSplitter}) p->SetFlatLook();
  // Pane 1 holds the empty view. This is a toggle, so it hides the pane only if the pane is
  // visible at this point.
  m_pTopSplitter->TogglePane(1);
  m_nLayout = 1;
  // Only the variable's presence counts, so even the value 0 turns the log on. The timer is a
  // child of the widget and the widget is the connection's context, so the lambda's use of this
  // ends with the widget.
  if (std::getenv("ORVELLA_LOG_SLNR_PANES") && GetWidget()) {
    auto* pTimer = new QTimer(GetWidget());
    QObject::connect(pTimer, &QTimer::timeout, GetWidget(), [this] { LogPanes(); });
    pTimer->start(500);
  }
  return 0;
}

void CSellanFrame::LogPanes() {
  // For checks of the running program: the panes and the axial image on the screen, the volume
  // millimetres of the image's corners, the grey window and the curve's state. Written on change.
  CSellanDoc* pDoc = GetSellanDoc();
  // Nothing is logged while the page itself is not visible, for example before it is first shown.
  if (!pDoc || !m_pTopRowSplitter || !m_pMiddleSplitter || !GetWidget() || !GetWidget()->isVisible()) return;
  auto* pAxial = dynamic_cast<CAxialView*>(m_pTopRowSplitter->FindView(RUNTIME_CLASS(CAxialView)));
  CWnd* pPanorama = m_pTopRowSplitter->FindView(RUNTIME_CLASS(CPanoramaView));
  CWnd* pCross = m_pMiddleSplitter->FindView(RUNTIME_CLASS(CCrossSectionView));
  std::string text = "SLNR pane axial " + ScreenRect(pAxial) + "\nSLNR pane panorama " + ScreenRect(pPanorama) +
                     "\nSLNR pane cross " + ScreenRect(pCross) + "\n";
  CAxialBitmapWnd* pWnd = pAxial ? pAxial->GetWindow() : nullptr;
  if (pWnd && pWnd->GetWidget() && pWnd->HasImage()) {
    const CRect image = pWnd->GetImageRect();
    const QPoint origin = pWnd->GetWidget()->mapToGlobal(QPoint(image.left, image.top));
    char line[512];
    std::snprintf(line, sizeof line, "SLNR axial image %d %d %d %d\n", origin.x(), origin.y(), image.Width(),
                  image.Height());
    text += line;
    // Three corners are enough for a flat image: the fourth is b + c - a.
    const C3DVectorD a = pWnd->ClientToVolume(CPoint(image.left, image.top));
    const C3DVectorD b = pWnd->ClientToVolume(CPoint(image.right, image.top));
    const C3DVectorD c = pWnd->ClientToVolume(CPoint(image.left, image.bottom));
    std::snprintf(line, sizeof line, "SLNR axial corners %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", a.x, a.y,
                  a.z, b.x, b.y, b.z, c.x, c.y, c.z);
    text += line;
    if (const CImageFilters* pFilters = pAxial->GetImageFilters()) {
      // The data levels where the grey leaves black and reaches white, in Hounsfield units.
      const CDensityConversion& conversion = pFilters->m_densityConversion;
      // The upward scan keeps the last level that is still black, the downward scan the lowest one
      // that is white. With a ramp that is black up to 1000 and white from 3000, lo becomes 1000
      // and hi 3000. If no level is black lo stays 0, and if none is white hi stays 7999.
      int lo = 0, hi = 7999;
      for (int d = 0; d < 8000; ++d)
        if (conversion.DataToGray(d) <= 0) lo = d;
      for (int d = 7999; d >= 0; --d)
        if (conversion.DataToGray(d) >= 255) hi = d;
      std::snprintf(line, sizeof line, "SLNR window %.3f %.3f\n", pDoc->m_hounsfieldUnits.ToHU(lo),
                    pDoc->m_hounsfieldUnits.ToHU(hi));
      text += line;
    }
  }
  const CCurveData* pCurve = pDoc->GetCurveData(kSLNRCurveKey);
  text += std::string("SLNR curve ") + (pCurve && pCurve->m_bCalculated ? "calculated" : "none") +
          (pDoc->isRenderingCrossSections ? " rendering" : " idle") + "\n";
  // The timer fires twice a second; comparing with the last text keeps an unchanged state from
  // being written again.
  if (text == m_strLoggedPanes) return;
  m_strLoggedPanes = text;
  std::fputs(text.c_str(), stderr);
}

// A size message can come before OnCreate has made the splitter, hence the test. Only the
// outermost splitter is moved here, as the other two lie inside its panes.
void CSellanFrame::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  if (m_pTopSplitter && m_pTopSplitter->GetWidget()) m_pTopSplitter->MoveWindow(CRect(0, 0, cx, cy), TRUE);
}

void CSellanFrame::ShowTopRowPane(int nPane, bool bShow) {
  // Hidden being equal to bShow means the pane is in the wrong state. A hidden pane with bShow
  // true is toggled, a visible one is left alone, so repeated calls do not flip it back.
  if (m_pTopRowSplitter->IsPaneHidden(nPane) == bShow) m_pTopRowSplitter->TogglePane(nPane);
}

void CSellanFrame::ShowView(int nViewIndex, bool bShow) {
  CSmartLog_ log(m_iLogChannel, L"CSellanFrame::ShowView(nViewIndex = %d, bShow = %d)", nViewIndex, bShow ? 1 : 0);
  if (!m_pMiddleSplitter || !m_pTopRowSplitter) return;
  if (nViewIndex == VIEW_AXIAL || nViewIndex == VIEW_PANORAMA) {
    // VIEW_AXIAL (0) is pane 0 of the top row and VIEW_PANORAMA (2) is pane 1.
    const int nPane = nViewIndex == VIEW_AXIAL ? 0 : 1;
    const int nOther = 1 - nPane;
    const bool bRowHidden = m_pMiddleSplitter->IsPaneHidden(0);
    if (bShow) {
      // A hidden row still has one pane marked visible inside it, perhaps not the one asked for.
      // Say panorama was hidden first and axial second: the row went away with axial still marked.
      // Showing panorama now brings back the row, shows pane 1 and then hides pane 0. The wanted
      // pane comes first so that the row is never without a visible pane.
      if (bRowHidden) {
        m_pMiddleSplitter->TogglePane(0);
        ShowTopRowPane(nPane, true);
        ShowTopRowPane(nOther, false);
      } else {
        ShowTopRowPane(nPane, true);
      }
    } else if (m_pTopRowSplitter->IsPaneHidden(nOther)) {
      // The other pane is already hidden, so the whole row goes instead of its last pane.
      if (!bRowHidden) m_pMiddleSplitter->TogglePane(0);  // refused while the cross sections are hidden
    } else {
      ShowTopRowPane(nPane, false);
    }
    return;
  }
  if (nViewIndex != VIEW_CROSS_SECTIONS) return;
  if (m_pMiddleSplitter->IsPaneHidden(1) == bShow) m_pMiddleSplitter->TogglePane(1);
  // The state is read back instead of taken from bShow, because the splitter may have refused to
  // hide its last visible pane. FindView reaches the cross sections even while the pane shows the
  // cube view.
  if (auto* pView = dynamic_cast<CCrossSectionView*>(m_pMiddleSplitter->FindView(RUNTIME_CLASS(CCrossSectionView))))
    pView->SetHidden(m_pMiddleSplitter->IsPaneHidden(1) ? TRUE : FALSE);
}

// An axial or panorama pane counts as hidden when its own pane or the whole top row is, since
// hiding the row leaves the inner state unchanged. Unknown indexes, and calls before the splitters
// exist, answer FALSE.
BOOL CSellanFrame::IsViewHidden(int nView) const {
  if (!m_pMiddleSplitter || !m_pTopRowSplitter) return FALSE;
  switch (nView) {
    case VIEW_AXIAL:
      return m_pMiddleSplitter->IsPaneHidden(0) || m_pTopRowSplitter->IsPaneHidden(0);
    case VIEW_PANORAMA:
      return m_pMiddleSplitter->IsPaneHidden(0) || m_pTopRowSplitter->IsPaneHidden(1);
    case VIEW_CROSS_SECTIONS:
      return m_pMiddleSplitter->IsPaneHidden(1);
    default:
      return FALSE;
  }
}

bool CSellanFrame::CanUseDatabaseFeature(DWORD dwFeature) const {
  CSellanDoc* pDoc = GetSellanDoc();
  // One shared bit is enough: a feature set of 0x18 passes for both 0x10 and 0x08, a set of 0x08
  // only for the latter. The volume must be loaded as well.
  if (!pDoc || !(pDoc->GetFeatureSet() & dwFeature) || !pDoc->m_bVolumeLoaded) return false;
  const auto* pLink = dynamic_cast<const IHostLink*>(pDoc->GetHostLink());
  return pLink && pLink->IsDatabaseAvailable();
}

void CSellanFrame::UpdateViews(LPARAM lHint) {
  if (CDocument* pDoc = GetDocument()) pDoc->UpdateAllViews(nullptr, lHint, nullptr);
}

void CSellanFrame::OnViewAxial() {
  CSmartLog_ log(m_iLogChannel, L"CSellanFrame::OnViewAxial()");
  // The current hidden state is passed as bShow, which makes the command a toggle: a hidden view
  // is shown, a visible one hidden. The other two view commands work the same way.
  ShowView(VIEW_AXIAL, IsViewHidden(VIEW_AXIAL) != FALSE);
  UpdateViews(DocHint::UPDATE_CONTROLS);
}

void CSellanFrame::OnViewCrossSections() {
  CSmartLog_ log(m_iLogChannel, L"CSellanFrame::OnViewCrossSections()");
  ShowView(VIEW_CROSS_SECTIONS, IsViewHidden(VIEW_CROSS_SECTIONS) != FALSE);
  UpdateViews(DocHint::UPDATE_CONTROLS | static_cast<LPARAM>(0x80000000u));
}

void CSellanFrame::OnViewPanorama() {
  CSmartLog_ log(m_iLogChannel, L"CSellanFrame::OnViewPanorama()");
  ShowView(VIEW_PANORAMA, IsViewHidden(VIEW_PANORAMA) != FALSE);
  UpdateViews(DocHint::UPDATE_CONTROLS);
}

// The check mark means visible. ContinueRouting lets handlers further along the command route
// update the same item too.
void CSellanFrame::OnUpdateViewAxial(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(IsViewHidden(VIEW_AXIAL) ? 0 : 1);
  pCmdUI->ContinueRouting();
}

void CSellanFrame::OnUpdateViewCrossSections(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(IsViewHidden(VIEW_CROSS_SECTIONS) ? 0 : 1);
  pCmdUI->ContinueRouting();
}

void CSellanFrame::OnUpdateViewPanorama(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(IsViewHidden(VIEW_PANORAMA) ? 0 : 1);
  pCmdUI->ContinueRouting();
}

BOOL CSellanFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CSellanFrame> map{
      {ID_VIEW_AXIAL, &CSellanFrame::OnViewAxial, &CSellanFrame::OnUpdateViewAxial},
      {ID_VIEW_CROSS_SECTIONS, &CSellanFrame::OnViewCrossSections, &CSellanFrame::OnUpdateViewCrossSections},
      {ID_VIEW_PANORAMA, &CSellanFrame::OnViewPanorama, &CSellanFrame::OnUpdateViewPanorama},
  };
  if (const DicomCommand* pCommand = FindDicomCommand(nID)) {
    if (nCode == CN_COMMAND) {
      // With CN_COMMAND a non-null pExtra only asks whether the command is handled here: the flag
      // is set and no dialog opens.
      if (pExtra) {
        *static_cast<bool*>(pExtra) = true;
        return TRUE;
      }
      OnDicomStorage(nID);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI) {
      bool bEnable = CanUseDatabaseFeature(pCommand->bWriteToDisk ? kFeatureDicomToDisk : kFeatureDicomToServer);
      // Axial images alone need no curve. Any choice with the panorama or cross sections waits for
      // a calculated curve and for the cross sections to finish rendering, so 33381 can be enabled
      // while 33384 is still grey.
      if (bEnable && !(pCommand->bAxial && !pCommand->bPanorama && !pCommand->bCrossSections)) {
        CSellanDoc* pDoc = GetSellanDoc();
        const CCurveData* pCurve = pDoc ? pDoc->GetCurveData(kSLNRCurveKey) : nullptr;
        bEnable = pDoc && !pDoc->isRenderingCrossSections && pCurve && pCurve->m_bCalculated;
      }
      static_cast<CCmdUI*>(pExtra)->Enable(bEnable ? TRUE : FALSE);
      return TRUE;
    }
    return FALSE;
  }
  // The frame's own view commands are tried first; what the map does not handle goes to the base
  // class.
  return map.Route(*this, nID, nCode, pExtra) || CView::OnCmdMsg(nID, nCode, pExtra);
}

void CSellanFrame::OnDicomStorage(UINT nID) {
  CSellanDoc* pDoc = GetSellanDoc();
  const DicomCommand* pCommand = FindDicomCommand(nID);
  // Looked up again and tested because this method is public and can be called with an id that has
  // no row.
  if (!pDoc || !pCommand) return;
  CSellanDicomRequest request;
  request.nMode = pCommand->nMode;
  request.bAxial = pCommand->bAxial;
  request.bPanorama = pCommand->bPanorama;
  request.bCrossSections = pCommand->bCrossSections;
  request.strFolder = ReadDicomExportFolder();
  // The request goes in with the table's presets and comes back with the user's choices. Without a
  // dialog, or when it is cancelled, the stored folder stays as it was.
  if (!m_dicomDialog || !m_dicomDialog(request)) return;
  SaveDicomExportFolder(request.strFolder);
  std::vector<std::wstring> files;
  // Collects into one shared list, in the order axial, panorama, cross sections. A pane whose view
  // is missing or not a CBaseView adds nothing.
  auto collect = [&](bool bChosen, CWnd* pView) {
    if (auto* pBase = dynamic_cast<CBaseView*>(pView); bChosen && pBase) pBase->ExportRawImages(files);
  };
  // The view each pane shows.
  auto shown = [](const ST_SplitterWnd* pSplitter, int nSet) -> CWnd* {
    const auto& views = pSplitter->m_views[nSet];
    const int nView = pSplitter->GetCurrentViewIndex(nSet);
    // The index is checked at both ends, so a pane without a current view gives null instead of
    // reading outside the list.
    return nView >= 0 && nView < static_cast<int>(views.size()) ? views[static_cast<std::size_t>(nView)] : nullptr;
  };
  collect(request.bAxial, shown(m_pTopRowSplitter, 0));
  collect(request.bPanorama, shown(m_pTopRowSplitter, 1));
  // Found by class, not through shown(), because this pane may be displaying the partial-slice
  // view.
  collect(request.bCrossSections, m_pMiddleSplitter->FindView(RUNTIME_CLASS(CCrossSectionView)));
  // With no files the host is not notified, though the chosen folder has already been saved.
  if (files.empty()) return;
  if (auto* pLink = dynamic_cast<IHostLink*>(pDoc->GetHostLink()))
    pLink->FireImagesSavedForDICOM(files, pDoc->m_szPatientID, pDoc->m_szCTTaskID, pCommand->bWriteToDisk ? TRUE : FALSE,
                                   request.strFolder, request.strComments);
}

LRESULT CSellanFrame::OnOpenPartialSliceCube(WPARAM wParam, LPARAM lParam) {
  // Without an lParam the request is only passed on to the axial view. It is posted, so this
  // handler returns before the view deals with it.
  if (lParam == 0) {
    if (CWnd* pAxial = m_pTopRowSplitter->FindView(RUNTIME_CLASS(CAxialView))) pAxial->PostMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, wParam, 0);
    return 1;
  }
  // The pane has to be visible before SwitchView can swap its view. The cube message is sent, not
  // posted, so the partial-slice view has handled it before it comes to the front.
  ShowView(VIEW_CROSS_SECTIONS, true);
  if (CWnd* pPartial = m_pMiddleSplitter->FindView(PartialSliceClass()))
    pPartial->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, wParam, lParam);
  m_pMiddleSplitter->SwitchView(1, 1);
  return 1;
}

LRESULT CSellanFrame::OnClosePartialSliceCube(WPARAM wParam, LPARAM lParam) {
  if (CWnd* pPartial = m_pMiddleSplitter->FindView(PartialSliceClass()))
    pPartial->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, wParam, lParam);
  if (m_pMiddleSplitter->IsPaneHidden(1)) {
    // A view can only be swapped while its pane is visible.
    ShowWindow(SW_HIDE);
    // The first toggle makes the pane visible for the swap and the second hides it again. The page
    // itself is hidden meanwhile, so the pane does not flash up.
    m_pMiddleSplitter->TogglePane(1);
    m_pMiddleSplitter->SwitchView(1, 0);
    m_pMiddleSplitter->TogglePane(1);
    ShowWindow(SW_SHOW);
  } else {
    m_pMiddleSplitter->SwitchView(1, 0);
  }
  UpdateViews(DocHint::UPDATE_CONTROLS);
  return 1;
}

LRESULT CSellanFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages can arrive while the window is still being created; until both splitters exist they
  // go to the base class.
  if (m_pMiddleSplitter && m_pTopRowSplitter) {
    if (message == WMU_OPEN_PARTIAL_SLICE_CUBE) return OnOpenPartialSliceCube(wParam, lParam);
    if (message == WMU_CLOSE_PARTIAL_SLICE_CUBE) return OnClosePartialSliceCube(wParam, lParam);
    // The answer is itself a message id: the open message while view 1 is in front, the close
    // message otherwise.
    if (message == WMU_QUERY_IS_PARTIAL_SLICE)
      return m_pMiddleSplitter->GetCurrentViewIndex(1) == 1 ? WMU_OPEN_PARTIAL_SLICE_CUBE : WMU_CLOSE_PARTIAL_SLICE_CUBE;
  }
  return CView::WindowProc(message, wParam, lParam);
}

// The static registers the class on the first call; later calls do nothing.
void RegisterSellanFrame() { static const CClassInit sellanFrame(RUNTIME_CLASS(CSellanFrame)); }

// The splitters made in OnCreate join the document here, from the outermost inwards.
void CSellanFrame::OnInitialUpdate() {
  CView::OnInitialUpdate();
  for (ST_SplitterWnd* pSplitter : std::initializer_list<ST_SplitterWnd*>{m_pTopSplitter, m_pMiddleSplitter, m_pTopRowSplitter})
    if (pSplitter) pSplitter->JoinDocument(GetDocument());
}
