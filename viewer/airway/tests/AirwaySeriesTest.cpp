// The airway views' DICOM series commands through their services: the remembered choices, the
// record and its folder, the series folder's suffix, creation failures and the host's request.
#include <filesystem>
#include <fstream>

#include "AirwayFixture.h"
#include "foundation/Registry/RegistryEx.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/airway/AirwaySeriesServices.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"

namespace airwaytest {

namespace fs = std::filesystem;

// Replaces the services behind the series commands with recorders. A test sets the dialog's
// answer, sends a command to a view and then reads what was offered, which folder patterns were
// used and which requests came out.
class AirwaySeriesTest : public AirwayFixture {
 protected:
  void SetUp() override {
    AirwayFixture::SetUp();
    base = fs::path(::testing::TempDir()) / "airway_series";
    // Folders left by an earlier run would satisfy the checks for created directories, so the base
    // starts out empty.
    fs::remove_all(base);
    fs::create_directories(base);
    // The services are one shared object, so the copy has to be made before the first change
    // below.
    saved = AirwaySeriesServices();
    CAirwaySeriesServices& s = AirwaySeriesServices();
    s.strFolderFormat = L"P7";
    s.dRangeMultiplier = 1.5;
    s.dialog = [this](CAirwaySeriesDialog& d) {
      // Stored before the answer is applied, so dialogs shows the values the command preset, not
      // those the user chose.
      dialogs.push_back(d);
      // With no answer set the dialog counts as cancelled.
      if (!answer) return false;
      d.bX = answer->bX, d.bY = answer->bY, d.bZ = answer->bZ, d.bSeparate = answer->bSeparate;
      d.data.SetFolder(answer->data.m_strFolder);
      d.data.SetInterval(0.2);
      return true;
    };
    // The folder of the pattern: "%1" replaced by the suffix, inside the base folder.
    s.dicomFolder = [this](CSellanDoc&, const std::wstring& format, const std::wstring& strBase,
                           const std::wstring& suffix) {
      patterns.push_back(format);
      std::wstring name = format;
      // For example, "P7_%1" with the suffix "XZ" becomes "P7_XZ", while a pattern without "%1"
      // stays as it is.
      if (const auto at = name.find(L"%1"); at != std::wstring::npos) name.replace(at, 2, suffix);
      return (fs::path(strBase) / name).wstring();
    };
    s.dicomRequest = [this](CSellanDoc&, const CAirwayDicomRequest& r) { requests.push_back(r); };
    CZRKDResliceData& record = doc->GetZRKDResliceData();
    record.m_setIntervals = {0.1, 0.2};
    record.m_setThicknesses = {0.0, 1.0, 2.0};
  }
  void TearDown() override {
    // The lambdas capture this fixture and would outlive it in the shared object if the saved copy
    // were not put back.
    AirwaySeriesServices() = saved;
    AirwayFixture::TearDown();
  }
  void Answer(BOOL bX, BOOL bY, BOOL bZ, BOOL bSeparate, const fs::path& folder) {
    CAirwaySeriesDialog d;
    d.bX = bX, d.bY = bY, d.bZ = bZ, d.bSeparate = bSeparate;
    d.data.m_strFolder = folder.wstring();
    answer = d;
  }
  static void Store(const wchar_t* name, int value) {
    CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState", 1).WriteInt(name, value);
  }
  // The default of -1 tells a value that was never written from a stored 0.
  static int Stored(const wchar_t* name) {
    return CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState").ReadInt(name, -1);
  }
  static std::wstring SliceFolder() {
    return CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings").ReadString(L"strSliceFolder", L"-");
  }

