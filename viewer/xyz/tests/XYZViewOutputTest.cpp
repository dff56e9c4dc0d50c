// The XYZ view's pictures handed out: the layout composite against numpy (flips, no 3D window),
// the exported files (JPEG quality by ImageMagick, BMP by the second filter), the stand-alone save
// that exports, the copy on the clipboard (file, the image list's XML under the ZRKDATA format
// checked by xmllint, the picture), the grey bytes of a DICOM snapshot against numpy.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "XYZFixture.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/core/ClipboardFormats.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/xyz/XYZView.h"
#include "viewer/xyz/XYZViewOutput.h"

namespace xyzoutput_test {

namespace fs = std::filesystem;
// The hint that SetUp passes to OnUpdate, two flag bits joined into 0x10004000.
constexpr LPARAM kVolumeSet = 0x10000000 | 0x4000;

// Each test gets a fresh view attached to the fixture's document. Pictures are not set on the
// windows directly: the Deliver helpers hand them to the document under a name made of the view's
// id text, a dot and a suffix, so the tests also run through the document's routing.
class XYZOutputTest : public xyztest::XYZFixture {
 protected:
  // The base SetUp runs first because the document used here comes from it. The view must be added
  // and created before the two update calls.
  void SetUp() override {
    XYZFixture::SetUp();
    folder = orvtest::MakeTempDir("xyzout");
    view = std::make_unique<CXYZView>();
    doc->AddView(view.get());
    view->Create(nullptr, CRect(0, 0, 806, 606), 0, true);
    view->OnInitialUpdate();
    view->OnUpdate(nullptr, kVolumeSet, nullptr);
    // Files that the view writes by itself land in the test's own folder; the clipboard test
    // checks the copied file's parent path against it.
    view->m_strTempFolder = orvtest::W(folder);
    doc->SetShowRulers(FALSE);
  }
  // The document was given a raw pointer while the unique_ptr owns the view, so the view is taken
  // off the document before it is destroyed, and both steps come before the base tears down.
  void TearDown() override {
    doc->RemoveView(view.get());
    view.reset();
    XYZFixture::TearDown();
  }
  // A uniform slice image of the size and data level for the window of the suffix.
  void Deliver(const wchar_t* suffix, int w, int h, unsigned short level) {
    // The bounds are first and last index, both inclusive, hence w - 1 and h - 1.
    CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image(x, y) = level;
    C3DSlicePlane plane;
    plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    // The name decides which window is meant: the suffix must match the one the view uses for that
    // window.
    doc->OnSliceRendered(plane, image, nullptr, view->GetViewIdText() + L"." + suffix);
  }
  void DeliverRavo(int w, int h) {
    CArray2D<RGBQUAD> rgba(0, w - 1, 0, h - 1);
    // RGBQUAD lists blue first, so this is blue 20, green 60, red 200, the same order in which
    // CentreColour prints.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rgba(x, y) = RGBQUAD{20, 60, 200, 0};
    C3DSlicePlane plane;
    plane.fMMPerVoxel = 0.25;
    doc->OnRavoRendered(plane, rgba, view->GetViewIdText() + L".ViewRavo");
  }
  // The sizes differ between most windows and the slices have three different levels, so a
  // quadrant in the wrong place shows up as a wrong size or colour. The expected composite sizes
  // in the tests are sums of these numbers.
  void DeliverAll() {
    Deliver(L"ViewU", 60, 40, 2000);
    Deliver(L"ViewF", 60, 30, 4000);
    Deliver(L"ViewR", 50, 30, 6000);
    DeliverRavo(80, 60);
    for (CPosBitmapWnd* p : {view->m_pWndZ, view->m_pWndY, view->m_pWndX}) p->SetLineStyle(3, 1, FALSE);
  }
  // The centre colour of the window's own picture, "b g r".
  std::string CentreColour(CBitmapWnd* pWnd) {
    // Rendering at the image's own size avoids scaling. The delivered pictures are uniform, so one
    // pixel stands for the whole: a 60 by 40 image is sampled at (30, 20).
    const CSize size = pWnd->GetOriginalImageSize();
    const QImage image = pWnd->RenderToBitmap(RECT{0, 0, size.cx, size.cy}, FALSE);
    const QRgb p = image.pixel(size.cx / 2, size.cy / 2);
    return plat::FormatText("%d %d %d", qBlue(p), qGreen(p), qRed(p));
  }
  fs::path folder;
  std::unique_ptr<CXYZView> view;
};

// Each case sets the flips and bar positions, builds the composite and writes its bytes to a raw
// file. The text for the script gets one C line per case with the file, flips and bar positions,
// followed by four W lines with each window's size, presence and colour, from which the script can
// work out the expected picture.
TEST_F(XYZOutputTest, CompositeQuadrantsMatchNumpy) {
  DeliverAll();
  std::ostringstream in;
  int n = 0;
  for (const auto& [z, x, live, vpos, hpos] : {std::tuple{false, false, true, 0.0, 0.0},
                                               std::tuple{true, true, true, 0.0, 0.0},
                                               std::tuple{false, true, true, 0.3, -0.4},
                                               std::tuple{false, false, false, 0.0, 0.0},
                                               std::tuple{true, true, false, 0.0, 0.0}}) {
    doc->GetAttitude(1).bZFlipped = z, doc->GetAttitude(1).bXFlipped = x;
    view->m_Splitter.m_dVertBarPos = vpos, view->m_Splitter.m_dHorzBarPos = hpos;
    const int bars[2] = {view->m_Splitter.m_iVertBarWidth, view->m_Splitter.m_iHorzBarHeight};
    CRavoWnd* pRavo = view->m_pRavoWnd;
    // The 3D window is hidden only for the one call. The pointer goes back before the first
    // ASSERT, which would leave the test on failure, and the W lines below need it too.
    if (!live) view->m_pRavoWnd = nullptr;
    const QImage composite = view->GetXYZViewHBITMAP();
    view->m_pRavoWnd = pRavo;
    ASSERT_FALSE(composite.isNull());
    // With the 3D window the width is 80 + 60 = 140, without it the slices alone give 60 + 60 =
    // 120; the height is 70 in both.
    EXPECT_EQ(composite.width(), (live ? 80 : 60) + 60);
    EXPECT_EQ(composite.height(), 30 + 40);
    EXPECT_EQ(view->m_Splitter.m_iVertBarWidth, bars[0]);  // the bars come back
    EXPECT_EQ(view->m_Splitter.m_iHorzBarHeight, bars[1]);
    std::string bytes;
    // With true the bytes are four per pixel, so a 140 by 70 composite gives 39200.
    EXPECT_EQ(XYZCompositeRawBytes(composite, true, bytes), L"");
    const fs::path raw = folder / ("composite" + std::to_string(n++) + ".raw");
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // script opens it.
    std::ofstream(raw, std::ios::binary) << bytes;
    in << plat::FormatText("C %s %d %d %g %g\n", raw.string().c_str(), z ? 1 : 0, x ? 1 : 0, vpos, hpos);
    const std::pair<const char*, CBitmapWnd*> windows[] = {
        {"Z", view->m_pWndZ}, {"Y", view->m_pWndY}, {"X", view->m_pWndX}, {"3D", view->m_pRavoWnd}};
    // In the cases without 3D its line still carries size and colour, but the presence flag is 0.
    for (const auto& [name, pWnd] : windows) {
      const CSize size = pWnd->GetOriginalImageSize();
      in << plat::FormatText("W %s %d %d %d %s\n", name, static_cast<int>(size.cx), static_cast<int>(size.cy),
                             (pWnd != view->m_pRavoWnd || live) ? 1 : 0, CentreColour(pWnd).c_str());
    }
  }
  ORVTEST_REQUIRE_PYTHON("numpy");
  // The number is the count of cases in the loop above and must change with it.
  EXPECT_EQ(RunPython(Script("composite_reference.py"), in.str()), "checked 5\n");
}

TEST_F(XYZOutputTest, NoCompositeWithoutSliceWindows) {
  CPosBitmapWnd* pZ = view->m_pWndZ;
  view->m_pWndZ = nullptr;
  EXPECT_TRUE(view->GetXYZViewHBITMAP().isNull());
  // With the pointer back, the second call has its slice window again but no picture was
  // delivered.
  view->m_pWndZ = pZ;
  EXPECT_TRUE(view->GetXYZViewHBITMAP().isNull()) << "no images yet";
}

// The chosen filter decides the format and replaces the typed extension: all.png with filter 1
// becomes all.jpg, and all2.jpg with filter 2 becomes all2.bmp.
TEST_F(XYZOutputTest, ExportAllWritesJpegAtFullQualityOrBmpByTheFilter) {
  DeliverAll();
  plat::ui::FileDialogRecorder files;
  plat::ui::MessageBoxRecorder boxes;
  // Answers are used up in the order given, one for each ExportAll call below.
  files.Answer(orvtest::W(folder / "all.png"), 1);
  files.Answer(orvtest::W(folder / "all2.jpg"), 2);
  view->ExportAll();
  view->ExportAll();
  ASSERT_EQ(files.Requests().size(), 2u);
  EXPECT_EQ(files.Requests()[0].defaultExt, L"*.jpg");
  // Only the prefix is compared; the rest of the suggested name is left open.
  EXPECT_EQ(files.Requests()[0].fileName.substr(0, 8), L"XYZView_");
  EXPECT_EQ(files.Requests()[0].flags,
            static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING));
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_TRUE(fs::exists(folder / "all.jpg"));
  ASSERT_TRUE(fs::exists(folder / "all2.bmp"));
  EXPECT_FALSE(fs::exists(folder / "all.png"));
  // The first two bytes prove that the content is BMP and not just the extension.
  std::ifstream bmp(folder / "all2.bmp", std::ios::binary);
  char magic[2] = {};
  bmp.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "BM");
  ORVTEST_REQUIRE_PROGRAM("identify");
  std::string out;
  ASSERT_EQ(orvtest::RunCommand("identify -format '%m %Q %w %h' " + orvtest::Quote(folder / "all.jpg"), &out), 0);
  // Format, quality, width and height; 140 by 70 is the composite with the 3D window.
  EXPECT_EQ(out, "JPEG 100 140 70");
}

