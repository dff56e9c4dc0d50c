// The VOI pane on the viewer's document with an engine that records the tables it is sent: the
// first VOI of a data set, the moves, deletions, the check box and colours, names, shapes and the
// edits of the selected VOI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/HistogramColorView.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/panels/tests/HistogramTestSupport.h"

namespace fs = std::filesystem;
using namespace histtest;

namespace {

// The engine as the VOI tables reach it.
class CTableEngine : public IDocumentEngine {
 public:
  BOOL Initialize(CEngineDocument*) override { return TRUE; }
  BOOL FinalizeEngine() override { return TRUE; }
  BOOL ReleaseVolume() override { return TRUE; }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring&) override { return TRUE; }
  void RequestCumulativeFrequencyTable() override {}
  void Shutdown() override {}
  void SetLUT(const std::uint32_t* prgbLUT, const double* pdAlpha, int iSize) override {
    colours.assign(prgbLUT, prgbLUT + iSize);
    opacities.assign(pdAlpha, pdAlpha + iSize);
    ++nSetLut;
  }
  std::vector<std::uint32_t> colours;
  std::vector<double> opacities;
  int nSetLut = 0;
};

class VoiPane : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    LoadRandomHistogram(7);
  }
  void TearDown() override {
    if (!m_pane) return;
    if (m_pDoc && m_pane->GetDocument()) m_pDoc->RemoveView(m_pane.get());
    m_pane->DestroyWindow();
    m_pane.reset();
    VolumeHistogram().Reset();
  }
  // The document (made after the registry is set), the pane on it, a loaded volume.
  void Open() {
    m_pDoc = std::make_unique<CSellanDoc>();
    auto pEngine = std::make_unique<CTableEngine>();
    m_pEngine = pEngine.get();
    m_pDoc->SetEngine(std::move(pEngine));
    m_pDoc->m_bVolumeLoaded = TRUE;
    m_pane = std::make_unique<CHistogramColorView>();
    ASSERT_TRUE(m_pane->Create(nullptr, RECT{0, 0, 700, 260}));
    m_pDoc->AddView(m_pane.get());
    m_pane->OnInitialUpdate();
    m_pane->GetWidget()->show();
  }
  // Five VOIs named "1" .. "5" (distinct windows), the one at the index selected, shown in the list.
  void FiveVOIs(int iSelected) {
    CMultiVOI& vois = m_pDoc->m_vois;
    vois.Clear();
    for (int i = 1; i <= 5; ++i)
      vois.Add(CVOI2(1000 * i, 400, 0.5f, 2, 1.0f, 0x0000FFu * static_cast<unsigned>(i), 0x00FF00, std::to_wstring(i), 0, 7999));
    vois.SetSelectedIndex(iSelected);
    m_pane->OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  }
  std::wstring Names() const {
    std::wstring names;
    for (std::size_t i = 0; i < m_pDoc->m_vois.GetCount(); ++i) names += m_pDoc->m_vois[i].strName;
    return names;
  }
  std::wstring ListTexts() {
    std::wstring names;
    for (int i = 0; i < m_pane->GetVOIList().GetCount(); ++i) {
      std::wstring text;
      m_pane->GetVOIList().GetText(i, text);
      names += text;
    }
    return names;
  }
  void Command(UINT nID) { m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0); }
  QPoint CheckOf(int item) {
    RECT rc;
    m_pane->GetVOIList().GetItemRect(item, &rc);
    return QPoint(rc.left + 5, (rc.top + rc.bottom) / 2);
  }

  orvtest::ScopedRegistry m_registry;
  std::unique_ptr<CSellanDoc> m_pDoc;
  CTableEngine* m_pEngine = nullptr;
  std::unique_ptr<CHistogramColorView> m_pane;
};

}  // namespace

