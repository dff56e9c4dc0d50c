// The view base: the print-list record, the picture saves (JPEG, BMP, the viewing-state sidecar)
// and the raw slice-image files, checked with outside readers (numpy, tifffile, identify, xmllint).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/windows/BaseView.h"
#include "viewer/windows/BitmapWnd.h"
#include "viewer/windows/Tiff16.h"

namespace baseview_test {

namespace fs = std::filesystem;

// Keeps a copy of each record in the order of the calls, so a test can read back what
// AddImageToPrintList handed over and count how often it appended.
class CPrintListFake : public IPrintImageList {
 public:
  void Append(const CPrintImageRecord& record) override { records.push_back(record); }
  std::vector<CPrintImageRecord> records;
};

// Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string, on
// which the callers' substr(0, n) is still valid and simply fails to match.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring W(const fs::path& path) { return plat::FromUtf8(path.string()); }

// The view and the window hold a bare pointer to the document. Members are destroyed in reverse
// order, so doc has to stay declared before view and wnd to outlive both.
class BaseViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    view.SetDocument(doc.get());
    wnd = std::make_unique<CBitmapWnd>(1, L"W1", doc.get());
    Fill(30, 20);
    dir = orvtest::MakeTempDir("baseview");
  }
  // Runs before the members are destroyed, so the globals are already reset while the document and
  // the window still exist.
  void TearDown() override { ResetViewerGlobals(); }

  // A w x h window image: raw values and a colour display image, row 0 at the bottom.
  void Fill(int w, int h, bool bNoise = false) {
    // Bounds are inclusive: a width of 30 gives columns 0 to 29.
    CArray2D<unsigned short> raw(0, w - 1, 0, h - 1);
    // The fixed seed makes the noise the same in every run. The colours further down continue the
    // same sequence, so adding a draw here changes them too.
    std::mt19937 rng(5);
    // Without noise each pixel of the 30 x 20 picture has its own value, up to 29 * 1000 + 19 =
    // 29019, so a swapped or flipped axis shows. From column 66 on the product would wrap in 16
    // bits.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) raw(x, y) = static_cast<unsigned short>(bNoise ? rng() % 65536 : x * 1000 + y);
    C3DSlicePlane plane;
    // The voxel size turns 30 x 20 pixels into 7.5 x 5.0 mm, the size the print record test
    // expects.
    plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.25, plane.fLayerThickness = 1.5;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    // For the default picture this is (15, 10, 7), which the record must return unchanged.
    plane.vectCenter = C3DVectorD(w / 2.0, h / 2.0, 7);
    plane.bReverseHorizontal = TRUE;
    wnd->AddRawImage(plane, raw, nullptr);
    wnd->m_a2dRGBImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
    // RGBQUAD is ordered blue, green, red, so blue grows with x, green with y, and red falls with
    // x. At 30 x 20 the ramps stay within a byte: at most 232 and 228, and red at least 113. The
    // braces fix the order of the three random draws.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        wnd->m_a2dRGBImage(x, y) =
            bNoise ? RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0}
                   : RGBQUAD{static_cast<BYTE>(x * 8), static_cast<BYTE>(y * 12), static_cast<BYTE>(200 - x * 3), 0};
    wnd->m_dAspectRatio = static_cast<double>(h) / w;
  }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CBaseView view;
  std::unique_ptr<CBitmapWnd> wnd;
  fs::path dir;
};

