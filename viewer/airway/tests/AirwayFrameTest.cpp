// The airway frame: its two layouts and pane sizes, the command states, snapshot routing, the
// composed picture, copy, save and export, and the print hand-over of the views.
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <filesystem>

#include "AirwayFixture.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/TempFolder.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/airway/AirwayColorScaleView.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "../../slices/tests/SliceTestSupport.h"

namespace airwaytest {

namespace fs = std::filesystem;

// A print job that keeps the records handed to it.
class CRecordingJob : public IVarnelJob, public IPrintImageList {
 public:
  // Both folder getters return this one folder, so a picture written for the job lands where the
  // test looks for it.
  explicit CRecordingJob(std::wstring folder) : m_folder(std::move(folder)) {}
  std::wstring GetFolder() const override { return m_folder; }
  BOOL WriteXmlFiles() override { return TRUE; }
  BOOL SendToVarnel(HWND) override { return TRUE; }
  std::wstring GetStaticImagesFolder(const std::wstring&) const override { return m_folder; }
  // Keeps a copy, so a test can read the records after the view has returned.
  void Append(const CPrintImageRecord& record) override { records.push_back(record); }
  std::vector<CPrintImageRecord> records;

 private:
  std::wstring m_folder;
};

// A host link that notes the cursor shown while it is told of a saved picture.
class CCursorNotingHost : public slicetest::CRecordingHost {
 public:
  void FireImageSaved(const CSavedImageInfo& image, const std::wstring& patient) override {
    // Read before the base class records the call, so the entry is the cursor at the moment the
    // host is told.
    cursors.push_back(GetCursorId(GetCursor()));
    CRecordingHost::FireImageSaved(image, patient);
  }
  std::vector<std::uintptr_t> cursors;
};

// Message boxes noting the cursor shown while they are up.
class CCursorNotingBoxes : public plat::ui::MessageBoxRecorder {
 public:
  int Show(const plat::ui::MessageBoxRequest& request) override {
    cursors.push_back(GetCursorId(GetCursor()));
    return MessageBoxRecorder::Show(request);
  }
  std::vector<std::uintptr_t> cursors;
};

// Runs the frame on the fixture's document with two different fixed times: the data set was loaded
// on 2024-05-01 at 14:05:33, and the frame's clock stands at 2025-02-03 09:08:07. The date in a
// file name therefore tells which of the two it was made from.
class AirwayFrameTest : public AirwayFixture {
 protected:
  void SetUp() override {
    AirwayFixture::SetUp();
    RegisterAirwayFrame();
    doc->SetEngine(std::make_unique<CMarkingEngine>());
    doc->m_dtLoaded = QDateTime(QDate(2024, 5, 1), QTime(14, 5, 33));
    temp = fs::path(::testing::TempDir()) / "airway_frame_tmp";
    // Files left by an earlier run would otherwise satisfy the tests that look for a file here, or
    // break those that expect none.
    fs::remove_all(temp);
    ASSERT_TRUE(SetTempFolder(temp.wstring()));
    auto pHost = std::make_unique<slicetest::CRecordingHost>();
    // The document owns the link. This pointer only reads it, and has to be set anew when a test
    // gives the document another one.
    host = pHost.get();
    doc->SetHostLink(std::move(pHost));
  }
  void TearDown() override {
    // The document lists the frame by plain pointer, so the frame leaves the list before it is
    // destroyed. The base class comes last because the document is still needed here.
    if (frame) doc->RemoveView(frame.get());
    frame.reset();
    SetTempFolder(L"");
    AirwayFixture::TearDown();
  }
  // Call it once in a test: a second call would destroy the first frame while the document still
  // lists it. The layout is set last, when the initial update has run.
  CAirwayFrame& Open(int nLayout, int cx = 1000, int cy = 800) {
    frame = std::make_unique<CAirwayFrame>();
    doc->AddView(frame.get());
    EXPECT_TRUE(frame->Create(nullptr, CRect(0, 0, cx, cy), 0xE903, true));
    frame->OnInitialUpdate();
    // Pictures saved to the host are named by this clock, as in XSlice_20250203_0908. Exports,
    // copies and print files take the load time of the data set instead.
    frame->m_clock = [] { return QDateTime(QDate(2025, 2, 3), QTime(9, 8, 7)); };
    frame->SetPaneLayout(nLayout);
    return *frame;
  }
  // The views' windows made, 400 x 400 slices in every slice view and, after a marking, a 400 x 400
  // volume rendering.
  void FillImages(int w = 400, int h = 400) {
    // Three pairs of points, one pair along each axis. They span 32 in x, 24 in y and, from 4 to
    // 28, 24 in z.
    const std::vector<C3DVectorD> box = {{-16, 0, 0}, {16, 0, 0}, {0, -12, 0}, {0, 12, 0}, {0, 0, 4}, {0, 0, 28}};
    ASSERT_TRUE(doc->MakeAirwayMarkingRavo(box));
    // This update makes the views' windows, so it comes before the images, which the document
    // hands over by view id and window suffix.
    doc->UpdateAllViews(nullptr, kVolumeSet, nullptr);
    Deliver(frame->m_pZView, L"ViewU", w, h);
    Deliver(frame->m_pYView, L"ViewF", w, h);
    // Each X view has its own id and needs its own image. With both filled, either layout finds an
    // X image.
    Deliver(frame->m_pLeftXView, L"ViewR", w, h);
    Deliver(frame->m_pRightXView, L"ViewR", w, h);
    // The volume rendering is a colour image and has its own entry point in the document, so
    // Deliver, which makes 16-bit slices, cannot hand it over.
    CArray2D<RGBQUAD> image(0, w - 1, 0, h - 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image(x, y) = RGBQUAD{40, 90, 200, 0};
    C3DSlicePlane plane;
    plane.bHighResolution = TRUE;
    plane.fWidthVx = static_cast<float>(w), plane.fHeightVx = static_cast<float>(h), plane.fMMPerVoxel = 0.25;
    doc->OnRavoRendered(plane, image, frame->m_pRavoView->GetViewIdText() + L".ViewRavo");
  }
  // Asks whether the pane would be visible if the frame were, so the answer does not depend on the
  // frame being on the screen.
  bool Shown(CWnd* pView) const { return pView->GetWidget()->isVisibleTo(frame->GetWidget()); }
  // Sends the frame the same update request a menu would. The result is empty when no handler set
  // a state, which keeps "left alone" apart from "disabled".
  std::optional<bool> StateOf(UINT nID) const {
    CCmdUI ui(nID);
    frame->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
    return ui.m_enabled;
  }
  static int Column0(ST_SplitterWnd* p) {
    int cur = 0, min = 0;
    p->GetColumnInfo(0, cur, min);
    return cur;
  }
  static int Row0(ST_SplitterWnd* p) {
    int cur = 0, min = 0;
    p->GetRowInfo(0, cur, min);
    return cur;
  }
  // Runs ImageMagick's identify, so the written file is judged by a program other than the one
  // that wrote it. In the formats used here %m is the file type, %w and %h the size and %Q the
  // JPEG quality. The path stands in single quotes and must not contain one.
  static std::string Identify(const fs::path& file, const char* format) {
    std::string out;
    orvtest::RunCommand("identify -format '" + std::string(format) + "' '" + file.string() + "'", &out);
    return out;
  }

  fs::path temp;
  slicetest::CRecordingHost* host = nullptr;
  std::unique_ptr<CAirwayFrame> frame;
};

TEST_F(AirwayFrameTest, LayoutsShowTheirPanesAtTheirSizes) {
  ASSERT_NE(CRuntimeClass::FromName("CAirwayFrame"), nullptr) << "registered by name";
  CAirwayFrame& f = Open(1);
  ASSERT_TRUE(f.m_pLeftXView && f.m_pRightXView && f.m_pYView && f.m_pZView && f.m_pRavoView && f.GetLegend());
  EXPECT_NE(f.m_pLeftXView, f.m_pRightXView);
  struct Row {
    int layout;
    bool leftX, rightX, y, z, ravo, legend;
    int main, left, right;
    BYTE rotation;
  };
  // In layout 2 the Y row is hidden, so the left splitter's row 0 fills it.
  const Row rows[] = {{1, false, true, true, true, false, false, 500, 400, 1000, 1},
                      {2, true, false, false, true, true, true, 445, 800, 445, 0},
                      {1, false, true, true, true, false, false, 500, 400, 1000, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layout);
    f.SetPaneLayout(r.layout);
    EXPECT_EQ(f.GetPaneLayout(), r.layout);
    EXPECT_EQ(Shown(f.m_pLeftXView), r.leftX);
    EXPECT_EQ(Shown(f.m_pRightXView), r.rightX);
    EXPECT_EQ(Shown(f.m_pYView), r.y);
    EXPECT_EQ(Shown(f.m_pZView), r.z);
    EXPECT_EQ(Shown(f.m_pRavoView), r.ravo);
    EXPECT_EQ(Shown(f.GetLegend()), r.legend);
    EXPECT_EQ(Column0(f.m_pSplitterMain), r.main);
    EXPECT_EQ(Row0(f.m_pSplitterLeft), r.left);
    if (r.layout == 2) {
      EXPECT_EQ(Column0(f.m_pSplitterRight), r.right);
    }
    // The rotation switch reaches a view even while its pane is hidden, as the left X view is in
    // layout 1.
    for (CAirwaySliceView* pView : {static_cast<CAirwaySliceView*>(f.m_pLeftXView),
                                    static_cast<CAirwaySliceView*>(f.m_pYView)})
      EXPECT_EQ(pView->m_bRotationEnabled, r.rotation);
  }
  // Another value is kept; the panes stay as they were.
  f.SetPaneLayout(0);
  EXPECT_EQ(f.GetPaneLayout(), 0);
  EXPECT_TRUE(Shown(f.m_pYView));
}

TEST_F(AirwayFrameTest, CommandStatesFollowTheLayoutAndTheImages) {
  CAirwayFrame& f = Open(1);
  using Id = CAirwayFrame;
  EXPECT_EQ(StateOf(Id::ID_SAVE_ALL), std::optional<bool>(false)) << "no images yet";
  FillImages();
  struct Row {
    int layout;
    UINT id;
    bool enabled;
  };
  // All images are present by now, so these states depend on the layout alone. The Y pane belongs
  // to layout 1 and the volume rendering to layout 2, and the commands of a hidden pane are
  // disabled although its image exists.
  const Row rows[] = {{1, Id::ID_SAVE_Y, true},   {1, Id::ID_EXPORT_Y, true},   {1, Id::ID_SAVE_3D, false},
                      {1, Id::ID_EXPORT_3D, false}, {2, Id::ID_SAVE_Y, false},  {2, Id::ID_EXPORT_Y, false},
                      {2, Id::ID_SAVE_3D, true},  {2, Id::ID_EXPORT_3D, true},  {1, Id::ID_COPY_ALL, true},
                      {2, Id::ID_EXPORT_ALL, true}};
  for (const Row& r : rows) {
    f.SetPaneLayout(r.layout);
    EXPECT_EQ(StateOf(r.id), std::optional<bool>(r.enabled)) << r.layout << " " << r.id;
  }
  f.SetPaneLayout(0);
  EXPECT_EQ(StateOf(Id::ID_SAVE_ALL), std::nullopt) << "left as it is in other layouts";
}

TEST_F(AirwayFrameTest, SnapshotsOfEitherXViewSaveTheXImage) {
  CAirwayFrame& f = Open(1);
  FillImages();
  // Layout 1 shows only the right X view, yet a snapshot from the hidden left one is saved under
  // the same name and comment.
  for (CAirwaySliceView* pView : {static_cast<CAirwaySliceView*>(f.m_pLeftXView),
                                  static_cast<CAirwaySliceView*>(f.m_pRightXView)}) {
    // Emptied for each view, so that the single entry expected below comes from this pass.
    host->saved.clear();
    EXPECT_EQ(pView->SendMessage(WMU_IMAGE_SNAPSHOT, 0, reinterpret_cast<LPARAM>(pView->GetOwnWindow()->GetSafeHwnd())),
              1);
    ASSERT_EQ(host->saved.size(), 1u);
    EXPECT_EQ(host->saved[0].strComments, L"CT_X");
    // rfind from position 0 compares the start of the name only. What follows the minute is left
    // open.
    EXPECT_EQ(fs::path(host->saved[0].strImagePath).filename().wstring().rfind(L"XSlice_20250203_0908", 0), 0u);
  }
  // In the result layout the saved X image carries the legend.
  f.SetPaneLayout(2);
  host->saved.clear();
  // Sent through the Y view on purpose: the window handle in the message chooses the picture, not
  // the view that receives it.
  f.m_pYView->SendMessage(WMU_IMAGE_SNAPSHOT, 0, reinterpret_cast<LPARAM>(f.m_pLeftXView->GetOwnWindow()->GetSafeHwnd()));
  ASSERT_EQ(host->saved.size(), 1u);
  // The slice is 400 wide and the legend adds a tenth of that, 40. The next check reads the width
  // from the file itself, so record and file must agree.
  EXPECT_EQ(host->saved[0].iWidthPx, 440);
  EXPECT_EQ(QImage(QString::fromStdWString(host->saved[0].strImagePath)).width(), 440);
  // Flag 4 saves all views as one picture.
  host->saved.clear();
  f.m_pYView->SendMessage(WMU_IMAGE_SNAPSHOT, 4, 0);
  ASSERT_EQ(host->saved.size(), 1u);
  EXPECT_EQ(host->saved[0].strComments, L"CT_OTHER");
  EXPECT_EQ(fs::path(host->saved[0].strImagePath).filename().wstring(), L"AirwayView_20250203_0908.bmp");
}

TEST_F(AirwayFrameTest, StandAloneSavesBecomeExports) {
  // A host without a database has nowhere to take a saved picture, so the save commands have to
  // end in export dialogs and the host must hear of nothing.
  host->bDatabase = false;
  CAirwayFrame& f = Open(1);
  FillImages();
  plat::ui::FileDialogRecorder dialogs;
  f.SendMessage(WM_COMMAND, CAirwayFrame::ID_SAVE_ALL, 0);
  ASSERT_EQ(dialogs.Requests().size(), 1u) << "All opens the export dialog";
  // The name for all views carries the seconds of the load time, while the X export further down
  // stops at the minute.
  EXPECT_EQ(dialogs.Requests()[0].fileName, L"AirwayView_20240501_140533");
  EXPECT_EQ(dialogs.Requests()[0].defaultExt, L"*.jpg");
  // The X save posts the X export, which asks with the view's own dialog.
  f.SendMessage(WM_COMMAND, CAirwayFrame::ID_SAVE_X, 0);
  EXPECT_EQ(dialogs.Requests().size(), 1u) << "posted, not run at once";
  // Runs the posted export command. Until then only the first dialog has been asked for.
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.Requests().size(), 2u);
  EXPECT_EQ(dialogs.Requests()[1].fileName, L"XSlice_20240501_1405");
  EXPECT_TRUE(host->saved.empty());
}

TEST_F(AirwayFrameTest, ComposedResultIsOneTenthWiderForTheLegend) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HaveProgram("identify"), "identify");
  CAirwayFrame& f = Open(2);
  FillImages();
  const QImage picture = f.GetAirwayViewHBITMAP();
  // The 400 x 400 images make up a picture of 800 x 800. A tenth of its width, 80, is added on the
  // right for the legend.
  EXPECT_EQ(picture.width(), 880);
  EXPECT_EQ(picture.height(), 800);
  // Legend pixels come from the legend's bitmap at 80 x 800.
  const QImage legend = f.GetLegend()->RenderLegendBitmap(CSize(80, 800));
  // QImage takes images of different formats as unequal, so the legend is converted to the
  // picture's format first. Rendering it anew at 80 x 800 matters, as its font height follows the
  // height of the bitmap.
  EXPECT_EQ(picture.copy(800, 0, 80, 800), legend.convertToFormat(picture.format()));
  // Exports: the bitmap filter turns a .jpg name into a BMP file; JPEG is written at quality 100.
  plat::ui::FileDialogRecorder dialogs;
  // The answers are used up in order, one for each export below. The second argument is the chosen
  // filter, 1 for JPEG and 2 for bitmap, and it overrules the typed extension: typed.jpg becomes
  // typed.bmp, and picture.bmp becomes picture.jpg.
  dialogs.Answer((temp / "typed.jpg").wstring(), 2);
  dialogs.Answer((temp / "picture.bmp").wstring(), 1);
  f.OnExportAll();
  f.OnExportAll();
  EXPECT_FALSE(fs::exists(temp / "typed.jpg"));
  EXPECT_EQ(Identify(temp / "typed.bmp", "%m %w %h"), "BMP3 880 800");
  EXPECT_EQ(Identify(temp / "picture.jpg", "%m %w %Q"), "JPEG 880 100");
  // Layout 1 needs the Y image as well: without it there is no picture.
  f.SetPaneLayout(1);
  // No legend is added in layout 1, so the width stays at twice 400.
  EXPECT_EQ(f.GetAirwayViewHBITMAP().width(), 800);
  f.m_pYView->GetOwnWindow()->m_a2dRGBImage = CArray2D<RGBQUAD>();
  EXPECT_TRUE(f.GetAirwayViewHBITMAP().isNull());
}