// A data set without VOIs gets one from the template (the registry's, else the built-in one),
// named by the template and its number, selected, with its shape pressed and its values shown.
TEST_F(VoiPane, NewDataSetStartsWithOneVOIFromTheTemplate) {
  struct Case {
    bool bRegistry;
    std::wstring name;
    int level, width, type;
    std::uint32_t left;
  };
  for (const Case& c : {Case{false, L"New VOI 0", 3000, 1000, 2, 0xFFFFC0}, Case{true, L"Bone 0", 2500, 600, 3, 0x0000FF}}) {
    SCOPED_TRACE(c.name);
    if (c.bRegistry) {
      const wchar_t key[] = L"SOFTWARE\\Halvex\\Orvella\\VOI\\Default";
      orvtest::SetRegistryString(HKEY_CURRENT_USER, key, L"strName", L"Bone");
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"iWindowLevel", 2500);
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"iWindowWidth", 600);
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"enumType", 3);
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"crLeft", 0x0000FF);
      TearDown();
      LoadRandomHistogram(7);
    }
    Open();
    m_pane->OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
    EXPECT_EQ(m_pDoc->m_vois.GetCount(), 0u) << "the new VOI is posted";
    QApplication::processEvents();
    ASSERT_EQ(m_pDoc->m_vois.GetCount(), 1u);
    const CVOI2& voi = m_pDoc->m_vois[0];
    EXPECT_EQ(voi.strName, c.name);
    EXPECT_EQ(voi.iWindowLevel, c.level);
    EXPECT_EQ(voi.iWindowWidth, c.width);
    EXPECT_EQ(voi.iOpacityCurveType, c.type);
    EXPECT_EQ(voi.GetColour(0), c.left);
    EXPECT_EQ(voi.GetColour(1), 0xFFFFFFu);
    EXPECT_TRUE(voi.bIsEnabled);
    EXPECT_EQ(m_pDoc->m_vois.GetSelectedIndex(), 0);
    EXPECT_EQ(ListTexts(), c.name);
    EXPECT_EQ(m_pane->GetVOIList().GetCurSel(), 0);
    EXPECT_EQ(m_pane->GetVOIList().GetCheck(0), 1);
    for (int type = 0; type < 5; ++type) EXPECT_EQ(m_pane->GetShapeButton(type).GetChecked(), type == c.type) << type;
    EXPECT_EQ(m_pane->GetLevelEdit().GetWindowText(), std::to_wstring(c.level));
    EXPECT_EQ(m_pane->GetWidthEdit().GetWindowText(), std::to_wstring(c.width));
    EXPECT_EQ(m_pEngine->nSetLut, 1) << "the tables went to the engine";
    // A second data set with the VOI kept: nothing is added.
    m_pane->OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(m_pDoc->m_vois.GetCount(), 1u);
  }
}

// Moves exchange entries; the selection follows the moved one. Names are the old positions.
TEST_F(VoiPane, MovesByCommandAndByTheListButtons) {
  Open();
  struct Case {
    UINT nID;  // 0: the list's up button, 1: its down button
    int iSelected;
    const wchar_t* order;
    int iAfter;
  };
  const Case cases[] = {
      {CHistogramColorView::ID_VOI_TO_BOTTOM, 1, L"14352", 4}, {CHistogramColorView::ID_VOI_TO_TOP, 3, L"41325", 0},
      {CHistogramColorView::ID_VOI_TO_TOP, 1, L"21345", 0},    {CHistogramColorView::ID_VOI_TO_BOTTOM, 3, L"12354", 4},
      {CHistogramColorView::ID_VOI_UP, 2, L"13245", 1},        {CHistogramColorView::ID_VOI_DOWN, 2, L"12435", 3},
      {CHistogramColorView::ID_VOI_DOWN, 4, L"12345", 4},      {CHistogramColorView::ID_VOI_TO_TOP, 0, L"12345", 0},
      {0, 2, L"13245", 1},                                     {1, 0, L"21345", 1},
      {1, 4, L"12345", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nID << " at " << c.iSelected);
    FiveVOIs(c.iSelected);
    const int before = m_pEngine->nSetLut;
    if (c.nID == 0)
      m_pane->GetVOIList().MoveItemUp();
    else if (c.nID == 1)
      m_pane->GetVOIList().MoveItemDown();
    else
      Command(c.nID);
    EXPECT_EQ(Names(), c.order);
    EXPECT_EQ(ListTexts(), c.order) << "the list shows the document's order";
    EXPECT_EQ(m_pDoc->m_vois.GetSelectedIndex(), c.iAfter);
    EXPECT_EQ(m_pane->GetVOIList().GetCurSel(), c.iAfter);
    const bool bMoved = std::wstring(c.order) != L"12345";
    EXPECT_EQ(m_pEngine->nSetLut - before, bMoved ? 1 : 0);
  }
  // A moved item keeps its check box and colours with it.
  FiveVOIs(2);
  m_pDoc->m_vois[2].bIsEnabled = false;
  m_pane->OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  m_pane->GetVOIList().MoveItemUp();
  EXPECT_EQ(m_pane->GetVOIList().GetCheck(1), 0);
  EXPECT_EQ(m_pane->GetVOIList().GetFirstColor(1), 0x0000FFu * 3);
  EXPECT_FALSE(m_pDoc->m_vois[1].bIsEnabled);
}

