// The information panel: its grid before and after a load against a golden text dump, the cursor
// read-outs, the density format from the registry, the kept collapsed state, the filter verbs and
// the wrapped line count.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/InformationView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace information_view {

namespace fs = std::filesystem;

// VOLUME alone does not enable the grid: the tests below send it without SET and expect a disabled
// grid, so a finished load is signalled with both bits.
constexpr LPARAM kVolumeSet = DocHint::VOLUME | DocHint::SET;

// Keeps a multi-line value on one line of the dump: "Made", a line break and "Checked" come out as
// Made\nChecked, with a visible backslash and n.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) out += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
  return out;
}

// One line per item: categories "[caption] #id +" (+ expanded, - collapsed), items
// "caption = value" with "ro", "#id" and "lines=N" (multi-line) flags. The program's and the
// library's version texts depend on the build, so that category keeps its captions only, and
// Date and Time (present only where the file system keeps birth times) are left out.
void Dump(const CXTPPropertyGridItem* pItem, int depth, bool bMask, std::wostringstream& out) {
  // Two spaces per level, so an item moved under another parent shows up as a difference from the
  // golden text.
  const std::wstring indent(static_cast<std::size_t>(depth) * 2, L' ');
  if (pItem->IsCategory()) {
    out << indent << L"[" << pItem->GetCaption() << L"]";
    if (pItem->GetID()) out << L" #" << pItem->GetID();
    out << (pItem->IsExpanded() ? L" +" : L" -") << L"\n";
    // The flag is set after the category's own line is written, and it is passed by value: it
    // masks everything below this category but not the categories after it.
    bMask = bMask || pItem->GetID() == CInformationView::IDS_APPLICATION;
  } else {
    // Leaves before anything is written, so a machine with birth times and one without give the
    // same text.
    if (bMask && (pItem->GetCaption() == L"Date" || pItem->GetCaption() == L"Time")) return;
    // The image date and time are in the locale's formats (checked on their own).
    const bool bLocaleText = pItem->GetCaption() == L"Image Date" || pItem->GetCaption() == L"Image Time";
    // A masked value becomes "*" but its caption stays, so a missing or renamed item still fails
    // the comparison. Platform keeps its value even under the mask.
    out << indent << pItem->GetCaption() << L" = "
        << ((bMask && pItem->GetCaption() != L"Platform") || bLocaleText ? L"*" : Escape(pItem->GetValue()));
    if (pItem->GetReadOnly()) out << L" ro";
    if (pItem->GetID()) out << L" #" << pItem->GetID();
    if (pItem->IsMultiLine()) out << L" lines=" << pItem->GetMultiLinesCount();
    out << L"\n";
  }
  // Children are written whether or not the item is expanded, so collapsing a category changes its
  // "+" to "-" and nothing else.
  for (int i = 0; i < pItem->GetChildCount(); ++i) Dump(pItem->GetChild(i), depth + 1, bMask, out);
}

// The verb count comes first because verbs are not items of the tree; the golden text would
// otherwise not notice a verb that is gone.
std::wstring Dump(const CXTPPropertyGrid& grid) {
  std::wostringstream out;
  out << L"verbs " << grid.GetVerbCount() << L"\n";
  for (int i = 0; i < grid.GetCategoryCount(); ++i) Dump(grid.GetCategory(i), 0, false, out);
  return out.str();
}

