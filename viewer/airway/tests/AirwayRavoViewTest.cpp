// The airway volume view: nothing before a marking exists; then its 3D window, the routing of 3D
// images, the messages it only logs, the cut commands and the movie, and its context menu.
#include <bit>
#include <filesystem>

#include "AirwayFixture.h"
#include "platform/ui/widgets/Control.h"
#include "rendering/frame/RavoReturnValue.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/CarveList.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/proxy/CutPlaneCollection.h"

namespace airwaytest {

namespace {

// Only count has any effect here: a test sets it and GetCount hands it on, which is how the
// context menu test offers the view one carve or none. The rest are empty bodies that the
// interface demands.
class CCountedCarves : public ICarveList {
 public:
  void AddSculpt(const CRavoCarverData&, BOOL) override {}
  void UndoLastSculpt(bool) override {}
  void ResetSculpting(bool) override {}
  std::size_t GetCount() const override { return count; }
  std::wstring WriteXML() const override { return {}; }
  void ReadXML(const std::wstring&) override {}
  std::size_t count = 0;
};

// Overriding TrackObjectMenu lets a test read the finished menu as a list of ids, with nothing put
// on the screen and no user to wait for. Each call clears ids first, so they describe the latest
// menu.
class CMenuSpyRavo : public CAirwayRavoView {
 public:
  UINT TrackObjectMenu(const CMenu& menu, CPoint) override {
    ids.clear();
    Collect(menu);
    return 0;
  }
  void Collect(const CMenu& menu) {
    // Submenus are walked depth first and flattened. An entry that opens a submenu adds no id of
    // its own, only those found inside it, so ids[0] is the first plain item of the whole menu.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
      if (const CMenu* pSub = menu.GetSubMenu(i))
        Collect(*pSub);
      else
        ids.push_back(menu.GetMenuItemID(i));
  }
  bool Has(UINT nID) const { return std::find(ids.begin(), ids.end(), nID) != ids.end(); }
  std::vector<UINT> ids;
};

// The rendering library as the movie test scripts it: every command succeeds, a movie as the job
// "Movie_7"; the commands are kept.
std::vector<std::string> g_libraryCommands;
// It is installed as a plain function pointer, which can carry no state, so the commands go to a
// global list that a test has to clear before it counts.
std::string ScriptedLibrary(const std::string& command, const std::string&) {
  g_libraryCommands.push_back(command);
  return CRavoReturnValue(0, "", command == "CreateMovie" ? "Movie_7" : "", "").SaveToString();
}

// The marking engine with a rendering engine for the movie.
class CMovieEngine : public CMarkingEngine {
 public:
  // The pointer is borrowed. The rendering engine has to outlive this object or at least its last
  // use, so the document must let go of this engine before the other one is shut down.
  explicit CMovieEngine(CRenderingEngine* pEngine) : m_pEngine(pEngine) {}
  CRenderingEngine* GetRenderingEngine() override { return m_pEngine; }