  fs::path base;
  CAirwaySeriesServices saved;
  std::optional<CAirwaySeriesDialog> answer;
  std::vector<CAirwaySeriesDialog> dialogs;
  std::vector<std::wstring> patterns;
  std::vector<CAirwayDicomRequest> requests;
};

TEST_F(AirwaySeriesTest, SelectKeepsFixedChoicesAndCombinedAxesNameTheFolder) {
  auto* pView = Adopt<CAirwayZView>();
  // 0 and 1 are a free choice, off and on; 2 and 3 are the same two states held fixed. X thus
  // starts off and may change, while Y starts on and must stay.
  Store(L"iDicomSliceX", 0);
  Store(L"iDicomSliceY", 3);
  Store(L"iDicomSliceZ", 1);
  Store(L"iDicomSliceSeparate", 2);
  Answer(TRUE, FALSE, TRUE, FALSE, base);
  EXPECT_EQ(pView->SendMessage(WMU_CREATE_SERIES, 33375, 0), 1);
  ASSERT_EQ(dialogs.size(), 1u);
  const CAirwaySeriesDialog& shown = dialogs[0];
  EXPECT_EQ(shown.nMode, 0);
  EXPECT_TRUE(!shown.bX && shown.bY && shown.bZ && !shown.bSeparate) << "1 and 3 read as on";
  EXPECT_TRUE(shown.pWndZ && shown.pWndX);
  EXPECT_DOUBLE_EQ(shown.dmmRange, shown.dmmExtent * 1.5);
  // 400 times 0.25 gives an extent of 100, and the multiplier of 1.5 makes the range 150.
  EXPECT_DOUBLE_EQ(shown.dmmExtent, 400 * 0.25);
  // The choices stored except the fixed ones; the record's folder remembered.
  EXPECT_EQ(Stored(L"iDicomSliceX"), 1);
  // The answer switched Y off, yet the fixed 3 survives, whereas X went from 0 to the answered 1.
  EXPECT_EQ(Stored(L"iDicomSliceY"), 3);
  EXPECT_EQ(Stored(L"iDicomSliceZ"), 1);
  EXPECT_EQ(Stored(L"iDicomSliceSeparate"), 2);
  EXPECT_EQ(SliceFolder(), base.wstring());
  // Without "%1" the pattern gets "_%1"; combined X and Z make the suffix "XZ".
  EXPECT_EQ(patterns, std::vector<std::wstring>{L"P7_%1"});
  // The folder service above merely returns a path, so it is the command that creates the
  // directory.
  EXPECT_TRUE(fs::is_directory(base / "P7_XZ"));
  ASSERT_EQ(requests.size(), 1u);
  const CAirwayDicomRequest& r = requests[0];
  EXPECT_TRUE(r.x && !r.y && r.z);
  EXPECT_TRUE(r.bFoldersPrepared && r.bOneSeries);
  EXPECT_DOUBLE_EQ(r.dInterval, 0.2);
  EXPECT_DOUBLE_EQ(r.dmmMaxFOV, 100 * 1.5);
  // The record is back at its defaults: folder from the registry, comments empty.
  EXPECT_EQ(doc->GetZRKDResliceData().m_strFolder, base.wstring());
}

TEST_F(AirwaySeriesTest, AFolderThatCannotBeMadeStopsBeforeTheRequest) {
  auto* pView = Adopt<CAirwayYView>();
  const fs::path file = base / "a file";
  // A regular file stands where the parent folder should be, so no directory can be created
  // beneath it.
  std::ofstream(file) << "x";
  Answer(FALSE, TRUE, FALSE, FALSE, file);
  // The recorder has to exist before the command is sent, so that the failure message ends up in
  // it.
  plat::ui::MessageBoxRecorder boxes;
  pView->SendMessage(WMU_CREATE_SERIES, 33372, 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, L"Failed to create\r\n" + (file / "P7_Y").wstring());
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(SliceFolder(), file.wstring()) << "written before the folder";
  EXPECT_EQ(Stored(L"iDicomSliceY"), -1) << "only the select commands store choices";
}

TEST_F(AirwaySeriesTest, CommandsDecideModeAxesFoldersAndAttitude) {
  auto* pView = Adopt<CAirwayXView>();
  // The size applies to every row, yet b512 is expected just for the two axial ones, so 512 alone
  // does not set it.
  ViewerGlobals().volume.m_dOriginalXLen = 512;
  struct Row {
    UINT id;
    int mode;
    BOOL x, y, z;
    const wchar_t* pattern;  // empty: no folder prepared
    bool axial;
  };
  // The suffix is added for 33371 but not for 33374, which uses the format unchanged. Rows with an
  // empty pattern must never ask for a folder. The last id presets no axis and still gets mode 3
  // and a prepared folder.
  const Row rows[] = {{33371, 2, TRUE, FALSE, FALSE, L"P7_%1", false},
                      {33374, 2, FALSE, FALSE, TRUE, L"P7", true},
                      {33376, 3, TRUE, FALSE, FALSE, L"", false},
                      {33378, 3, FALSE, FALSE, TRUE, L"", true},
                      {40000, 3, FALSE, FALSE, FALSE, L"P7_%1", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // All rows share one fixture, so the records are emptied for the size checks to count this row
    // alone.
    dialogs.clear(), patterns.clear(), requests.clear();
    Answer(r.x, r.y, r.z, FALSE, base);
    pView->SendMessage(WMU_CREATE_SERIES, r.id, 0);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].nMode, r.mode);
    EXPECT_EQ(dialogs[0].bX, r.x);
    EXPECT_EQ(dialogs[0].bZ, r.z);
    // The first character decides: an empty string starts with the terminator, reads as false and
    // expects no pattern at all.
    EXPECT_EQ(patterns, *r.pattern ? std::vector<std::wstring>{r.pattern} : std::vector<std::wstring>{});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bFoldersPrepared, *r.pattern ? TRUE : FALSE);
    EXPECT_EQ(requests[0].b512, r.axial ? TRUE : FALSE);
    if (r.axial) {
      EXPECT_TRUE(requests[0].attitude.bZFlipped && !requests[0].attitude.bXFlipped);
      EXPECT_EQ(requests[0].attitude.v3dpoi, C3DVectorD(200, 150, 100));
    }
  }
  // Cancel ends the command; a missing dialog tells the user.
  requests.clear();
  answer.reset();
  pView->SendMessage(WMU_CREATE_SERIES, 33371, 0);
  EXPECT_TRUE(requests.empty());
  // The missing dialog lasts for this test only, since TearDown restores the saved services.
  AirwaySeriesServices().dialog = nullptr;
  plat::ui::MessageBoxRecorder boxes;
  pView->SendMessage(WMU_CREATE_SERIES, 33371, 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(AirwaySeriesTest, AFolderOutsideTheBaseIsRefused) {
  auto* pView = Adopt<CAirwayZView>();
  // The pattern climbs one level: "inner/../escaped_Z" under the base resolves to "escaped_Z" in
  // the base, outside the chosen folder. That is where the test looks for it afterwards.
  AirwaySeriesServices().strFolderFormat = L"../escaped_%1";
  Answer(FALSE, FALSE, TRUE, FALSE, base / "inner");
  plat::ui::MessageBoxRecorder boxes;
  pView->SendMessage(WMU_CREATE_SERIES, 33373, 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the text and leaves the path open.
  EXPECT_EQ(boxes.Boxes()[0].text.rfind(L"Failed to create\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(base / "escaped_Z"));
  EXPECT_TRUE(requests.empty());
}

TEST_F(AirwaySeriesTest, TheClosestAllowedThicknessIsPreselected) {
  auto* pView = Adopt<CAirwayZView>();
  // The allowed values are 0, 1 and 2. From 1.3 they lie 1.3, 0.3 and 0.7 away, so 1.0 is chosen.
  doc->m_xyzImageData.SetThickness(1.3);
  Answer(FALSE, FALSE, TRUE, FALSE, base);
  pView->SendMessage(WMU_CREATE_SERIES, 33373, 0);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_DOUBLE_EQ(dialogs[0].data.m_dThickness, 1.0);
}

}  // namespace airwaytest
