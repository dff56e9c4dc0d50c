// The template dialog on a templates folder made by the test: the setting, the categories and
// their icons, the start category, the template list with thumbnails and summaries, the fields, and
// how OK, Cancel, Enter, Esc and a double click end it (or leave it open). Runs headless.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/testsupport/CompoundFileWriter.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/uikit/ResourceArt.h"
#include "viewer/print/TemplateDialog.h"
#include "viewer/print/tests/PropertySetTestBytes.h"

namespace template_dialog_test {

namespace fs = std::filesystem;
using namespace propset_bytes;

// Unix seconds plus the 11644473600 seconds from 1601 to 1970, times ten million for the
// 100-nanosecond units of a FILETIME. 1614859200 is 12:00 UTC on 4 March 2021; noon keeps the
// local date at 4 March in time zones from UTC-12 to just below UTC+12, so the date check does not
// depend on the machine's zone.
constexpr std::uint64_t kMarch4th2021Noon = (1614859200ull + 11644473600ull) * 10000000ull;
// Differs from IDOK and IDCANCEL, so a result of 99 shows that the dialog was still open when the
// steps had finished.
constexpr INT_PTR kLeftOpen = 99;
const wchar_t kSettingsKey[] = L"SOFTWARE\\Halvex\\Varnel\\Settings";

// An encoded BMP of one solid colour. The single colour lets a test recognise the picture by one
// pixel in its middle, even after an image list has scaled it.
std::string Bmp(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

// The thumbnail stream: the variant (type, value) and the picture right after it.
std::string Thumbnail(std::uint16_t vt, const std::string& value, const std::string& picture) {
  return U16(vt) + value + picture;
}

// The parent folders come first because an ofstream creates none. The temporary stream closes at
// the end of its statement, so the file is complete on return.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Goes through key events instead of setText, so the edit reports the change the way it does for a
// user; QLineEdit emits textEdited only for user input.
void Cleared(QLineEdit* pEdit) {
  pEdit->selectAll();
  QTest::keyClick(pEdit, Qt::Key_Backspace);
}

// Gives each test its own templates folder with two categories, Crowns and implants, and points
// the setting at it through an environment variable. The files cover the good and the odd cases
// together, so adding or renaming one changes the lists, row numbers and typed names that several
// tests expect.
class TemplateDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    root = orvtest::MakeTempDir("templates");
    const std::string green = Bmp(60, 40, Qt::green);
    // Crowns alone gets an Index.bmp; implants has none, so that it shows the fallback icon.
    Write(root / "Crowns/Index.bmp", Bmp(40, 40, Qt::red));
    // The complete template: a thumbnail whose variant holds the picture's size, and a summary
    // with comments (6), creation time (12) and a zero modification time (13). The length 11 keeps
    // the NUL after the ten characters of "Full crown" in the stored string; the dialog must show
    // the text without it.
    Write(root / "Crowns/Alpha.tpl",
          orvtest::WriteCompoundFile(
              {{u"VarnelBmp1", Thumbnail(3, U32(static_cast<std::uint32_t>(green.size())), green)},
               {u"\x05SummaryInfo1", Set({{SummaryFmtid(), Section({{6, LpStr(std::string("Full crown\0", 11))},
                                                                  {12, FileTime(kMarch4th2021Noon)},
                                                                  {13, FileTime(0)}})}})}}));
    // An upper-case extension, and neither thumbnail nor summary: it must be listed, with the
    // default page as its picture.
    Write(root / "Crowns/beta.TPL", orvtest::WriteCompoundFile({{u"Other", "x"}}));
    // The right extension on the wrong content: left out of the list, yet still accepted when its
    // name is typed.
    Write(root / "Crowns/broken.tpl", "not a compound file");
    // A valid picture behind a text variant. No size can be read from it, so the list falls back
    // to the default page.
    Write(root / "Crowns/Gamma.tpl", orvtest::WriteCompoundFile({{u"VarnelBmp1", Thumbnail(8, Counted("xx"), green)}}));
    // The reverse of broken.tpl: the right content under the wrong extension.
    Write(root / "Crowns/notes.txt", orvtest::WriteCompoundFile({{u"Other", "x"}}));
    // A folder with the extension of a template, to show that the name alone is not enough.
    fs::create_directories(root / "Crowns/sub.tpl");
    Write(root / "implants/Post.tpl", orvtest::WriteCompoundFile({{u"Other", "x"}}));
    Write(root / "readme.txt", "a file, no category");
    // The setting holds the variable and not the path itself, so the tests that use this folder
    // also go through the expansion.
    env.emplace("ORVELLA_TEMPLATE_ROOT", root.c_str());
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, L"strTemplatesFolder", L"%ORVELLA_TEMPLATE_ROOT%");
  }
  // Runs the dialog; the steps run once it shows. A dialog the steps leave open ends with kLeftOpen.
  static INT_PTR Run(CTemplateDialog& dialog, const std::function<void()>& steps) {
    // DoModal blocks in its own event loop, so the steps are queued beforehand and run from inside
    // that loop. An ASSERT that fails in the steps returns from the steps only; the line after
    // them still runs and closes the dialog, so a failed test does not hang.
    QTimer::singleShot(0, [&] {
      steps();
      // Steps that ended the dialog themselves have hidden it; their result must not be replaced
      // by kLeftOpen.
      if (dialog.GetWidget() && dialog.GetWidget()->isVisible()) dialog.EndDialog(static_cast<int>(kLeftOpen));
    });
    return dialog.DoModal();
  }
  static QLineEdit* NameEdit(CTemplateDialog& dialog) { return static_cast<QLineEdit*>(dialog.GetTemplateNameEdit().GetWidget()); }
  static std::vector<std::wstring> Items(CTemplateListCtrl& list) {
    std::vector<std::wstring> items;
    for (int i = 0; i < list.GetItemCount(); ++i) items.push_back(list.GetItemText(i));
    return items;
  }
  // Joined as text, not as a path, because the dialog's strings are compared character by
  // character, including the final slash in "Crowns/".
  std::wstring Path(const std::string& relative) const { return orvtest::W(root) + L"/" + plat::FromUtf8(relative); }

  orvtest::ScopedRegistry registry;
  fs::path root;
  std::optional<orvtest::ScopedEnv> env;
};

