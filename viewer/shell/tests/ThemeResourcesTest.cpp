/*
 * Tests loading a theme from a program's Theme folder and what the loaded theme then supplies:
 * style sheet, grid colours, icons and image lists. Most tests describe a folder as a ThemeLayout,
 * have MakeProgramFolder write it to a temporary directory, call Load on it and query the global
 * theme functions. Refused themes are made by changing one part of the good Blue layout, and
 * ExpectNoTheme then checks that no trace is left. The loaded theme is shared by the whole
 * process, so the fixture frees it after each test.
 */
#include "viewer/shell/ThemeResources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "platform/fs/FileIO.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/TestSupport.h"
#include <QToolBar>  // CommandBars.h uses QPointer<QToolBar> inline

#include "platform/uikit/CommandBars.h"
#include "platform/uikit/ImageList.h"
#include "platform/uikit/PropertyGrid.h"
#include "platform/uikit/ReportControl.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/version/VersionRecord.h"

namespace fs = std::filesystem;

namespace {

// The theme library as the build makes it, without a version record, and with one of the version.
std::string ThemeLibraryBytes(const char* version) {
  const fs::path dir = orvtest::MakeTempDir("rcc");
  const fs::path file = dir / "lib.rcc";
  // The record is written into a copy, so the library from the build stays as it is for the next
  // call.
  fs::copy_file(ORVELLA_THEME_BARE_RCC, file);
  if (version) {
    unsigned v[4] = {};
    std::sscanf(version, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
    auto w = [](unsigned x) { return static_cast<WORD>(x); };
    const plat::VersionRecordSpec spec{
        plat::MakeFixedFileInfo(w(v[0]), w(v[1]), w(v[2]), w(v[3]), w(v[0]), w(v[1]), w(v[2]), w(v[3])), {}, {}};
    // A failed write is reported here but does not stop the function: the bytes then come back as
    // the file was left.
    EXPECT_TRUE(plat::WriteVersionRecord(file.wstring(), spec));
  }
  return orvtest::ReadFile(file);
}

void ThemeWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A program folder with a Theme folder: subfolders, then files by name and content.
struct ThemeLayout {
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;
};

fs::path MakeProgramFolder(const ThemeLayout& layout) {
  const fs::path program = orvtest::MakeTempDir("program");
  fs::create_directories(program / "Theme");
  for (const auto& f : layout.folders) fs::create_directories(program / "Theme" / f);
  for (const auto& [name, bytes] : layout.files) ThemeWrite(program / "Theme" / name, bytes);
  return program;
}

// There is no crVerb key here on purpose of the loading test, which expects 0 for it.
const std::string kThemeIni = "[PropertyGrid]\ncrHelpBack=255\ncrViewBack=16777215\ncrReadOnly=8421504\n";
const std::string kThemeQss = "QWidget { color: #102030; }\n";

// Other tests change or erase files by position: 0 is the style file, 1 the colour file, 2 the
// library. Keep this order when adding files.
ThemeLayout BlueLayout(const char* version) {
  return {{"Blue"}, {{"BLUE.QSS", kThemeQss}, {"Blue.ini", kThemeIni}, {"Blue.rcc", ThemeLibraryBytes(version)}}};
}

class ThemeFixture : public ::testing::Test {
 protected:
  void SetUp() override { orvtest::QtApp(); }
  // ApplySkin after the freeing empties the application's style sheet, which would otherwise carry
  // over into the next test.
  void TearDown() override {
    FreeThemeLibraries();
    ApplySkin();
  }
  static bool Load(const fs::path& program, const ThemeVersion* min = &kMinimumThemeVersion) {
    return LoadThemeResources(program.wstring(), min);
  }
  // Looks at the theme from several sides: the state, the names, a file inside the resource
  // library and an icon. The QFile check finds a library that is still registered with Qt even
  // though the theme counts as not loaded.
  static void ExpectNoTheme() {
    EXPECT_FALSE(IsThemeLoaded());
    EXPECT_EQ(GetThemeName(), L"");
    EXPECT_EQ(GetThemeStyleFile(), L"");
    EXPECT_EQ(GetThemeStyleSheet(), L"");
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/theme/bitmaps/Unroll.png")));
    EXPECT_TRUE(LoadThemeIcon(L"Voxa_GUILayoutXYZ", 16).isNull());
  }
};

TEST_F(ThemeFixture, CompleteThemeLoadsWithStyleFileInCapitals) {
  const fs::path program = MakeProgramFolder(BlueLayout("1.2.1.4"));
  ASSERT_TRUE(Load(program));
  EXPECT_TRUE(IsThemeLoaded());
  EXPECT_EQ(GetThemeName(), L"Blue");
  // The theme is named after its folder, Blue, while the path keeps the spelling of the file on
  // disk, BLUE.QSS.
  EXPECT_EQ(GetThemeStyleFile(), (program / "Theme" / "BLUE.QSS").wstring());
  EXPECT_EQ(GetThemeIniPath(), (program / "Theme" / "Blue.ini").wstring());
  EXPECT_EQ(GetThemeLibraryPath(), (program / "Theme" / "Blue.rcc").wstring());
  EXPECT_EQ(GetThemeStyleSheet(), L"QWidget { color: #102030; }\n");
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/theme/bitmaps/Unroll.png")));
  ApplySkin();
  EXPECT_EQ(qApp->styleSheet(), QString::fromStdString(kThemeQss));
  const ThemeGridColours& c = GetThemeGridColours();
  EXPECT_EQ(c.crHelpBack, 255u);
  EXPECT_EQ(c.crViewBack, 16777215u);
  EXPECT_EQ(c.crReadOnly, 8421504u);
  EXPECT_EQ(c.crVerb, 0u);  // missing key
  FreeThemeLibraries();
  ExpectNoTheme();
  ApplySkin();
  EXPECT_EQ(qApp->styleSheet(), QString());
}

TEST_F(ThemeFixture, IncompleteOrUnfitThemesLeaveNothingLoaded) {
  struct Case {
    const char* what;
    ThemeLayout layout;
  };
  ThemeLayout noIni = BlueLayout("1.2.1.4");
  // Position 1 is Blue.ini; the style file and the library remain.
  noIni.files.erase(noIni.files.begin() + 1);
  ThemeLayout noStyle = BlueLayout("1.2.1.4");
  noStyle.files.erase(noStyle.files.begin());
  ThemeLayout noFolder = BlueLayout("1.2.1.4");
  noFolder.folders.clear();
  ThemeLayout old = BlueLayout("1.2.1.3");
  ThemeLayout unversioned = BlueLayout(nullptr);
  ThemeLayout notUtf8 = BlueLayout("1.2.1.4");
  // The bytes FF and FE cannot occur in UTF-8 text.
  notUtf8.files[0].second = "QWidget { font-family: \"\xff\xfe\"; }";
  ThemeLayout notResource = BlueLayout("1.2.1.4");
  // The first four letters, qres, are still right, but the header fields after them become text.
  // Nineteen characters replace twenty, so the file is also one byte shorter; the version record
  // at its end remains.
  notResource.files[2].second = "qres-but-not-really" + notResource.files[2].second.substr(20);
  ThemeLayout otherLast = BlueLayout("1.2.1.4");
  otherLast.folders.push_back("Cyan");  // listed after Blue: names a theme without files
  const Case cases[] = {{"no colour file", noIni},          {"no style file", noStyle},
                        {"no subfolder", noFolder},         {"version 1.2.1.3", old},
                        {"no version record", unversioned}, {"style file not UTF-8", notUtf8},
                        {"not a Qt resource", notResource}, {"last subfolder has no files", otherLast}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path program = MakeProgramFolder(c.layout);
    EXPECT_FALSE(Load(program));
    ExpectNoTheme();
  }
  // No Theme folder at all, and a reload that fails after a good one frees the good one.
  EXPECT_FALSE(Load(orvtest::MakeTempDir("bare")));
  ASSERT_TRUE(Load(MakeProgramFolder(BlueLayout("1.2.1.4"))));
  EXPECT_FALSE(Load(MakeProgramFolder(noIni)));
  ExpectNoTheme();
}

// The theme library's resource tree with one field of a node changed to point outside the bytes or
// back into the tree. Qt reads a resource registered from memory without bounds.
enum class TreeDamage { RootChildCount, RootChildIsItself, RootIsAFile, FileDataSize, FileNameOffset };

// Takes a good library with its version record and overwrites one field in place, so the size
// stays the same. The offsets follow Qt's binary resource format, whose numbers are big-endian.
std::string DamagedThemeLibrary(TreeDamage damage) {
  std::string bytes = ThemeLibraryBytes("1.2.1.4");
  // Reads four bytes, highest first: 00 00 01 02 gives 258. The cast to unsigned char keeps bytes
  // from 0x80 up from being sign-extended.
  auto get = [&](std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 | static_cast<unsigned char>(bytes[at + 3]);
  };
  auto put = [&](std::size_t at, std::uint32_t v) {
    // The shift runs 24, 16, 8, 0, which mirrors get.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // In the header the format version is at 4, the offset of the tree at 8 and that of the file
  // data at 12.
  const std::size_t tree = get(8);
  // A tree node has 14 bytes; from format version 2 on, a modification time adds 8, which makes
  // 22.
  const std::size_t entry = get(4) >= 2 ? 22 : 14;
  // The first file node: the directory flag (2) is clear in its 16-bit flags.
  std::size_t file = tree + entry;
  while ((static_cast<unsigned char>(bytes[file + 5]) & 2) != 0) file += entry;
  switch (damage) {
    // A directory node has its child count at 6 and the index of its first child at 10.
    case TreeDamage::RootChildCount: put(tree + 6, 0x7FFFFFFF); break;
    // Node 0 is the root, so a walk down the tree would come back to it without end.
    case TreeDamage::RootChildIsItself: put(tree + 10, 0); break;
    // Clears the directory flag; the child fields would then be read as those of a file.
    case TreeDamage::RootIsAFile: bytes[tree + 5] = 0; break;
    // A file node has its data offset at 10, counted from the start of the data section. The four
    // bytes found there are the size of the data.
    case TreeDamage::FileDataSize: put(get(12) + get(file + 10), 0xFFFFFFF0u); break;
    // The name offset is the first field of a node.
    case TreeDamage::FileNameOffset: put(file, 0xFFFFFF00u); break;
  }
  return bytes;
}

TEST_F(ThemeFixture, LibraryTreePointingOutsideItselfIsNeverRegistered) {
  const std::pair<const char*, TreeDamage> cases[] = {{"root child count", TreeDamage::RootChildCount},
                                                      {"root is its own child", TreeDamage::RootChildIsItself},
                                                      {"root is a file", TreeDamage::RootIsAFile},
                                                      {"file data size", TreeDamage::FileDataSize},
                                                      {"file name offset", TreeDamage::FileNameOffset}};
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    ThemeLayout layout = BlueLayout("1.2.1.4");
    layout.files[2].second = DamagedThemeLibrary(damage);
    EXPECT_FALSE(Load(MakeProgramFolder(layout)));
    ExpectNoTheme();
  }
}

TEST_F(ThemeFixture, VersionRuleAndLastSubfolder) {
  for (const char* version : {"1.2.1.4", "1.3.0.0", "2.0.0.0"}) {
    SCOPED_TRACE(version);
    EXPECT_TRUE(Load(MakeProgramFolder(BlueLayout(version))));
  }
  EXPECT_TRUE(Load(MakeProgramFolder(BlueLayout(nullptr)), nullptr));  // no minimum: no record needed
  ThemeLayout first = BlueLayout("1.2.1.4");
  first.folders = {"Blue", "alpha"};  // listed without case: alpha, Blue
  first.files.push_back({"alpha.ini", kThemeIni});
  first.files.push_back({"alpha.rcc", ThemeLibraryBytes("1.2.1.4")});
  ASSERT_TRUE(Load(MakeProgramFolder(first)));
  // An order by character code would put Blue before alpha, since B is 66 and a is 97, and would
  // make alpha the last subfolder.
  EXPECT_EQ(GetThemeName(), L"Blue");
}

TEST_F(ThemeFixture, SharedLibraryAsThemeLibraryIsNeverLoaded) {
  plat::VersionRecordData record;
  ASSERT_TRUE(plat::ReadVersionRecord(fs::path(ORVELLA_FAKE_THEME_LIBRARY).wstring(), record));
  ASSERT_EQ(record.fixed.dwFileVersionMS, (1u << 16) | 2u);
  ASSERT_EQ(record.fixed.dwFileVersionLS, (1u << 16) | 4u);
  const fs::path marker = orvtest::MakeTempDir("marker") / "loaded";
  // Hands the library a path for its marker file. No file there at the end shows that its code
  // left no mark.
  orvtest::ScopedEnv env("ORVELLA_FAKE_THEME_MARKER", marker.c_str());
  ThemeLayout layout = BlueLayout("1.2.1.4");
  layout.files[2].second = orvtest::ReadFile(ORVELLA_FAKE_THEME_LIBRARY);
  EXPECT_FALSE(Load(MakeProgramFolder(layout)));
  ExpectNoTheme();
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ThemeFixture, ShippedThemeLoadsFromTheBuildFolder) {
  // Load looks for the Theme folder itself, so it gets the folder above it.
  const fs::path program = fs::path(ORVELLA_THEME_DIR).parent_path();
  ASSERT_TRUE(Load(program));
  EXPECT_EQ(GetThemeName(), L"Blue");
  EXPECT_EQ(GetThemeGridColours().crViewBack, 16777215u);
  EXPECT_FALSE(LoadThemeTexture().isNull());
}

TEST_F(ThemeFixture, IconsAndImageListsComeFromTheThemeOrFail) {
  const std::vector<std::wstring> names = {L"Voxa_TMJView", L"Voxa_GUILayoutSLNR", L"Voxa_GUILayoutXYZ",
                                           L"Voxa_GUILayoutAirway"};
  CImageList list;
  EXPECT_FALSE(LoadIconImageList(list, names, 16, 4));  // no theme
  EXPECT_FALSE(list.GetSafeHandle());
  EXPECT_TRUE(LoadThemeBitmap(L"Unroll").isNull());
  ASSERT_TRUE(Load(MakeProgramFolder(BlueLayout("1.2.1.4"))));
  const QIcon icon = LoadThemeIcon(L"Voxa_GUILayoutXYZ", 32);
  ASSERT_FALSE(icon.isNull());
  // value(0) gives an invalid size for an empty list, so an icon without sizes fails the
  // comparison instead of reading past the end.
  EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
  EXPECT_TRUE(LoadThemeIcon(L"Voxa_NoSuchIcon", 16).isNull());
  EXPECT_EQ(LoadThemeBitmap(L"Unroll").size(), QSize(16, 16));
  ASSERT_TRUE(LoadIconImageList(list, names, 16, 4));
  EXPECT_EQ(list.GetImageCount(), 4);
  EXPECT_EQ(list.GetFlags(), ILC_COLOR32 | ILC_MASK);
  EXPECT_EQ(list.GetGrowCount(), 4);
  EXPECT_EQ(list.GetImage(3).size(), QSize(16, 16));
  std::vector<std::wstring> broken = names;
  // The unknown name stands third, after two that load. The list still holds four images from
  // before, and a failure has to leave it with none, not with a part.
  broken.insert(broken.begin() + 2, L"Voxa_NoSuchIcon");
  EXPECT_FALSE(LoadIconImageList(list, broken, 16, 4));
  EXPECT_FALSE(list.GetSafeHandle());
  EXPECT_EQ(list.GetImageCount(), 0);
  // No names is a success with an empty list, unlike a name that is not found.
  EXPECT_TRUE(LoadIconImageList(list, {}, 16, 0));
  EXPECT_EQ(list.GetImageCount(), 0);
  // A button with a theme icon; without a theme and without such a program icon it has none.
  QToolButton button;
  button.setText(QStringLiteral("Scout"));
  // The last argument is true here, and the button gives up its text for the icon.
  SetButtonThemeIcon(&button, L"Voxa_GUILayoutXYZ", 32, 999999, true);
  EXPECT_TRUE(button.text().isEmpty());
  EXPECT_FALSE(button.icon().isNull());
  FreeThemeLibraries();
  SetButtonThemeIcon(&button, L"Voxa_GUILayoutXYZ", 32, 999999, false);
  EXPECT_TRUE(button.icon().isNull());
  // Still no theme, but 417 exists in the program, so the button gets that icon instead.
  SetButtonThemeIcon(&button, L"Voxa_GUILayoutXYZ", 32, 417, false);
  EXPECT_FALSE(button.icon().isNull());
}

TEST_F(ThemeFixture, CommandIconsFromTheThemeOrTheProgram) {
  // Without a theme: the program's icon (417 exists, 999999 does not); a theme name alone gives none.
  CXTPImageManager images;
  SetCommandThemeIcon(&images, 57665, L"Voxa_GUILayoutXYZ", 16, 417);
  SetCommandThemeIcon(&images, 57666, L"Voxa_GUILayoutXYZ", 16, 999999);
  EXPECT_TRUE(images.HasIcon(57665));
  EXPECT_FALSE(images.HasIcon(57666));
  ASSERT_TRUE(Load(MakeProgramFolder(BlueLayout("1.2.1.4"))));
  SetCommandThemeIcon(&images, 57666, L"Voxa_GUILayoutXYZ", 32, 0);
  // With a theme loaded, a name it lacks gives no icon, even though the program has 417. The
  // program's icon stands in for a missing theme, not for a missing name.
  SetCommandThemeIcon(&images, 57667, L"Voxa_NoSuchIcon", 32, 417);
  EXPECT_TRUE(images.HasIcon(57666));
  EXPECT_EQ(images.GetIcon(57666).availableSizes().value(0), QSize(32, 32));
  EXPECT_FALSE(images.HasIcon(57667));
}

// The program's bitmap strip 438 as 16 x 16 images: its magenta is transparent, the rest opaque.
TEST_F(ThemeFixture, BitmapListMakesTheMagentaOfStrip438Transparent) {
  // RGB32 pixels read with alpha 255, so the opaque ones can be compared whole with those of the
  // list.
  const QImage strip = uikit::LoadResourceBitmap(438).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(strip.isNull());
  CImageList list;
  ASSERT_TRUE(LoadBitmapImageList(list, 438, 16, RGB(255, 0, 255), 4, 4));
  ASSERT_EQ(list.GetImageCount(), strip.width() / 16);
  EXPECT_EQ(list.GetFlags(), ILC_COLOR24 | ILC_MASK);
  int magenta = 0;
  for (int i = 0; i < list.GetImageCount(); ++i) {
    const QImage img = list.GetImage(i);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Image i begins at column 16 * i of the strip: x 3 of image 2 is column 35.
        const QRgb src = strip.pixel(16 * i + x, y);
        const bool isMagenta = qRed(src) == 255 && qGreen(src) == 0 && qBlue(src) == 255;
        magenta += isMagenta;
        EXPECT_EQ(qAlpha(img.pixel(x, y)), isMagenta ? 0 : 255) << i << " " << x << "," << y;
        if (!isMagenta) {
          EXPECT_EQ(img.pixel(x, y), src);
        }
      }
  }
  // Without a magenta pixel in the strip, the transparency checks above would prove nothing.
  EXPECT_GT(magenta, 0);
  EXPECT_FALSE(LoadBitmapImageList(list, 99999, 16, RGB(255, 0, 255), 4, 4));
  EXPECT_FALSE(list.GetSafeHandle());
}

TEST_F(ThemeFixture, GridAndReportColoursOnlyWithATheme) {
  CXTPPropertyGrid grid;
  const auto before = grid.GetColors();
  ApplyPropertyGridThemeColours(grid);
  EXPECT_EQ(grid.GetColors().viewBack, before.viewBack);
  EXPECT_EQ(grid.GetColors().helpBack, before.helpBack);
  CXTPReportPaintManager report;
  const QColor reportBack = report.m_clrControlBack;
  // A colour unlike any theme value here, so that an overwrite without a theme would be seen.
  report.m_clrWindowText = QColor(1, 2, 3);
  ApplyReportThemeColours(report);
  EXPECT_EQ(report.m_clrControlBack, reportBack);
  EXPECT_EQ(report.m_clrWindowText, QColor(1, 2, 3));
  EXPECT_TRUE(report.m_strNoItems.empty());

  ThemeLayout layout = BlueLayout("1.2.1.4");
  // Eight different numbers, so that two keys mixed up change the result.
  layout.files[1].second =
      "[PropertyGrid]\ncrHelpBack=1\ncrHelpFore=2\ncrViewLine=3\ncrViewBack=4\ncrViewFore=5\ncrCategoryFore=6\n"
      "crVerb=7\ncrReadOnly=8\n";
  ASSERT_TRUE(Load(MakeProgramFolder(layout)));
  ApplyPropertyGridThemeColours(grid);
  const auto& c = grid.GetColors();
  EXPECT_EQ((std::vector<COLORREF>{c.helpBack, c.helpFore, c.viewLine, c.viewBack, c.viewFore, c.categoryFore,
                                   grid.GetPaintManager()->m_clrVerbFace, grid.GetPaintManager()->m_clrReadOnlyFore}),
            (std::vector<COLORREF>{1, 2, 3, 4, 5, 6, 7, 8}));
  ApplyReportThemeColours(report);
  // A COLORREF has red in its lowest byte, so crViewBack=4 becomes the colour (4, 0, 0) and
  // crViewFore=5 becomes (5, 0, 0).
  EXPECT_EQ(report.m_clrControlBack, QColor(4, 0, 0));
  EXPECT_EQ(report.m_clrWindowText, QColor(5, 0, 0));
}

}  // namespace
