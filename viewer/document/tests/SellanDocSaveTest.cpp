// Saving and quick save: entry names on a fixed clock, the state file by the volume identifier, the
// failures with their messages, and the prompt for a changed calibration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"

namespace doc_save {

using orvtest::W;

// Thursday 4 March 2021, 09:05:07.
std::tm FixedTime() {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean March 2021. The weekday is set
  // by hand, as nothing here derives it from the date, and it supplies the "(Thu)" in the names.
  t.tm_year = 121, t.tm_mon = 2, t.tm_mday = 4, t.tm_wday = 4, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
  return t;
}

// The Save Data Set dialog: records the proposed names and answers with a name or Cancel.
struct Dialogs : IDataSetDialogs {
  // The name is filled in even when the answer is Cancel, so the caller has to go by the return
  // value.
  bool AskDataSetName(const std::wstring& proposed, std::wstring& name) override {
    proposals.push_back(proposed);
    name = answer;
    return ok;
  }
  bool OpenDataSet(OpenDataSetRequest&) override { return false; }
  std::vector<std::wstring> proposals;
  std::wstring answer = L"Typed_2021/03/04(Thu)09:05:07";
  bool ok = true;
};

// A document on a fixed clock that saves into its own temporary folder, with the name dialog
// scripted. Results are read back from disk through EntryNames.
class Saving : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    doc->m_dVoxelSizeZ = 0.5;
    // Without the fixed clock the expected entry names would change with the time of the run.
    doc->SetLocalTimeSource(FixedTime);
    doc->SetDataSetDialogs(&dialogs);
    folder = orvtest::MakeTempDir("saving");
    doc->m_szVolumeFolder = W(folder);
  }
  void TearDown() override {
    // One test takes the write permission away. Giving it back here also covers a test that an
    // ASSERT ended early, since TearDown still runs then.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    ResetViewerGlobals();
  }
  // The identifier picks the state file: "7" reads SLNR_7.xml and an empty one DVStatus.xml.
  std::vector<std::wstring> EntryNames(const std::wstring& id) {
    std::vector<std::wstring> names;
    for (const auto& entry : ListStatusEntries(W(folder), id)) names.push_back(entry.first);
    return names;
  }
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  Dialogs dialogs;
  std::filesystem::path folder;
};

