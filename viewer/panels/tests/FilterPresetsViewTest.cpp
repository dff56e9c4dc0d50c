// The filter presets pane on the demo task (with its calibration) loaded through the rendering
// library: the entries shown, renaming, the thumbnails of the three kinds of presets, the document
// left as it was after a rebuild (a throwing one included) and the pane's picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/FilterPresetsView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/proxy/RenderingEngine.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kSettings[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// The document's preset appliers, recorded; the VOI part's applier throws from the given call on.
class CRecordingAppliers : public IFilterPresetAppliers {
 public:
  BOOL ApplySlicePreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CImageFilters& filters) override {
    ++calls;
    return CCustomFilterPresets::ApplySlicePreset(strPreset, units, filters);
  }
  std::wstring ApplyRavoFilter(const std::wstring& strPreset, const CHounsfieldUnits& units,
                               CImageFilters& filters) override {
    return CCustomFilterPresets::ApplyRavoFilter(strPreset, units, filters);
  }
  BOOL ApplyRavoPreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CMultiVOI& vois) override {
    if (++voiCalls >= throwFrom) throw std::invalid_argument("no attitude");
    return CCustomFilterPresets::ApplyRavoPreset(strPreset, units, vois);
  }
  int calls = 0, voiCalls = 0, throwFrom = 1000;
};

class PresetsPane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_task = new fs::path(orvtest::MakeTempDir("presets_task"));
    demo::PhantomOptions options;
    options.nx = 100, options.ny = 100, options.nz = 60, options.voxel = 1.0, options.noise = 0;
    demo::WriteDemoTask(plat::FromUtf8(s_task->string()), options, false);
  }
  static void TearDownTestSuite() { delete s_task; }
  void SetUp() override {
    ctltest::App();
    ResetViewerGlobals();
    VolumeHistogram().Reset();
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strFilterPresetsFolder", orvtest::W(m_folder));
    m_doc.SetHostLink(std::make_unique<CStandAloneHostLink>());
    ASSERT_TRUE(m_doc.InitializeEngine());
    ASSERT_TRUE(m_doc.LoadData(plat::FromUtf8(s_task->string()), L"", L"", L"", FALSE, 0.0, 0.0));
    ASSERT_TRUE(orvtest::PumpUntil([&] { return m_doc.m_bVolumeLoaded && VolumeHistogram().IsValid(); }));
    ASSERT_TRUE(m_doc.m_hounsfieldUnits.bEnabled && m_doc.m_hounsfieldUnits.iReliability >= 1)
        << "the demo task is calibrated";
    m_doc.SetFilterPresetAppliers(&m_appliers);
    ASSERT_TRUE(m_view.Create(nullptr, RECT{0, 0, 760, 190}));
    m_doc.AddView(&m_view);
    m_view.GetWidget()->show();
  }
  void TearDown() override {
    m_doc.RemoveView(&m_view);
    m_view.DestroyWindow();
    ResetViewerGlobals();
  }
  CListCtrl& List() { return m_view.GetListCtrl(); }
  std::vector<std::wstring> Texts() {
    std::vector<std::wstring> texts;
    for (int i = 0; i < List().GetItemCount(); ++i) texts.push_back(List().GetItemText(i));
    return texts;
  }
  CRenderingEngine& Proxy() { return *m_doc.GetDocumentEngine()->GetRenderingEngine(); }
  // A preset of the document's calibration with a slice chain and/or VOIs.
  std::wstring Preset(const wchar_t* name, CImageFilters* pSlice, CMultiVOI* pVois) {
    return CCustomFilterPresets::BuildPresetXml(m_doc.m_hounsfieldUnits, name, pSlice, nullptr, L"", pVois);
  }
  static QImage Thumbnail(const CFilterPresetsView& view, int i) {
    return view.GetImageList().GetImage(i).convertToFormat(QImage::Format_ARGB32);
  }

  static fs::path* s_task;
  orvtest::ScopedRegistry m_registry;
  fs::path m_folder = orvtest::MakeTempDir("presets_folder");
  CRecordingAppliers m_appliers;
  CSellanDoc m_doc;
  CFilterPresetsView m_view;
};
fs::path* PresetsPane::s_task = nullptr;

}  // namespace

