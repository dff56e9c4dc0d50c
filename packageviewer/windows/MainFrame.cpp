#include "packageviewer/windows/MainFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarResources.h"
#include "packageviewer/windows/PellarView.h"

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
  using V = CPellarView;
  QMenu* pFile = pMain->menuBar()->addMenu(QStringLiteral("&File"));
  pFile->addAction(AddCommand(V::ID_EXPORT_SLICES, QStringLiteral("&Export Slices...")));
  QMenu* pEdit = pMain->menuBar()->addMenu(QStringLiteral("&Edit"));
  pEdit->addAction(AddCommand(V::ID_EDIT_COPY, QStringLiteral("&Copy Selected"),
                              QKeySequence(Qt::CTRL | Qt::Key_C)));
  QAction* pCopy = FindCommand(V::ID_EDIT_COPY);
  pCopy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  pEdit->addAction(AddCommand(V::ID_COPY_THREE_SLICES, QStringLiteral("Copy 3 &Slice"),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)));
  QMenu* pView = pMain->menuBar()->addMenu(QStringLiteral("&View"));
  auto checkable = [&](QMenu* pMenu, UINT nID, const char* text) {
    QAction* pAction = AddCommand(nID, QString::fromUtf8(text));
    pAction->setCheckable(true);
    pMenu->addAction(pAction);
  };
  checkable(pView, V::ID_RULERS, "&Rulers");
  pView->addSeparator();
  pView->addAction(AddCommand(V::ID_X_INVERT, QStringLiteral("&X Invert")));
  pView->addAction(AddCommand(V::ID_Z_INVERT, QStringLiteral("&Z Invert")));
  pView->addSeparator();
  checkable(pView, V::ID_IMAGE_SCALE, "1:1 &Image Scale");
  pView->addAction(AddCommand(V::ID_CURSOR_LINES, QStringLiteral("Cursor &Lines")));
  pView->addAction(AddCommand(V::ID_ANNOTATIONS, QStringLiteral("&Annotations")));
  pView->addSeparator();
  QMenu* pText = pView->addMenu(QStringLiteral("Te&xt Size"));
  for (const auto& [nID, text] : {std::pair<UINT, const char*>{V::ID_TEXT_LARGEST, "Lar&gest"},
                                  {V::ID_TEXT_LARGER, "&Larger"},
                                  {V::ID_TEXT_MEDIUM, "&Medium"},
                                  {V::ID_TEXT_SMALLER, "&Smaller"},
                                  {V::ID_TEXT_SMALLEST, "Sm&allest"}})
    checkable(pText, nID, text);
  // Keys without menu items.
  AddCommand(V::ID_TEXT_STEP_UP, QString(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
  AddCommand(V::ID_TEXT_STEP_DOWN, QString(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
  AddCommand(V::ID_DELETE_KEY, QString(), QKeySequence(Qt::Key_Delete));
  AddCommand(V::ID_ESCAPE_KEY, QString(), QKeySequence(Qt::Key_Escape));

  QMenu* pImage = pMain->menuBar()->addMenu(QStringLiteral("&Image"));
  for (const auto& [nID, text] : {std::pair<UINT, const char*>{CPellarDoc::ID_IMAGE_SHARPEN, "&Sharpen"},
                                  {CPellarDoc::ID_IMAGE_EMBOSS, "&Emboss"},
                                  {CPellarDoc::ID_IMAGE_SHADOW, "S&hadow"}}) {
    QAction* pAction = AddCommand(nID, QString::fromUtf8(text));
    pAction->setCheckable(true);
    pImage->addAction(pAction);
  }
  QMenu* pTools = pMain->menuBar()->addMenu(QStringLiteral("&Tools"));
  checkable(pTools, V::ID_TOOL_SELECT, "&Select");
  checkable(pTools, V::ID_TOOL_ERASE, "&Erase");
  pTools->addSeparator();
  checkable(pTools, V::ID_TOOL_LENGTH3D, "Length 3&D");
  checkable(pTools, V::ID_TOOL_LENGTH, "&Length");
  checkable(pTools, V::ID_TOOL_ANGLE, "&Angle");
  pTools->addSeparator();
  checkable(pTools, V::ID_TOOL_MAGNIFY, "&Magnifying Glass");
  // The measurement toolbar's annotation jumps.
  QToolBar* pMeasure = pMain->addToolBar(QStringLiteral("Measurement Toolbar"));
  pMeasure->addAction(AddCommand(V::ID_PREVIOUS_ANNOTATION, QStringLiteral("Previous Annotation")));
  pMeasure->addAction(AddCommand(V::ID_NEXT_ANNOTATION, QStringLiteral("Next Annotation")));

  QMenu* pHelp = pMain->menuBar()->addMenu(QStringLiteral("&Help"));
  pHelp->addAction(AddCommand(ID_HELP_CONTENTS, QStringLiteral("Pellar Help..."), QKeySequence(Qt::Key_F1)));
  pHelp->addAction(AddCommand(ID_APP_ABOUT, QStringLiteral("&About Pellar...")));
  return 0;
}

}  // namespace pellar
