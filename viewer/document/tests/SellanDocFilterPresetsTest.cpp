// The document's filter presets: a new preset from the current settings through the preset
// dialog (faked), its file and gallery, a clicked gallery item applied, and the presets file read
// back by the next document.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace doc_filter_presets {

namespace fs = std::filesystem;
// SetUp writes strFilterPresetsFolder under this key of HKEY_CURRENT_USER, and it does so before
// it makes the first document, so that document already finds the test's folder.
const wchar_t kSettings[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// The preset dialog: records what it was asked and answers as told.
struct FakePrompt : IFilterPresetPrompt {
  // The arguments are recorded before they are overwritten, so asked holds what the document
  // proposed and not what the dialog answered. With ok false the three references are left as they
  // came in.
  bool AskFilterPreset(std::wstring& strLabel, BOOL& bSlice, BOOL& bRavo, CWnd*) override {
    asked.push_back({strLabel, bSlice, bRavo});
    if (!ok) return false;
    strLabel = label;
    // A negative answer keeps the proposed tick; 0 and 1 replace it. The same holds for the next
    // line.
    if (answerSlice >= 0) bSlice = answerSlice;
    if (answerRavo >= 0) bRavo = answerRavo;
    return true;
  }
  struct Asked {
    std::wstring label;
    BOOL bSlice, bRavo;
  };
  std::vector<Asked> asked;
  bool ok = true;
  std::wstring label = L"Mine";
  int answerSlice = -1, answerRavo = -1;  // -1: as asked
};

// The presets view as the document finds it: by its class name; it records its messages.
class CFilterPresetsView : public CCmdTarget, public plat::ui::IDocumentView {
  // The run-time class name made here is what the document looks for, so renaming this class would
  // break the lookup.
  DECLARE_DYNAMIC(CFilterPresetsView)

 public:
  // Records just WMU_UPDATE, in order of arrival, and answers 0 to whatever is sent, so other
  // messages to the view leave no trace in updates.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) updates.emplace_back(wParam, lParam);
    return 0;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  std::vector<std::pair<WPARAM, LPARAM>> updates;
};
IMPLEMENT_DYNAMIC(CFilterPresetsView, CObject)

std::vector<std::wstring> Labels(const CCustomFilterPresets& presets) {
  // Returns the labels in storage order, oldest first. The gallery shows the same presets the
  // other way round, so indices of the two must not be mixed.
  std::vector<std::wstring> labels;
  for (int i = 0; i < presets.GetSize(); ++i) labels.push_back(presets.GetAt(i).strLabel);
  return labels;
}

// Gives each test a temporary presets folder, a fake prompt, a recording view and one document.
// The members are destroyed in reverse order, so the document goes before the view and the prompt
// whose addresses it was given, and the registry scope goes last.
class DocumentFilterPresets : public ::testing::Test {
 protected:
  // The order matters: globals are reset and the folder is made and registered first, because the
  // document may read the presets while it is constructed.
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    fs::create_directories(m_folder / "FilterPresets");
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strFilterPresetsFolder", orvtest::W(m_folder));
    m_doc = MakeDoc();
  }
  // Detaches the view while the document is still alive. Tests that never added the view come
  // through here too, so RemoveView has to accept a view it does not hold.
  void TearDown() override {
    m_doc->RemoveView(&m_view);
    ResetViewerGlobals();
  }
  // All documents of a test share the one prompt, so answers set on m_prompt also apply to a
  // document made later. The document gets a plain pointer and the fixture keeps ownership.
  std::unique_ptr<CSellanDoc> MakeDoc() {
    auto pDoc = std::make_unique<CSellanDoc>();
    pDoc->SetFilterPresetPrompt(&m_prompt);
    return pDoc;
  }
  // Distinct windows per chain: XYZ 1000, panorama 2000, MIP 3000, ray sum 4000 (width 500).
  void MarkChains() {
    const std::pair<const wchar_t*, int> chains[] = {{XYZ_IMAGE_FILTERS, 1000},
                                                     {PANORAMA_IMAGE_FILTERS, 2000},
                                                     {RAVO_MIPS_IMAGE_FILTERS, 3000},
                                                     {RAVO_RAYSUM_IMAGE_FILTERS, 4000}};
    for (const auto& [key, level] : chains) {
      // A reference into the document's own chain, so the window is changed in place. The levels
      // lie 1000 apart, so a later check within 3 tells without doubt which chain a preset was
      // made from.
      CDensityConversion& c = m_doc->m_imageFilterCollection.Lookup(key)->m_densityConversion;
      c.SetWindowWidth(500);
      c.SetWindowLevel(level);
    }
  }
  // Asks the document as a menu would and folds the answer into one number: -1 for disabled,
  // otherwise the check state. A handler that sets neither gives 0, since an unset m_enabled
  // counts as enabled and an unset check as 0.
  int State(UINT nID) {
    CCmdUI ui(nID);
    m_doc->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
    return ui.m_enabled && !*ui.m_enabled ? -1 : ui.m_check.value_or(0);
  }
  // The registry value names the parent folder; the document adds the FilterPresets subfolder and
  // the file name itself.
  fs::path PresetsFile() const { return m_folder / "FilterPresets" / "FilterPresets.xml"; }

  orvtest::ScopedRegistry m_registry;
  fs::path m_folder = orvtest::MakeTempDir("presets");
  FakePrompt m_prompt;
  CFilterPresetsView m_view;
  std::unique_ptr<CSellanDoc> m_doc;
};

