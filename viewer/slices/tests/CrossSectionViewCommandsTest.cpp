// The cross-section view's export dialog, its failure message, the raw images for DICOM, the save
// request without a database and the update rules of its commands.
#include <filesystem>

#include "CrossSectionViewTestSupport.h"
#include "SliceTestSupport.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"

namespace xsectest {

// Runs the export through its command, with a recorder that answers the file dialog in the user's
// place. It then calls ExportFiles directly for the failing write and OnExportFiles for the
// cancelled dialog.
TEST_F(CrossSectionViewTest, ExportDialogOffersTiffAndReportsAFailedWrite) {
  doc->m_strCurrentStatusXML = L"<DV_STATUS name=\"SLNR_2024/05/06(Mon)10:11:12\" version=\"9\"/>";
  MakeRendered(3, 600, 300, 40, 30);
  curve->SetCurrentCrossSection(1, TRUE);
  curve->SelectCrossSection(2, TRUE);
  const std::filesystem::path out = orvtest::MakeTempDir("export");
  plat::ui::FileDialogRecorder dialogs;
  // The 3 picks the third filter, counted from one; it is the TIFF entry checked below as
  // filters[2].
  dialogs.Answer(orvtest::W(out / "scan.tif"), 3);
  view->OnCmdMsg(33234, CN_COMMAND, nullptr);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const plat::ui::FileDialogRequest& request = dialogs.Requests()[0];
  EXPECT_FALSE(request.bOpen);
  // The suggested name comes from the status XML set above: 2024/05/06 and 10:11:12 become
  // 20240506_1011, without the weekday and the seconds.
  EXPECT_EQ(request.fileName, L"CS_20240506_1011");
  EXPECT_EQ(request.defaultExt, L"*.jpg");
  const auto filters = plat::ui::ParseFileFilter(request.filter);
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[1].second, L"*.bmp");
  EXPECT_EQ(filters[2].first, L"16-bit TIFF (*.tif)");
  // Current section 1 and selected section 2 both go into one file: an 8-byte TIFF header, then
  // for each image 202 bytes plus 40 * 30 pixels of 2 bytes, so 8 + 2 * 2602 = 5212.
  EXPECT_EQ(std::filesystem::file_size(out / "scan.tif"), 8u + 2 * (202 + 2 * 40 * 30));

  // A stack that cannot be written: no file, string 154 with the file's name.
  plat::ui::MessageBoxRecorder boxes;
  boxes.Expect(L"An error occured while saving scan.tif.", MB_ICONERROR, MB_OK, IDOK);
  // The folder "missing" is never created, so the file cannot be opened for writing.
  EXPECT_FALSE(view->ExportFiles(orvtest::W(out / "missing" / "scan.tif"), 3));
  EXPECT_FALSE(std::filesystem::exists(out / "missing" / "scan.tif"));
  EXPECT_TRUE(boxes.Failures().empty());
  // Cancel writes nothing.
  dialogs.AnswerCancel();
  EXPECT_FALSE(view->OnExportFiles());
}

