// The cross-section view's output: files for the selection (with the current one), the print list,
// copies limited by iMaximumDragAndDropImages, the BMP filter over a typed ".jpg", the 16-bit TIFF
// export read by tiffinfo and tifffile, and the transfer names from the registry's templates.
#include <filesystem>
#include <fstream>

#include "CrossSectionViewTestSupport.h"
#include "SliceTestSupport.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/DataSource.h"
#include "viewer/core/ClipboardFormats.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/print/VarnelImageList.h"

namespace xsectest {

namespace {

// Keeps a copy of each record, so the test can look at them after the view has finished printing.
class CRecordingList : public IPrintImageList {
 public:
  void Append(const CPrintImageRecord& record) override { records.push_back(record); }
  std::vector<CPrintImageRecord> records;
};

// Keeps what a copy or drag hands on: the files, the image list (ZRKDATA), the first image and
// the drag picture; the offered data (and with it the files) lives as long as the recorder.
class CRecordingTransfer : public IXSecTransfer {
 public:
  // Takes over what would go to the clipboard or a drag. The paths are read before TakeMimeData
  // moves the data out of the source. Replacing the held data releases that of the previous call,
  // and its temporary files go with it, so a test must look at the files before the next transfer.
  void Hand(COleDataFileSource& source, BOOL bClipboard, const CDragPicture* pPicture, CPoint ptScreen) override {
    ++begun;
    clipboard = bClipboard;
    files.clear();
    for (const std::wstring& path : source.GetDropFileList().GetPaths()) files.emplace_back(path);
    mime.reset(source.TakeMimeData());
    CDataObject data;
    data.Attach(mime.get());
    bDib = data.IsDataAvailable(CF_DIB);
    // A transfer without an image list leaves the text empty, so nothing from an earlier call
    // remains.
    const auto bytes = data.GetData(CF_ZRKDATA);
    xml = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    // The picture is copied because the pointer is not kept beyond this call; a null pointer means
    // a transfer without a picture.
    picture = pPicture ? std::optional<CDragPicture>(*pPicture) : std::nullopt;
    point = ptScreen;
  }
  int begun = 0;
  BOOL clipboard = FALSE;
  bool bDib = false;
  std::string xml;
  std::optional<CDragPicture> picture;
  CPoint point{0, 0};
  // Owns the offered data. Resetting it deletes the transferred files, which the drag test uses on
  // purpose.
  std::unique_ptr<QMimeData> mime;
  std::vector<std::filesystem::path> files;
};

// Sorted because a directory iterator gives no fixed order.
std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class CrossSectionOutputTest : public CrossSectionViewTest {
 protected:
  void SetUp() override {
    CrossSectionViewTest::SetUp();
    // The date and time in this status come back in the file names of print jobs and snapshots:
    // 2024/05/06 and 10:11:12 become 20240506_1011.
    doc->m_strCurrentStatusXML = L"<DV_STATUS name=\"SLNR_2024/05/06(Mon)10:11:12\" version=\"9\"/>";
    MakeRendered(6, 700, 400, 40, 30);
    temp = orvtest::MakeTempDir("xsecout");
    // The temporary folder is set before any output is made, so copies, drags and snapshots write
    // into this test's own directory.
    CCrossSectionViewSettings settings;
    settings.strTempFolder = orvtest::W(temp);
    view->SetSettings(settings);
    view->SetTransfer(&transfer);
  }
  std::filesystem::path temp;
  CRecordingTransfer transfer;
};

// With nothing selected and a pivot starting with 0, the current cross-section stands in for the
// selection in export, print and copy alike. The copy must not add it to the selection, which is
// still empty afterwards.
TEST_F(CrossSectionOutputTest, NothingSelectedHandsOutTheCurrentOnly) {
  curve->SetCurrentCrossSection(4, TRUE);
  ASSERT_EQ(view->m_pairXSecPivot, std::make_pair(0, 4));
  const std::filesystem::path out = orvtest::MakeTempDir("export");
  EXPECT_TRUE(view->ExportFiles(orvtest::W(out / "x.bmp"), 2));
  // Exported names count from one, so index 4 is written as "_5".
  EXPECT_EQ(FileNames(out), (std::vector<std::string>{"x_5.bmp"}));

  CRecordingList list;
  const std::filesystem::path job = orvtest::MakeTempDir("job");
  EXPECT_TRUE(view->PrintView(&list, orvtest::W(job)));
  ASSERT_EQ(list.records.size(), 1u);
  // The print file is named by the index, 4, while the record's number counts from one and is 5.
  EXPECT_EQ(std::filesystem::path(list.records[0].strPath).filename().string(), "CS_20240506_1011_4.bmp");
  EXPECT_EQ(list.records[0].number, 5);
  EXPECT_EQ(list.records[0].type, 12);
  EXPECT_EQ(list.records[0].strGroupId, L"") << "no valid curve";

  view->OnCmdMsg(33017, CN_COMMAND, nullptr);
  ASSERT_EQ(transfer.files.size(), 1u);
  const std::string copied = transfer.files[0].filename().string();
  EXPECT_EQ(copied.substr(0, 3), "CS_");
  EXPECT_EQ(copied.substr(copied.size() - 6), "_5.bmp");
  EXPECT_TRUE(transfer.clipboard);
  EXPECT_TRUE(std::filesystem::exists(transfer.files[0]));
  EXPECT_TRUE(curve->m_setSelectedCrossSections.empty());

  // With a valid arch curve the sections are grouped with the curve's other images.
  curve->m_strCalculationUID = L"calculation-7";
  // One point does not yet make a valid curve, so the group stays empty. The second point makes it
  // valid, and the calculation's UID becomes the group.
  curve->AddPoint({10, 50, 25});
  EXPECT_EQ(view->GetImageGroupId(), L"");
  curve->AddPoint({30, 50, 25});
  EXPECT_EQ(view->GetImageGroupId(), L"calculation-7");
}

// The image type set on the view decides the subfolder: 12 goes straight into "Images", 20 and 22
// each into a folder of their own below it. Every case uses a fresh job, so one image per job is
// expected.
TEST_F(CrossSectionOutputTest, PrintJobsPutJointSectionsIntoTheSideFolder) {
  curve->SetCurrentCrossSection(4, TRUE);
  const std::filesystem::path base = orvtest::MakeTempDir("xsecjob");
  const std::pair<WORD, std::filesystem::path> cases[] = {
      {12, "Images"}, {20, "Images/TMJ1"}, {22, "Images/TMJ2"}};
  for (const auto& [type, folder] : cases) {
    SCOPED_TRACE(type);
    view->SetPrintImageType(type);
    CVarnelImageList job({}, orvtest::W(base), L"");
    view->AddPrintImages(job);
    ASSERT_EQ(job.GetImageCount(), 1);
    const std::filesystem::path image(job.GetLastImagePath());
    EXPECT_EQ(image.parent_path(), std::filesystem::path(job.GetFolder()) / folder);
    EXPECT_TRUE(std::filesystem::exists(image));
  }
}

// The selection is made out of order, yet files come out by ascending index. Indices 0, 2, 3 and 5
// give the numbers 1, 3, 4 and 6; a limit of 2 keeps 1 and 3, -1 sets no limit, and 0 starts no
// transfer at all.
TEST_F(CrossSectionOutputTest, CopiesAreLimitedToTheLowestNumbers) {
  for (int i : {5, 0, 3, 2}) curve->SelectCrossSection(i, FALSE);
  view->m_pairXSecPivot = {1, 4};  // built by control-clicks: the current is not added
  curve->SetCurrentCrossSection(4, FALSE);
  const struct {
    int max;
    std::vector<std::string> endings;
  } kCases[] = {{2, {"_1.bmp", "_3.bmp"}}, {-1, {"_1.bmp", "_3.bmp", "_4.bmp", "_6.bmp"}}, {0, {}}};
  for (const auto& c : kCases) {
    CCrossSectionViewSettings settings = view->GetSettings();
    settings.iMaximumDragAndDropImages = c.max;
    view->SetSettings(settings);
    // Cleared by hand because a limit of 0 never reaches the recorder, which would otherwise still
    // show the files of the case before.
    transfer.begun = 0;
    transfer.files.clear();
    view->OnCopySelected();
    EXPECT_EQ(transfer.begun, c.max == 0 ? 0 : 1) << c.max;
    ASSERT_EQ(transfer.files.size(), c.endings.size()) << c.max;
    for (std::size_t k = 0; k < c.endings.size(); ++k) {
      const std::string name = transfer.files[k].filename().string();
      // Just the ending is compared, since the part before it holds the date.
      EXPECT_EQ(name.substr(name.size() - c.endings[k].size()), c.endings[k]) << c.max;
    }
    if (c.max != 0) {
      EXPECT_TRUE(transfer.bDib);
    }
  }
}

// A drag over section 2 with 1 and 2 selected: both files and their image list (checked by xmllint)
// go to the drag with the section's picture, its hot spot the cursor's place scaled to the
// picture; a point outside every section drags without a picture. The files go with the data.
TEST_F(CrossSectionOutputTest, DragCarriesTheFilesTheImageListAndThePictureOfTheWindowUnderTheCursor) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  curve->SelectCrossSection(1, FALSE);
  curve->SelectCrossSection(2, FALSE);
  curve->SetCurrentCrossSection(2, FALSE);
  QWidget* pSection = view->GetWindow(2)->GetWidget();
  const QPoint inside(pSection->width() / 2, pSection->height() / 2);
  const QPoint screen = pSection->mapToGlobal(inside);
  // The point is packed as in a mouse message, y in the high word and x in the low one. The mask
  // keeps the upper bits of x out of y: x 300 and y 200 give 200 * 65536 + 300 = 13107500.
  view->SendMessage(WMU_DODRAGNDROP, 0, static_cast<LPARAM>((screen.y() << 16) | (screen.x() & 0xFFFF)));
  EXPECT_FALSE(transfer.clipboard);
  ASSERT_EQ(transfer.files.size(), 2u);
  EXPECT_FALSE(transfer.bDib) << "a drag offers no DIB";
  // The print application's image list, ending in a zero byte.
  const std::filesystem::path xmlPath = temp / "list.xml";
  ASSERT_FALSE(transfer.xml.empty());
  EXPECT_EQ(transfer.xml.back(), '\0');
  // The closing zero byte is cut off because XML allows no such character and xmllint would reject
  // the file.
  std::ofstream(xmlPath, std::ios::binary) << transfer.xml.substr(0, transfer.xml.size() - 1);
  std::string numbers;
  EXPECT_EQ(orvtest::RunCommand("xmllint --xpath 'concat(count(/IMAGE_LIST/IMAGE), \":\", //IMAGE[1]/@number, \",\", "
                                "//IMAGE[2]/@number)' " + orvtest::Quote(xmlPath),
                                &numbers),
            0);
  // Two images with the numbers 2 and 3, counted from one for the indices 1 and 2. Taking five
  // characters drops the line break that xmllint may add.
  EXPECT_EQ(numbers.substr(0, 5), "2:2,3");
  ASSERT_TRUE(transfer.picture.has_value());
  EXPECT_EQ(transfer.picture->image.size(), QSize(40, 30)) << "smaller than the screen's tenth: full size";
  // The cursor is at the window's middle, which scales to the middle of the 40 by 30 picture; the
  // tolerance of 1 allows for rounding.
  EXPECT_NEAR(transfer.picture->hotSpot.x(), 20, 1);
  EXPECT_NEAR(transfer.picture->hotSpot.y(), 15, 1);
  EXPECT_EQ(transfer.point, CPoint(screen.x(), screen.y()));
  const std::filesystem::path first = transfer.files[0];
  EXPECT_TRUE(std::filesystem::exists(first));
  // Releases the last hold on the data. The path was copied beforehand so that the deleted file
  // can still be looked for.
  transfer.mime.reset();
  EXPECT_FALSE(std::filesystem::exists(first)) << "the files go with the data";

