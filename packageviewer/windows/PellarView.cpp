#include "packageviewer/windows/PellarView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/model/SliceBitmap.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Control.h"

namespace pellar {

IMPLEMENT_DYNCREATE(CPellarView, CView)

namespace {

const plat::ui::NeutralTexts kTexts{
    {CPellarView::IDP_NO_SLICES, L"Error %1:\n\nFailed to load images from the .PAK file.\n\nProgram will terminate."}};

// The size of the first picture of the map (0 x 0 when it is empty).
QSize FirstSize(const CPellarDoc::SliceMap& map) {
  return map.empty() ? QSize(0, 0) : QSize(map.begin()->second->Width(), map.begin()->second->Height());
}

// Hands the map's slices to the window: in name order, the first n - n / 2 from the middle slot
// upward, the rest from below the middle downward.
void FillSliceWindow(const CPellarDoc::SliceMap& map, CBitmapWnd& wnd) {
  const int n = static_cast<int>(map.size()), m = n / 2;
  wnd.SetSliceCount(n);
  int i = 0;
  for (const auto& [name, pBitmap] : map) {
    const std::string file = EncodeBitmapFile(*pBitmap);
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "BMP");
    wnd.SetSlice(i < n - m ? m + i : m - 1 - (i - (n - m)), image, name);
    ++i;
  }
  wnd.InitSize(0);
}

}  // namespace

CPellarDoc* CPellarView::GetDocument() const { return dynamic_cast<CPellarDoc*>(CView::GetDocument()); }

CWnd* CPellarView::GetMainWindow() const {
  // During start-up the application learns its main window only after this view's initial update.
  return GetWidget() ? CWnd::FromWidget(GetWidget()->window()) : nullptr;
}

void CPellarView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CPellarDoc* pDoc = GetDocument();
  const auto* pApp = dynamic_cast<const CPellarApp*>(AfxGetApp());
  CWnd* pMain = GetMainWindow();
  if (!pDoc || !pDoc->m_bDataSetLoaded) {
    // The application reports the failed load.
    if (pDoc) pDoc->CloseSplashScreen();
    return;
  }
  if (pDoc->m_mapSliceX.empty() && pDoc->m_mapSliceY.empty() && pDoc->m_mapSliceZ.empty()) {
    m_bInitFailed = true;
    pDoc->CloseSplashScreen();
    std::wstring message;
    AfxFormatString1(message, IDP_NO_SLICES, L"-1");
    AfxMessageBox(message, MB_ICONERROR);
    // The program ends: the main window closes once start-up is over.
    if (pMain && pMain->GetWidget())
      QMetaObject::invokeMethod(pMain->GetWidget(), [pMain] { pMain->OnClose(); }, Qt::QueuedConnection);
    return;
  }
  CreateSliceWindows();
  pDoc->CloseSplashScreen();

  // The title: the data folder's last name after the program's.
  std::wstring folder = pApp ? pApp->m_strDataFolder : std::wstring();
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
  if (pMain) pMain->SetWindowText(pMain->GetWindowText() + L" - " + name);
  PostMessage(WM_COMMAND, ID_FIT_MAIN_WINDOW);
}

CBitmapWnd* CPellarView::GetSliceWindow(int index) const {
  return index >= 0 && index < 3 ? m_pSliceWnd[index].get() : nullptr;
}

void CPellarView::CreateSliceWindows() {
  const CPellarDoc* pDoc = GetDocument();
  if (!pDoc || pDoc->m_mapSliceX.empty() || pDoc->m_mapSliceY.empty() || pDoc->m_mapSliceZ.empty()) return;
  const CPellarDoc::SliceMap* maps[3] = {&pDoc->m_mapSliceZ, &pDoc->m_mapSliceY, &pDoc->m_mapSliceX};
  const COLORREF frames[3] = {0x0000FF, 0xFF0000, 0x00FF00};
  const COLORREF lines[3][2] = {{0x00FF00, 0xFF0000}, {0x00FF00, 0x0000FF}, {0xFF0000, 0x0000FF}};
  const int counts[3] = {static_cast<int>(maps[0]->size()), static_cast<int>(maps[1]->size()),
                         static_cast<int>(maps[2]->size())};
  // Voxels across and down: Z shows X by Y, Y shows X by Z, X shows Y by Z.
  const int across[3] = {counts[2], counts[2], counts[1]}, down[3] = {counts[1], counts[0], counts[0]};
  const QSize z = FirstSize(pDoc->m_mapSliceZ);
  const POINT origins[3] = {{18, 18}, {18, z.height() + 54}, {z.width() + 54, z.height() + 54}};
  const double pitch = pDoc->m_info.m_dSliceInterval > 0 ? pDoc->m_info.m_dSliceInterval : 1.0;
  for (int i = 0; i < 3; ++i) {
    auto pWnd = std::make_unique<CBitmapWnd>(i, 0);
    const QSize size = FirstSize(*maps[i]);
    if (!pWnd->Create(this, RECT{origins[i].x, origins[i].y, origins[i].x + size.width(), origins[i].y + size.height()},
                      static_cast<UINT>(i)))
      continue;
    FillSliceWindow(*maps[i], *pWnd);
    pWnd->m_crFrame = frames[i];
    pWnd->m_nWidthVx = across[i];
    pWnd->m_nHeightVx = down[i];
    pWnd->m_bMirrorLeftRight = i != 0;
    pWnd->m_dMmPerVoxel = pitch;
    pWnd->SetWindowSize(size.width(), size.height());
    pWnd->SetCursorLineColor(1, lines[i][0]);
    pWnd->SetCursorLineColor(2, lines[i][1]);
    pWnd->SetCursorLineState(3, 0);
    pWnd->SetCursorLinePos(1, size.width() / 2);
    pWnd->SetCursorLinePos(2, size.height() / 2);
    pWnd->SetCurrentSlice(counts[i] / 2);
    m_pSliceWnd[i] = std::move(pWnd);
  }
}

void CPellarView::OnDraw(CDC*) {}

LRESULT CPellarView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == ID_FIT_MAIN_WINDOW) {
    OnFitMainWindow();
    return 0;
  }
  return CView::WindowProc(message, wParam, lParam);
}

void CPellarView::OnFitMainWindow() {
  CWnd* pMain = GetMainWindow();
  const CPellarDoc* pDoc = GetDocument();
  if (!pMain || !pMain->GetWidget() || !pDoc) return;
  QWidget* pFrame = pMain->GetWidget();
  pFrame->setUpdatesEnabled(false);
  pMain->ShowWindow(SW_SHOW);
  pMain->UpdateWindow();
  pFrame->setUpdatesEnabled(true);
  RECT frame{}, client{};
  pMain->GetWindowRect(&frame);
  GetClientRect(&client);
  const QSize z = FirstSize(pDoc->m_mapSliceZ), x = FirstSize(pDoc->m_mapSliceX);
  const int height = (frame.bottom - frame.top) - (client.bottom - client.top) + z.height() + x.height() + 54;
  const int width = (frame.right - frame.left) - (client.right - client.left) + z.width() + x.width() + 54;
  const QScreen* pScreen = pFrame->screen();
  const QSize screen = pScreen ? pScreen->size() : QSize(0, 0);
  if (height <= screen.height() && width <= screen.width()) {
    pFrame->setWindowState(Qt::WindowNoState);
    pFrame->resize(std::max(width, pFrame->minimumWidth()), std::max(height, pFrame->minimumHeight()));
    pFrame->show();
  } else {
    pMain->ShowWindow(SW_SHOWMAXIMIZED);
  }
}

}  // namespace pellar