TEST_F(TemplateDialog, TemplatesFolderSetting) {
  EXPECT_EQ(GetTemplatesFolder(), orvtest::W(root) + L"/") << "expanded, with a trailing separator";
  // The folder comes back with exactly one trailing separator whether or not the setting has one,
  // and an empty or absent value stays empty instead of becoming "/".
  const struct Case {
    const wchar_t* value;  // nullptr: no value
    std::wstring folder;
  } cases[] = {
      {nullptr, L""},
      {L"", L""},
      {L"/opt/varnel/templates/", L"/opt/varnel/templates/"},
      {L"/opt/varnel/templates", L"/opt/varnel/templates/"},
      {L"%ORVELLA_TEMPLATE_ROOT%/", orvtest::W(root) + L"/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? plat::ToUtf8(c.value) : "none");
    // Hides the value written by SetUp; without it the case with no value would still find the
    // fixture's folder.
    orvtest::ScopedRegistry fresh;
    if (c.value) orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, L"strTemplatesFolder", c.value);
    EXPECT_EQ(GetTemplatesFolder(), c.folder);
  }
  // An expansion that needs more than 260 characters gives no folder.
  orvtest::ScopedRegistry fresh;
  // The fixed part has 1 + 250 + 1 = 252 characters, so a root of more than 8 characters takes the
  // expansion past 260.
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, L"strTemplatesFolder",
                             L"/" + std::wstring(250, L'd') + L"/%ORVELLA_TEMPLATE_ROOT%");
  EXPECT_EQ(GetTemplatesFolder(), L"");
}

