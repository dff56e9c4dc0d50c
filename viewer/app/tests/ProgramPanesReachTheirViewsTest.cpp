// The program as Voxa starts it on the demo task: the profile pane's image statistics, settings
// edits that act on the views at once, the XYZ view's DICOM series through the file pane, and the
// binning warning of a load whose binning the library raised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/FileView.h"
#include "viewer/panels/ImageProfileView.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/recon/widgets/ZRKDResliceDialog.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/xyz/XYZView.h"

namespace program_panes {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::FindWindowOf;
using apptest::PumpUntil;

// The output of /usr/bin/python3 running the script.
std::string RunPython(const fs::path& script) {
  std::string out, command = orvtest::kPython;
  command.append(" ").append(orvtest::Quote(script));
  orvtest::RunCommand(command, &out);
  return out;
}

// An event as the library sends it: the node's children carry the attribute "value".
CXmlBin LibraryEvent(const std::string& strName, const std::vector<std::pair<std::string, std::string>>& values) {
  CNode node(strName);
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin bin;
  bin.SetNode(node);
  return bin;
}

template <class T>
T* ViewOf(CSellanDoc& doc) {
  for (plat::ui::IDocumentView* p : doc.GetViews())
    if (auto* pView = dynamic_cast<T*>(p)) return pView;
  return nullptr;
}

// The program started on a small demo task (40 x 36 x 30 voxels of 0.5 mm) as the user starts it.
class ProgramPanes : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5, options.noise = 20;
    apptest::UseProgramFolder(m_dir, {.pTask = &options});
    ResetViewerGlobals();
  }
  // Starts the program and waits for the demo's load to end.
  bool Start() {
    m_pApp = std::make_unique<CSellanApp>(
        (apptest::AcceptCautionDialog(), plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string())),
        std::vector<std::wstring>{});
    if (!m_pApp->InitInstance()) return false;
    pFrame = dynamic_cast<CMainFrame*>(m_pApp->m_pMainWnd);
    pDoc = pFrame ? dynamic_cast<CSellanDoc*>(pFrame->GetActiveDocument()) : nullptr;
    pTabs = pDoc ? ViewOf<CMainTabView>(*pDoc) : nullptr;
    return pDoc && pTabs && PumpUntil([&] { return Loaded(); });
  }
  bool Loaded() const { return apptest::Loaded(*pDoc); }
  void TearDown() override {
    if (m_pApp) m_pApp->ExitInstance();
    m_pApp.reset();
    ResetViewerGlobals();
  }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("programpanes");
  plat::ui::MessageBoxRecorder m_boxes;
  std::unique_ptr<CSellanApp> m_pApp;
  CMainFrame* pFrame = nullptr;
  CSellanDoc* pDoc = nullptr;
  CMainTabView* pTabs = nullptr;
};

// The number of a statistics line ("Average:   -512.25 [HU]").
double LineNumber(const std::wstring& line) {
  const std::size_t colon = line.find(L':');
  std::wistringstream in(line.substr(colon + 1));
  std::wstring word;
  in >> word;
  return plat::ParseDouble(plat::ToUtf8(word));
}