// Deleting through the list: the selection stays at its index, else the new last, else none.
TEST_F(VoiPane, DeletingThroughTheListSelectsTheNextOrNothing) {
  Open();
  FiveVOIs(4);
  m_pane->GetVOIList().SetCurSel(4);
  m_pane->GetVOIList().OnDeleteItem();
  EXPECT_EQ(Names(), L"1234");
  EXPECT_EQ(m_pDoc->m_vois.GetSelectedIndex(), 3);
  EXPECT_EQ(m_pane->GetVOIList().GetCurSel(), 3);
  m_pane->GetVOIList().SetCurSel(1);
  m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(CHistogramColorView::IDC_VOI_LIST, LBN_SELCHANGE), 0);
  m_pane->GetVOIList().OnDeleteItem();
  EXPECT_EQ(Names(), L"134");
  EXPECT_EQ(m_pDoc->m_vois.GetSelectedIndex(), 1);
  EXPECT_EQ(m_pane->GetLevelEdit().GetWindowText(), L"3000") << "the new selection is shown";
  // The command deletes the selected one and selects the first again.
  Command(CHistogramColorView::ID_VOI_DELETE);
  EXPECT_EQ(Names(), L"14");
  EXPECT_EQ(m_pDoc->m_vois.GetSelectedIndex(), 0);
  m_pDoc->m_vois.RemoveAt(1);
  m_pane->OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  m_pane->GetVOIList().SetCurSel(0);
  m_pane->GetVOIList().OnDeleteItem();
  EXPECT_EQ(m_pDoc->m_vois.GetCount(), 0u);
  EXPECT_EQ(m_pDoc->m_vois.GetSelectedIndex(), -1);
  EXPECT_FALSE(m_pane->GetWidthEdit().IsWindowEnabled());
  EXPECT_FALSE(m_pane->GetShapeButton(2).IsWindowEnabled());
}