TEST_F(Saving, QuickSaveNamesTheEntryByTheTemplateAndTheClock) {
  struct Case {
    const wchar_t* templateText;
    const wchar_t* entry;
  };
  doc->m_szVolumeID = L"7";
  // An empty template falls back to SLNR. {now14} becomes the fourteen digits 20210304090507, and
  // in both cases the readable date is appended after an underscore.
  for (const Case& c : {Case{L"", L"SLNR_2021/03/04(Thu)09:05:07"},
                        Case{L"Scan_{now14}", L"Scan_20210304090507_2021/03/04(Thu)09:05:07"}}) {
    doc->m_strQuickStateSaveName = c.templateText;
    plat::ui::MessageBoxRecorder boxes;
    doc->SetModifiedFlag(TRUE);
    // Sent as a command, so the routing to the quick save handler is tested along with it.
    doc->OnCmdMsg(CSellanDoc::kCmdQuickSave, CN_COMMAND, nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(doc->IsModified());
    const auto names = EntryNames(L"7");
    ASSERT_FALSE(names.empty());
    // The newest entry stands last; the second save adds to the file instead of replacing the
    // first.
    EXPECT_EQ(names.back(), c.entry);
  }
  EXPECT_EQ(EntryNames(L"7").size(), 2u) << "two saves, two entries";
  EXPECT_TRUE(std::filesystem::exists(folder / "SLNR_7.xml"));
}

TEST_F(Saving, SaveAsksTheNameAndWritesTheFileOfTheVolume) {
  doc->m_strQuickStateSaveName = L"Q_{now14}";
  ASSERT_TRUE(doc->DoFileSave());
  // The proposal holds the expanded template without the appended date. The name that comes back
  // from the dialog is stored as it is.
  EXPECT_EQ(dialogs.proposals, std::vector<std::wstring>{L"Q_20210304090507"});
  EXPECT_TRUE(std::filesystem::exists(folder / "DVStatus.xml")) << "no volume identifier";
  EXPECT_EQ(EntryNames(L""), std::vector<std::wstring>{L"Typed_2021/03/04(Thu)09:05:07"});
  dialogs.ok = false;
  EXPECT_FALSE(doc->DoFileSave()) << "cancelled";
  EXPECT_EQ(EntryNames(L"").size(), 1u);
}

TEST_F(Saving, FailuresShowTheirMessages) {
  // A read-only folder that holds the state file: refused before the dialog, with the path.
  ASSERT_TRUE(doc->DoFileSave());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  {
    plat::ui::MessageBoxRecorder boxes;
    // Empties the proposal of the first save, so that an empty list afterwards proves the dialog
    // was not reached.
    dialogs.proposals.clear();
    EXPECT_FALSE(doc->DoFileSave());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(W(folder / "DVStatus.xml")), std::wstring::npos);
    EXPECT_TRUE(dialogs.proposals.empty());
  }
  // A state file that cannot be written: 612 after the dialog, 300 for the quick save.
  doc->m_szVolumeFolder = W(folder / "missing");
  for (const auto& [quick, text] : {std::pair{false, L"Failed to save the current state because there is no write permission. "},
                                    std::pair{true, L"Failed to save the current state."}}) {
    plat::ui::MessageBoxRecorder boxes;
    doc->SetModifiedFlag(TRUE);
    if (quick) doc->OnFileQuicksave();
    else EXPECT_FALSE(doc->DoFileSave());
    ASSERT_EQ(boxes.Boxes().size(), 1u) << quick;
    EXPECT_EQ(boxes.Boxes()[0].text, text);
    // A failed save must leave the document modified, or the changes could be dropped later
    // without a question.
    EXPECT_TRUE(doc->IsModified());
  }
}

// Cancel returns false and keeps the changes pending. No returns true and clears the flag, yet
// writes nothing, so the folder stays empty.
TEST_F(Saving, SaveModifiedAsksOnlyWithChanges) {
  plat::ui::MessageBoxRecorder boxes;
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_TRUE(boxes.Boxes().empty());
  doc->SetModifiedFlag(TRUE);
  boxes.Answer(IDCANCEL);
  EXPECT_FALSE(doc->SaveModified());
  EXPECT_TRUE(doc->IsModified());
  boxes.Answer(IDNO);
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Walks through the life of the snapshot: empty or equal to the calibration means no question,
// Cancel keeps it for the next time, and No puts the calibration back and empties it.
TEST_F(Saving, ChangedCalibrationPrompt) {
  plat::ui::MessageBoxRecorder boxes;
  EXPECT_EQ(doc->SaveModifiedHU(), IDNO) << "no baseline";
  const std::wstring baseline = doc->m_hounsfieldUnits.WriteXML();
  doc->m_strHounsfieldSnapshot = baseline;
  EXPECT_EQ(doc->SaveModifiedHU(), IDNO) << "unchanged";
  EXPECT_TRUE(doc->m_strHounsfieldSnapshot.empty());
  EXPECT_TRUE(boxes.Boxes().empty());
  // Set again because the unchanged case has just emptied it.
  doc->m_strHounsfieldSnapshot = baseline;
  // Shifting the intercept is enough to make the calibration differ from the baseline.
  doc->m_hounsfieldUnits.dIntercept += 100;
  boxes.Answer(IDCANCEL);
  EXPECT_EQ(doc->SaveModifiedHU(), IDCANCEL);
  EXPECT_EQ(doc->m_strHounsfieldSnapshot, baseline) << "asked again next time";
  boxes.Answer(IDNO);
  EXPECT_EQ(doc->SaveModifiedHU(), IDNO);
  EXPECT_TRUE(doc->m_hounsfieldUnits == baseline) << "restored";
  EXPECT_TRUE(doc->m_strHounsfieldSnapshot.empty());
}

}  // namespace doc_save