// A click on the Z window shows that window's image statistics in the profile pane: the average
// lies between the minimum and the maximum and is the average of the window's pixels as numpy
// takes it, in the density calibration of the volume.
TEST_F(ProgramPanes, ProfilePaneShowsTheImageAverageBetweenItsMinimumAndMaximum) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  ASSERT_TRUE(Start());
  pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pXYZ->m_pWndZ && pXYZ->m_pWndZ->GetImageMean() != -1.0; }))
      << "the Z window holds its final image";
  pFrame->GetDockingPaneManager()->ShowPane(ID_PANE_IMAGE_PROFILE);
  QCoreApplication::processEvents();
  CImageProfileView* pProfile = FindWindowOf<CImageProfileView>();
  ASSERT_NE(pProfile, nullptr) << "the profile pane is made when it is first shown";

  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  QWidget* pWidget = pZ->GetWidget();
  const QPoint corner(pWidget->width() / 8, pWidget->height() / 8);
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, corner);
  PumpFor(std::chrono::milliseconds(200));
  const std::vector<std::wstring>& lines = pProfile->GetStatistics().GetLines();
  ASSERT_GE(lines.size(), 3u) << "the click showed the window's statistics";
  const double dMin = LineNumber(lines[0]), dMax = LineNumber(lines[1]), dAverage = LineNumber(lines[2]);
  EXPECT_LE(dMin, dAverage) << plat::ToUtf8(lines[2]);
  EXPECT_LE(dAverage, dMax) << plat::ToUtf8(lines[2]);

  // numpy on the same pixels: the 16-bit values stand for data values v x 7999 / 65535.
  const CArray2D<unsigned short>& raw = pZ->m_a2dRawImage;
  std::ofstream values(m_dir / "pixels.txt");
  for (int y = 0; y < raw.YLen(); ++y)
    for (int x = 0; x < raw.XLen(); ++x) values << raw(x, y) << (x + 1 == raw.XLen() ? '\n' : ' ');
  values.close();
  const CHounsfieldUnits& hu = pDoc->m_hounsfieldUnits;
  const fs::path script = m_dir / "average.py";
  std::ofstream(script) << "import numpy as np\n"
                        << "a = np.loadtxt('" << (m_dir / "pixels.txt").string() << "')\n"
                        << "m = np.trunc(a.mean())\n"
                        << "print('%.2f' % (m * 7999.0 / 65535.0 * " << plat::FormatDouble("%.17g", hu.dSlope)
                        << " + " << plat::FormatDouble("%.17g", hu.dIntercept) << "))\n";
  const double dExpected = plat::ParseDouble(RunPython(script));
  EXPECT_NEAR(dAverage, dExpected, 0.011) << plat::ToUtf8(lines[2]);
}

// Settings pane edits reach the SLNR axial view at once: the wheel steps by the new axial depth,
// and the attitude lock of a finished arch curve follows "Lock Attitude when Spline Exists".
TEST_F(ProgramPanes, SettingsEditsActOnTheAxialViewAtOnce) {
  ASSERT_TRUE(Start());
  pTabs->ShowLayout(CMainTabView::LAYOUT_SLNR);
  auto* pBar = static_cast<CXTPShortcutBar*>(pFrame->GetShortcutBar());
  ASSERT_NE(pBar, nullptr);
  pBar->SelectItem(pBar->FindItem(ID_CATEGORY_SETTINGS));
  auto* pSettings = ViewOf<CApplicationSettingsView>(*pDoc);
  CAxialView* pAxial = FindWindowOf<CAxialView>();
  ASSERT_TRUE(pSettings && pAxial);
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pAxial->GetWindow() && pAxial->GetWindow()->HasImage(); }));
  CXTPPropertyGrid& grid = pSettings->m_wndGrid;

  // The wheel over the axial image moves the slice by the axial depth just entered.
  auto wheelStep = [&] {
    QWidget* pImage = pAxial->GetWindow()->GetWidget();
    const QPoint inside = pImage->rect().center();
    // The attitude the wheel steps (the view may turn to another one afterwards).
    CAttitude& stepped = pAxial->CurrentAttitude();
    const C3DVectorD before = stepped.v3dpoi;
    QWheelEvent wheel(QPointF(inside), QPointF(pImage->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pImage, &wheel);
    PumpFor(std::chrono::milliseconds(100));
    return (stepped.v3dpoi - before).Length();
  };
  for (const int depth : {3, 5}) {
    SCOPED_TRACE(depth);
    apptest::TypeIntoRow(grid, grid.FindItem(489), QString::number(depth));
    EXPECT_EQ(pDoc->GetViewSettings().ivxSliceDepthAxial, depth);
    EXPECT_NEAR(wheelStep(), depth, 1e-3) << "one notch steps by the new depth";
  }

  // "Window Sharpness" is the step the histogram's sharpness spin takes.
  apptest::TypeIntoRow(grid, grid.FindItem(517), QStringLiteral("0.25"));
  EXPECT_DOUBLE_EQ(pDoc->m_dWindowSharpnessStep, 0.25);

  // An arch curve drawn with the spline tool: three clicks and a double click on the axial image.
  auto drawCurve = [&] {
    pDoc->SetModifiedFlag(FALSE);
    pDoc->SetToolMode(5, 0);
    QWidget* pImage = pAxial->GetWindow()->GetWidget();
    const int w = pImage->width(), h = pImage->height();
    for (const QPoint p : {QPoint(w / 4, h / 2), QPoint(w / 2, h / 3), QPoint(3 * w / 4, h / 2)})
      QTest::mouseClick(pImage, Qt::LeftButton, {}, p);
    QTest::mouseDClick(pImage, Qt::LeftButton, {}, QPoint(3 * w / 4, h / 2));
    PumpFor(std::chrono::milliseconds(300));
  };
  CAxialImageData* pData = pDoc->GetAxialImageData(SLNR_CURVE_ID);
  ASSERT_NE(pData, nullptr);
  drawCurve();
  CXTPPropertyGridItem* pLock = grid.FindItem(438);
  ASSERT_NE(pLock, nullptr);
  for (const bool bLock : {false, true}) {
    SCOPED_TRACE(bLock);
    if ((pLock->GetValue() == L"True") != bLock) apptest::OpenRowEditor(grid, pLock);  // a check row toggles
    EXPECT_EQ(pDoc->GetViewSettings().bAutoLockAttitudeWhenSplineExists != FALSE, bLock);
    drawCurve();
    EXPECT_EQ(pData->IsAttitudeLocked() != FALSE, bLock) << "the new curve follows the edited setting";
  }
}