TEST_F(XYZOutputTest, StandAloneSaveExports) {
  DeliverAll();
  plat::ui::FileDialogRecorder files;
  files.Answer(orvtest::W(folder / "saved.jpg"));
  // The file is checked straight after the command, with no event processing between, so this
  // export has to run synchronously.
  ASSERT_TRUE(view->OnCmdMsg(33223, CN_COMMAND, nullptr));  // save all: the export dialog at once
  EXPECT_TRUE(fs::exists(folder / "saved.jpg"));
  // Saving one window posts its export command; the export asks with the window's name.
  files.AnswerCancel();
  ASSERT_TRUE(view->OnCmdMsg(33217, CN_COMMAND, nullptr));
  // The posted command runs only once events are processed; before that the second request would
  // not be there.
  QCoreApplication::processEvents();
  ASSERT_EQ(files.Requests().size(), 2u);
  EXPECT_EQ(files.Requests()[1].fileName.substr(0, 7), L"ZSlice_");
}

TEST_F(XYZOutputTest, CopyPutsTheFileTheImageListAndThePicture) {
  DeliverAll();
  ASSERT_TRUE(view->OnCmdMsg(252, CN_COMMAND, nullptr));  // copy Y
  const QMimeData* pMime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(pMime, nullptr);
  ASSERT_EQ(pMime->urls().size(), 1);
  const fs::path file = pMime->urls().front().toLocalFile().toStdString();
  // The copied file comes from the temporary folder set in SetUp.
  EXPECT_EQ(file.parent_path(), folder);
  EXPECT_EQ(file.filename().string().substr(0, 7), "YSlice_");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(pMime->hasImage());
  const QString format = QString::fromStdWString(CF_ZRKDATA_TEXT);
  const QStringList formats = pMime->formats();
  QString xmlFormat;
  // The platform may wrap a custom format's name in a longer MIME string, so the name is searched
  // for inside each format instead of compared.
  for (const QString& f : formats)
    if (f.contains(format)) xmlFormat = f;
  ASSERT_FALSE(xmlFormat.isEmpty()) << formats.join(',').toStdString();
  // The print application's image list, ending in a zero byte; the Y window's kind is type 3.
  QByteArray xml = pMime->data(xmlFormat);
  ASSERT_TRUE(xml.endsWith('\0'));
  // A zero byte is not allowed in XML, so it has to go before xmllint reads the text.
  xml.chop(1);
  EXPECT_TRUE(xml.contains(("<TYPE>" + plat::ToUtf8(GetVarnelImageTypeText(3)) + "</TYPE>").c_str()))
      << xml.toStdString();
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  const fs::path xmlPath = folder / "list.xml";
  std::ofstream(xmlPath, std::ios::binary) << xml.toStdString();
  std::string out;
  EXPECT_EQ(orvtest::RunCommand("xmllint --noout --xpath 'count(/IMAGE_LIST/IMAGE)' " + orvtest::Quote(xmlPath), &out), 0);
  EXPECT_EQ(out, "1\n");
}