// Calibrated: the presets from the last to the first, then "Automatic" and "Reset" in one row;
// without the calibration only the two fixed entries.
TEST_F(PresetsPane, ShowsThePresetsOnlyWhenCalibrated) {
  m_view.OnInitialUpdate();
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"BONE1", L"BONE2", L"SOFT", L"Automatic", L"Reset"}));
  EXPECT_EQ(List().GetItemData(0), 2u);
  EXPECT_EQ(List().GetItemData(3), 584u);
  EXPECT_EQ(List().GetItemData(4), 585u);
  EXPECT_EQ(List().GetItemImage(4), 4);
  EXPECT_EQ(m_view.GetImageList().GetImageCount(), 5);
  EXPECT_EQ(m_view.GetImageList().GetImageSize(), QSize(128, 128));
  const QSize item = List().GetApproximateItemSize();
  EXPECT_EQ(m_view.GetWorkArea().width(), static_cast<int>(6 * 1.2 * item.width()));
  EXPECT_FALSE(Proxy().m_bHoldRavoImages);

  m_doc.m_hounsfieldUnits.SetEnabled(FALSE);
  m_view.OnUpdate(nullptr, 0x10004000, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Automatic", L"Reset"}));
  // A volume without SET empties the pane.
  m_view.OnUpdate(nullptr, 0x10000000, nullptr);
  EXPECT_EQ(List().GetItemCount(), 0);
}

// A double click applies a preset through the document; the fixed entries go to the main window
// as their commands.
TEST_F(PresetsPane, DoubleClickAppliesTheEntry) {
  ctltest::CHostWnd main;
  ASSERT_TRUE(main.Create(nullptr, RECT{0, 0, 10, 10}));
  m_doc.SetMainWindow(&main);
  CImageFilters chain;
  chain.m_densityConversion.SetWindowWidth(700);
  const int level = chain.m_densityConversion.GetWindowLevelUnlimited();
  ASSERT_GT(std::abs(m_doc.GetCurrentDensityConversion().GetWindowWidthLimited() - 700), 100) << "a window of its own";
  m_doc.m_filterPresets.SetEntries({{L"Mine", Preset(L"Mine", &chain, nullptr)}});
  m_view.OnInitialUpdate();
  QListWidget* pList = List().GetListWidget();
  pList->doItemsLayout();
  QApplication::processEvents();
  const auto doubleClick = [&](int item) {
    const QPoint centre = pList->visualItemRect(pList->item(item)).center();
    ASSERT_TRUE(pList->viewport()->rect().contains(centre)) << item;
    QWidget* pViewport = pList->viewport();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(centre), QPointF(pViewport->mapToGlobal(centre)), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pViewport, &event);
    }
    QApplication::processEvents();
  };
  doubleClick(0);
  const CDensityConversion& current = m_doc.GetCurrentDensityConversion();
  EXPECT_NEAR(current.GetWindowWidthLimited(), 700, 2);
  EXPECT_NEAR(current.GetWindowLevelUnlimited(), level, 5) << "densities stored whole";
  doubleClick(2);
  doubleClick(1);
  EXPECT_EQ(main.commands.size(), 2u);
  if (main.commands.size() == 2) {
    EXPECT_EQ(main.commands[0].id, 585u);
    EXPECT_EQ(main.commands[1].id, 584u);
  }
  m_doc.SetMainWindow(nullptr);
}

// "Automatic" and "Reset" keep their labels; an empty label is refused; a rename is written at
// once, the presets folder made when missing.
TEST_F(PresetsPane, RenamesGoToThePresetsFile) {
  m_view.OnInitialUpdate();
  EXPECT_FALSE(List().EditLabel(3));
  EXPECT_FALSE(List().EditLabel(4));
  const auto rename = [&](int item, const char* text) {
    ASSERT_TRUE(List().EditLabel(item));
    auto* pEditor = List().GetListWidget()->findChild<QLineEdit*>();
    ASSERT_NE(pEditor, nullptr);
    pEditor->setText(QString::fromUtf8(text));
    QTest::keyClick(pEditor, Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the editor goes
  };
  rename(0, "");
  EXPECT_EQ(List().GetItemText(0), L"BONE1");
  EXPECT_FALSE(fs::exists(m_folder / "FilterPresets"));
  rename(0, "Enamel");
  EXPECT_EQ(List().GetItemText(0), L"Enamel");
  EXPECT_EQ(m_doc.m_filterPresets.GetAt(2).strLabel, L"Enamel");
  CCustomFilterPresets back(L"");
  ASSERT_TRUE(back.LoadFile(orvtest::W(m_folder / "FilterPresets" / "FilterPresets.xml")));
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back.GetAt(2).strLabel, L"Enamel");
}