// The XYZ view's "Select..." DICOM series from the file pane: a stored 2 ("off and fixed") shows
// the X axis off and stays, the dialog previews the slices in the view's windows, and after the
// request D-HDD, D-PACS and Reslice stay enabled with the host's allowed values.
TEST_F(ProgramPanes, XYZDicomSeriesKeepsTheAllowedValuesAndShowsFixedChoices) {
  const fs::path slices = m_dir / "slices";
  fs::create_directories(slices);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strSliceFolder",
                             plat::FromUtf8(slices.string()));
  for (const auto& [name, value] : {std::pair{L"iDicomSliceX", 2u}, {L"iDicomSliceY", 1u}, {L"iDicomSliceZ", 1u},
                                    {L"iDicomSliceSeparate", 0u}})
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState", name, value);
  ASSERT_TRUE(Start());
  pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pXYZ->m_pWndZ && pXYZ->m_pWndZ->HasImage(); }));

  // The host's reply to the reslice-parameter request gives the allowed values (read by the host
  // link's reply reader into the document's record, as its request does with a host).
  const std::string range = "<dmmDefault value=\"0.5\"/><dmmPitch value=\"0.25\"/><iIndexMin value=\"1\"/>"
                            "<iIndexMax value=\"4\"/>";
  ASSERT_TRUE(CNexaInterface::ParseResliceParameters(
      "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CCommonXmlMethodReturnValue>\n<ulReturnValue value=\"0\"/>\n"
      "<strErrorString value=\"\"/>\n<GetParameters_SliceVolume><SliceParametersCandidate><Thickness>" +
      range + "</Thickness><OutputInterval>" + range +
      "</OutputInterval></SliceParametersCandidate></GetParameters_SliceVolume></CCommonXmlMethodReturnValue>\n",
      pDoc->GetZRKDResliceData()));
  auto* pFiles = ViewOf<CFileView>(*pDoc);
  ASSERT_NE(pFiles, nullptr);
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  auto buttonsEnabled = [&] {
    return pFiles->m_btnDicomSave.IsWindowEnabled() && pFiles->m_btnDicomStore.IsWindowEnabled() &&
           pFiles->m_btnReslice.IsWindowEnabled();
  };
  ASSERT_TRUE(buttonsEnabled()) << "the host's values enable the buttons";

  // "Select..." of D-HDD (33375): the dialog as the XYZ view opens it.
  bool bSeen = false, bXChecked = true, bYChecked = false, bPreviewed = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* pDialog = dynamic_cast<CZRKDResliceDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    if (!pDialog || bSeen) return;
    bSeen = true;
    bXChecked = pDialog->m_checkX.GetCheck() == BST_CHECKED;
    bYChecked = pDialog->m_checkY.GetCheck() == BST_CHECKED;
    const QImage before = pXYZ->m_pWndZ->GetWidget()->grab().toImage();
    QTest::mouseClick(pDialog->m_radioCount.GetWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    bPreviewed = pXYZ->m_pWndZ->GetWidget()->grab().toImage() != before;
    QTest::mouseClick(pDialog->m_btnOK.GetWidget(), Qt::LeftButton);
  });
  poll.start();
  ASSERT_TRUE(pFiles->OnCmdMsg(33375, CN_COMMAND, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return bSeen && !QApplication::activeModalWidget(); }, std::chrono::seconds(30)));
  poll.stop();
  EXPECT_FALSE(bXChecked) << "a stored 2 is off";
  EXPECT_TRUE(bYChecked);
  EXPECT_TRUE(bPreviewed) << "the count shows the slice positions in the Z window";
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState").ReadDWord(L"iDicomSliceX", 9), 2u)
      << "a fixed choice is not written";
  EXPECT_TRUE(pDoc->GetZRKDResliceData().IsValid()) << "the allowed values stay";
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_TRUE(buttonsEnabled()) << "D-HDD, D-PACS and Reslice stay enabled";
}