// The 8-bit bytes are the weighted grey to the nearest level (numpy, halves away from zero): a
// colour picture's pixels, and a grey picture of every level stored with its own levels.
TEST(XYZCompositeRaw, GreyBytesMatchNumpy) {
  // The weights add up to 0.9999, so rounding matters: level 255 gives 254.9745, which truncation
  // would turn into 254. Every level must come back as itself.
  QImage greys(256, 1, QImage::Format_RGB32);
  for (int x = 0; x < 256; ++x) greys.setPixel(x, 0, qRgb(x, x, x));
  std::string levels;
  ASSERT_EQ(XYZCompositeRawBytes(greys, false, levels), L"");
  ASSERT_EQ(levels.size(), 256u);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(static_cast<unsigned char>(levels[static_cast<std::size_t>(x)]), x);
  // The odd width shows that rows are packed: 7 by 5 gives 35 grey bytes, where rows padded to
  // four bytes would give 40.
  QImage image(7, 5, QImage::Format_RGB32);
  // The products wrap at 256 to spread the channels: pixel (6, 4) gets red 266 % 256 = 10, green
  // 613 % 256 = 101 and blue 218.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 101 + 7) % 256, (y * 53 + x) % 256));
  // Written after the loop so that the pattern does not overwrite the two ends of the range.
  image.setPixel(0, 0, qRgb(255, 255, 255));
  image.setPixel(1, 0, qRgb(1, 1, 1));
  std::string grey, colour;
  ASSERT_EQ(XYZCompositeRawBytes(image, false, grey), L"");
  ASSERT_EQ(XYZCompositeRawBytes(image, true, colour), L"");
  ASSERT_EQ(grey.size(), 35u);
  ASSERT_EQ(colour.size(), 140u);
  EXPECT_EQ(static_cast<unsigned char>(colour[2]), 255u);  // B, G, R, A
  std::ostringstream in;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const QRgb p = image.pixel(x, y);
      in << qRed(p) << ' ' << qGreen(p) << ' ' << qBlue(p) << ' '
         << static_cast<int>(static_cast<unsigned char>(grey[static_cast<std::size_t>(y * 7 + x)])) << '\n';
    }
  ORVTEST_REQUIRE_PYTHON("numpy");
  // Adding 0.5 and taking the floor rounds halves up, which for these non-negative values is away
  // from zero. The script prints the number of mismatches, then the number of rows read.
  const std::string script =
      "import sys, numpy as np\n"
      "a = np.loadtxt(sys.stdin, dtype=np.float64, ndmin=2)\n"
      "g = np.floor(0.2989 * a[:, 0] + 0.587 * a[:, 1] + 0.114 * a[:, 2] + 0.5).astype(int)\n"
      "print(int(np.count_nonzero(g != a[:, 3].astype(int))), len(a))\n";
  const fs::path dir = orvtest::MakeTempDir("grey");
  std::ofstream(dir / "grey.py") << script;
  std::ofstream(dir / "in.txt") << in.str();
  std::string out;
  // Error output is merged into the result so that a Python traceback appears in the failure
  // message.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "grey.py") + " < " +
                                    orvtest::Quote(dir / "in.txt") + " 2>&1",
                                &out),
            0)
      << out;
  EXPECT_EQ(out, "0 35\n");
}

}  // namespace xyzoutput_test

