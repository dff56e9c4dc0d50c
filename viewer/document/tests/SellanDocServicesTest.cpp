// The document's services for views and tools: the contrast drag, the object under a point, the
// volume-rendering kind, the mid-sagittal lines and the attitude frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/OverlayCollections.h"

namespace doc_services {

// The filter collection as the document sees it; the setters limit as the conversion does.
class CFakeFilters : public IDocumentImageFilters {
 public:
  // The window is copied out even when bHasChain is FALSE; the return value alone tells the caller
  // that there is no chain behind it.
  bool GetCurrentWindow(CDensityWindow& w) const override {
    w = window;
    return bHasChain;
  }
  // The stored level stays unlimited while the logged one is held to -8000..16000: 20000 leaves
  // 20000 in the window and logs "level 16000".
  void SetCurrentWindowLevel(int iLevel) override {
    window.iWindowLevelUnlimited = iLevel;
    calls.push_back("level " + std::to_string(std::clamp(iLevel, -8000, 16000)));
  }
  // Unlike the level, the width is limited before it is stored, so 0 becomes 1 and 9000 becomes
  // 8000 both in the window and in the log.
  void SetCurrentWindowWidth(int iWidth) override {
    window.iWindowWidth = std::clamp(iWidth, 1, 8000);
    calls.push_back("width " + std::to_string(window.iWindowWidth));
  }
  // The name is narrowed character by character, which is enough for the plain ASCII chain names.
  // The suffix " notify" is how a test sees the value of bNotify.
  BOOL SelectByName(const std::wstring& name, BOOL bNotify) override {
    calls.push_back("select " + std::string(name.begin(), name.end()) + (bNotify ? " notify" : ""));
    return TRUE;
  }
  void NotifyViews(BOOL bAll) override { calls.push_back(bAll ? "notify all" : "notify visible"); }

  CDensityWindow window;
  bool bHasChain = true;
  // Calls in the order they arrive. Tests compare the whole list, so an extra or repeated call
  // fails too; clear it between cases.
  std::vector<std::string> calls;
};

// Hit by every test of its collection while `hit` is set.
class CHitProbe : public C3DObjectBase, public IImplantOverlayObject, public ITubeOverlayObject {
 public:
  explicit CHitProbe(const wchar_t* id) { uid = id; }
  // The geometry is ignored: the answer is `hit`, so a test decides by switch which kind is found.
  BOOL HitTest(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) override { return hit; }
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return labels; }
  void Render(CRenderContext*, COLORREF, BOOL) override {}
  // The ray is noted before the answer is given, so a probe that reports a miss still shows what
  // it was asked.
  BOOL HitTestBodyAndHandle(const C3DVectorD& start, const C3DVectorD& end) override {
    rays.emplace_back(start, end);
    return hit;
  }
  void SetDisplayValues(double, double) override {}
  // A hit is a list with the one index 0 and a miss is an empty list. The point is noted in both
  // cases.
  std::vector<int> GetHitList(const C3DVectorD& point) override {
    points.push_back(point);
    return hit ? std::vector<int>{0} : std::vector<int>{};
  }
  BOOL hit = TRUE;
  std::vector<std::wstring> labels;
  std::vector<std::pair<C3DVectorD, C3DVectorD>> rays;
  std::vector<C3DVectorD> points;
};

// The XYZ view as the document reaches it: by its class name.
class CXYZView : public CCmdTarget, public plat::ui::IDocumentView {
  DECLARE_DYNAMIC(CXYZView)

 public:
  // WMU_UPDATE is recorded with its two parameters; other messages are dropped, and nothing is
  // passed on to the base class.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) updates.emplace_back(wParam, lParam);
    return 0;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  std::vector<std::pair<WPARAM, LPARAM>> updates;
};
// The macro records the bare class name without the namespace, and that text is what a lookup by
// name compares. Renaming the class would cut it off from the document's messages.
IMPLEMENT_DYNAMIC(CXYZView, CObject)

class DocumentServices : public ::testing::Test {
 protected:
  // The globals are reset before the document is made, so it cannot start from the volume of an
  // earlier test. The fake filters then stand in for the document's own chains until a test passes
  // nullptr.
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    doc->SetImageFilters(&filters);
  }
  void TearDown() override { ResetViewerGlobals(); }

  orvtest::ScopedRegistry registry;
  // Declared before the document because members are destroyed in reverse order: the document
  // holds a pointer to these filters and has to go first.
  CFakeFilters filters;
  std::unique_ptr<CSellanDoc> doc;
};

