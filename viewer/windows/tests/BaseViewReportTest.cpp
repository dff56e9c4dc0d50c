// The view base's saves for the host (with report, for a description, for DICOM) against a recording
// host link, and the active object's context menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/windows/BaseView.h"
#include "viewer/windows/BitmapWnd.h"

namespace baseview_report_test {

namespace fs = std::filesystem;

std::wstring W(const fs::path& path) { return plat::FromUtf8(path.string()); }

// Stands in for the host: it stores the arguments of each event and answers the XML requests with
// a short marker and the image path, so a test can tell which request was made and for which file.
class CHostRecorder : public CStandAloneHostLink {
 public:
  void FireImageSaved(const CSavedImageInfo& image, const std::wstring& strPatientID) override {
    saved.push_back(image);
    patients.push_back(strPatientID);
  }
  std::wstring MakeImageXml(const CSavedImageInfo& image) override { return L"<IMAGE>" + image.strImagePath; }
  std::wstring MakeSliceImageXml(const CSliceImageInfo& image) override { return L"<SLICE>" + image.strImagePath; }
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring& strPatientID,
                               const std::wstring& strCTTaskID, BOOL bWriteToHDD, const std::wstring& strFolder,
                               const std::wstring& strComments) override {
    dicom.push_back(images);
    // Joined with bars so that one comparison covers the five arguments; the flag appears as a
    // number, 0 for FALSE.
    dicomIds.push_back(strPatientID + L"|" + strCTTaskID + L"|" + std::to_wstring(bWriteToHDD) + L"|" + strFolder +
                       L"|" + strComments);
  }
  std::vector<CSavedImageInfo> saved;
  std::vector<std::wstring> patients;
  std::vector<std::vector<std::wstring>> dicom;
  std::vector<std::wstring> dicomIds;
};

// A view that records the menu it would show and picks nothing.
class CMenuRecordingView : public CBaseView {
 public:
  // Answers at once instead of opening a popup, which would wait for a user; 0 stands for no
  // command chosen.
  UINT TrackObjectMenu(const CMenu& menu, CPoint point) override {
    shown.push_back(menu.GetItemTexts());
    points.push_back(point);
    return 0;
  }
  std::vector<std::vector<std::wstring>> shown;
  std::vector<CPoint> points;
};

// Gives each test a document with a recording host and a 30 x 20 pixel window. The members are
// destroyed in reverse order, so the window and the view go before the document they point to, and
// the registry scope ends last.
class BaseViewReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before any widget is made.
    orvtest::QtApplication<QApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    auto host = std::make_unique<CHostRecorder>();
    // Taken before the move, which empties `host`; the pointer is good only while the document
    // keeps this link.
    pHost = host.get();
    doc->SetHostLink(std::move(host));
    doc->m_szPatientID = L"P-17";
    doc->m_szCTTaskID = L"T-9";
    view.SetDocument(doc.get());
    wnd = std::make_unique<CBitmapWnd>(1, L"W1", doc.get());
    // The bounds are inclusive, so 0 to 29 and 0 to 19 give 30 columns and 20 rows, matching the
    // plane's size below.
    CArray2D<unsigned short> raw(0, 29, 0, 19);
    C3DSlicePlane plane;
    // At 0.25 mm per voxel the image measures 7.5 x 5 mm, the size the report test expects.
    plane.fWidthVx = 30, plane.fHeightVx = 20, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    wnd->AddRawImage(plane, raw, nullptr);
    wnd->m_a2dRGBImage.SetBoundsWithMode(0, 29, 0, 19, 0);
    // Height over width, in line with the 30 x 20 image.
    wnd->m_dAspectRatio = 20.0 / 30.0;
    dir = orvtest::MakeTempDir("baseview_report");
  }
  // Runs before the fixture's members are destroyed, so the globals are reset while the document
  // and window still exist.
  void TearDown() override { ResetViewerGlobals(); }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CHostRecorder* pHost = nullptr;
  CMenuRecordingView view;
  std::unique_ptr<CBitmapWnd> wnd;
  fs::path dir;
};