  // This point lies outside every section. The selection is still dragged, with its two files
  // written anew, but there is no window to take a picture from.
  view->OnDoDragNDrop(CPoint(-5000, -5000));
  EXPECT_EQ(transfer.files.size(), 2u);
  EXPECT_FALSE(transfer.picture.has_value());
}

// The drag picture keeps the image's proportions with its shorter side at most the limit.
TEST_F(CrossSectionOutputTest, DragPictureSizeFollowsTheLimit) {
  // The shorter side is 30, so limits of 64 and 30 change nothing. A limit of 12 gives 40 * 12 /
  // 30 = 16 by 12, and 7 gives 9 by 7, the 9.33 cut down.
  const struct {
    int limit;
    QSize size;
  } kCases[] = {{64, QSize(40, 30)}, {30, QSize(40, 30)}, {12, QSize(16, 12)}, {7, QSize(9, 7)}};
  int hidden = 0, shown = 0;
  for (const auto& c : kCases) {
    // The callback is told to hide and later to show again. Over the four pictures both counts
    // must reach four, so nothing stays hidden after a picture is taken.
    const CDragPicture picture = MakeDragPicture(view->GetWindow(0), CPoint(0, 0), c.limit,
                                                 [&](BOOL bShow) { ++(bShow ? shown : hidden); });
    EXPECT_EQ(picture.image.size(), c.size) << c.limit;
  }
  EXPECT_EQ(hidden, 4);
  EXPECT_EQ(shown, 4);
}

// A print snapshot of section 3: a job in the temp folder with the section's picture; the host
// hears of it with the type "CT_Z". Another view's window is not this view's.
TEST_F(CrossSectionOutputTest, PrintSnapshotOfASectionMakesAJobAndTellsTheHost) {
  auto host = std::make_unique<slicetest::CRecordingHost>();
  // The document takes ownership of the host, so a plain pointer is kept to read the recorded
  // calls. It is valid as long as the document keeps this host.
  slicetest::CRecordingHost* pHost = host.get();
  doc->SetHostLink(std::move(host));
  EXPECT_EQ(view->SendMessage(WMU_PRINT_SNAPSHOT, 0, reinterpret_cast<LPARAM>(view->GetWindow(2)->GetSafeHwnd())), 1);
  // The view's own handle belongs to none of its sections, so this message must add no second
  // print.
  view->SendMessage(WMU_PRINT_SNAPSHOT, 0, reinterpret_cast<LPARAM>(view->GetSafeHwnd()));
  ASSERT_EQ(pHost->prints.size(), 1u);
  const slicetest::CRecordingHost::Print& p = pHost->prints[0];
  EXPECT_EQ(p.folder, orvtest::W(temp / "Varnel"));
  EXPECT_EQ(p.image, orvtest::W(temp / "Varnel" / "StaticImages" / "CT_Z_20240506_1011.bmp"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(p.image)));
  EXPECT_EQ(p.type, L"CT_Z");
  EXPECT_EQ(QSize(p.width, p.height), QSize(40, 30));
  // The list carries both counts for the same section: the number from one, the index from zero.
  EXPECT_NE(p.xml.find(L"number=\"3\""), std::wstring::npos) << orvtest::Narrow(p.xml);
  EXPECT_NE(p.xml.find(L"index=\"2\""), std::wstring::npos);
}

TEST_F(CrossSectionOutputTest, BmpFilterReplacesTheTypedExtension) {
  ORVTEST_REQUIRE_PROGRAM("identify");
  curve->SelectCrossSection(0, FALSE);
  curve->SelectCrossSection(1, FALSE);
  curve->SetCurrentCrossSection(1, FALSE);
  const std::filesystem::path out = orvtest::MakeTempDir("export");
  // "scan.jpg" typed under "Windows Bitmap" in the Export command's dialog.
  plat::ui::FileDialogRecorder dialogs;
  dialogs.Answer(orvtest::W(out / "scan.jpg"), 2);
  view->OnCmdMsg(33234, CN_COMMAND, nullptr);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(FileNames(out), (std::vector<std::string>{"scan_1.bmp", "scan_2.bmp"}));
  for (const char* name : {"scan_1.bmp", "scan_2.bmp"}) {
    std::string format;
    EXPECT_EQ(orvtest::RunCommand("identify -format %m " + orvtest::Quote(out / name), &format), 0);
    EXPECT_EQ(format.substr(0, 3), "BMP") << name;  // "BMP3": the Windows 3 header
  }
  const std::filesystem::path jpegs = orvtest::MakeTempDir("export");
  // The other way round: filter 1 turns a typed ".bmp" into JPEG. In both directions the chosen
  // filter decides the format and the extension, and the section's number goes before the
  // extension.
  EXPECT_TRUE(view->ExportFiles(orvtest::W(jpegs / "scan.bmp"), 1));
  EXPECT_EQ(FileNames(jpegs), (std::vector<std::string>{"scan_1.jpg", "scan_2.jpg"}));
  std::string format;
  EXPECT_EQ(orvtest::RunCommand("identify -format %m " + orvtest::Quote(jpegs / "scan_1.jpg"), &format), 0);
  EXPECT_EQ(format, "JPEG");
}

TEST_F(CrossSectionOutputTest, TiffExportWritesOnePagePerSection) {
  for (int i : {1, 3, 4}) curve->SelectCrossSection(i, FALSE);
  curve->SetCurrentCrossSection(3, FALSE);
  const std::filesystem::path out = orvtest::MakeTempDir("export");
  ASSERT_TRUE(view->ExportFiles(orvtest::W(out / "stack.jpg"), 3));
  // All selected sections share one file, so no number is added to its name, and the typed ".jpg"
  // gives way to ".tif".
  EXPECT_EQ(FileNames(out), (std::vector<std::string>{"stack.tif"}));
  // One section: the single-page writer.
  curve->SetSelectedCrossSections(nullptr, 0, FALSE);
  ASSERT_TRUE(view->ExportFiles(orvtest::W(out / "one.tif"), 3));
  // 40 * 30 pixels of two bytes are 2400, which with the 210 bytes around them makes a file of
  // 2610 bytes.
  EXPECT_EQ(std::filesystem::file_size(out / "one.tif"), 210u + 2 * 40 * 30);

  ORVTEST_REQUIRE_PROGRAM("tiffinfo");
  std::string info, warnings;
  EXPECT_EQ(orvtest::RunCommand("tiffinfo " + orvtest::Quote(out / "stack.tif") + " 2>/dev/null", &info), 0);
  // The order of the redirections matters: errors go to the captured pipe first, then normal
  // output is thrown away, so just the warnings are left.
  EXPECT_EQ(orvtest::RunCommand("tiffinfo " + orvtest::Quote(out / "stack.tif") + " 2>&1 >/dev/null", &warnings), 0);
  EXPECT_EQ(warnings, "");
  int pages = 0;
  // tiffinfo prints this heading once per page, and searching on from at + 1 finds the next one.
  for (std::size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
    ++pages;
  EXPECT_EQ(pages, 3);

  ORVTEST_REQUIRE_PYTHON("numpy, tifffile");
  std::string raws;
  // Ascending like the pages of the file, since the script compares them pair by pair.
  for (int i : {1, 3, 4}) {
    const CArray2D<unsigned short>& raw = view->GetWindow(i)->m_a2dRawImage;
    const std::filesystem::path file = out / ("raw" + std::to_string(i));
    // The factor 2ll makes the byte count a 64-bit product. The temporary stream closes with the
    // statement, so the script finds a finished file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.m_ptData), static_cast<std::streamsize>(2ll * raw.XLen() * raw.YLen()));
    raws += " " + orvtest::Quote(file);
  }
  // The raw rows are flipped before the comparison because they are stored in the opposite
  // vertical order to the TIFF page. zip stops at the shorter list, so a missing page would pass
  // unnoticed there; the printed page count, checked below, catches it.
  std::ofstream(out / "check.py") << "import sys, numpy as np, tifffile\n"
                                     "with tifffile.TiffFile(sys.argv[1]) as t:\n"
                                     "    pages = [p.asarray() for p in t.pages]\n"
                                     "for p, r in zip(pages, sys.argv[2:]):\n"
                                     "    a = np.fromfile(r, dtype='<u2').reshape(p.shape)[::-1]\n"
                                     "    assert np.array_equal(p, a), r\n"
                                     "print(len(pages))\n";
  std::string result;
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(out / "check.py") + " " +
                                    orvtest::Quote(out / "stack.tif") + raws + " 2>&1",
                                &result),
            0)
      << result;
  EXPECT_EQ(result, "3\n");
}