TEST_F(BaseViewTest, PrintListRecordTakesThePlaneTheDocumentAndTheAcquisition) {
  doc->m_szPatientID = L"P-17";
  doc->m_szVolumeID = L"VOL-3";
  doc->m_dtLoaded = QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8));
  // Each text differs from the others, so a record field filled from the wrong member is caught by
  // the checks below.
  doc->m_acquisition = {L"90 kV", L"8 mA", L"3.1", L"512", L"14 s", QDateTime(QDate(2023, 4, 4), QTime(1, 2, 3)),
                        L"confidential"};
  // With the flag clear the record takes its modified date from the load time. The second call
  // below sets the flag to get the other case.
  doc->SetModifiedFlag(FALSE);
  CPrintListFake list;
  QImage dib;
  const fs::path path = dir / "print.bmp";
  // Type comes before index in the arguments: 12 is the type and 3 the index, while 9 is the
  // number and 2.5 the interval. All four differ, so a mix-up cannot pass.
  ASSERT_TRUE(view.AddImageToPrintList(wnd.get(), 12, 3, TRUE, W(path), &list, &dib, TRUE, 9, 2.5));
  ASSERT_EQ(list.records.size(), 1u);
  const CPrintImageRecord& r = list.records[0];
  EXPECT_EQ(r.index, 3);
  EXPECT_EQ(r.number, 9);
  EXPECT_EQ(r.type, 12);
  EXPECT_DOUBLE_EQ(r.dWidthMM, 7.5);
  EXPECT_DOUBLE_EQ(r.dHeightMM, 5.0);
  EXPECT_DOUBLE_EQ(r.dThicknessMM, 1.5);
  EXPECT_DOUBLE_EQ(r.dInterval, 2.5);
  EXPECT_EQ(r.strPath, W(path));
  EXPECT_EQ(r.strPatient, L"P-17");
  EXPECT_EQ(r.strVolumeID, L"VOL-3");
  EXPECT_EQ(r.created, doc->m_dtLoaded);
  EXPECT_EQ(r.modified, doc->m_dtLoaded);
  // The study date follows the load time of 5 April, not the exposure date of 4 April, which has
  // its own field.
  EXPECT_EQ(r.studyDate, doc->m_dtLoaded);
  EXPECT_TRUE(r.bStatic);
  EXPECT_TRUE(r.bRulerScaleToInterval);
  EXPECT_TRUE(r.bPanoramaClockwise);
  EXPECT_EQ(r.center, C3DVectorD(15, 10, 7));
  EXPECT_EQ(r.vertical, C3DVectorD(0, 1, 0));
  EXPECT_EQ(r.normal, C3DVectorD(0, 0, 1));
  // With vertical (0, 1, 0) and normal (0, 0, 1) this is the cross product vertical x normal,
  // expected here for a plane with bReverseHorizontal set.
  EXPECT_EQ(r.horizontal, C3DVectorD(1, 0, 0));
  EXPECT_EQ(r.strComments, L"confidential");
  EXPECT_EQ(r.strVoltage, L"90 kV");
  EXPECT_EQ(r.strCurrent, L"8 mA");
  EXPECT_EQ(r.strCTDIw, L"3.1");
  EXPECT_EQ(r.strDAP, L"512");
  EXPECT_EQ(r.strExposureTime, L"14 s");
  EXPECT_EQ(r.exposureDate, QDateTime(QDate(2023, 4, 4), QTime(1, 2, 3)));
  EXPECT_TRUE(r.strGroupId.empty());
  // The file is the picture as BMP, and the caller's copy is that picture.
  ASSERT_EQ(dib.size(), QSize(30, 20));
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Both sides are converted to RGB32 first, so only the pixels are compared and not the format
  // that the BMP reader happens to choose.
  EXPECT_EQ(QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32),
            dib.convertToFormat(QImage::Format_RGB32));

  // A modified document dates the record now; a window without a picture appends nothing.
  doc->SetModifiedFlag(TRUE);
  // The picture copy is optional: a null pointer still gives a record. The load time lies in 2023,
  // so any current date is later.
  ASSERT_TRUE(view.AddImageToPrintList(wnd.get(), 12, 4, FALSE, W(dir / "again.bmp"), &list, nullptr, FALSE, 1, 1));
  EXPECT_GT(list.records.back().modified, doc->m_dtLoaded);
  CBitmapWnd empty(1, L"W2", doc.get());
  // Starts from a valid 1 x 1 image, so a null image afterwards proves that the failing call
  // cleared it.
  dib = QImage(1, 1, QImage::Format_RGB32);
  EXPECT_FALSE(view.AddImageToPrintList(&empty, 1, 0, FALSE, W(dir / "none.bmp"), &list, &dib, FALSE, 1, 1));
  EXPECT_TRUE(dib.isNull());
  EXPECT_EQ(list.records.size(), 2u);
  EXPECT_FALSE(fs::exists(dir / "none.bmp"));
}