// Unchecking a VOI keeps it in the list and takes its colours and opacities out of the tables the
// engine gets (checked with numpy against the two VOIs' windows).
TEST_F(VoiPane, UncheckingTakesTheVOIOutOfTheTables) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  Open();
  CMultiVOI& vois = m_pDoc->m_vois;
  vois.Clear();
  vois.Add(CVOI2(1000, 500, 0.5f, 0, 1.0f, 0x0000FF, 0x0000FF, L"A", 0, 7999));
  vois.Add(CVOI2(4000, 500, 0.5f, 0, 1.0f, 0x00FF00, 0x00FF00, L"B", 0, 7999));
  vois.SetSelectedIndex(1);
  m_pane->OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  const fs::path folder = orvtest::MakeTempDir("voi_tables");
  const auto dump = [&](const char* name) {
    std::ofstream c(folder / (std::string(name) + ".colours"), std::ios::binary);
    c.write(reinterpret_cast<const char*>(m_pEngine->colours.data()), static_cast<std::streamsize>(m_pEngine->colours.size() * 4));
    std::ofstream o(folder / (std::string(name) + ".opacities"), std::ios::binary);
    o.write(reinterpret_cast<const char*>(m_pEngine->opacities.data()), static_cast<std::streamsize>(m_pEngine->opacities.size() * 8));
  };
  QTest::mouseClick(m_pane->GetVOIList().GetWidget(), Qt::LeftButton, {}, CheckOf(1));
  EXPECT_FALSE(vois[1].bIsEnabled);
  ASSERT_EQ(m_pEngine->colours.size(), 8000u);
  dump("without_b");
  QTest::mouseClick(m_pane->GetVOIList().GetWidget(), Qt::LeftButton, {}, CheckOf(1));
  EXPECT_TRUE(vois[1].bIsEnabled);
  dump("with_b");
  EXPECT_EQ(vois.GetCount(), 2u);
  EXPECT_EQ(ListTexts(), L"AB");
  const std::string script =
      "import numpy as np, sys\n"
      "d = sys.argv[1]\n"
      "def load(n):\n"
      "    return np.fromfile(d + '/' + n + '.colours', '<u4'), np.fromfile(d + '/' + n + '.opacities', '<f8')\n"
      "c0, o0 = load('without_b'); c1, o1 = load('with_b')\n"
      "assert (c0[4000:4501] == 0).all() and (o0[4000:4501] == 0).all(), 'B left colours'\n"
      "t = np.arange(501) / 500.0\n"
      "ramp = np.trunc(255 * (1 - t) + 255 * t).astype(np.uint32)  # one colour at both ends\n"
      "assert (c1[4000:4501] == ramp << 8).all(), 'B missing'\n"
      "assert np.allclose(o1[4000:4501], t.astype(np.float32)), 'B ramp'\n"
      "assert (c0[1000:1501] == ramp).all() and (c0[1000:1501] == c1[1000:1501]).all(), 'A changed'\n"
      "print('ok')\n";
  std::ofstream(folder / "check.py") << script;
  std::string out;
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(folder / "check.py") + " " +
                                    orvtest::Quote(folder) + " 2>&1",
                                &out),
            0)
      << out;
}

// A name emptied in the list is stored empty and named by its index at the next refill; a rename
// alone sends nothing to the engine.
TEST_F(VoiPane, RenamesStoreTheTextAndRenderNothing) {
  Open();
  FiveVOIs(1);
  const int before = m_pEngine->nSetLut;
  m_pDoc->SetModifiedFlag(FALSE);
  CCheckEditListBox& list = m_pane->GetVOIList();
  for (const std::wstring text : {L"Enamel", L""}) {
    ASSERT_TRUE(list.EditItem(1));
    list.GetEditor()->setText(QString::fromStdWString(text));
    list.EndLabelEdit(FALSE);
    EXPECT_EQ(m_pDoc->m_vois[1].strName, text);
  }
  EXPECT_TRUE(m_pDoc->IsModified());
  EXPECT_EQ(m_pEngine->nSetLut, before);
  m_pane->OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  EXPECT_EQ(m_pDoc->m_vois[1].strName, L"New VOI 1");
  EXPECT_EQ(ListTexts(), L"1New VOI 1345");
}

// The sharpness belongs to the trapezoid alone; a shape change sends the tables once, the same
// shape again sends nothing.
TEST_F(VoiPane, ShapesAndTheSharpness) {
  Open();
  FiveVOIs(0);
  for (const int type : {0, 1, 3, 4, 2}) {
    SCOPED_TRACE(type);
    const int before = m_pEngine->nSetLut;
    m_pane->GetShapeButton(type).Click();
    EXPECT_EQ(m_pDoc->m_vois[0].iOpacityCurveType, type);
    EXPECT_EQ(m_pEngine->nSetLut - before, 1);
    for (int other = 0; other < 5; ++other) EXPECT_EQ(m_pane->GetShapeButton(other).GetChecked(), other == type);
    m_pane->ShowSelectedVOI();
    const bool bSharp = type == CVOI2::Trapezoid;
    EXPECT_EQ(m_pane->GetSharpnessEdit().IsWindowEnabled() != FALSE, bSharp);
    EXPECT_EQ(m_pane->GetSharpnessSpin().IsWindowEnabled() != FALSE, bSharp);
    EXPECT_EQ(m_pane->GetSharpnessEdit().GetWindowText(), bSharp ? L"0.50" : L"");
    m_pane->GetShapeButton(type).Click();
    EXPECT_EQ(m_pEngine->nSetLut - before, 1) << "the same shape again";
  }
}