TEST_F(TemplateDialog, ThumbnailFromTheVariantAndPicture) {
  const std::string bmp = Bmp(30, 20, Qt::blue);
  const auto size = static_cast<std::uint32_t>(bmp.size());
  // The picture starts right behind the value, so its offset depends on the type: 2 + 4 = 6 bytes
  // for VT_I4, 2 + 2 = 4 for VT_UI2 and 2 + 8 = 10 for VT_I8. In the failing cases 0xFFFF as a
  // signed 16-bit value is -1, the cut variant has two of the four bytes its type needs, and the
  // ten z's have a matching size but are no image.
  const struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::string>> streams;
    bool image;
  } cases[] = {
      {"VT_I4 size", {{u"VarnelBmp1", Thumbnail(3, U32(size), bmp)}}, true},
      {"VT_UI2 size", {{u"VarnelBmp1", Thumbnail(18, U16(static_cast<std::uint16_t>(size)), bmp)}}, true},
      {"VT_I8 size, name in another case", {{u"varnelbmp1", Thumbnail(20, U64(size), bmp)}}, true},
      {"size past the stream", {{u"VarnelBmp1", Thumbnail(3, U32(size + 1), bmp)}}, false},
      {"negative size", {{u"VarnelBmp1", Thumbnail(2, U16(0xFFFF), bmp)}}, false},
      {"zero size", {{u"VarnelBmp1", Thumbnail(3, U32(0), bmp)}}, false},
      {"text variant", {{u"VarnelBmp1", Thumbnail(8, Counted("ab"), bmp)}}, false},
      {"variant cut short", {{u"VarnelBmp1", U16(3) + U16(1)}}, false},
      {"no picture", {{u"VarnelBmp1", Thumbnail(3, U32(10), std::string(10, 'z'))}}, false},
      {"no stream", {{u"Other", Thumbnail(3, U32(size), bmp)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::storage::CCompoundFile storage;
    ASSERT_EQ(storage.OpenBytes(orvtest::WriteCompoundFile(c.streams)), plat::storage::S_OK);
    const QImage image = ReadTemplateThumbnail(storage);
    EXPECT_EQ(!image.isNull(), c.image);
    if (c.image) {
      // The reader keeps the picture's own size; the 128 x 128 of the list is not its work.
      EXPECT_EQ(image.size(), QSize(30, 20));
      EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::blue));
    }
  }
}