TEST_F(BaseViewTest, RawSliceFilesMatchNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy, PIL");
  std::ostringstream values;  // stored rows, bottom row first
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) values << wnd->m_a2dRawImage(x, y) << (x == 29 ? '\n' : ' ');
  std::ofstream(dir / "raw.txt") << values.str();
  // On success the function returns the path it wrote; the file-size test below relies on an empty
  // string for failure.
  for (int depth : {16, 8, 32})
    EXPECT_EQ(view.WriteImageFile(W(dir / ("dump" + std::to_string(depth) + ".raw")), wnd.get(), L"AXIAL", 2, 400,
                                  1000, depth, FALSE, TRUE),
              W(dir / ("dump" + std::to_string(depth) + ".raw")));
  // The 32-bit and 8-bit files are compared with this rendering, in its row order, while the
  // 16-bit file is compared with the raw values in stored order.
  const QImage picture = wnd->RenderToBitmap(CRect(0, 0, 30, 20), TRUE);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "picture.png").string())));
  const std::string script = (dir / "raw_check.py").string();
  // The 16-bit file must equal the little-endian values byte for byte. For 32 bits the slice 2::-1
  // turns blue, green, red into red, green, blue and ignores the fourth byte. For 8 bits the
  // weighted sum is rounded half up: red 200 with no green or blue gives 59.78, stored as 60.
  std::ofstream(script) << "import numpy as np, sys\nfrom PIL import Image\nd = sys.argv[1]\n"
                           "a = np.loadtxt(d + '/raw.txt').astype('<u2')\n"
                           "ok16 = open(d + '/dump16.raw', 'rb').read() == a.tobytes()\n"
                           "p = np.asarray(Image.open(d + '/picture.png').convert('RGB')).astype(np.float64)\n"
                           "bgra = np.fromfile(d + '/dump32.raw', np.uint8).reshape(20, 30, 4)\n"
                           "ok32 = (bgra[:, :, 2::-1] == p).all()\n"
                           "grey = np.floor(0.2989 * p[:, :, 0] + 0.587 * p[:, :, 1] + 0.114 * p[:, :, 2] + 0.5)\n"
                           "ok8 = (np.fromfile(d + '/dump8.raw', np.uint8).reshape(20, 30) == grey).all()\n"
                           "print(ok16, ok32, ok8)\n";
  std::string out;
  // The error stream is merged into out, so a failing script shows its Python traceback in the
  // test message.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(script) + " " +
                                    orvtest::Quote(dir) + " 2>&1",
                                &out),
            0)
      << out;
  EXPECT_EQ(out, "True True True\n");
}

TEST_F(BaseViewTest, TiffPixelsReadBackWithTifffile) {
  ORVTEST_REQUIRE_PYTHON("numpy, tifffile");
  const fs::path path = dir / "slice.tif";
  CTiff16_(wnd->m_a2dRawImage).Save(W(path));
  // The stream is a temporary that closes at the end of this statement, so the text is complete on
  // disk before Python opens it.
  std::ofstream(dir / "raw.txt") << [&] {
    std::ostringstream rows;  // top row first, as a TIFF reader gives them
    // Row 0 lies at the bottom in memory, so counting down from 19 gives the order in which the
    // TIFF is expected to return its rows.
    for (int y = 19; y >= 0; --y)
      for (int x = 0; x < 30; ++x) rows << wnd->m_a2dRawImage(x, y) << (x == 29 ? '\n' : ' ');
    return rows.str();
  }();
  std::string out;
  // The exit status needs no check of its own: a script that fails cannot print the expected line.
  // The shape is rows first, hence (20, 30).
  orvtest::RunCommand(std::string(orvtest::kPython) + " -c \"import numpy as np, tifffile; "
                          "t = tifffile.imread('" + path.string() + "'); a = np.loadtxt('" + (dir / "raw.txt").string() +
                          "'); print(t.dtype, t.shape, (t == a).all())\" 2>&1",
                      &out);
  EXPECT_EQ(out, "uint16 (20, 30) True\n");
}