// Members are destroyed in reverse order: the view goes before the document, and both go while the
// scoped registry still stands.
class InformationViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    // Load writes to the viewer globals, which outlive a single test. Resetting them here and in
    // TearDown keeps one test's volume out of the next.
    ResetViewerGlobals();
  }
  void TearDown() override {
    // The document is null when Open was not called or its Create failed; then there is no view to
    // detach.
    if (view.GetDocument()) doc.RemoveView(&view);
    ResetViewerGlobals();
  }

  // A loaded volume as the document and the globals describe it, with header items set.
  void Load(const std::wstring& strPatientID = L"P-0042", const std::wstring& strTaskID = L"T-7") {
    // Load only fills in data and tells no view. A test has to call OnUpdate afterwards for the
    // grid to show it.
    doc.m_bVolumeLoaded = TRUE;
    doc.m_szVolumeID = L"V-1";
    doc.m_szCTTaskID = strTaskID;
    doc.m_patientInformation.strPatientID = strPatientID;
    doc.m_seriesList = {{L"ID", strPatientID}, {L"Name", L"Doe, Jane"}};
    // Minute 5 and second 7 are single digits, so the time test can look for the padded "05" and
    // "07".
    doc.m_dtLoaded = QDateTime(QDate(2021, 3, 4), QTime(9, 5, 7));
    CVolumeInfo& volume = ViewerGlobals().volume;
    volume.m_dVoxelSizeX = volume.m_dVoxelSizeY = 0.125, volume.m_dVoxelSizeZ = 0.25;
    volume.m_dXLen = volume.m_dYLen = 400, volume.m_dZLen = 200;
    volume.m_strReconstructionFilterId = "Shepp";
    volume.m_strVolumeFilterId.clear();
    CAncillaryData& acq = doc.m_ancillaryData;
    // The table below sets rows 0 to 9 and 16 to 21; rows 10 to 15 keep what Reset leaves, so the
    // reset has to come first.
    acq.Reset();
    const std::pair<int, CAncillaryData::Row> rows[] = {
        {0, {L"Original Angle", L"0.0 deg"}}, {1, {L"Slice Interval", L"0.250 mm"}},
        {2, {L"Tube Voltage", L"90 kV"}},     {3, {L"Tube Current", L"8 mA"}},
        {4, {L"Part", L"Mandible"}},          {5, {L"Slice Thickness", L"0.250 mm"}},
        {6, {L"Exp. Time", L"17.5 s"}},       {7, {L"History", L"Made\nChecked"}},
        {8, {L"Phys. Filter", L"Cu"}},        {9, {L"Conv. Filter", L"Soft"}},
        {16, {L"", L"Line one\nLine two"}},   {17, {L"DAP", L"512"}},
        {18, {L"CTDIw", L"3.2"}},             {19, {L"180deg./360deg.", L"360"}},
        {20, {L"Exp. Date", L"01/02/26"}},    {21, {L"Acquisition Mode", L"I"}},
    };
    // The first number of each pair is the row's index in m_arrRows, which must therefore hold at
    // least 22 rows.
    for (const auto& [i, row] : rows) acq.m_arrRows[static_cast<std::size_t>(i)] = row;
    acq.m_dtExposureDate.SetStatus(COleDateTime::invalid);
    acq.m_dVolumeCenterX = 1.5, acq.m_dVolumeCenterY = -2.25, acq.m_dVolumeCenterZ = 30;
    // The two filters differ in type and in both numbers, so mixing them up changes the dump. The
    // filter verb test counts on Mean and the 2 of the slice filter.
    doc.m_filterSlice = CVolumeFilterSettings(CVolumeFilterSettings::FILTER_MEAN, 1, 2);
    doc.m_filterRavo = CVolumeFilterSettings(CVolumeFilterSettings::FILTER_MEDIAN, 2, 3);
  }

  void Open() {
    // The view is created and attached to the document before its initial update. Tests call Open
    // before Load, so that first update still finds no volume loaded.
    ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 240, 600), 59672, true));
    doc.AddView(&view);
    view.OnInitialUpdate();
  }

  // Gives null when the grid has no item of that id, which the test of missing identifiers relies
  // on.
  CXTPPropertyGridItem* Item(UINT nID) { return view.GetGrid().FindItem(nID); }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  CSellanDoc doc;
  CInformationView view;
};

TEST_F(InformationViewTest, BeforeALoadTheGridIsEmptyAndDisabledAfterItMatchesTheGolden) {
  Open();
  EXPECT_EQ(view.GetGrid().GetCategoryCount(), 0);
  EXPECT_EQ(view.GetGrid().GetVerbCount(), 0);
  EXPECT_FALSE(view.GetGrid().IsWindowEnabled());

  Load();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_TRUE(view.GetGrid().IsWindowEnabled());
  std::ifstream in(fs::path(ORVELLA_TEST_DATA) / "information_grid.txt");
  ASSERT_TRUE(in) << "golden missing";
  std::stringstream golden;
  golden << in.rdbuf();
  // The whole dump is compared as one UTF-8 string, so order, indentation and the last line break
  // count too.
  EXPECT_EQ(plat::ToUtf8(Dump(view.GetGrid())), golden.str());

  // A load without SET leaves the grid disabled; unloading empties it.
  view.OnUpdate(nullptr, DocHint::VOLUME, nullptr);
  // The grid was enabled just before, so this shows that the hint without SET actively disables
  // it.
  EXPECT_FALSE(view.GetGrid().IsWindowEnabled());
  doc.m_bVolumeLoaded = FALSE;
  view.OnUpdate(nullptr, DocHint::VOLUME, nullptr);
  EXPECT_EQ(view.GetGrid().GetCategoryCount(), 0);
  EXPECT_EQ(view.GetGrid().GetVerbCount(), 0);
}