TEST_F(AirwayFrameTest, CopyAllPutsTheFileNamedByTheDataSetTimeAndThePicture) {
  CAirwayFrame& f = Open(1);
  FillImages(200, 100);
  f.SendMessage(WM_COMMAND, CAirwayFrame::ID_COPY_ALL, 0);
  const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(pData);
  ASSERT_EQ(pData->urls().size(), 1);
  // The load time names the file here. With the frame's clock it would begin with AirwayView_2025.
  EXPECT_EQ(pData->urls()[0].fileName(), "AirwayView_20240501_1405.bmp");
  const QImage image = qvariant_cast<QImage>(pData->imageData());
  // Images of 200 x 100 in two columns and two rows give 400 x 200. The clipboard offers this
  // picture next to the file's address, so a program can paste either.
  EXPECT_EQ(image.size(), QSize(400, 200));
}

TEST_F(AirwayFrameTest, FailedWritesTellTheUserAndLeaveNoFile) {
  CAirwayFrame& f = Open(2);
  FillImages();
  plat::ui::FileDialogRecorder dialogs;
  plat::ui::MessageBoxRecorder boxes;
  // The parent folder does not exist, which makes the write fail after the dialog has been
  // answered.
  const fs::path missing = temp / "no such folder" / "out.jpg";
  dialogs.Answer(missing.wstring(), 1);
  f.OnExportImage(CAirwayFrame::ID_EXPORT_3D);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // Only the start is compared, up to the blank line. The text after it is left open.
  EXPECT_EQ(boxes.Boxes()[0].text.rfind(L"An error occured while saving " + missing.wstring() + L".\n\n", 0), 0u);
  EXPECT_FALSE(fs::exists(missing));
  // Cancel ends quietly.
  dialogs.AnswerCancel();
  f.OnExportAll();
  // Still the one box of the failed write, so the cancelled export added none.
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Saving all to the host's database and writing an export run under the wait cursor, which goes
// when they end.
TEST_F(AirwayFrameTest, SavingAndExportingAllShowTheWaitCursor) {
  auto pHost = std::make_unique<CCursorNotingHost>();
  CCursorNotingHost* pNoting = pHost.get();
  doc->SetHostLink(std::move(pHost));
  // The link given to the document in SetUp has been replaced, so the fixture's pointer must
  // follow it.
  host = pNoting;
  CAirwayFrame& f = Open(2);
  FillImages();
  const std::uintptr_t before = GetCursorId(GetCursor());
  // If the wait cursor were already up, the comparisons below would prove nothing.
  ASSERT_NE(before, IDC_WAIT);
  f.SendMessage(WM_COMMAND, CAirwayFrame::ID_SAVE_ALL, 0);
  // Exactly one entry: the host is told once, and at that moment the wait cursor is shown. The
  // next line checks that it is gone after the command.
  EXPECT_EQ(pNoting->cursors, std::vector<std::uintptr_t>{IDC_WAIT});
  EXPECT_EQ(GetCursorId(GetCursor()), before);
  // An export that cannot be written tells so while the wait cursor is up; a cancelled one never
  // shows it.
  plat::ui::FileDialogRecorder dialogs;
  CCursorNotingBoxes boxes;
  dialogs.Answer((temp / "no such folder" / "all.jpg").wstring(), 1);
  f.OnExportAll();
  dialogs.AnswerCancel();
  f.OnExportAll();
  // One entry, from the box of the failed export. The cancelled one brings up no box.
  EXPECT_EQ(boxes.cursors, std::vector<std::uintptr_t>{IDC_WAIT});
  EXPECT_EQ(GetCursorId(GetCursor()), before);
}

TEST_F(AirwayFrameTest, PrintSkipsTheAxialImageOutsideTheFirstTabUnlessSwitchedOff) {
  Open(1);
  FillImages();
  const fs::path folder = temp / "job";
  fs::create_directories(folder);
  struct Row {
    DWORD bPrintAxial;
    int tab;
    bool axial;
  };
  // With the value 1 the axial image is left out in tab 3 but printed in tab 0. With 0 it is
  // printed in tab 3 as well.
  const Row rows[] = {{1, 3, false}, {0, 3, true}, {1, 0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tab);
    CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images", 1).WriteInt(L"bPrintAxialImage", static_cast<int>(r.bPrintAxial));
    // The document finds this view by its class name, so its layout number stands for the current
    // tab.
    tabs.layout = r.tab;
    CRecordingJob job(folder.wstring());
    frame->m_pZView->AddPrintImages(job);
    ASSERT_EQ(job.records.size(), r.axial ? 1u : 0u);
    if (r.axial) {
      EXPECT_EQ(job.records[0].type, 5);
      EXPECT_TRUE(fs::exists(folder / "ZSlice_20240501_1405.bmp"));
    }
  }
  // A fresh job, so that the axial records do not count. The volume rendering is handed over
  // although layout 1 hides its pane.
  CRecordingJob job(folder.wstring());
  frame->m_pRavoView->AddPrintImages(job);
  ASSERT_EQ(job.records.size(), 1u);
  EXPECT_EQ(job.records[0].type, 14);
}

TEST_F(AirwayFrameTest, ViewsHandTheirSaveAndExportToTheFrameAndCopyTheirWindow) {
  CAirwayFrame& f = Open(1);
  FillImages();
  // Save from the Y view's own window: the frame's Y save.
  f.m_pYView->m_iContextWindow = 1;
  f.m_pYView->SendMessage(WM_COMMAND, CAirwaySliceView::ID_SAVE, 0);
  ASSERT_EQ(host->saved.size(), 1u);
  EXPECT_EQ(host->saved[0].strComments, L"CT_Y");
  // Another window as context: nothing.
  f.m_pYView->m_iContextWindow = 0;
  f.m_pYView->SendMessage(WM_COMMAND, CAirwaySliceView::ID_SAVE, 0);
  // The list was not emptied in between, so a second save would have made it two.
  EXPECT_EQ(host->saved.size(), 1u);
  // Copy of the Z window.
  f.m_pZView->SendMessage(WM_COMMAND, CAirwaySliceView::ID_COPY_Z, 0);
  const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(pData && pData->urls().size() == 1);
  // Only the prefix is compared; the time in the name is left out.
  EXPECT_EQ(pData->urls()[0].fileName().left(7), "ZSlice_");
  EXPECT_EQ(qvariant_cast<QImage>(pData->imageData()).size(), QSize(400, 400));
}

}  // namespace airwaytest
