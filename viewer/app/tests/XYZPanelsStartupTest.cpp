// The XYZ panels, outputs and the older renderer's states in the program as Voxa starts it on a
// small demo task: the shortcut bar holds the real XYZ layout and 3D settings panels, their
// controls change the document, the frame's copy command reaches the XYZ view and the clipboard,
// and a "Ravo.xml" state of the task opens through the program's importer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/RavoSettingsView.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/xyz/XYZView.h"

namespace xyz_panels_startup {

namespace fs = std::filesystem;
using apptest::FindWindowOf;
using apptest::PumpUntil;

TEST(XYZPanelsStartup, PanelsOutputsAndOlderStatesWorkInTheProgram) {
  orvtest::QtApp();
  orvtest::ScopedRegistry registry;
  const fs::path dir = orvtest::MakeTempDir("xyzpanels");
  demo::PhantomOptions options;
  options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5, options.noise = 0;
  apptest::UseProgramFolder(dir, {.pTask = &options});
  ResetViewerGlobals();

  CSellanApp app((apptest::AcceptCautionDialog(), plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string())), {});
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  auto* pDoc = dynamic_cast<CSellanDoc*>(pFrame->GetActiveDocument());
  ASSERT_NE(pDoc, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return apptest::Loaded(*pDoc); }));
  for (plat::ui::IDocumentView* pView : pDoc->GetViews())
    if (auto* pTabs = dynamic_cast<IMainTabLayouts*>(pView)) pTabs->ShowLayout(0);
  QCoreApplication::processEvents();
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);

  // The shortcut bar made the real panels.
  CXYZLayoutView* pLayout = FindWindowOf<CXYZLayoutView>();
  CRavoSettingsView* pSettings = FindWindowOf<CRavoSettingsView>();
  ASSERT_NE(pLayout, nullptr);
  ASSERT_NE(pSettings, nullptr);
  EXPECT_TRUE(pLayout->m_btnCursor.IsWindowEnabled());
  const BOOL bOverlay = pDoc->m_ravoImageData.bShowOverlay;
  pLayout->m_btnCursor.Click();
  EXPECT_NE(pDoc->m_ravoImageData.bShowOverlay, bOverlay);
  pSettings->m_sliderPitch.SetPos(3);
  pSettings->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 3),
                         reinterpret_cast<LPARAM>(pSettings->m_sliderPitch.GetSafeHwnd()));
  EXPECT_DOUBLE_EQ(pDoc->m_ravoImageData.dCastingStep, 0.3);

  // "Copy all" through the frame's command routing puts the layout picture on the clipboard, once
  // the XYZ tab's windows have their images.
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    return pXYZ->m_pWndZ && pXYZ->m_pWndZ->HasImage() && pXYZ->m_pWndY->HasImage() && pXYZ->m_pWndX->HasImage();
  }));
  EXPECT_TRUE(pXYZ->IsWindowVisible());
  QGuiApplication::clipboard()->clear();
  pFrame->OnCmdMsg(33132, CN_COMMAND, nullptr);
  const QMimeData* pMime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(pMime, nullptr);
  EXPECT_TRUE(pMime->hasImage());
  ASSERT_EQ(pMime->urls().size(), 1);
  EXPECT_EQ(fs::path(pMime->urls().front().toLocalFile().toStdString()).filename().string().substr(0, 8), "XYZView_");

  // A state of the older renderer in the task's "Ravo.xml" opens through the program's importer.
  std::ofstream(dir / "task" / "Ravo.xml")
      << "<?xml version='1.0' encoding='utf-8'?><RAVO_STATUS_SERIES><RAVO_STATUS name='Old{R7}' version='2'>"
         "<COMMENT value='Old'/><DATETIME value='March 4, 2021 9:05:07'/>"
         "<LIGHT><BLENDINGWEIGHT value='0.5'/></LIGHT><GSLUT><WINDOWWIDTH value='2000'/></GSLUT>"
         "</RAVO_STATUS></RAVO_STATUS_SERIES>";
  EXPECT_TRUE(pDoc->ReadLegacyXMLFile(plat::FromUtf8((dir / "task").string()), L"R7"));
  EXPECT_EQ(pDoc->m_dtLoaded.date().year(), 2021);
  app.ExitInstance();
  ResetViewerGlobals();
}

}  // namespace xyz_panels_startup