TEST_F(DocumentFilterPresets, NewPresetCommandAddsTheLastItemAndWritesTheFile) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  m_doc->AddView(&m_view);
  // Must run before m_pGalleryItems is read, which the test then requires to be set. The three
  // items are the factory presets.
  m_doc->InitCustomMenus(nullptr);
  CXTPControlGalleryItems* pItems = m_doc->m_filterPresets.m_pGalleryItems;
  ASSERT_NE(pItems, nullptr);
  EXPECT_EQ(pItems->GetItemCount(), 3);
  EXPECT_EQ(pItems->GetItem(0)->GetCaption(), L"BONE1") << "newest first";

  EXPECT_EQ(State(CSellanDoc::kCmdNewFilterPreset), -1) << "no volume";
  // The flag alone enables the command; no volume data is loaded in this test.
  m_doc->m_bVolumeLoaded = TRUE;
  EXPECT_EQ(State(CSellanDoc::kCmdNewFilterPreset), 0);
  MarkChains();
  // Added before the command runs, so that the new preset has a volume of interest to store and
  // its name can be looked for afterwards.
  m_doc->m_vois.Add(CVOI2(2500, 300, 0.5f, 2, 0.7f, 0x0000FF, 0x00FF00, L"teeth", 0, 7999));
  // Goes through the same routing as a menu click, not straight to NewFilterPreset, so the
  // command's own proposals (the label and both ticks) are tested as well.
  m_doc->OnCmdMsg(CSellanDoc::kCmdNewFilterPreset, CN_COMMAND, nullptr);

  ASSERT_EQ(m_prompt.asked.size(), 1u);
  EXPECT_EQ(m_prompt.asked[0].label, L"Preset");
  EXPECT_TRUE(m_prompt.asked[0].bSlice);
  EXPECT_TRUE(m_prompt.asked[0].bRavo);
  EXPECT_EQ(Labels(m_doc->m_filterPresets), (std::vector<std::wstring>{L"SOFT", L"BONE2", L"BONE1", L"Mine"}));
  // Index 3 is the first place after the three factory presets, since a new preset is appended.
  const std::wstring preset = m_doc->m_filterPresets.GetAt(3).value;
  CImageFilters slice, ravo;
  CMultiVOI vois;
  ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(preset, CHounsfieldUnits(), slice));
  EXPECT_NEAR(slice.m_densityConversion.GetWindowLevelUnlimited(), 1000, 3) << "the current chain";
  // The empty key means that the preset carries no rendering filter chain. Its rendering part
  // holds the volumes of interest instead, which the next check reads back.
  EXPECT_EQ(CCustomFilterPresets::ApplyRavoFilter(preset, CHounsfieldUnits(), ravo), L"");
  ASSERT_TRUE(CCustomFilterPresets::ApplyRavoPreset(preset, CHounsfieldUnits(), vois));
  EXPECT_EQ(vois[0].strName, L"teeth");

  // The file: the factory presets, then the new one.
  std::string out;
  // xmllint reads the file independently of the program's own XML code. Both queries are joined
  // with &&, so the exit code is 0 only if both succeed, and their outputs arrive one per line.
  ASSERT_EQ(orvtest::RunCommand("xmllint --xpath 'string(/FilterPresets/Filter[last()]/@name)' " +
                                    orvtest::Quote(PresetsFile()) + " && xmllint --xpath 'count(//Filter)' " +
                                    orvtest::Quote(PresetsFile()),
                                &out),
            0);
  EXPECT_EQ(out, "Mine\n4\n");
  EXPECT_EQ(pItems->GetItemCount(), 4);
  EXPECT_EQ(pItems->GetItem(0)->GetCaption(), L"Mine");
  // The item stands first in the gallery, yet its ID is 3, its index in the stored list. The ID
  // therefore leads back to the preset whatever the display order is.
  EXPECT_EQ(pItems->GetItem(0)->GetID(), 3u);
  EXPECT_EQ(m_view.updates, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 0x10004000}}));

  // The next document starts from the file.
  EXPECT_EQ(Labels(MakeDoc()->m_filterPresets), Labels(m_doc->m_filterPresets));

  // Cancel, and no dialog: nothing is added.
  m_prompt.ok = false;
  // The prompt records the question even when it is cancelled, so the next line can check that the
  // FALSE passed here reached the dialog as the proposed tick.
  EXPECT_FALSE(m_doc->NewFilterPreset(TRUE, FALSE, nullptr, TRUE));
  EXPECT_EQ(m_prompt.asked.back().bRavo, FALSE);
  m_doc->SetFilterPresetPrompt(nullptr);
  EXPECT_FALSE(m_doc->NewFilterPreset(TRUE, TRUE, nullptr, TRUE));
  // Four presets and one view message are the counts from before the two failed calls, so neither
  // of them stored or announced anything.
  EXPECT_EQ(m_doc->m_filterPresets.GetSize(), 4);
  EXPECT_EQ(m_view.updates.size(), 1u);
}