 private:
  CRenderingEngine* m_pEngine;
};

}  // namespace

class AirwayRavoViewTest : public AirwayFixture {
 protected:
  void SetUp() override {
    AirwayFixture::SetUp();
    doc->SetEngine(std::make_unique<CMarkingEngine>());
    doc->m_ravoImageData.iBinningHigh = 2;
  }
  void TearDown() override {
    // The context menu test points this at a carve list on its own stack, which is gone by the
    // time TearDown runs. Clearing it first keeps the base teardown from meeting a dangling
    // pointer.
    doc->m_pCarveList = nullptr;
    AirwayFixture::TearDown();
  }
  // The six points come in pairs, one pair per axis: x from -16 to 16, y from -12 to 12, z from 4
  // to 28. An ASSERT inside a helper leaves only the helper, so after a failed marking the calling
  // test still runs on.
  void Mark() {
    const std::vector<C3DVectorD> box = {{-16, 0, 0}, {16, 0, 0}, {0, -12, 0}, {0, 12, 0}, {0, 0, 4}, {0, 0, 28}};
    ASSERT_TRUE(doc->MakeAirwayMarkingRavo(box));
  }
  // The marking has to come before the update: the same hint without a marking creates no 3D
  // window, and the tests that start from here use that window straight away.
  CAirwayRavoView* Ready() {
    auto* pView = Make<CAirwayRavoView>("CAirwayRavoView");
    Mark();
    pView->OnUpdate(nullptr, kVolumeSet, nullptr);
    return pView;
  }
};

TEST_F(AirwayRavoViewTest, HintsBeforeAMarkingChangeNothing) {
  auto* pView = Make<CAirwayRavoView>("CAirwayRavoView");
  // The volume hint is among the three, so it is the absence of a marking, not the kind of hint,
  // that keeps the view from creating its window or asking for pictures.
  for (LPARAM hint : {kVolumeSet, LPARAM(0xF8), LPARAM(0x400000)}) pView->OnUpdate(nullptr, hint, nullptr);
  EXPECT_FALSE(pView->m_pRavoWnd || pView->m_bWindowsCreated);
  EXPECT_TRUE(proxy.Take().empty());
}

TEST_F(AirwayRavoViewTest, VolumeSetMakesTheAirway3DWindowAndAsksEveryAxisOnce) {
  auto* pView = Make<CAirwayRavoView>("CAirwayRavoView");
  Mark();
  // Drops whatever was recorded up to here, so the list compared below holds just what the update
  // asks for.
  proxy.Take();
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  ASSERT_TRUE(pView->m_pRavoWnd);
  EXPECT_EQ(pView->m_pRavoWnd->GetDlgCtrlID(), 221u);
  EXPECT_EQ(pView->m_pRavoWnd->GetWindowName(), L"VolumeRenderer");
  EXPECT_EQ(pView->m_pRavoWnd->m_eViewMode, 3);
  EXPECT_EQ(pView->m_pRavoWnd->m_strMsgID, pView->GetViewIdText() + L".ViewRavo");
  EXPECT_FALSE(pView->m_pWndZ || pView->m_pWndY || pView->m_pWndX) << "no slice windows";
  EXPECT_FALSE(pView->CanPrint());
  // The whole list is compared, so a repeated or an additional request fails the test just as a
  // missing one does.
  EXPECT_EQ(proxy.Take(), (Calls{Slice(pView, "ViewR", "full", 1), Slice(pView, "ViewF", "full", 1),
                                 Slice(pView, "ViewU", "full", 1), "ravo 3 full 2"}));
  // The slices come back to no window and only free their requests.
  pView->m_bReadyY = FALSE;
  Deliver(pView, L"ViewF");
  EXPECT_TRUE(pView->m_bReadyY);
  CRect rect;
  pView->m_pRavoWnd->GetClientRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, 406, 306)) << "the 3D window takes the client area";
}

TEST_F(AirwayRavoViewTest, OnlyItsOwn3DImagesAreTakenAndSliceMessagesOnlyLog) {
  CAirwayRavoView* pView = Ready();
  // The bounds are inclusive: 0 to 19 and 0 to 9 make a picture 20 wide and 10 high. The width of
  // 20 is what tells below whether the window took it.
  CArray2D<RGBQUAD> image(0, 19, 0, 9);
  C3DSlicePlane plane;
  plane.bHighResolution = TRUE;
  pView->m_bReadyRavo = FALSE;
  // The id carries this view's own prefix but the ending of a slice window, so matching the view
  // alone is not enough: neither the picture nor the ready flag may change.
  doc->OnRavoRendered(plane, image, pView->GetViewIdText() + L".ViewF");
  EXPECT_NE(pView->m_pRavoWnd->m_a2dRGBImage.XLen(), 20);
  EXPECT_FALSE(pView->m_bReadyRavo);
  doc->OnRavoRendered(plane, image, pView->GetViewIdText() + L".ViewRavo");
  EXPECT_EQ(pView->m_pRavoWnd->m_a2dRGBImage.XLen(), 20);
  EXPECT_TRUE(pView->m_bReadyRavo);
  // Turning and line messages are only logged.
  const CAttitude before = doc->GetAttitude(8);
  // Hints and requests left over from the setup are taken out first, so the two empty checks at
  // the end speak for the four messages alone.
  TakeHints();
  proxy.Take();
  // The float travels as its bit pattern: 0.5f becomes 0x3F000000. A plain conversion to an
  // integer would cut it down to 0.
  const LPARAM angle = static_cast<LPARAM>(std::bit_cast<std::uint32_t>(0.5f));
  EXPECT_EQ(pView->SendMessage(WMU_ROTATE_SLICE, 130, angle), 1);
  // Here 130 sits in the high word with 1 in the low word, while the other three messages pass 130
  // as the whole WPARAM.
  EXPECT_EQ(pView->SendMessage(WMU_UPDATE_VX_POS, (WPARAM(130) << 16) | 1, 0), 1);
  EXPECT_EQ(pView->SendMessage(WMU_UPDATE_VX_DEPTH, 130, angle), 1);
  EXPECT_EQ(pView->SendMessage(WMU_RENDER_FINAL_IMAGE, 130, 1), 1);
  EXPECT_EQ(doc->GetAttitude(8).v3dup, before.v3dup);
  EXPECT_EQ(doc->GetAttitude(8).v3dpoi, before.v3dpoi);
  EXPECT_TRUE(TakeHints().empty());
  EXPECT_TRUE(proxy.Take().empty());
}