TEST_F(BaseViewReportTest, SavedPicturesAreReportedToTheHost) {
  plat::ui::MessageBoxRecorder boxes;
  // The folder "missing" is not created, so saving there has to fail.
  const fs::path missing = dir / "missing" / "b.bmp";
  // Announced before the save that causes it; the check of Failures at the end covers this message
  // and would also show an unexpected one.
  boxes.Expect(L"An error occured while saving " + W(missing) + L".", MB_ICONERROR, MB_OK, IDOK);

  ASSERT_TRUE(view.SaveImageAndReport(W(dir / "a.bmp"), wnd.get(), L"note", 7, FALSE));
  ASSERT_EQ(pHost->saved.size(), 1u);
  // The reference stays good because nothing is added to the list while it is used; the failing
  // save below comes after its last use.
  const CSavedImageInfo& image = pHost->saved[0];
  EXPECT_EQ(image.strImagePath, W(dir / "a.bmp"));
  EXPECT_EQ(image.iType, 7);
  EXPECT_EQ(image.iWidthPx, 30);
  EXPECT_EQ(image.iHeightPx, 20);
  // 30 pixels at 0.25 mm each; the height is 20 x 0.25 = 5.
  EXPECT_DOUBLE_EQ(image.dmmWidth, 7.5);
  EXPECT_DOUBLE_EQ(image.dmmHeight, 5.0);
  EXPECT_EQ(image.strComments, L"note");
  // The metadata goes beside the picture under the same name with the extension xml, and the host
  // is told its path.
  EXPECT_EQ(image.strMetadataPath, W(dir / "a.xml"));
  EXPECT_TRUE(fs::exists(dir / "a.xml"));
  EXPECT_EQ(pHost->patients[0], L"P-17");

  EXPECT_FALSE(view.SaveImageAndReport(W(missing), wnd.get(), L"", 7, FALSE));
  // Still the one report from before: a failed save must not reach the host.
  EXPECT_EQ(pHost->saved.size(), 1u);
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();

  // For the host's description: the same save, no message on failure.
  EXPECT_EQ(view.SaveImageForHost(W(dir / "c.bmp"), wnd.get(), L"", 1, TRUE), L"<IMAGE>" + W(dir / "c.bmp"));
  // The metadata file is written on this path as well, though the host gets its element as the
  // return value and no event.
  EXPECT_TRUE(fs::exists(dir / "c.xml"));
  EXPECT_EQ(view.SaveImageForHost(W(dir / "missing" / "d.bmp"), wnd.get(), L"", 1, TRUE), L"");
  EXPECT_EQ(pHost->saved.size(), 1u);  // no event for either
}

// One 16-bit save that succeeds and one 8-bit save that fails; only the first may reach the host.
TEST_F(BaseViewReportTest, DicomFilesAreReportedAsOneElementLists) {
  plat::ui::MessageBoxRecorder boxes;
  const fs::path missing = dir / "missing" / "r.raw";
  boxes.Expect(L"An error occured while saving " + W(missing) + L".", MB_ICONERROR, MB_OK, IDOK);
  ASSERT_TRUE(view.SaveImageForDICOM(W(dir / "r.raw"), wnd.get(), L"AXIAL", 2, 4000, 1000, 16, FALSE, FALSE));
  // Two bytes for each of the 600 pixels make 1200, so the raw file has no header.
  EXPECT_EQ(fs::file_size(dir / "r.raw"), 30u * 20u * 2u);
  ASSERT_EQ(pHost->dicom.size(), 1u);
  EXPECT_EQ(pHost->dicom[0], std::vector<std::wstring>{L"<SLICE>" + W(dir / "r.raw")});
  // Patient and task come from the document, then the flag 0; the closing bars enclose an empty
  // folder and an empty comment.
  EXPECT_EQ(pHost->dicomIds[0], L"P-17|T-9|0||");
  EXPECT_FALSE(view.SaveImageForDICOM(W(missing), wnd.get(), L"AXIAL", 2, 4000, 1000, 8, FALSE, FALSE));
  EXPECT_EQ(pHost->dicom.size(), 1u);
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
}

// The first request only arms the menu; then the active object's own popup is shown at the point,
// cut down by the object (a locked line loses its editing commands).
TEST_F(BaseViewReportTest, ContextMenuIsArmedFirstThenShowsTheActiveObjectsPopup) {
  // Set explicitly so that the test does not depend on the state a new document starts in.
  doc->SetContextMenuArmed(FALSE);
  EXPECT_TRUE(view.ShowObjectContextMenu(CPoint(5, 6)));
  EXPECT_TRUE(doc->IsContextMenuArmed());
  EXPECT_TRUE(view.shown.empty());
  EXPECT_FALSE(view.ShowObjectContextMenu(CPoint(5, 6)));  // armed, but no active object
  // The point is kept even though no menu was shown.
  EXPECT_EQ(view.m_ptContextMenu, CPoint(5, 6));

  // The test keeps a plain pointer and never deletes the line after handing it to the annotations.
  auto* pLine = new CLine2D(C3DVectorD(0, 0, 1), C3DVectorD(), L"", L"");
  doc->m_annotations.AddObject(pLine, TRUE, FALSE);
  // Selecting the line is what makes it the document's active object, as the next check confirms.
  doc->m_annotations.SetSelection(pLine, FALSE);
  ASSERT_EQ(doc->GetActiveObject(), pLine);
  EXPECT_TRUE(view.ShowObjectContextMenu(CPoint(40, 50)));
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.points[0], CPoint(40, 50));
  // The expected texts are loaded from the menu resource, so the test follows changes to the menu.
  // An unlocked line must keep the whole first popup.
  const std::unique_ptr<CMenu> menu = CMenu::LoadMenu(IDR_OBJECT_CONTEXT_MENU);
  ASSERT_TRUE(menu);
  EXPECT_EQ(view.shown[0], menu->GetSubMenu(0)->GetItemTexts());

  pLine->bLocked = TRUE;
  EXPECT_TRUE(view.ShowObjectContextMenu(CPoint(1, 2)));
  ASSERT_EQ(view.shown.size(), 2u);
  // Compares only the number of items, so the test does not fix which commands a locked line
  // loses.
  EXPECT_LT(view.shown[1].size(), view.shown[0].size());
}

}  // namespace baseview_report_test