// A load whose binning the library raised shows the warning over the main window (strings 453
// and 178) while bShowBinningChangedWarning is set; its check box turns the warning off.
TEST_F(ProgramPanes, RaisedBinningShowsTheWarningUntilTheUserTurnsItOff) {
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bShowBinningChangedWarning",
                            1);
  ASSERT_TRUE(Start());
  CRenderingEngine* pEngine = pDoc->GetDocumentEngine() ? pDoc->GetDocumentEngine()->GetRenderingEngine() : nullptr;
  ASSERT_NE(pEngine, nullptr);
  const int iAsked = pDoc->m_filterSlice.iBinning;
  const CVolumeInfo volume = ViewerGlobals().volume;
  auto text = [](double d) { return plat::FormatDouble("%.17g", d); };
  const CXmlBin event = LibraryEvent(
        "OnLoadVolumeFinished",
        {{"ulReturnValue", "0"},
         {"VolumeInfo/bBinningChanged", "1"},
         {"VolumeInfo/iBinning", std::to_string(iAsked + 1)},
         {"VolumeInfo/iBinningForRavo", std::to_string(pDoc->m_filterRavo.iBinning)},
         {"VolumeInfo/iXLen", text(volume.m_dXLen)},
         {"VolumeInfo/iYLen", text(volume.m_dYLen)},
         {"VolumeInfo/iZLen", text(volume.m_dZLen)},
         {"VolumeInfo/iOriginalXLen", text(volume.m_dOriginalXLen)},
         {"VolumeInfo/iOriginalYLen", text(volume.m_dOriginalYLen)},
         {"VolumeInfo/iOriginalZLen", text(volume.m_dOriginalZLen)},
         {"VolumeInfo/dVoxelSizeX", text(volume.m_dVoxelSizeX)},
         {"VolumeInfo/dVoxelSizeY", text(volume.m_dVoxelSizeY)},
         {"VolumeInfo/dVoxelSizeZ", text(volume.m_dVoxelSizeZ)},
         {"VolumeInfo/fF2SSlope", text(volume.m_dF2SSlope)},
         {"VolumeInfo/fF2SIntercept", text(volume.m_dF2SIntercept)},
         {"VolumeInfo/fS2HuSlope", text(pDoc->m_hounsfieldUnits.dSlope)},
         {"VolumeInfo/fS2HuIntercept", text(pDoc->m_hounsfieldUnits.dIntercept)},
         {"VolumeInfo/iHuValueReliability", std::to_string(pDoc->m_hounsfieldUnits.iReliability)}});

  std::vector<QString> shown;
  bool bChecked = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* pModal = QApplication::activeModalWidget();
    if (!pModal) return;
    shown.clear();
    for (QLabel* pLabel : pModal->findChildren<QLabel*>())
      if (!pLabel->text().isEmpty()) shown.push_back(pLabel->text());
    if (auto* pBox = pModal->findChild<QCheckBox*>()) {
      QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(4, pBox->height() / 2));
      bChecked = pBox->isChecked();
    }
    for (QPushButton* pButton : pModal->findChildren<QPushButton*>())
      if (pButton->isVisible()) {
        QTest::mouseClick(pButton, Qt::LeftButton);
        break;
      }
  });
  poll.start();
  pEngine->OnLoadVolumeFinished(event);
  poll.stop();
  ASSERT_FALSE(shown.empty()) << "the warning was shown";
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      QStringLiteral("There was insufficient memory to load the volume with the settings chosen.")),
            shown.end());
  const QString content = QStringLiteral(
                              "The binning value has been automatically increased from %1 to %2 in order to allow the "
                              "volume to load.")
                              .arg(iAsked)
                              .arg(iAsked + 1);
  EXPECT_NE(std::find(shown.begin(), shown.end(), content), shown.end());
  EXPECT_TRUE(bChecked);
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings").ReadDWord(L"bShowBinningChangedWarning", 9),
            0u)
      << "the ticked box turns the warning off";
  EXPECT_EQ(pDoc->m_filterSlice.iBinning, iAsked + 1) << "the reported binning is kept";
  PumpUntil([&] { return Loaded(); });
}

}  // namespace program_panes