TEST_F(InformationViewTest, MissingIdentifiersDropTheirItems) {
  Open();
  Load(L"", L"");
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_EQ(view.GetGrid().FindItem(std::wstring(L"Information")), nullptr);
  EXPECT_EQ(Item(CInformationView::IDS_CONFIDENTIAL), nullptr);
  EXPECT_EQ(view.GetGrid().FindItem(std::wstring(L"CT Task ID")), nullptr);
  // Volume ID is still set, so finding it proves that the grid was built and the null results
  // above are not those of an empty grid.
  ASSERT_NE(view.GetGrid().FindItem(std::wstring(L"Volume ID")), nullptr);
}

TEST_F(InformationViewTest, ImageDateAndTimeFollowTheDocumentsDate) {
  Open();
  Load();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  CXTPPropertyGridItem* pDate = view.GetGrid().FindItem(std::wstring(L"Image Date"));
  CXTPPropertyGridItem* pTime = view.GetGrid().FindItem(std::wstring(L"Image Time"));
  ASSERT_NE(pDate, nullptr);
  ASSERT_NE(pTime, nullptr);
  EXPECT_EQ(pDate->GetParentItem(), view.GetGrid().FindItem(std::wstring(L"Information")));
  // The locale's short date and its time with seconds: they read back as the date and time.
  const QLocale locale = QLocale::system();
  const QDate date = locale.toDate(QString::fromStdWString(pDate->GetValue()), QLocale::ShortFormat);
  // Only the last two digits of the year are compared, because a short date may carry a two-digit
  // year, which Qt reads as 1921; 1921 and 2021 both leave 21.
  EXPECT_TRUE(date.month() == 3 && date.day() == 4 && date.year() % 100 == 21) << orvtest::Narrow(pDate->GetValue());
  const QString time = QString::fromStdWString(pTime->GetValue());
  // The hour is left out because a locale may write it in 12 or 24 hours. Finding "07" proves that
  // the seconds are shown.
  EXPECT_TRUE(time.contains(QStringLiteral("05")) && time.contains(QStringLiteral("07"))) << time.toStdString();
  EXPECT_FALSE(time.contains(QStringLiteral("%"))) << time.toStdString();

  // A document without a valid date shows neither; nor does one without the Information category.
  doc.m_dtLoaded = QDateTime();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_EQ(view.GetGrid().FindItem(std::wstring(L"Image Date")), nullptr);
  EXPECT_EQ(view.GetGrid().FindItem(std::wstring(L"Image Time")), nullptr);
  // The valid date is put back, so only the empty patient ID can account for the missing item
  // below.
  doc.m_dtLoaded = QDateTime(QDate(2021, 3, 4), QTime(9, 5, 7));
  doc.m_patientInformation.strPatientID.clear();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_EQ(view.GetGrid().FindItem(std::wstring(L"Image Date")), nullptr);
}

TEST_F(InformationViewTest, MultiLineItemsTakeTheirLinesOfRows) {
  Open();
  Load();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  const CXTPPropertyGrid& grid = view.GetGrid();
  EXPECT_TRUE(grid.IsVariableItemsHeight());
  CXTPPropertyGridItem* pHistory = grid.FindItem(std::wstring(L"History"));
  CXTPPropertyGridItem* pVolumeID = grid.FindItem(std::wstring(L"Volume ID"));
  ASSERT_NE(pHistory, nullptr);
  ASSERT_NE(pVolumeID, nullptr);
  EXPECT_EQ(pHistory->GetMultiLinesCount(), 2);
  EXPECT_EQ(grid.GetItemHeight(pHistory), 2 * grid.GetRowHeight());
  EXPECT_EQ(grid.GetItemHeight(pVolumeID), grid.GetRowHeight());
}