TEST_F(DocumentServices, ContrastDragMovesWidthAndLevelByTheDataRange) {
  // The document's own current chain.
  doc->SetImageFilters(nullptr);
  // With the fake taken out, the drag works on the conversion of this chain, which the test can
  // then read directly.
  CImageFilters* pChain = doc->m_imageFilterCollection.GetCurrent();
  ASSERT_NE(pChain, nullptr);
  CDensityConversion& conversion = pChain->m_densityConversion;
  // A drag across the whole image moves the width or the level by the data range (upper + 1).
  const struct {
    int upper, width, level;
    float dx, dy;
    int widthAfter, levelAfter;
  } kCases[] = {
      {7999, 2000, 1000, 0.125f, 0, 1000, 1000},     // right narrows by 1000
      {7999, 2000, 1000, -0.125f, 0.125f, 3000, 0},  // left widens, down lowers the level
      {3999, 3000, 2000, 0, -0.25f, 3000, 3000},     // up raises the level by 1000 of 4000
      {7999, 500, 1000, 0.5f, 0, 1, 1000},           // the width ends at 1
  };
  // The first case traced: the range is 7999 + 1 = 8000, the drag 0.125 of it is 1000, and the
  // width goes from 2000 to 1000. In the last case 0.5 * 8000 = 4000 would take a width of 500 to
  // -3500, which is held at 1.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
    // The limits belong to the case because they give the drag its scale: the same fraction moves
    // the window half as far when the upper limit is 3999.
    conversion.iLowerDataLimit = 0, conversion.iUpperDataLimit = c.upper;
    conversion.SetWindowWidth(c.width);
    conversion.SetWindowLevel(c.level);
    // Cleared for every case, so that the modified flag checked below must come from this drag.
    doc->SetModifiedFlag(FALSE);
    doc->AdjustWindowLevelByDrag(c.dx, c.dy, FALSE, 0);
    // The conversion keeps the window as a slope and a pivot: it comes back within two levels.
    EXPECT_NEAR(conversion.GetWindowWidthLimited(), c.widthAfter, 2);
    EXPECT_NEAR(conversion.GetWindowLevelUnlimited(), c.levelAfter, 2);
    EXPECT_TRUE(doc->IsModified());
  }
  // Without a current chain nothing changes.
  doc->m_imageFilterCollection.SelectFilters(nullptr, FALSE);
  // The last two arguments differ from the calls above, so the early way out is taken with them
  // set as well.
  doc->AdjustWindowLevelByDrag(0.125f, 0, TRUE, 1);
  EXPECT_EQ(doc->m_imageFilterCollection.GetCurrent(), nullptr);
}