TEST_F(TemplateDialog, CategoriesTemplatesAndFields) {
  // Declared outside the steps, so the path can still be read after DoModal has returned.
  CTemplateDialog dialog(L"", L"", nullptr);
  const INT_PTR result = Run(dialog, [&] {
    // readme.txt lies beside the two folders and makes no category.
    EXPECT_EQ(dialog.GetCategories(), (std::vector<std::wstring>{L"Crowns", L"implants"}));
    CTemplateCategoryBar& bar = dialog.GetCategoryBar();
    EXPECT_EQ(bar.GetFolderCaption(), L"Category");
    ASSERT_EQ(bar.GetItemCount(), 2);
    // Crowns has its Index.bmp; implants gets icon 434.
    EXPECT_EQ(dialog.GetCategoryImages().GetImage(0).pixelColor(16, 16), QColor(Qt::red));
    // The expected icon goes through an image list of its own, so both sides of the comparison
    // have had the same conversion to 32 x 32 with a mask.
    CImageList icon434;
    icon434.Create(32, 32, ILC_COLOR24 | ILC_MASK, 0, 1);
    icon434.Add(uikit::LoadResourceIcon(434));
    // Two null images compare equal, so without this check a missing icon would let the next
    // comparison pass.
    ASSERT_FALSE(icon434.GetImage(0).isNull());
    EXPECT_EQ(dialog.GetCategoryImages().GetImage(1), icon434.GetImage(0));
    EXPECT_EQ(bar.GetSelectedItem(), 0) << "no starting template: the first category";
    EXPECT_EQ(dialog.GetWindowText(), L"Select Template - Crowns");
    // Until a template is chosen the path is the folder of the current category, with its trailing
    // slash.
    EXPECT_EQ(dialog.GetTemplatePath(), Path("Crowns/"));

    CTemplateListCtrl& list = dialog.GetTemplateList();
    // Only compound files with the extension .tpl (any case); folders and other files are left out.
    ASSERT_EQ(Items(list), (std::vector<std::wstring>{L"Alpha", L"beta", L"Gamma"}));
    EXPECT_EQ(list.GetImageList().GetImageSize(), QSize(128, 128));
    // (64, 64) is the middle of the 128 x 128 picture, which the 60 x 40 thumbnail covers although
    // its proportions differ.
    EXPECT_EQ(list.GetImageList().GetImage(list.GetItemImage(0)).pixelColor(64, 64), QColor(Qt::green));
    // Taken from the resource itself, so the test holds no colour of its own for the default page.
    const QColor defaultPage = uikit::LoadResourceBitmap(IDB_DEFAULT_TEMPLATE).pixelColor(64, 64);
    EXPECT_EQ(list.GetImageList().GetImage(list.GetItemImage(1)).pixelColor(64, 64), defaultPage);
    EXPECT_EQ(list.GetImageList().GetImage(list.GetItemImage(2)).pixelColor(64, 64), defaultPage)
        << "a text variant is no thumbnail";
    EXPECT_NE(list.GetItemSummary(0), nullptr);
    // A template without a summary stream is listed all the same and has a null summary, which
    // callers must check for.
    EXPECT_EQ(list.GetItemSummary(1), nullptr);

    // Nothing selected: empty fields, OK disabled.
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_FALSE(dialog.GetOkButton().IsWindowEnabled());
    EXPECT_EQ(dialog.GetCreatedField().GetWindowText(), L"");

    list.SetSelectedItem(0);
    EXPECT_TRUE(dialog.GetOkButton().IsWindowEnabled());
    EXPECT_EQ(dialog.GetTemplateNameEdit().GetWindowText(), L"Alpha");
    EXPECT_EQ(dialog.GetCommentsEdit().GetWindowText(), L"Full crown");
    // Built from the system locale's name, so the expected short date follows the machine's
    // language instead of one fixed format.
    EXPECT_EQ(dialog.GetCreatedField().GetWindowText(),
              QLocale(QLocale::system().name()).toString(QDate(2021, 3, 4), QLocale::ShortFormat).toStdWString());
    // The zero time is shown as nothing, not as a date in 1601.
    EXPECT_EQ(dialog.GetModifiedField().GetWindowText(), L"") << "a zero time";
    // Moving from a template with a summary to one without must clear the fields that Alpha
    // filled.
    list.SetSelectedItem(1);
    EXPECT_EQ(dialog.GetTemplateNameEdit().GetWindowText(), L"beta");
    EXPECT_EQ(dialog.GetCommentsEdit().GetWindowText(), L"") << "no summary";
    EXPECT_EQ(dialog.GetCreatedField().GetWindowText(), L"");

    // Clearing the name disables OK; typing one enables it again.
    Cleared(NameEdit(dialog));
    EXPECT_FALSE(dialog.GetOkButton().IsWindowEnabled());
    // Any text enables OK; whether such a template exists is only decided when OK is pressed.
    QTest::keyClicks(NameEdit(dialog), "x");
    EXPECT_TRUE(dialog.GetOkButton().IsWindowEnabled());

    // Another category lists its own templates.
    bar.ClickItem(1);
    EXPECT_EQ(dialog.GetWindowText(), L"Select Template - implants");
    EXPECT_EQ(Items(list), std::vector<std::wstring>{L"Post"});
    // Neither the selection nor the "x" typed under Crowns counts in the new category, so OK is
    // disabled again.
    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_FALSE(dialog.GetOkButton().IsWindowEnabled());
    EXPECT_FALSE(list.GetListWidget()->dragEnabled());
    // The name is that of a real category, so the list would change if the code were ignored.
    dialog.OnCategoryClick(2, L"Crowns");  // other codes change nothing
    EXPECT_EQ(Items(list), std::vector<std::wstring>{L"Post"});
    // The new layout must leave the rows as they are; processEvents delivers the resize before
    // they are checked.
    dialog.GetWidget()->resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(Items(list), std::vector<std::wstring>{L"Post"});

    // Closes the dialog from within the steps, so Run leaves IDCANCEL as the result.
    static_cast<CButton*>(dialog.GetDlgItem(IDCANCEL))->Click();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.GetTemplatePath(), L"") << "Cancel empties the path";
}

TEST_F(TemplateDialog, StartCategoryFromTheStartingTemplate) {
  // Only the folder directly above the file decides, with either separator: the second start lies
  // under a quite different root and still selects implants. A bare file name has no folder and
  // gives the first category.
  const struct Case {
    std::wstring start;
    int category;
  } cases[] = {
      {Path("IMPLANTS/Old.tpl"), 1},  // the folder's name without regard to case
      {L"C:\\Varnel\\Templates\\implants\\Old.tpl", 1},
      {Path("Gone/Old.tpl"), 0},  // a category that is no longer there: the first
      {L"Old.tpl", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.start));
    CTemplateDialog dialog(c.start, L"", nullptr);
    Run(dialog, [&] {
      EXPECT_EQ(dialog.GetCategoryBar().GetSelectedItem(), c.category);
      EXPECT_EQ(dialog.GetTemplatePath(), Path(c.category ? "implants/" : "Crowns/"));
      EXPECT_EQ(dialog.GetTemplateList().GetSelectedItem(), -1) << "the starting template is not selected";
    });
  }
}