TEST_F(BaseViewTest, SaveImageAsWritesJpegOrBitmapByTheChosenFilter) {
  plat::ui::FileDialogRecorder dialogs;
  plat::ui::MessageBoxRecorder boxes;
  // The filter decides, whatever extension was typed.
  dialogs.Answer(W(dir / "x.tif"), 1);
  // The filter index counts from 1 in the order of the filter string, so 2 is the bitmap and this
  // picture must end up in y.bmp.
  dialogs.Answer(W(dir / "y.jpg"), 2);
  dialogs.Answer(W(dir / "missing-folder" / "z.jpg"));
  dialogs.AnswerCancel();
  // The message carries the reason after a blank line.
  boxes.Expect(L"An error occured while saving " + W(dir / "missing-folder" / "z.jpg") + L".\n\n" +
                   plat::FromUtf8(std::generic_category().message(ENOENT)),
               MB_ICONERROR, MB_OK, IDOK);
  // The four calls are identical; each takes the next queued answer, so the results follow the
  // queue: JPEG, bitmap, failed save, cancel.
  EXPECT_TRUE(view.SaveImageAs(L"slice", wnd.get()));
  EXPECT_TRUE(view.SaveImageAs(L"slice", wnd.get()));
  EXPECT_FALSE(view.SaveImageAs(L"slice", wnd.get()));
  EXPECT_FALSE(view.SaveImageAs(L"slice", wnd.get()));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
  ASSERT_EQ(dialogs.Requests().size(), 4u);
  EXPECT_FALSE(dialogs.Requests()[0].bOpen);
  EXPECT_EQ(dialogs.Requests()[0].defaultExt, L"*.jpg");
  EXPECT_EQ(dialogs.Requests()[0].filter,
            L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||");

  EXPECT_FALSE(fs::exists(dir / "x.tif"));
  EXPECT_FALSE(fs::exists(dir / "y.jpg"));
  const std::string jpeg = ReadBytes(dir / "x.jpg");
  ASSERT_GE(jpeg.size(), 3u);
  // A JPEG starts with the marker FF D8, and the FF after it opens the next marker.
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(ReadBytes(dir / "y.bmp").substr(0, 2), "BM");
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("identify"), "identify")) {
    std::string out;
    // Prints quality, width, height and format, which pins the JPEG quality at 100.
    orvtest::RunCommand("identify -format '%Q %w %h %m' " + orvtest::Quote(dir / "x.jpg") + " 2>&1", &out);
    EXPECT_EQ(out, "100 30 20 JPEG");
  }
}

TEST_F(BaseViewTest, SidecarHoldsTheViewingStateBesideTheBitmap) {
  EXPECT_EQ(CBaseView::FormatStateName(L"SLNRMetadata", QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))),
            L"SLNRMetadata_2024/03/05(Tue)10:20:30");
  // The dot in the folder name must not be taken for the start of an extension; the second path,
  // with no extension of its own, shows that .xml is then appended.
  EXPECT_EQ(CBaseView::SidecarPathOf(L"/d.e/a.bmp"), L"/d.e/a.xml");
  EXPECT_EQ(CBaseView::SidecarPathOf(L"/d.e/a"), L"/d.e/a.xml");
  const fs::path image = dir / "a.bmp";
  // The old text shows that the call replaces the output value.
  std::wstring sidecar = L"stale";
  ASSERT_TRUE(view.SaveImageWithMetadata(W(image), wnd.get(), L"", TRUE,
                                         QDateTime(QDate(2024, 3, 10), QTime(8, 9, 10)), sidecar));
  EXPECT_EQ(sidecar, W(dir / "a.xml"));
  EXPECT_EQ(ReadBytes(image).substr(0, 2), "BM");
  const std::string xml = ReadBytes(dir / "a.xml");
  EXPECT_NE(xml.find("SLNRMetadata_2024/03/10(Sun)08:09:10"), std::string::npos);
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) {
    std::string out;
    EXPECT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(dir / "a.xml") + " 2>&1", &out), 0) << out;
    out.clear();
    // A count of 1 for the absolute path means that DV_STATUS is the root element. Only the first
    // character is compared, which leaves out a trailing newline.
    orvtest::RunCommand("xmllint --xpath 'count(/DV_STATUS)' " + orvtest::Quote(dir / "a.xml") + " 2>&1", &out);
    EXPECT_EQ(out.substr(0, 1), "1") << out;
  }
  // Without a picture nothing is written.
  CBitmapWnd empty(1, L"W2", doc.get());
  // The variable still holds the path of a.xml here, so finding it empty afterwards proves that a
  // failing call clears it.
  EXPECT_FALSE(view.SaveImageWithMetadata(W(dir / "b.bmp"), &empty, L"", TRUE, QDateTime::currentDateTime(), sidecar));
  EXPECT_TRUE(sidecar.empty());
  EXPECT_FALSE(fs::exists(dir / "b.bmp"));
  EXPECT_FALSE(fs::exists(dir / "b.xml"));
}

