#include "packageviewer/windows/MainFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarResources.h"

namespace pellar {

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

QWidget* CMainFrame::CreateWidget(QWidget* pParent) {
  QWidget* pWidget = CFrameWnd::CreateWidget(pParent);
  // The style is the overlapped window's alone, maximised: the document's name never joins the title.
  pWidget->setWindowTitle(QStringLiteral("Pellar"));
  pWidget->setWindowState(Qt::WindowMaximized);
  pWidget->setMinimumSize(kMinTrackWidth, kMinTrackHeight);
  return pWidget;
}

int CMainFrame::OnCreate() {
  auto* pMain = qobject_cast<QMainWindow*>(GetWidget());
  if (!pMain) return -1;
  QMenu* pImage = pMain->menuBar()->addMenu(QStringLiteral("&Image"));
  for (const auto& [nID, text] : {std::pair<UINT, const char*>{CPellarDoc::ID_IMAGE_SHARPEN, "&Sharpen"},
                                  {CPellarDoc::ID_IMAGE_EMBOSS, "&Emboss"},
                                  {CPellarDoc::ID_IMAGE_SHADOW, "S&hadow"}}) {
    QAction* pAction = AddCommand(nID, QString::fromUtf8(text));
    pAction->setCheckable(true);
    pImage->addAction(pAction);
  }
  QMenu* pHelp = pMain->menuBar()->addMenu(QStringLiteral("&Help"));
  pHelp->addAction(AddCommand(ID_HELP_CONTENTS, QStringLiteral("Pellar Help..."), QKeySequence(Qt::Key_F1)));
  pHelp->addAction(AddCommand(ID_APP_ABOUT, QStringLiteral("&About Pellar...")));
  return 0;
}

}  // namespace pellar