// The edits write the selected VOI: densities back to data levels, rounded half away from zero;
// the sharpness limited to 0 .. 1.
TEST_F(VoiPane, EditsWriteTheSelectedVOI) {
  Open();
  FiveVOIs(2);
  struct Case {
    bool bCalibrated;
    const wchar_t *width, *level, *sharpness;
    int iWidth, iLevel;
    float fSharpness;
  };
  for (const Case& c : {Case{false, L"250", L"3100", L"0.25", 250, 3100, 0.25f},
                        Case{true, L"125", L"-900", L"1.00", 250, 2201, 1.0f}}) {
    SCOPED_TRACE(c.bCalibrated);
    m_pDoc->m_hounsfieldUnits = CHounsfieldUnits(0.5, -2000.25);
    m_pDoc->m_hounsfieldUnits.SetEnabled(c.bCalibrated);
    m_pDoc->m_hounsfieldUnits.SetReliability(c.bCalibrated ? 2 : 0);
    m_pane->UpdateControls();
    m_pane->GetWidthEdit().SetWindowText(c.width);
    m_pane->GetLevelEdit().SetWindowText(c.level);
    m_pane->GetSharpnessEdit().SetWindowText(c.sharpness);
    const int before = m_pEngine->nSetLut;
    QTest::keyClick(m_pane->GetLevelEdit().GetWidget(), Qt::Key_Return);
    const CVOI2& voi = m_pDoc->m_vois[2];
    EXPECT_EQ(voi.iWindowWidth, c.iWidth);
    EXPECT_EQ(voi.iWindowLevel, c.iLevel);
    EXPECT_FLOAT_EQ(voi.fWindowSharpness, c.fSharpness);
    EXPECT_EQ(m_pEngine->nSetLut - before, 1);
  }
}

// A wheel turn over the histogram moves the selected VOI's level; the tables reach the engine.
TEST_F(VoiPane, HistogramEditsReachTheEngine) {
  Open();
  FiveVOIs(1);
  const int before = m_pEngine->nSetLut;
  Wheel(m_pane->GetHistogramWnd().GetWidget(), 120);
  EXPECT_EQ(m_pDoc->m_vois[1].iWindowLevel, 2000 + m_pDoc->m_iWindowLevelStep);
  EXPECT_EQ(m_pEngine->nSetLut - before, 1);
  EXPECT_EQ(m_pEngine->colours, m_pDoc->m_vecVOIColors);
}

// The main frame's pane factory makes the VOI pane by its class name.
TEST(HistogramPanes, FactoryMakesTheVOIPaneByName) {
  RegisterHistogramPanes();
  std::unique_ptr<CWnd> pView(CViewClassFactory().CreateView("CHistogramColorView"));
  EXPECT_NE(dynamic_cast<CHistogramColorView*>(pView.get()), nullptr);
}

// The pane's picture: the colour bar over the histogram in VOI colours, the selected curve, the
// list with checks and swatches, the shape buttons and edits.
TEST_F(VoiPane, PictureMatchesTheGoldenImage) {
  Open();
  CMultiVOI& vois = m_pDoc->m_vois;
  vois.Clear();
  vois.Add(CVOI2(5200, 2400, 0.4f, 2, 0.9f, 0x00FFFF, 0xFFFFFF, L"Enamel", 0, 7999));
  vois.Add(CVOI2(3000, 1600, 0.5f, 3, 0.6f, 0x0000C0, 0x80C0FF, L"Bone", 0, 7999));
  vois.Add(CVOI2(1500, 900, 0.5f, 0, 0.2f, 0x406080, 0x406080, L"Soft tissue", 0, 7999));
  vois[2].bIsEnabled = false;
  vois.SetSelectedIndex(0);
  m_pane->OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  m_pDoc->ApplyMarkingLUT(TRUE, FALSE);
  QApplication::processEvents();
  orvtest::ExpectMatchesGolden(m_pane->GetWidget()->grab().toImage(), fs::path(ORVELLA_TEST_DATA) / "histogram_voi_pane.png");
}