// The airway's 3D window labels the measured volume while a marking exists; the XYZ layout's 3D
// window, which the airway view did not mark, never does.
TEST_F(AirwayRavoViewTest, The3DWindowLabelsTheAirwayVolumeWhileAMarkingExists) {
  CAirwayRavoView* pView = Ready();
  CRavoWnd* pWnd = pView->m_pRavoWnd;
  ASSERT_TRUE(pWnd);
  EXPECT_TRUE(pWnd->m_bShowsAirway);
  // Inclusive bounds again: 406 by 306, the same size as the rectangle drawn into below.
  CArray2D<RGBQUAD> image(0, 405, 0, 305);
  C3DSlicePlane plane;
  doc->OnRavoRendered(plane, image, pView->GetViewIdText() + L".ViewRavo");
  ASSERT_TRUE(pWnd->HasImage());
  doc->m_ravoImageData.uiOrientationIndicatorPos = 0;
  doc->m_bSyncRavo = FALSE;
  const CRect rect(0, 0, 406, 306);
  // The label is detected by comparing whole pictures. Filling with black first matters because a
  // new QImage has undefined pixels, and any spot that Draw leaves alone would otherwise differ at
  // random.
  auto picture = [&] {
    QImage out(rect.Width(), rect.Height(), QImage::Format_RGB32);
    out.fill(Qt::black);
    CDC dc(&out);
    pWnd->Draw(&dc, rect);
    return out;
  };
  // A volume of zero gives the reference picture without a label, against which the later ones are
  // held.
  doc->m_fAirwayVolume = 0;
  const QImage unlabelled = picture();
  doc->m_fAirwayVolume = 12345.6f;
  const QImage labelled = picture();
  EXPECT_NE(labelled, unlabelled) << "the label is drawn";
  // Only the band of the bottom 100 rows changes.
  EXPECT_EQ(labelled.copy(0, 0, 406, 206), unlabelled.copy(0, 0, 406, 206));
  pWnd->m_bShowsAirway = FALSE;
  EXPECT_EQ(picture(), unlabelled) << "a window the airway view did not mark";
  // The flag goes back on before the reset, so it cannot be what hides the label in the last
  // comparison.
  pWnd->m_bShowsAirway = TRUE;
  doc->ResetAirway();
  ASSERT_FALSE(doc->HasAirwayAnalysis());
  EXPECT_EQ(picture(), unlabelled) << "no marking, no label";
  doc->m_fAirwayVolume = 0;
}

TEST_F(AirwayRavoViewTest, CutCommandsReachThe3DWindowAndTheMovieWaitsForARunningJob) {
  CAirwayRavoView* pView = Ready();
  g_nMaxCutPlanes = 6;
  const std::size_t before = doc->m_cutPlanes.size();
  // The two cuts arrive by different routes, one as a window message and one straight through
  // OnCmdMsg, and each must add one plane to the document.
  pView->SendMessage(WM_COMMAND, ID_CUT_Z_PLUS, 0);
  ASSERT_EQ(doc->m_cutPlanes.size(), before + 1);
  pView->OnCmdMsg(ID_CUT_X_MINUS, CN_COMMAND, nullptr);
  EXPECT_EQ(doc->m_cutPlanes.size(), before + 2);
  // A movie job runs: the command starts none.
  doc->m_strCurrentJobId = "job-1";
  pView->SendMessage(WM_COMMAND, CAirwayRavoView::ID_RAVO_MOVIE_CREATE, 0);
  EXPECT_EQ(doc->m_strCurrentJobId, "job-1");
  doc->m_strCurrentJobId.clear();
}