// The table gives both the bit of a kind and its rank. The order is panorama 0x10, annotation
// 0x01, cube 0x02, implant 0x08, tube 0x04, which is not the order of the bits: 0x0C holds implant
// and tube, and the implant wins.
TEST_F(DocumentServices, ObjectUnderAPointByKindInOrder) {
  auto* annotation = new CHitProbe(L"annotation");
  auto* panorama = new CHitProbe(L"panorama");
  auto* cube = new CHitProbe(L"cube");
  auto* implant = new CHitProbe(L"implant");
  auto* tube = new CHitProbe(L"tube");
  doc->m_annotations.AddObject(annotation, TRUE, FALSE);
  doc->m_panoramaAnnotations.AddObject(panorama, TRUE, FALSE);
  doc->m_cubes.AddObject(cube, TRUE, FALSE);
  doc->m_implants.AddObject(implant, TRUE, FALSE);
  doc->m_tubes.AddObject(tube, TRUE, FALSE);
  C3DSlicePlane plane;
  plane.vectCenter = {100, 100, 50};
  plane.vectNormal = {0, 0, 1};
  plane.vectVertical = {0, 1, 0};
  plane.fMMPerVoxel = 0.5;
  // The point is an offset in the plane from its centre, and with a scale of 1 it is used as it
  // stands.
  const C2DVectorD scale{1, 1}, point{4, -2};

  const struct {
    int mode;
    DWORD kinds;
    C3DObjectBase* expected;
  } kCases[] = {
      {1, 0x1F, panorama},   {1, 0x0F, annotation}, {2, 0x0E, cube}, {8, 0x0C, implant},
      {1, 0x04, tube},       {1, 0x00, nullptr},    {3, 0x1F, nullptr}, {0, 0x0F, nullptr},
  };
  // Modes 1, 2 and 8 allow a hit. Modes 3 and 0 return null although the probes of the requested
  // kinds would all answer yes.
  for (const auto& c : kCases) {
    doc->m_iToolMode = c.mode;
    EXPECT_EQ(doc->HitTestObjectsByKind(plane, scale, point, nullptr, c.kinds), c.expected)
        << "mode " << c.mode << " kinds " << c.kinds;
  }
  // Missed kinds fall through to the next; the 3D objects get the point in the volume.
  doc->m_iToolMode = 1;
  // The panorama probe still answers yes, but its bit 0x10 is not in 0x0F, so the search must end
  // at the tube.
  annotation->hit = cube->hit = implant->hit = FALSE;
  EXPECT_EQ(doc->HitTestObjectsByKind(plane, scale, point, nullptr, 0x0F), tube);
  // Checked first because back() on an empty vector is undefined.
  ASSERT_FALSE(tube->points.empty());
  // The point arrives in millimetres: the centre (100, 100, 50) times 0.5 is (50, 50, 25), and the
  // offset (4, -2) makes it (54, 48, 25).
  EXPECT_EQ(tube->points.back(), C3DVectorD(54, 48, 25));
  ASSERT_FALSE(implant->rays.empty());
  EXPECT_EQ(implant->rays.back().first, C3DVectorD(54, 48, 25));  // the point, then the direction
  // The second argument is the plane's normal and not an end point, whatever the parameter is
  // called.
  EXPECT_EQ(implant->rays.back().second, C3DVectorD(0, 0, 1));
}

TEST_F(DocumentServices, ArchCurvesAreHitByTheirLayoutBitsAfterTheObjects) {
  C3DSlicePlane plane;
  plane.vectCenter = {100, 100, 50};
  plane.vectNormal = {0, 0, 1};
  plane.vectVertical = {0, 1, 0};
  plane.fMMPerVoxel = 0.5;
  const C2DVectorD scale{1, 1}, point{4, -2};
  // The 2D position goes through the plane's own conversion, so a control point placed here lies
  // exactly under it.
  const C3DVectorD volume = plane.PlaneToVolume(C3DVectorD(point.x, point.y, 0.0));
  // A control point under the position; the TMJ2 curve has no points.
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID}) {
    CCurveData* pCurve = doc->GetCurveData(key);
    ASSERT_NE(pCurve, nullptr);
    // The second point is 40 away along y, which leaves the first as the one that is hit.
    pCurve->m_arrControlPoints = {volume, volume + C3DVectorD(0, 40, 0)};
    // Set by hand in place of calculating the vectors: the hit test looks at this flag before it
    // accepts a curve.
    pCurve->m_bCalculated = TRUE;
  }
  CCurveData* pMain = doc->GetCurveData(SLNR_CURVE_ID);
  CCurveData* pTmj1 = doc->GetCurveData(TMJ1_CURVE_ID);
  auto* annotation = new CHitProbe(L"annotation");
  doc->m_annotations.AddObject(annotation, TRUE, FALSE);
  const struct {
    int mode;
    DWORD kinds;
    C3DObjectBase* expected;
  } kCases[] = {
      {1, 0x20, pMain}, {2, 0x40, pTmj1}, {8, 0x60, pMain}, {1, 0x21, annotation}, {1, 0x01, annotation},
      {1, 0x00, nullptr}, {5, 0x20, nullptr},
  };
  // Bit 0x20 asks for the main curve and 0x40 for the joint curves. With both set (0x60) the main
  // curve comes first, and with 0x21 the annotation comes before the curve. Mode 5 finds nothing.
  for (const auto& c : kCases) {
    doc->m_iToolMode = c.mode;
    EXPECT_EQ(doc->HitTestObjectsByKind(plane, scale, point, nullptr, c.kinds), c.expected)
        << "mode " << c.mode << " kinds " << c.kinds;
  }
  // A curve that is not complete is not hit; the TMJ curves are tried in order.
  doc->m_iToolMode = 1;
  // The control points stay where they are, so the null result below comes from the flag. The
  // second joint curve, tried next, has no points to hit.
  pTmj1->m_bCalculated = FALSE;
  EXPECT_EQ(doc->HitTestObjectsByKind(plane, scale, point, nullptr, 0x40), nullptr);
  // The curves know the document: its voxel size and their image records.
  EXPECT_EQ(pMain->GetDocument(), static_cast<ICurveDocument*>(doc.get()));
  EXPECT_NE(doc->GetCrossSectionImageData(TMJ2_CURVE_ID), nullptr);
  EXPECT_NE(doc->GetPanoramaImageData(TMJ2_CURVE_ID), nullptr);
  // The second joint curve has cross-section and panorama records but no axial one, so callers
  // must be ready for null here.
  EXPECT_EQ(doc->GetAxialImageData(TMJ2_CURVE_ID), nullptr);
  EXPECT_NE(doc->GetAxialImageData(TMJ1_CURVE_ID), nullptr);
}