TEST_F(CrossSectionViewTest, RawImagesAndSaveWithoutDatabase) {
  MakeRendered(4, 600, 300, 40, 30);
  const std::filesystem::path temp = orvtest::MakeTempDir("raw");
  CCrossSectionViewSettings settings;
  settings.strTempFolder = orvtest::W(temp);
  // 16 bits make 2 bytes per pixel, so each raw file below holds exactly 2 * 40 * 30 = 2400 bytes,
  // with no header.
  settings.iBitDepthForDICOM = 16;
  view->SetSettings(settings);
  curve->SetCurrentCrossSection(2, TRUE);
  curve->SelectCrossSection(0, TRUE);
  std::vector<std::wstring> paths;
  ASSERT_TRUE(view->ExportRawImages(paths));
  ASSERT_EQ(paths.size(), 2u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(temp)) {
    names.push_back(e.path().filename().string());
    EXPECT_EQ(std::filesystem::file_size(e.path()), 2u * 40 * 30);
  }
  // Directory iteration has no fixed order, so the names are sorted before they are checked by
  // index.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].substr(0, 3), "CS_");
  // File numbers count from one: selected section 0 ends in _1 and current section 2 in _3.
  EXPECT_EQ(names[0].substr(names[0].size() - 6), "_1.raw");
  EXPECT_EQ(names[1].substr(names[1].size() - 6), "_3.raw");

  // Without a database a save request becomes the export command.
  plat::ui::FileDialogRecorder dialogs;
  // The answer must be queued before the request, because the dialog opens later, from the event
  // loop.
  dialogs.AnswerCancel();
  view->SendMessage(WMU_IMAGE_SNAPSHOT, 0, 0);
  EXPECT_TRUE(dialogs.Requests().empty());
  // SendMessage has returned without a dialog; the export command is only posted and runs once the
  // events are processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.Requests().size(), 1u);

  // With a database every selected section is saved for the host, and the list is reported once.
  auto host = std::make_unique<slicetest::CRecordingHost>();
  // The document takes ownership of the host, so this plain pointer is valid only while the
  // document keeps it.
  slicetest::CRecordingHost* pHost = host.get();
  doc->SetHostLink(std::move(host));
  view->SendMessage(WMU_IMAGE_SNAPSHOT, 0, 0);
  ASSERT_EQ(pHost->savedLists.size(), 1u);
  ASSERT_EQ(pHost->savedLists[0].size(), 2u);
  EXPECT_EQ(pHost->savedLists[0][1].substr(pHost->savedLists[0][1].size() - 6), L"_3.bmp");
  for (const std::wstring& path : pHost->savedLists[0]) EXPECT_TRUE(std::filesystem::exists(path)) << orvtest::Narrow(path);
  EXPECT_EQ(dialogs.Requests().size(), 1u) << "no export";
}

TEST_F(CrossSectionViewTest, CommandStatesFollowTheCreation) {
  SetPlanes(3);
  MakeView(600, 300);
  auto state = [&](UINT id) { return slicetest::CommandEnabled(*view, id); };
  EXPECT_EQ(state(33017), std::optional<bool>(false)) << "no windows";
  EXPECT_EQ(state(33234), std::optional<bool>(false));
  // This update starts the rendering, which stays unfinished until AnswerAll supplies the 40 x 30
  // images.
  view->OnUpdate(nullptr, 0x20081, nullptr);
  EXPECT_EQ(state(33359), std::optional<bool>(false)) << "while rendering";
  view->AnswerAll(40, 30);
  curve->SetCurrentCrossSection(1, TRUE);
  EXPECT_EQ(state(33017), std::optional<bool>(true));
  // An empty optional means the handler did not set the enabled state at all, which differs from
  // the explicit false seen before there were windows.
  EXPECT_EQ(state(33234), std::nullopt) << "left as it is";
  EXPECT_EQ(state(33359), std::optional<bool>(true));
  CCmdUI ruler(33338);
  view->OnCmdMsg(33338, CN_UPDATE_COMMAND_UI, &ruler);
  EXPECT_EQ(ruler.m_enabled, std::optional<bool>(true));
  // The expected check mark is worked out from the current ruler position, so the test does not
  // depend on its default.
  EXPECT_EQ(ruler.m_check, std::optional<int>(data->GetRulerPosition() == 1 ? 1 : 0));
}

// A reload reads the settings again; the view's next update takes them, and only then: settings
// the view was given stay until the next reload.
TEST_F(CrossSectionViewTest, SettingsAreTakenAgainAfterTheDocumentReadThem) {
  SetPlanes(3);
  MakeView(600, 300);
  const int before = view->GetSettings().iBinningLow;
  // The source is static and outlives this test's document, so it must be reset at the end or
  // later tests would read these settings. Adding 2 to the old value makes sure a change can be
  // seen.
  CSellanDoc::SetViewSettingsSource([before] {
    CViewSettings settings;
    settings.iBinningLow = before + 2;
    settings.iMaximumDragAndDropImages = 3;
    return settings;
  });
  doc->ReloadRegistrySettings();
  view->OnUpdate(nullptr, 0x8000, nullptr);
  EXPECT_EQ(view->GetSettings().iBinningLow, before + 2);
  EXPECT_EQ(view->GetSettings().iMaximumDragAndDropImages, 3);
  CCrossSectionViewSettings own = view->GetSettings();
  own.iBinningLow = 1;
  view->SetSettings(own);
  // The same update as before, but with no reload in between: the value 1 must survive, although
  // the source still offers before + 2.
  view->OnUpdate(nullptr, 0x8000, nullptr);
  EXPECT_EQ(view->GetSettings().iBinningLow, 1);
  CSellanDoc::SetViewSettingsSource(nullptr);
}

}  // namespace xsectest