// The movie command hands the 3D window's request to the rendering library once: the job it
// starts is the document's, and while it runs a second command starts none.
TEST_F(AirwayRavoViewTest, TheMovieCommandStartsOneJob) {
  CRenderingEngine engine((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
  CEngineDocument engineDoc;
  ASSERT_TRUE(engine.Initialize_(&engineDoc));
  // Taken after Initialize_, so what is put back at the end is the pointer the initialised engine
  // had, and Shutdown runs with it again.
  const RavoEForwardProxyFunc real = g_pfnRavoEForward.load();
  g_libraryCommands.clear();
  g_pfnRavoEForward = &ScriptedLibrary;
  // Replaces the engine from SetUp before Ready makes the marking, so the marking and the movie
  // command both work with this one.
  doc->SetEngine(std::make_unique<CMovieEngine>(&engine));
  CAirwayRavoView* pView = Ready();
  // Other commands may pass through the same function, so only the movie ones are counted.
  const auto movies = [] { return std::count(g_libraryCommands.begin(), g_libraryCommands.end(), "CreateMovie"); };
  pView->SendMessage(WM_COMMAND, CAirwayRavoView::ID_RAVO_MOVIE_CREATE, 0);
  EXPECT_EQ(doc->m_strCurrentJobId, "Movie_7");
  EXPECT_EQ(movies(), 1);
  pView->SendMessage(WM_COMMAND, CAirwayRavoView::ID_RAVO_MOVIE_CREATE, 0);
  EXPECT_EQ(doc->m_strCurrentJobId, "Movie_7");
  EXPECT_EQ(movies(), 1) << "one job at a time";
  g_pfnRavoEForward = real;
  doc->m_strCurrentJobId.clear();
  // The order matters: the document drops the engine that points at the local one, and only then
  // is the local one shut down.
  doc->SetEngine(std::make_unique<CMarkingEngine>());
  engine.Shutdown();
}

TEST_F(AirwayRavoViewTest, TheMenuOfThe3DWindowDropsTheThicknessAndKeepsTheCarveUndo) {
  // The steps are done by hand because the view has to be the spy class. The marking again
  // precedes the volume hint, or there would be no 3D window under the inside point.
  auto* pView = new CMenuSpyRavo;
  views.emplace_back(pView);
  doc->AddView(pView);
  pView->Create(nullptr, CRect(0, 0, 406, 306), 0, true);
  pView->OnInitialUpdate();
  Mark();
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  CCountedCarves carves;
  doc->m_pCarveList = &carves;
  // Given in client coordinates of a view 406 by 306, so the second point lies beyond both edges.
  // OnContextMenu takes screen coordinates, hence the conversion.
  CPoint inside(150, 120), outside(1000, 1000);
  pView->ClientToScreen(&inside);
  pView->ClientToScreen(&outside);
  struct Case { CPoint point; std::size_t carves; int index; bool thickness, undo, copy; };
  // The second case differs from the first in the carve count alone, so the undo entry depends on
  // it. The third has a carve but misses the window: index -1, and no undo either.
  const Case cases[] = {{inside, 1, 3, false, true, true}, {inside, 0, 3, false, false, true},
                        {outside, 1, -1, true, false, false}};
  for (const Case& c : cases) {
    carves.count = c.carves;
    pView->OnContextMenu(pView, c.point);
    EXPECT_EQ(pView->m_iContextWindow, c.index);
    EXPECT_EQ(pView->Has(33621) && pView->Has(33624), c.thickness);
    EXPECT_EQ(pView->Has(33262), c.undo);
    // Copy is checked by position as well, as the first plain item; the test for an empty list
    // guards the indexing.
    EXPECT_EQ(!pView->ids.empty() && pView->ids[0] == 254, c.copy);
  }
}

}  // namespace airwaytest