TEST_F(DocumentServices, PanoramaAnnotationOnAPlane) {
  C3DSlicePlane plane;
  plane.vectCenter = {100, 100, 50};
  plane.vectNormal = {1, 0, 0};
  plane.vectVertical = {0, 0, 1};
  plane.fMMPerVoxel = 0.5;
  // An empty collection gives FALSE.
  EXPECT_FALSE(doc->IsPanoramaAnnotationOnPlane(plane));
  auto* pOff = new CAnnotationBase;
  // This normal is at right angles to the plane's, so the annotation lies in another plane
  // wherever its point is.
  pOff->v3DdPlaneNormal = {0, 1, 0}, pOff->v3DdPlanePoint = {100, 100, 50};
  doc->m_panoramaAnnotations.AddObject(pOff, TRUE, FALSE);
  EXPECT_FALSE(doc->IsPanoramaAnnotationOnPlane(plane));
  auto* pOn = new CAnnotationBase;
  // The opposite normal counts as the same plane. The point divided by 0.5 is (100, 40, 20) in
  // voxels, and its x equals that of the plane's centre, so its distance along the normal is 0.
  pOn->v3DdPlaneNormal = {-1, 0, 0}, pOn->v3DdPlanePoint = {50, 20, 10};  // millimetres
  doc->m_panoramaAnnotations.AddObject(pOn, TRUE, FALSE);
  // The annotation that does not fit is still first in the collection, so the search has to go on
  // past it.
  EXPECT_TRUE(doc->IsPanoramaAnnotationOnPlane(plane));
}

TEST_F(DocumentServices, EachRenderingMethodTakesTheConversionOfItsChain) {
  struct Chain {
    const wchar_t* key;
    int iMaxGrey;
  } kChains[] = {{L"XYZImageFilters", 201}, {L"RavoMIPSImageFilters", 202}, {L"RavoRaySumImageFilters", 203}};
  // A different grey level in each chain works as a mark: the number that comes back tells which
  // chain the conversion was taken from.
  for (const Chain& c : kChains) {
    CImageFilters* pChain = doc->m_imageFilterCollection.Lookup(c.key);
    ASSERT_NE(pChain, nullptr) << orvtest::Narrow(c.key);
    pChain->m_densityConversion.iMaxGrayLevel = c.iMaxGrey;
  }
  // Methods 0 and 1 share the XYZ chain, and the unknown method 7 falls back to it as well.
  const struct {
    unsigned method;
    int iMaxGrey;
  } kMethods[] = {{0, 201}, {1, 201}, {2, 202}, {3, 203}, {7, 201}};
  for (const auto& m : kMethods)
    EXPECT_EQ(doc->GetConversionForRenderingMethod(m.method).iMaxGrayLevel, m.iMaxGrey) << m.method;
  // The current conversion is the current chain's; without one the XYZ chain's.
  EXPECT_EQ(doc->GetCurrentDensityConversion().iMaxGrayLevel, 201);
  doc->m_imageFilterCollection.SelectByName(L"RavoMIPSImageFilters", FALSE);
  // The addresses are compared, not the values: the caller gets the chain's own conversion, so
  // changing it changes the chain.
  EXPECT_EQ(&doc->GetCurrentDensityConversion(),
            &doc->m_imageFilterCollection.Lookup(L"RavoMIPSImageFilters")->m_densityConversion);
  // With no chain selected the XYZ chain's mark 201 must come back, and no longer the 202 of the
  // chain that was current.
  doc->m_imageFilterCollection.SelectFilters(nullptr, FALSE);
  EXPECT_EQ(doc->GetCurrentDensityConversion().iMaxGrayLevel, 201);
  // Without chains: the engine's default, and a spare conversion to work on.
  doc->m_imageFilterCollection.RemoveAll();
  // The written XML is compared because it covers every field that the conversion writes at once.
  EXPECT_EQ(doc->GetConversionForRenderingMethod(2).WriteXML(), DefaultRenderConversion().WriteXML());
  EXPECT_EQ(doc->GetCurrentDensityConversion().WriteXML(), DefaultRenderConversion().WriteXML());
}