namespace thumbnail_test {

namespace fs = std::filesystem;

QImage Uniform(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// One curve in numbers: pw by ph is the panorama's size, sw by sh that of every section image. The
// current entry is a section number, not a position in the list: 4 is current in {1, 4, 6}.
struct CurveCase {
  int pw, ph;
  double interval, mmpv;
  bool reversed, ticks;
  int current;
  int sw, sh;
  std::vector<int> sections;
};

// The salt shifts the red of panorama and sections, so two curves in one picture can be told
// apart: with salt 7 the panorama's red is 47 instead of 40.
CSlnrThumbnailCurve MakeCurve(const CurveCase& c, int salt) {
  CSlnrThumbnailCurve curve;
  curve.panorama = Uniform(c.pw, c.ph, qRgb(40 + salt, 50, 60));
  curve.dIntervalMM = c.interval, curve.dMMPerVoxel = c.mmpv;
  curve.bReversed = c.reversed, curve.bTicks = c.ticks;
  curve.iCurrent = c.current;
  curve.crCurrent = qRgb(0, 255, 0), curve.crSection = qRgb(255, 255, 0);
  curve.sections = c.sections;
  // Green grows by 20 per position, not per section number, so sections {0, 2, 5, 7} get 0, 20, 40
  // and 60 and a swapped order is visible.
  for (std::size_t k = 0; k < c.sections.size(); ++k)
    curve.sectionImages.push_back(Uniform(c.sw, c.sh, qRgb(100 + salt, static_cast<int>(20 * k), 200)));
  return curve;
}

// Writes a curve as one C line: thirteen fixed fields ending in the section count, then a number
// and colour per section. Pixel (0, 0) gives the colour because the images are uniform. The curve
// needs at least one section and an image for each.
std::string Describe(const CSlnrThumbnailCurve& curve) {
  // The mask drops the alpha byte, leaving rrggbb: 40, 50, 60 becomes 28323c.
  const auto hex = [](QRgb c) { return plat::FormatText("%06x", static_cast<unsigned>(c & 0xFFFFFF)); };
  // Seventeen significant digits carry a double through text unchanged, so the script computes
  // with the same values.
  std::string line = plat::FormatText("C %d %d %s %.17g %.17g %d %d %d %s %s %d %d %d", curve.panorama.width(),
                                      curve.panorama.height(), hex(curve.panorama.pixel(0, 0)).c_str(),
                                      curve.dIntervalMM, curve.dMMPerVoxel, curve.bReversed ? 1 : 0,
                                      curve.bTicks ? 1 : 0, curve.iCurrent, hex(curve.crCurrent).c_str(),
                                      hex(curve.crSection).c_str(), curve.sectionImages[0].width(),
                                      curve.sectionImages[0].height(), static_cast<int>(curve.sections.size()));
  for (std::size_t k = 0; k < curve.sections.size(); ++k)
    line += plat::FormatText(" %d %s", curve.sections[k], hex(curve.sectionImages[k].pixel(0, 0)).c_str());
  return line + "\n";
}

// Every thumbnail goes to the script as a T line naming its raw file and axial image, followed by
// the C lines of its one or two curves.
TEST(LayoutThumbnails, SlnrAndDualMatchNumpy) {
  const fs::path dir = orvtest::MakeTempDir("thumbs");
  std::ostringstream in;
  int n = 0;
  const auto add = [&](const char* kind, const QImage& axial, const QImage& composite,
                       std::initializer_list<const CSlnrThumbnailCurve*> curves) {
    // A failed ASSERT leaves only this lambda; the test goes on without that thumbnail, and the
    // count at the end then falls short as well.
    ASSERT_FALSE(composite.isNull());
    std::string bytes;
    XYZCompositeRawBytes(composite, true, bytes);
    const fs::path raw = dir / ("t" + std::to_string(n++) + ".raw");
    std::ofstream(raw, std::ios::binary) << bytes;
    in << plat::FormatText("T %s %s %d %d %d %d %06x\n", kind, raw.string().c_str(), composite.width(),
                           composite.height(), axial.width(), axial.height(),
                           static_cast<unsigned>(axial.pixel(0, 0) & 0xFFFFFF));
    for (const CSlnrThumbnailCurve* pCurve : curves) in << Describe(*pCurve);
  };
  // Against the third case's panorama of 60 rows, one axial image is shorter and the other taller.
  const QImage axial = Uniform(60, 50, qRgb(90, 90, 90)), tallAxial = Uniform(60, 70, qRgb(91, 92, 93));
  const CurveCase slnr[] = {
      {120, 40, 2.0, 0.25, false, false, 2, 20, 30, {0, 1, 2, 3, 4}},
      {120, 40, 1.5, 0.25, true, true, 4, 20, 30, {1, 4, 6}},
      {40, 60, 0.5, 0.2, false, true, 0, 30, 20, {0, 2, 5, 7}},  // wider strip than the top row
  };
  // Three curves with two axial images each make six thumbnails; the two dual pairs below bring
  // the total to eight.
  for (const CurveCase& c : slnr) {
    const CSlnrThumbnailCurve curve = MakeCurve(c, 0);
    for (const QImage* pAxial : {&axial, &tallAxial})
      add("S", *pAxial, DrawSellanThumbnail(*pAxial, curve), {&curve});
  }
  const std::pair<CurveCase, CurveCase> duals[] = {
      {{100, 40, 2.0, 0.25, false, false, 1, 20, 30, {0, 1, 2}}, {80, 30, 2.0, 0.25, false, false, 3, 24, 30, {2, 3, 4, 5}}},
      {{100, 40, 1.0, 0.25, true, true, 2, 20, 30, {1, 2, 3}},
       {60, 30, 1.0, 0.25, true, true, 0, 40, 40, {0, 1, 2, 3, 4, 5}}},  // the strips scaled down
  };
  for (const auto& [c1, c2] : duals) {
    const CSlnrThumbnailCurve curve1 = MakeCurve(c1, 0), curve2 = MakeCurve(c2, 7);
    add("D", axial, DrawDualSlnrThumbnail(axial, curve1, curve2), {&curve1, &curve2});
  }
  // A curve with no panorama and no sections gives a null image.
  EXPECT_TRUE(DrawSellanThumbnail(axial, CSlnrThumbnailCurve()).isNull());
  ORVTEST_REQUIRE_PYTHON("numpy");
  const std::string script = std::string(ORVELLA_XYZ_TEST_DIR) + "/scripts/thumbnail_reference.py";
  std::ofstream(dir / "in.txt") << in.str();
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + script + " < " + orvtest::Quote(dir / "in.txt") +
                                    " 2>&1",
                                &out),
            0)
      << out;
  // Six single and two dual thumbnails; a case added above changes this number.
  EXPECT_EQ(out, "checked 8\n");
}

}  // namespace thumbnail_test
