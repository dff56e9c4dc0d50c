/*
 * Runs the curve collection template on a small curve type that records what is asked of it. One
 * test takes a single collection through drawing, hit testing, resetting, selecting and
 * registering views, and later steps use the curves and pointers of earlier ones, so the order of
 * the steps matters. The curves share one log, which makes the order of calls across curves
 * checkable.
 */
#include "viewer/model/SplineCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplineTestView {
  int id;
};

// A curve that logs what the collection asks of it.
struct SplineTestCurve {
  void ClearPoints() { points.clear(); }
  BOOL IsSelected() const { return selected; }
  void SetSelected(BOOL b) { selected = b; }
  void Draw2D(const C3DSlicePlane&, const C2DVectorD&, CDC*, DWORD flags) { log->push_back(L"draw " + name + L" " + std::to_wstring(flags)); }
  BOOL HitTest(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) {
    log->push_back(L"hit " + name);
    return hits;
  }
  // Keeps the id and not the pointer, so the lists can be compared with plain numbers.
  void RegisterView(SplineTestView* v) { views.push_back(v->id); }
  void UnregisterView(SplineTestView* v) { std::erase(views, v->id); }
  void NotifyViews(SplineTestView*, LPARAM hint, void*) { log->push_back(L"notify " + name + L" " + std::to_wstring(hint)); }
  void PostToViews(UINT msg, WPARAM w, LPARAM l) {
    posted.push_back({msg, w, l});
  }
  void SetAxialViewResetFlag() { ++axialResets; }

  std::wstring name;
  // Must be set before Draw2D, HitTest or NotifyViews is called, since they write through it
  // unchecked.
  std::vector<std::wstring>* log = nullptr;
  std::vector<int> points;
  // This and the accuracy start at values a reset has to change, to FALSE and 0.5.
  BOOL m_bCalculated = TRUE;
  double m_fAccuracy = 0.1;
  BOOL selected = FALSE;
  BOOL hits = FALSE;
  std::vector<int> views;
  struct Post {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Post> posted;
  int axialResets = 0;
};

using SplineTestCollection = CSplineCollectionT<SplineTestCurve, SplineTestView>;

}  // namespace

TEST(SplineCollection, LayoutChoiceResetSelectionAndViews) {
  std::vector<std::wstring> log;
  SplineTestCollection curves;
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID}) {
    // Indexing with a new key creates the curve.
    SplineTestCurve& c = curves[key];
    c.name = std::wstring(key).substr(0, 4);
    c.log = &log;
    c.points = {1, 2, 3};
  }
  C3DSlicePlane plane;
  // The fourth argument picks the curves: 0x20 draws SLNR, 0x40 both TMJ curves, 0x10 none, so no
  // 9 appears in the log. The last argument reaches the curve as its flags.
  curves.DrawAll(plane, C2DVectorD{1, 1}, nullptr, 0x20, 7);
  curves.DrawAll(plane, C2DVectorD{1, 1}, nullptr, 0x40, 8);
  curves.DrawAll(plane, C2DVectorD{1, 1}, nullptr, 0x10, 9);
  curves[TMJ2_CURVE_ID].hits = TRUE;
  curves[TMJ1_CURVE_ID].hits = TRUE;
  // TMJ1 is asked first and hits, so TMJ2 is not asked although it would hit too.
  EXPECT_EQ(curves.HitTest(plane, C2DVectorD{1, 1}, C2DVectorD{0, 0}, nullptr, 0x40), curves.FindByName(TMJ1_CURVE_ID));
  EXPECT_EQ(curves.HitTest(plane, C2DVectorD{1, 1}, C2DVectorD{0, 0}, nullptr, 0x20), nullptr);
  EXPECT_EQ(log, (std::vector<std::wstring>{L"draw SLNR 7", L"draw TMJ1 8", L"draw TMJ2 8", L"hit TMJ1", L"hit SLNR"}));

  // Resetting: points gone, not completed, accuracy 0.5; notification posts to the curve's views.
  SplineTestCurve* slnr = curves.FindByName(SLNR_CURVE_ID);
  // The curve is emptied but stays in the collection, so the pointer remains usable below.
  curves.RemoveByName(SLNR_CURVE_ID, TRUE);
  EXPECT_TRUE(slnr->points.empty());
  EXPECT_FALSE(slnr->m_bCalculated);
  EXPECT_EQ(slnr->m_fAccuracy, 0.5);
  ASSERT_EQ(slnr->posted.size(), 1u);
  // Registering the same string again returns the same message number.
  EXPECT_EQ(slnr->posted[0].msg, RegisterWindowMessageW(L"WMU_SPLINEDATA_CHANGED_MSG_29EF881F_CE13_41ea_9290_CB9255C67D37"));
  EXPECT_EQ(slnr->posted[0].w, reinterpret_cast<WPARAM>(slnr));
  EXPECT_EQ(slnr->posted[0].l, 2);
  curves.RemoveByName(L"none", TRUE);
  curves.ResetAll();
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID}) {
    EXPECT_TRUE(curves.FindByName(key)->points.empty());
    // SLNR also counts 1 after two resets, so RemoveByName did not raise the flag and ResetAll
    // did.
    EXPECT_EQ(curves.FindByName(key)->axialResets, 1);
  }
  EXPECT_EQ(slnr->posted.size(), 1u);  // ResetAll posts nothing

  // One selection; both the curve losing it and the new one notify their views.
  log.clear();
  EXPECT_FALSE(curves.SetSelection(nullptr, TRUE));
  // FALSE selects without notifying, which is why the log holds nothing from this call.
  EXPECT_TRUE(curves.SetSelection(slnr, FALSE));
  EXPECT_TRUE(curves.SetSelection(curves.FindByName(TMJ2_CURVE_ID), TRUE));
  EXPECT_FALSE(slnr->selected);
  EXPECT_EQ(curves.GetSelected(), curves.FindByName(TMJ2_CURVE_ID));
  // The curve losing the selection comes first. 8388615 is 0x800007.
  EXPECT_EQ(log, (std::vector<std::wstring>{L"notify SLNR 8388615", L"notify TMJ2 8388615"}));

  SplineTestView a{1}, b{2};
  // A null key registers the view with every curve, a name with that curve alone.
  curves.RegisterView(&a, nullptr);
  curves.RegisterView(&b, TMJ1_CURVE_ID);
  curves.UnregisterView(&a, SLNR_CURVE_ID);
  EXPECT_EQ(slnr->views, (std::vector<int>{}));
  EXPECT_EQ(curves.FindByName(TMJ1_CURVE_ID)->views, (std::vector<int>{1, 2}));
}