TEST_F(DocumentServices, SettingsReachTheChainsAndImageRecordsAndClosingResetsThem) {
  const std::wstring filters = L"SOFTWARE\\Halvex\\Orvella\\ImageFilters\\";
  // The chain name and then the filter name form the key, so the value belongs to one filter of
  // one chain. Real numbers are stored as text, whole numbers as DWORD values.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, filters + L"PanoramaImageFilters\\CQVContrastFilter16Bit", L"dGamma",
                             L"3.5");
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"iBinningHigh", 2);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\TMJ1\\Panorama", L"fThickness",
                             L"12.5");
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\VolumeRendering", L"iBinningLow",
                            3);
  // The document was made in SetUp, before these values were written, so it has to read the
  // settings again.
  doc->ReloadSettings();
  CImageFilters* pPanorama = doc->m_imageFilterCollection.Lookup(L"PanoramaImageFilters");
  ASSERT_NE(pPanorama, nullptr);
  EXPECT_EQ(pPanorama->m_contrast16.dGamma, 3.5);
  // A chain without a value of its own keeps the default gamma of 2.0; the preset has not leaked
  // across.
  EXPECT_EQ(doc->m_imageFilterCollection.Lookup(L"XYZImageFilters")->m_contrast16.dGamma, 2.0);
  EXPECT_EQ(doc->GetBinningHigh(), 2);
  EXPECT_EQ(doc->m_ravoImageData.iBinningLow, 3);
  EXPECT_FLOAT_EQ(static_cast<float>(doc->GetPanoramaImageData(TMJ1_CURVE_ID)->GetThickness()), 12.5f);
  // The main curve has no entry and keeps 8.0, which shows that the thickness is read per curve.
  EXPECT_FLOAT_EQ(static_cast<float>(doc->GetPanoramaImageData(SLNR_CURVE_ID)->GetThickness()), 8.0f);
  // Closing resets every chain and reads the presets again: a changed conversion goes back.
  pPanorama->m_contrast16.dGamma = 1.0;
  pPanorama->m_densityConversion.eConvertMode = 1;
  pPanorama->m_densityConversion.iMinDataLevel = 200;
  // The chain pointer is used again after this call, so closing must reset the chains in place and
  // not replace them.
  doc->DeleteContents();
  // The gamma is 3.5 and not the default 2.0: the presets are read after the reset, otherwise the
  // reset would wipe them out.
  EXPECT_EQ(pPanorama->m_contrast16.dGamma, 3.5);
  EXPECT_EQ(pPanorama->m_densityConversion.eConvertMode, 0);
  // The level returns to the conversion's own lower limit, so it is checked against that and not
  // against a fixed number.
  EXPECT_EQ(pPanorama->m_densityConversion.iMinDataLevel, pPanorama->m_densityConversion.iLowerDataLimit);
}