// Writes cut short by the file-size limit fail and leave no partial file behind. The limit is set
// in a process of its own.
TEST_F(BaseViewTest, WritesStoppedByTheFileSizeLimitLeaveNoFile) {
  constexpr const char* kChild = "ORVELLA_BASEVIEW_FILE_LIMIT_CHILD";
  // The variable tells the two processes apart: without it the test starts itself again with the
  // variable set and only checks for exit status 0. The child skips this block and does the work.
  if (!std::getenv(kChild)) {
    EXPECT_EQ(orvtest::RunThisTestAgain({std::string(kChild) + "=1"}, std::chrono::seconds(120)), 0);
    return;
  }
  // Noise hardly compresses, which keeps the JPEG above the limit as well. The raw files would
  // need 120 * 80 * 2 = 19200 and 120 * 80 * 4 = 38400 bytes, far more than 4096.
  Fill(120, 80, true);
  plat::ui::FileDialogRecorder dialogs;
  plat::ui::MessageBoxRecorder boxes;
  dialogs.Answer(W(dir / "limited.jpg"), 1);
  dialogs.Answer(W(dir / "limited.bmp"), 2);
  // One answer for the error box of each of the two failing saves.
  boxes.Answer(IDOK);
  boxes.Answer(IDOK);
  // By default this signal ends the process at the first write past the limit. Ignored, it lets
  // the write fail with an error that the code under test can handle, so it has to come before the
  // writes.
  std::signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limit are both lowered, and an ordinary process cannot raise the hard one again.
  // This is why the limit would otherwise stay on for later tests.
  const rlimit limit{4096, 4096};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_FALSE(view.SaveImageAs(L"limited", wnd.get()));
  EXPECT_FALSE(view.SaveImageAs(L"limited", wnd.get()));
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  std::wstring sidecar;
  EXPECT_FALSE(view.SaveImageWithMetadata(W(dir / "meta.bmp"), wnd.get(), L"", TRUE, QDateTime::currentDateTime(),
                                          sidecar));
  for (int depth : {16, 32})
    EXPECT_TRUE(view.WriteImageFile(W(dir / ("limited" + std::to_string(depth) + ".raw")), wnd.get(), L"AXIAL", 2,
                                    400, 1000, depth, FALSE, TRUE)
                    .empty());
  // The TIFF writer reports failure by an exception, unlike the view's functions, which return
  // FALSE or an empty path.
  EXPECT_THROW(CTiff16_(wnd->m_a2dRawImage).Save(W(dir / "limited.tif")), std::runtime_error);
  // The sidecar is in the list too: when its bitmap fails, meta.xml must not be left alone on
  // disk.
  for (const char* name : {"limited.jpg", "limited.bmp", "meta.bmp", "meta.xml", "limited16.raw", "limited32.raw",
                           "limited.tif"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
}

}  // namespace baseview_test