TEST_F(TemplateDialog, OkTakesTheTypedNameWithinTheCategory) {
  // Names are looked up in Crowns, the start category. "ALPHA.bmp" becomes "ALPHA.tpl", which
  // matches Alpha.tpl without regard to case, and the path gets the name as it is on disk. A name
  // that finds no file there leaves the dialog open, so the user can correct it.
  const struct Case {
    const char* typed;
    INT_PTR result;
    std::string chosen;  // below the templates folder
  } cases[] = {
      {"Alpha", IDOK, "Crowns/Alpha.tpl"},
      {"alpha", IDOK, "Crowns/Alpha.tpl"},      // the file system's case does not matter
      {"ALPHA.bmp", IDOK, "Crowns/Alpha.tpl"},  // the extension becomes .tpl
      {"beta", IDOK, "Crowns/beta.TPL"},        // the file's own name comes back
      {"broken", IDOK, "Crowns/broken.tpl"},    // a file that exists, listed or not
      {"missing", kLeftOpen, ""},
      {"notes", kLeftOpen, ""},
      {"sub", kLeftOpen, ""},                   // a folder
      {"../implants/Post", kLeftOpen, ""},      // never out of the category
      {"..\\implants\\Post", kLeftOpen, ""},
      {"Al*", kLeftOpen, ""},                   // no wildcards
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CTemplateDialog dialog(L"", L"", nullptr);
    const INT_PTR result = Run(dialog, [&] {
      QTest::keyClicks(NameEdit(dialog), c.typed);
      dialog.GetOkButton().Click();
    });
    EXPECT_EQ(result, c.result);
    // The chosen column is empty for the cases left open, so the path is compared for OK alone.
    if (c.result == IDOK) {
      EXPECT_EQ(dialog.GetTemplatePath(), Path(c.chosen));
    }
  }
}

TEST_F(TemplateDialog, EnterAndEscNeitherConfirmNorCancel) {
  CTemplateDialog dialog(L"", L"", nullptr);
  const INT_PTR result = Run(dialog, [&] {
    QTest::keyClicks(NameEdit(dialog), "Alpha");
    // A Qt dialog by default presses its default button on Return and rejects on Escape. Here both
    // keys must leave the dialog and the typed name as they are.
    QTest::keyClick(NameEdit(dialog), Qt::Key_Return);
    QTest::keyClick(NameEdit(dialog), Qt::Key_Escape);
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    EXPECT_EQ(dialog.GetTemplateNameEdit().GetWindowText(), L"Alpha");
  });
  EXPECT_EQ(result, kLeftOpen);
  // Still the category's folder: unlike Cancel, Escape has not emptied the path.
  EXPECT_EQ(dialog.GetTemplatePath(), Path("Crowns/"));
}