TEST_F(DocumentServices, RenderingKindSelectsItsChainAndTellsTheXYZView) {
  CXYZView view;
  doc->AddView(&view);
  // A new document already has kind 0. Asking for it again returns FALSE and leaves both the
  // filters and the view alone.
  EXPECT_FALSE(doc->SetXYZFilterSetKind(0, TRUE, TRUE));  // the current kind
  EXPECT_TRUE(filters.calls.empty());
  EXPECT_TRUE(view.updates.empty());

  EXPECT_TRUE(doc->SetXYZFilterSetKind(2, TRUE, TRUE));
  EXPECT_EQ(doc->m_ravoImageData.uiRenderingMethod, 2u);
  EXPECT_EQ(filters.calls, std::vector<std::string>{"select RavoMIPSImageFilters notify"});
  EXPECT_EQ(view.updates, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 0x80088}}));

  // The update counts run on from the 1 of the call above. Kind 3 without bNotify adds none, kind
  // 2 without bSelect still tells the view, and kind 5 has no chain and tells nobody. Consecutive
  // kinds differ, since a repeated one would return early.
  const struct {
    unsigned kind;
    BOOL bSelect, bNotify, result;
    const char* chain;
    std::size_t updates;
  } kCases[] = {{3, TRUE, FALSE, TRUE, "select RavoRaySumImageFilters", 1},
                {0, TRUE, TRUE, TRUE, "select XYZImageFilters notify", 2},
                {2, FALSE, TRUE, TRUE, nullptr, 3},
                {5, TRUE, TRUE, FALSE, nullptr, 3}};
  for (const auto& c : kCases) {
    filters.calls.clear();
    EXPECT_EQ(doc->SetXYZFilterSetKind(c.kind, c.bSelect, c.bNotify), c.result) << c.kind;
    // The kind is stored even when the call returns FALSE, as it does for kind 5.
    EXPECT_EQ(doc->m_ravoImageData.uiRenderingMethod, c.kind);
    EXPECT_EQ(filters.calls, c.chain ? std::vector<std::string>{c.chain} : std::vector<std::string>{}) << c.kind;
    EXPECT_EQ(view.updates.size(), c.updates) << c.kind;
  }
  // The view is a local and dies before the document does, so it has to be taken off the
  // document's list here.
  doc->RemoveView(&view);
}

TEST_F(DocumentServices, MidSagittalLinesAttitudeFrameAndNormalisation) {
  // One call switches the line of all three curves. Going to FALSE first makes sure that the TRUE
  // below is a change.
  doc->SetMidSagittalLineVisible(FALSE);
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
    EXPECT_FALSE(doc->GetCurveData(key)->m_bMidSagittalLineEnabled);
  doc->SetMidSagittalLineVisible(TRUE);
  EXPECT_TRUE(doc->GetCurveData(TMJ2_CURVE_ID)->m_bMidSagittalLineEnabled);

  CVolumeInfo info;
  info.m_dXLen = info.m_dYLen = info.m_dZLen = 200;
  info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
  ViewerGlobals().SetVolume(info, 1);
  CAttitude attitude;
  attitude.v3dvolumeCenter = {100, 80, 60};
  attitude.v3dup = {0, 0, 1};
  attitude.v3dfore = {0, 0.6, 0.8};
  attitude.v3dup = {0, -0.8, 0.6};
  // Derives the third axis from the fore and up vectors, so it has to come after both. They are
  // unit vectors at right angles: 0.6 * -0.8 + 0.8 * 0.6 = 0.
  attitude.UpdateRight();
  EXPECT_EQ(doc->VolumeToAttitudeMM(attitude.v3dvolumeCenter, attitude), C3DVectorD(0, 0, 0));
  // The offset in voxels is (4, 10, 5), times 0.25 mm. The result is its projection on right, fore
  // and up: y is 1.5 + 1.0 = 2.5 and z is -2.0 + 0.75 = -1.25.
  const C3DVectorD p = doc->VolumeToAttitudeMM({104, 90, 65}, attitude);  // d = (1, 2.5, 1.25) mm
  EXPECT_NEAR(p.x, attitude.v3dright.Dot({1, 2.5, 1.25}), 1e-12);
  EXPECT_NEAR(p.y, 2.5 * 0.6 + 1.25 * 0.8, 1e-12);
  EXPECT_NEAR(p.z, -2.5 * 0.8 + 1.25 * 0.6, 1e-12);

  C3DVectorD v(3, 0, -4);
  // The length comes back, here the root of 9 + 16, and the vector itself is scaled to length 1 in
  // place.
  EXPECT_EQ(CSellanDoc::NormalizeVector(v), 5);
  EXPECT_EQ(v, C3DVectorD(0.6, 0, -0.8));
}

}  // namespace doc_services
