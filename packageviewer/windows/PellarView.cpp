#include "packageviewer/windows/PellarView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarDoc.h"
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