TEST_F(TemplateDialog, DoubleClickOnATemplateConfirms) {
  CTemplateDialog dialog(Path("Crowns/Alpha.tpl"), L"", nullptr);
  const INT_PTR result = Run(dialog, [&] {
    QListWidget* pList = dialog.GetTemplateList().GetListWidget();
    // Row 2 is Gamma, while the starting template is Alpha, so the result shows that the clicked
    // row was taken.
    dialog.GetTemplateList().SetSelectedItem(2);
    // The rectangle is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list.
    const QRect rect = pList->visualItemRect(pList->item(2));
    // A double click is a click and then the second press.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetTemplatePath(), Path("Crowns/Gamma.tpl"));
}

// No templates folder (no setting, or one that does not expand): no categories, even in a working
// folder with sub-folders of templates, and nothing can be chosen.
TEST_F(TemplateDialog, WithoutATemplatesFolderThereAreNoCategories) {
  // With the working folder set to the templates root, an empty folder name wrongly used as a
  // relative path would find Crowns and implants.
  const fs::path cwd = fs::current_path();
  fs::current_path(root);
  const std::optional<std::wstring> values[] = {std::nullopt, L"/" + std::wstring(250, L'd') + L"/%ORVELLA_TEMPLATE_ROOT%"};
  for (const std::optional<std::wstring>& value : values) {
    SCOPED_TRACE(value ? "an expansion too long" : "no setting");
    orvtest::ScopedRegistry fresh;
    if (value) orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, L"strTemplatesFolder", *value);
    EXPECT_EQ(GetTemplatesFolder(), L"");
    CTemplateDialog dialog(L"", L"", nullptr);
    const INT_PTR result = Run(dialog, [&] {
      EXPECT_TRUE(dialog.GetCategories().empty());
      EXPECT_FALSE(dialog.GetCategoryBar().HasFolder());
      EXPECT_EQ(dialog.GetTemplateList().GetItemCount(), 0);
      QTest::keyClicks(NameEdit(dialog), "gamma");
      EXPECT_FALSE(dialog.GetOkButton().IsWindowEnabled());
      // Called directly, because a click on the disabled button would not reach it; the handler
      // has to refuse by itself.
      dialog.OnOK();
    });
    EXPECT_EQ(result, kLeftOpen);
  }
  // The working folder belongs to the whole process and must be put back for later tests. The loop
  // uses EXPECT, which does not return early, so this line is reached.
  fs::current_path(cwd);
}

TEST_F(TemplateDialog, WithoutCategoriesNothingCanBeChosen) {
  const fs::path empty = orvtest::MakeTempDir("no-categories");
  // A template directly in the templates folder belongs to no category, so it can be neither
  // listed nor typed.
  Write(empty / "Loose.tpl", orvtest::WriteCompoundFile({{u"Other", "x"}}));
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, L"strTemplatesFolder", orvtest::W(empty));
  // The starting template exists under the fixture's root, but the setting now names another
  // folder, so it must not bring a category back.
  CTemplateDialog dialog(Path("Crowns/Alpha.tpl"), L"", nullptr);
  const INT_PTR result = Run(dialog, [&] {
    EXPECT_TRUE(dialog.GetCategories().empty());
    EXPECT_FALSE(dialog.GetCategoryBar().HasFolder());
    EXPECT_EQ(dialog.GetTemplateList().GetItemCount(), 0);
    QTest::keyClicks(NameEdit(dialog), "Loose");
    EXPECT_FALSE(dialog.GetOkButton().IsWindowEnabled()) << "a name needs a category";
    dialog.OnOK();
  });
  EXPECT_EQ(result, kLeftOpen);
}

}  // namespace template_dialog_test