// Without a transfer object the copy goes to the real clipboard. It must offer both files from the
// temporary folder and, beside them, an image of one section at full size.
TEST_F(CrossSectionOutputTest, CopyWithoutATransferGoesToTheClipboard) {
  view->SetTransfer(nullptr);
  curve->SelectCrossSection(1, FALSE);
  curve->SelectCrossSection(2, FALSE);
  curve->SetCurrentCrossSection(2, FALSE);
  view->OnCopySelected();
  CDataObject clipboard;
  clipboard.AttachClipboard();
  const std::vector<std::filesystem::path> files = clipboard.GetFiles();
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(files[0].parent_path(), temp);
  const QImage first = clipboard.GetImage();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(40, 30));
}

// A template is used when it has one %s followed by one %d and no other conversion, with %%
// standing for a percent sign. Swapped or repeated fields, %n, %08x, a lone percent sign or a path
// such as "../" fall back to the built-in "CS_" name. An accepted template is taken as it is:
// "img%s-%d" gets no extension.
TEST(CrossSectionTransferNames, TemplatesTakeOneDateAndOneNumber) {
  const struct {
    const wchar_t* format;
    const wchar_t* name;
  } kNames[] = {{L"CS_%s_%d.bmp", L"CS_D_7.bmp"},     {L"x_%s_%d_%%.bmp", L"x_D_7_%.bmp"},
                {L"%d_%s.bmp", L"CS_D_7.bmp"},       {L"%s%s%d.bmp", L"CS_D_7.bmp"},
                {L"%s_%n_%d.bmp", L"CS_D_7.bmp"},    {L"../%s_%d.bmp", L"CS_D_7.bmp"},
                {L"%s_%d_%d.bmp", L"CS_D_7.bmp"},    {L"img%s-%d", L"imgD-7"},
                {L"%s_%08x%d.bmp", L"CS_D_7.bmp"},   {L"%", L"CS_D_7.bmp"}};
  for (const auto& c : kNames)
    EXPECT_EQ(CCrossSectionView::FormatTransferName(c.format, L"D", 7), c.name) << plat::ToUtf8(c.format);
  const QDateTime time(QDate(2025, 3, 4), QTime(5, 6, 7));
  // Date templates follow the same idea. "%Y-%m" is accepted, while a slash, which would act as a
  // folder in a file name, the fields %Z and %s, or a hundred letters in a row give the built-in
  // form of date and time.
  const struct {
    std::wstring format;
    const wchar_t* text;
  } kDates[] = {{L"%Y%m%d_%H%M%S", L"20250304_050607"},
                {L"%Y-%m", L"2025-03"},
                {L"%Y/%m", L"20250304_050607"},
                {L"%Z%s", L"20250304_050607"},
                {L"", L"20250304_050607"},
                {std::wstring(100, L'Y'), L"20250304_050607"}};
  for (const auto& c : kDates) EXPECT_EQ(CCrossSectionView::FormatTransferDate(c.format, time), c.text);
}

}  // namespace xsectest