// A preset with a slice part only: its thumbnail is the base axial slice through the preset's
// chain, checked against numpy's conversion of the same 16-bit slice.
TEST_F(PresetsPane, SliceThumbnailIsTheBaseSliceThroughThePresetsChain) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  CImageFilters chain;
  chain.m_densityConversion.SetWindowWidth(1500);
  chain.m_densityConversion.SetWindowLevel(3500);
  m_doc.m_filterPresets.SetEntries({{L"Slice", Preset(L"Slice", &chain, nullptr)}});
  m_view.OnInitialUpdate();
  ASSERT_EQ(Texts().front(), L"Slice");
  CArray2D<unsigned short> base;
  ASSERT_TRUE(m_view.GetSliceImage(C3DVectorD(0, 0, 1), C3DVectorD(0, 1, 0), 128, base));
  ASSERT_EQ(base.XLen(), 128);
  ASSERT_EQ(base.YLen(), 128);
  CImageFilters applied;
  ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(m_doc.m_filterPresets.GetAt(0).value, m_doc.m_hounsfieldUnits, applied));
  const CDensityConversion& c = applied.m_densityConversion;
  const fs::path dir = orvtest::MakeTempDir("slice_thumbnail");
  {
    // Rows as the thumbnail shows them (upside down again for a flipped attitude).
    std::ofstream slice(dir / "slice.u16", std::ios::binary);
    const bool bFlipped = m_doc.GetAttitude(1).bZFlipped;
    for (int y = 0; y < 128; ++y)
      slice.write(reinterpret_cast<const char*>(&base(0, bFlipped ? 127 - y : y)), 128 * 2);
  }
  const QImage thumb = Thumbnail(m_view, 0);
  {
    std::ofstream grey(dir / "thumb.u8", std::ios::binary);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) grey.put(static_cast<char>(qRed(thumb.pixel(x, y))));
  }
  std::ofstream(dir / "check.py") << "import numpy as np, sys\n"
                                     "d, pivot, grey, slope, lo, hi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])\n"
                                     "v = np.fromfile(d + '/slice.u16', '<u2').astype(np.int64) * 7999 // 65535\n"
                                     "g = np.trunc((v - pivot) * slope + grey + 0.5).astype(np.int64)\n"
                                     "g = np.clip(np.where(v < lo, 0, np.where(v > hi, 65535, g)), 0, 255)\n"
                                     "t = np.fromfile(d + '/thumb.u8', np.uint8)\n"
                                     "bad = np.count_nonzero(g != t)\n"
                                     "assert bad == 0, '%d pixels differ' % bad\n"
                                     "assert len(np.unique(t)) > 10, 'a flat picture'\n";
  std::string out;
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "check.py") + " " +
                                    orvtest::Quote(dir) + " " + std::to_string(c.iDataLevel) + " " +
                                    std::to_string(c.iGrayLevel) + " " + plat::FormatText("%.17g", c.fSlope) + " " +
                                    std::to_string(c.iMinDataLevel) + " " + std::to_string(c.iMaxDataLevel) + " 2>&1",
                                &out),
            0)
      << out;
}