// A fresh account has no presets folder: the first add makes it, and a later session adds to
// what the first one wrote (each preset once).
TEST_F(DocumentFilterPresets, AddsOfTwoSessionsLandInANewFolder) {
  // SetUp has already made this folder and a document, so the folder is removed first and the
  // document is then replaced by one that starts without it.
  fs::remove_all(m_folder / "FilterPresets");
  m_doc = MakeDoc();
  m_doc->m_bVolumeLoaded = TRUE;
  m_prompt.label = L"First";
  ASSERT_TRUE(m_doc->NewFilterPreset(TRUE, FALSE, nullptr, FALSE));
  ASSERT_TRUE(fs::exists(PresetsFile()));

  // The new document is constructed before the old one is released, so the first preset has to be
  // on disk as soon as NewFilterPreset returns; writing it at destruction would be too late.
  m_doc = MakeDoc();
  m_doc->m_bVolumeLoaded = TRUE;
  m_prompt.label = L"Second";
  ASSERT_TRUE(m_doc->NewFilterPreset(TRUE, FALSE, nullptr, FALSE));
  // A separate list reads the file, so the result shows what is on disk and not what a document
  // holds in memory.
  CCustomFilterPresets back(L"");
  ASSERT_TRUE(back.LoadFile(orvtest::W(PresetsFile())));
  EXPECT_EQ(Labels(back), (std::vector<std::wstring>{L"SOFT", L"BONE2", L"BONE1", L"First", L"Second"}));
}

TEST_F(DocumentFilterPresets, PresetTakesTheChainsOfTheRenderingKind) {
  // One row gives the rendering kind, the selected chain and the ticks, then the parts expected in
  // the preset. An empty ravoKey means no rendering chain, and iRavoLevel is then not checked.
  struct Case {
    unsigned kind;
    const wchar_t* current;
    BOOL bSlice, bRavo;
    int iSliceLevel;  // -1: no slice part
    const wchar_t* ravoKey;
    int iRavoLevel;
    bool bVois;
  };
  const Case cases[] = {
      {0, XYZ_IMAGE_FILTERS, TRUE, TRUE, 1000, L"", 0, true},
      {0, PANORAMA_IMAGE_FILTERS, TRUE, FALSE, 2000, L"", 0, false},
      // The rendering chain current: the slices take the XYZ chain.
      {2, RAVO_MIPS_IMAGE_FILTERS, TRUE, TRUE, 1000, RAVO_MIPS_IMAGE_FILTERS, 3000, false},
      {3, PANORAMA_IMAGE_FILTERS, TRUE, FALSE, 2000, L"", 0, false},
      {3, XYZ_IMAGE_FILTERS, FALSE, TRUE, -1, RAVO_RAYSUM_IMAGE_FILTERS, 4000, false},
  };
  // With a volume of interest present in all rows, a missing one in the preset comes from the kind
  // and ticks of that row and not from an empty list.
  m_doc->m_vois.Add(CVOI2());
  for (const Case& c : cases) {
    MarkChains();
    m_doc->m_ravoImageData.uiRenderingMethod = c.kind;
    m_doc->m_imageFilterCollection.SelectByName(c.current, FALSE);
    // These answers override the two TRUE proposals passed below, so the preset's parts follow the
    // ticks of the dialog and not the arguments.
    m_prompt.answerSlice = c.bSlice;
    m_prompt.answerRavo = c.bRavo;
    ASSERT_TRUE(m_doc->NewFilterPreset(TRUE, TRUE, nullptr, FALSE)) << c.kind;
    // The document is shared by the rows and its list grows by one each time, from index 3 in the
    // first row to 7 in the fifth, so the last entry is taken.
    const std::wstring preset = m_doc->m_filterPresets.GetAt(m_doc->m_filterPresets.GetSize() - 1).value;
    CImageFilters slice, ravo;
    CMultiVOI vois;
    EXPECT_EQ(CCustomFilterPresets::ApplySlicePreset(preset, CHounsfieldUnits(), slice) != FALSE, c.iSliceLevel >= 0)
        << c.kind;
    if (c.iSliceLevel >= 0) {
      EXPECT_NEAR(slice.m_densityConversion.GetWindowLevelUnlimited(), c.iSliceLevel, 3) << c.kind;
    }
    EXPECT_EQ(CCustomFilterPresets::ApplyRavoFilter(preset, CHounsfieldUnits(), ravo), c.ravoKey) << c.kind;
    if (*c.ravoKey) {
      EXPECT_NEAR(ravo.m_densityConversion.GetWindowLevelUnlimited(), c.iRavoLevel, 3) << c.kind;
    }
    EXPECT_EQ(CCustomFilterPresets::ApplyRavoPreset(preset, CHounsfieldUnits(), vois) != FALSE, c.bVois) << c.kind;
  }
}