TEST_F(InformationViewTest, CursorReadOutsAndTheDensityFormat) {
  struct Case {
    const wchar_t* registryFormat;  // null: no value
    double value;
    const wchar_t* expected;
  };
  // The default format rounds to a whole number, 12.6 to 13. The last format starts well but has a
  // second conversion, and it too falls back: "5", not "5.0 HU".
  const Case cases[] = {
      {nullptr, 12.6, L"13"},
      {L"%.2f", -1000.456, L"-1000.46"},
      {L"%s%n", 5.0, L"5"},  // not a number format: the default
      {L"%.1f HU %d", 5.0, L"5"},
  };
  for (const Case& c : cases) {
    // Each case has its own registry scope, and the value is written before the document and view
    // exist, so it is in place whenever the view reads it.
    orvtest::ScopedRegistry fresh;
    if (c.registryFormat)
      orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"strHuFormat",
                                 c.registryFormat);
    CSellanDoc localDoc;
    CInformationView localView;
    ASSERT_TRUE(localView.Create(nullptr, CRect(0, 0, 240, 600), 59672, true));
    localDoc.AddView(&localView);
    localView.OnInitialUpdate();
    localView.SetDensityValue(1.0, true);  // no item yet: nothing happens
    localDoc.m_bVolumeLoaded = TRUE;
    localView.OnUpdate(nullptr, kVolumeSet, nullptr);
    localDoc.ShowDensityValue(c.value, 1);
    EXPECT_EQ(localView.GetGrid().FindItem(CInformationView::IDS_DENSITY)->GetValue(), c.expected)
        << (c.registryFormat ? plat::ToUtf8(c.registryFormat) : "default");
    // The local view is destroyed before the local document, so it has to be detached first or the
    // document would keep a pointer to a dead view.
    localDoc.RemoveView(&localView);
  }

  Open();
  Load();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  CXTPPropertyGridItem* pPosition = Item(CInformationView::IDS_POSITION);
  doc.ShowCursorPosition(C3DVectorD(1.5, -20.25, 3), 1);
  EXPECT_EQ(pPosition->GetValue(), L"+1.500; -20.250; +3.000;");
  // The parent joins the three coordinates; its children hold them singly, child 1 being the
  // second.
  EXPECT_EQ(pPosition->GetChild(1)->GetValue(), L"-20.250");
  doc.ShowDensityValue(812.4, 1);
  EXPECT_EQ(Item(CInformationView::IDS_DENSITY)->GetValue(), L"812");
  // A second argument of 0 clears the read-out whatever the values: the nines never appear, the
  // parent shows dashes and its first child goes back to zero.
  doc.ShowCursorPosition(C3DVectorD(9, 9, 9), 0);
  doc.ShowDensityValue(812.4, 0);
  EXPECT_EQ(pPosition->GetValue(), L"--; --; --;");
  EXPECT_EQ(pPosition->GetChild(0)->GetValue(), L"+0.000");
  EXPECT_EQ(Item(CInformationView::IDS_DENSITY)->GetValue(), L"--");

  // A calibration of reliability 2 renames the value item on the next control update.
  doc.m_hounsfieldUnits.dSlope = 1.0;
  doc.m_hounsfieldUnits.SetReliability(2);
  view.OnUpdate(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
  // The item is looked up again by its id, which stays the same while the caption changes.
  ASSERT_NE(Item(CInformationView::IDS_DENSITY), nullptr);
  EXPECT_EQ(Item(CInformationView::IDS_DENSITY)->GetCaption(), L"CT Number [HU]");
  EXPECT_TRUE(view.GetGrid().IsWindowEnabled());
  doc.m_bVolumeLoaded = FALSE;
  view.OnUpdate(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
  EXPECT_FALSE(view.GetGrid().IsWindowEnabled());
}

TEST_F(InformationViewTest, ACollapsedCategoryStaysCollapsedAfterAReload) {
  Open();
  Load();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  Item(CInformationView::IDS_EXPOSURE)->Collapse();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_FALSE(Item(CInformationView::IDS_EXPOSURE)->IsExpanded());
  // Another category is still expanded, so the collapsed state is kept per category and not for
  // the grid as a whole.
  EXPECT_TRUE(Item(CInformationView::IDS_IMAGE)->IsExpanded());
}

TEST_F(InformationViewTest, FilterVerbsAskBeforeAReloadAndDiscardRestoresTheBuiltValues) {
  Open();
  Load();
  view.OnUpdate(nullptr, kVolumeSet, nullptr);
  // Stands in for real message boxes and has to exist before the first verb click; it records the
  // boxes and gives the answer set by Expect.
  plat::ui::MessageBoxRecorder boxes;
  auto* pSlices = Item(CInformationView::IDS_SLICES);
  auto* pType = dynamic_cast<CXTPPropertyGridItemList*>(pSlices->GetChild(0));
  auto* pMedian = dynamic_cast<CXTPPropertyGridItemNumber*>(pSlices->GetChild(1));
  ASSERT_TRUE(pType && pMedian);
  EXPECT_EQ(pType->GetValue(), L"Mean");
  EXPECT_TRUE(pMedian->GetReadOnly());

  // Unchanged settings: nothing asked, nothing reloaded.
  view.OnGridNotify(CInformationView::GRID_VERB_CLICK, CInformationView::IDS_APPLY_FILTER);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The median filter opens its radius for editing; the mean closes it again.
  pType->SetSelected(0);
  // The changed item travels as the LPARAM, which is how the view knows which filter's number to
  // open.
  EXPECT_EQ(view.OnGridNotify(CInformationView::GRID_ITEM_VALUE_CHANGED, reinterpret_cast<LPARAM>(pType)), 0);
  EXPECT_FALSE(pMedian->GetReadOnly());
  pMedian->SetNumber(4);

  // Changed settings ask; No keeps the document's settings and the edited values.
  boxes.Expect(L"Are you sure you want to reload the current volume with the settings shown?", MB_ICONQUESTION,
               MB_YESNO, IDNO);
  view.OnGridNotify(CInformationView::GRID_VERB_CLICK, CInformationView::IDS_APPLY_FILTER);
  EXPECT_TRUE(boxes.Failures().empty());
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  // The edits live in the grid items alone until a reload is agreed to, so after No the document
  // still has Mean, 1 and 2.
  EXPECT_TRUE(doc.m_filterSlice.IsEqual(CVolumeFilterSettings(CVolumeFilterSettings::FILTER_MEAN, 1, 2)));
  EXPECT_EQ(pMedian->GetNumber(), 4);

  view.OnGridNotify(CInformationView::GRID_VERB_CLICK, CInformationView::IDS_DISCARD_FILTER);
  EXPECT_EQ(pType->GetValue(), L"Mean");
  // Discard writes into the existing items, so the pointers taken earlier stay usable; the number
  // goes from the edited 4 back to 2.
  EXPECT_EQ(pMedian->GetNumber(), 2);
  view.OnGridNotify(CInformationView::GRID_VERB_CLICK, CInformationView::IDS_APPLY_FILTER);
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "discarded changes ask nothing";
}

TEST(InformationViewLines, WrappedLineCountAddsOneRowPerWidthOfEachLine) {
  // This test has no fixture, and Qt needs an application object before fonts can be measured.
  ctltest::App();
  const QFont font;
  const QFontMetrics metrics(font);
  std::wstring wide;
  while (metrics.horizontalAdvance(QString::fromStdWString(wide)) <= 170) wide += L'W';
  // The loop stops at the first width above 170; staying below 340 as well makes the text take
  // exactly two rows.
  ASSERT_LT(metrics.horizontalAdvance(QString::fromStdWString(wide)), 340);
  // One row each for "a" and "b" and two for the wide line make 4.
  EXPECT_EQ(CInformationView::GetWrappedLineCount(font, L"a\nb\n" + wide, 170), 4);
  EXPECT_EQ(CInformationView::GetWrappedLineCount(font, L"a\nb\nc", 170), 3);
  // Empty text still takes one row, so an item without a value keeps its height.
  EXPECT_EQ(CInformationView::GetWrappedLineCount(font, L"", 170), 1);
}

}  // namespace information_view