// A slice + VOI preset: the three half-size slices through the chain in three quarters and a
// volume rendering with the preset's VOIs in the top right; yellow pixels (the overflow colour
// here) are left out, so the black ground shows; the document's own VOIs are back afterwards.
TEST_F(PresetsPane, SliceAndVOIPresetGivesTheFourQuarterComposite) {
  // The overflow colour travels with the preset's chain (process-wide once read back).
  const COLORREF savedOverflow = CDensityConversion::crOverflow;
  CDensityConversion::crOverflow = RGB(255, 255, 0);
  CImageFilters chain;
  chain.m_densityConversion.SetWindowWidth(300);
  chain.m_densityConversion.SetWindowLevel(1500);
  chain.m_densityConversion.bShowOverflow = true;
  CMultiVOI presetVois;
  presetVois.Add(CVOI2(1000, 3000, 0.5f, 3, 1.0f, 0x0000FF, 0x00FFFF, L"preset", 0, 7999));
  m_doc.m_filterPresets.SetEntries({{L"Both", Preset(L"Both", &chain, &presetVois)}});
  m_doc.m_vois.Clear();
  m_doc.m_vois.Add(CVOI2(2000, 300, 0.25f, 2, 0.5f, 0x00FF00, 0x00FF00, L"own", 0, 7999));
  m_doc.m_vois.SetSelectedIndex(0);
  m_doc.m_vois.SetOpacityFactor(0.75f);
  const std::string ownText = m_doc.m_vois.ToXmlText();
  m_doc.RebuildMarkingLUT();
  const std::vector<std::uint32_t> ownColours = m_doc.m_vecVOIColors;
  m_view.OnInitialUpdate();

  EXPECT_EQ(m_doc.m_vois.ToXmlText(), ownText);
  EXPECT_EQ(m_doc.m_vois.GetSelectedIndex(), 0);
  EXPECT_FLOAT_EQ(m_doc.m_vois.GetOpacityFactor(), 0.75f);
  EXPECT_EQ(m_doc.m_vecVOIColors, ownColours);
  EXPECT_EQ(m_doc.m_ravoImageData.bShowOverlay, TRUE);
  EXPECT_FALSE(Proxy().m_bHoldRavoImages);

  const QImage thumb = Thumbnail(m_view, 0);
  ASSERT_EQ(thumb.size(), QSize(128, 128));
  // Each slice quarter: the slice through the chain, with its yellow (overflow) pixels transparent.
  CImageFilters applied;
  ASSERT_TRUE(CCustomFilterPresets::ApplySlicePreset(m_doc.m_filterPresets.GetAt(0).value, m_doc.m_hounsfieldUnits, applied));
  applied.m_densityConversion.bShowOverflow = false;
  struct Quarter {
    C3DVectorD normal, vertical;
    int x0, y0;
  };
  int keyed = 0, grey = 0;
  for (const Quarter& q : {Quarter{{0, 0, 1}, {0, 1, 0}, 0, 0}, Quarter{{0, -1, 0}, {0, 0, 1}, 0, 64},
                           Quarter{{1, 0, 0}, {0, 0, 1}, 64, 64}}) {
    CArray2D<unsigned short> slice;
    ASSERT_TRUE(m_view.GetSliceImage(q.normal, q.vertical, 64, slice));
    CArray2D<RGBQUAD> rgb;
    ASSERT_TRUE(applied.Apply16BitLUT(slice, rgb));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const QRgb p = thumb.pixel(q.x0 + x, q.y0 + y);
        if (rgb(x, y).rgbBlue == 255) {  // white: overflow, yellow in the quarter, so left out
          ASSERT_EQ(p, qRgb(0, 0, 0)) << q.x0 << "," << q.y0 << " at " << x << "," << y;
          ++keyed;
        } else {
          ASSERT_EQ(qRed(p), rgb(x, y).rgbRed) << q.x0 << "," << q.y0 << " at " << x << "," << y;
          ++grey;
        }
      }
  }
  EXPECT_GT(keyed, 0) << "the jaw's enamel overflows";
  EXPECT_GT(grey, 1000);
  // The rendering quarter shows the preset's red-to-yellow VOI somewhere.
  int coloured = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 64; x < 128; ++x) {
      const QRgb p = thumb.pixel(x, y);
      coloured += qAlpha(p) != 0 && qRed(p) > 40 && qBlue(p) < 40 ? 1 : 0;
    }
  EXPECT_GT(coloured, 20);
  CDensityConversion::crOverflow = savedOverflow;
}

// A rebuild that throws midway (after a VOI thumbnail replaced the document's VOIs) leaves the
// document's VOIs, rendering method and overlay switch and the proxy's flag as they were.
TEST_F(PresetsPane, AThrowingRebuildLeavesTheDocumentAsItWas) {
  CMultiVOI a, b;
  a.Add(CVOI2(3000, 800, 0.5f, 2, 1.0f, 0x0000FF, 0x0000FF, L"a", 0, 7999));
  b.Add(CVOI2(5000, 800, 0.5f, 2, 1.0f, 0x00FF00, 0x00FF00, L"b", 0, 7999));
  m_doc.m_filterPresets.SetEntries({{L"A", Preset(L"A", nullptr, &a)}, {L"B", Preset(L"B", nullptr, &b)}});
  m_doc.m_vois.Clear();
  m_doc.m_vois.Add(CVOI2(2000, 300, 0.25f, 1, 0.5f, 0x00FFFF, 0x00FFFF, L"own", 0, 7999));
  m_doc.m_vois.SetSelectedIndex(0);
  const std::string ownText = m_doc.m_vois.ToXmlText();
  m_doc.m_ravoImageData.uiRenderingMethod = 3;
  m_view.OnInitialUpdate();
  m_appliers.voiCalls = 0;
  m_appliers.throwFrom = 2;  // B renders with its VOIs, then A throws
  EXPECT_THROW(m_view.OnUpdate(nullptr, 0x10004000, nullptr), std::invalid_argument);
  EXPECT_EQ(m_appliers.voiCalls, 2);
  EXPECT_EQ(m_doc.m_vois.ToXmlText(), ownText);
  EXPECT_EQ(m_doc.m_ravoImageData.uiRenderingMethod, 3u);
  EXPECT_EQ(m_doc.m_ravoImageData.bShowOverlay, TRUE);
  EXPECT_FALSE(Proxy().m_bHoldRavoImages);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The pane's picture on the demo task.
TEST_F(PresetsPane, PictureMatchesTheGoldenImage) {
  m_view.OnInitialUpdate();
  QApplication::processEvents();
  orvtest::ExpectMatchesGolden(m_view.GetWidget()->grab().toImage(),
                               fs::path(ORVELLA_TEST_DATA) / "filter_presets_pane.png");
}