TEST_F(DocumentFilterPresets, CalibratedPresetLeavesTheDocumentsWindowsAlone) {
  m_doc->m_hounsfieldUnits = CHounsfieldUnits(2, -1000);
  m_doc->m_hounsfieldUnits.SetEnabled(TRUE);
  m_doc->m_hounsfieldUnits.SetReliability(2);
  MarkChains();
  m_doc->m_vois.Add(CVOI2(2500, 300, 0.5f, 2, 0.7f, 0x0000FF, 0x00FF00, L"teeth", 0, 7999));
  // A copy taken before the call, while after below is a reference to the live chain. Comparing
  // them shows that making a preset did not convert the document's own values, and after later
  // shows the reapplied window.
  const CDensityConversion before = m_doc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS)->m_densityConversion;
  ASSERT_TRUE(m_doc->NewFilterPreset(TRUE, TRUE, nullptr, FALSE));
  const CDensityConversion& after = m_doc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS)->m_densityConversion;
  EXPECT_EQ(after.iDataLevel, before.iDataLevel);
  EXPECT_EQ(after.fSlope, before.fSlope);
  EXPECT_EQ(m_doc->m_vois[0].iWindowLevel, 2500);
  EXPECT_EQ(m_doc->m_vois[0].iWindowWidth, 300);

  // Applied back with the same calibration, the preset gives the windows it was made from.
  m_doc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS)->ResetFilters();
  // The chain and the list are both emptied, so the values found below can come only from the
  // applied preset.
  m_doc->m_vois.Clear();
  m_doc->ApplyFilterPreset(m_doc->m_filterPresets.GetAt(3).value, FALSE);
  EXPECT_NEAR(after.GetWindowLevelUnlimited(), 1000, 3);
  EXPECT_NEAR(after.GetWindowWidthLimited(), 500, 1);
  ASSERT_EQ(m_doc->m_vois.GetCount(), 1u);
  EXPECT_EQ(m_doc->m_vois[0].iWindowLevel, 2500);
  EXPECT_EQ(m_doc->m_vois[0].iWindowWidth, 300);
}

TEST_F(DocumentFilterPresets, ClickedGalleryItemAppliesItsPreset) {
  m_doc->InitCustomMenus(nullptr);
  CXTPControlGalleryItems* pItems = m_doc->m_filterPresets.m_pGalleryItems;
  ASSERT_NE(pItems, nullptr);
  CImageFilters& xyz = *m_doc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
  const double dSlope = xyz.m_densityConversion.fSlope;
  // A click without an item must change nothing and must not mark the document as modified.
  m_doc->OnGalleryDataset(nullptr, nullptr);
  EXPECT_EQ(xyz.m_densityConversion.fSlope, dSlope);
  EXPECT_FALSE(m_doc->IsModified());

  CXTPControlGalleryItem* pBone2 = pItems->GetItem(1);  // newest first: BONE1, BONE2, SOFT
  ASSERT_NE(pBone2, nullptr);
  ASSERT_EQ(pBone2->GetCaption(), L"BONE2");
  m_doc->OnGalleryDataset(nullptr, pBone2);
  // The slope now comes from BONE2, the middle item in both orders. Applying a preset counts as a
  // change to the document, unlike the empty click above.
  EXPECT_NEAR(xyz.m_densityConversion.fSlope, 0.051, 0.001);
  EXPECT_TRUE(m_doc->IsModified());
}

}  // namespace doc_filter_presets
