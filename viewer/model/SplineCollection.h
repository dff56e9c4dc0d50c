// CSplineCollectionT: the document's dental-arch curves by key (SLNR_CURVE_ID, TMJ1_CURVE_ID,
// TMJ2_CURVE_ID), each curve stored by value. Resetting a curve clears its control points and
// derived planes, its completed flag, and sets its sampling accuracy to 0.5; with notification the
// curve's views get WMU_SPLINEDATA_CHANGED_MSG (wParam the curve, lParam 2). Drawing and hit tests
// pick curves by the layout flags: 0x20 the curved-MPR curve, 0x40 both TMJ curves (the first
// tested first). One curve is selected at a time.
//   The curve type provides: ClearPoints(); members m_bCalculated and m_fAccuracy; IsSelected(),
//   SetSelected(BOOL); Draw2D(plane, scale, dc, flags); HitTest(plane, scale, point, dc) → BOOL;
//   RegisterView(view), UnregisterView(view); NotifyViews(sender, hint, curve);
//   PostToViews(message, wParam, lParam); optionally SetAxialViewResetFlag() (sets the flag of the
//   axial view registered with it, when there is one).
//   UI thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/ObjectDocument.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/Vector2D.h"

class CDC;

template <class Curve, class View>
class CSplineCollectionT {
 public:
  void SetDocument(IObjectDocument* pDocument) { m_pDocument = pDocument; }
  IObjectDocument* GetDocument() const { return m_pDocument; }

  // The curve of the key, made empty when missing (the map's operator[]).
  Curve& operator[](const std::wstring& key) { return m_curves[key]; }
  std::size_t GetCount() const { return m_curves.size(); }

  void RemoveByName(const std::wstring& key, BOOL bNotify) { ClearCurve(FindByName(key), bNotify); }

  void ClearCurve(Curve* pCurve, BOOL bNotify) {
    if (!pCurve) return;
    ResetCurve(pCurve);
    if (bNotify)
      pCurve->PostToViews(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), static_cast<LPARAM>(2));
  }

  static void ResetCurve(Curve* pCurve) {
    pCurve->ClearPoints();
    pCurve->m_bCalculated = FALSE;
    pCurve->m_fAccuracy = 0.5;
  }

  void ResetAll() {
    for (auto& entry : m_curves) {
      ResetCurve(&entry.second);
      // Through the type, not a structured binding: clang 14 refuses bindings in a requires-expression.
      if constexpr (requires(Curve& c) { c.SetAxialViewResetFlag(); }) entry.second.SetAxialViewResetFlag();
    }
  }

  Curve* FindByName(const std::wstring& key) {
    auto it = m_curves.find(key);
    return it == m_curves.end() ? nullptr : &it->second;
  }

  void DrawAll(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwLayoutFlags, DWORD dwFlags) {
    for (Curve* pCurve : CurvesOfLayout(dwLayoutFlags)) pCurve->Draw2D(plane, scale, pDC, dwFlags);
  }

  Curve* HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC,
                 DWORD dwLayoutFlags) {
    for (Curve* pCurve : CurvesOfLayout(dwLayoutFlags))
      if (pCurve->HitTest(plane, scale, point, pDC)) return pCurve;
    return nullptr;
  }

  BOOL SetSelection(Curve* pCurve, BOOL bNotify) {
    constexpr LPARAM hint = UpdateHint::OBJECTS_3D | UpdateHint::XSECTION | UpdateHint::PANORAMA | UpdateHint::AXIAL;
    bool bWasSelected = false;
    for (auto& [key, curve] : m_curves) {
      const bool bSelected = curve.IsSelected() != FALSE;
      bWasSelected = bWasSelected || bSelected;
      curve.SetSelected(FALSE);
      if (bSelected && bNotify && &curve != pCurve) curve.NotifyViews(nullptr, hint, &curve);
    }
    if (pCurve) {
      pCurve->SetSelected(TRUE);
      if (bNotify) pCurve->NotifyViews(nullptr, hint, pCurve);
    }
    return (pCurve || bWasSelected) ? TRUE : FALSE;
  }

  Curve* GetSelected() {
    for (auto& [key, curve] : m_curves)
      if (curve.IsSelected()) return &curve;
    return nullptr;
  }

  void RegisterView(View* pView, const wchar_t* key) {
    ForKeyOrAll(key, [&](Curve& c) { c.RegisterView(pView); });
  }
  void UnregisterView(View* pView, const wchar_t* key) {
    ForKeyOrAll(key, [&](Curve& c) { c.UnregisterView(pView); });
  }
  void NotifyAll(View* pSender, LPARAM lHint, void* pHint) {
    for (auto& [key, curve] : m_curves) curve.NotifyViews(pSender, lHint, pHint);
  }

 private:
  std::vector<Curve*> CurvesOfLayout(DWORD dwLayoutFlags) {
    std::vector<Curve*> curves;
    auto add = [&](const wchar_t* key) {
      if (Curve* p = FindByName(key)) curves.push_back(p);
    };
    if (dwLayoutFlags & 0x20) add(SLNR_CURVE_ID);
    if (dwLayoutFlags & 0x40) {
      add(TMJ1_CURVE_ID);
      add(TMJ2_CURVE_ID);
    }
    return curves;
  }

  template <class F>
  void ForKeyOrAll(const wchar_t* key, F f) {
    if (key) {
      if (Curve* p = FindByName(key)) f(*p);
      return;
    }
    for (auto& [k, curve] : m_curves) f(curve);
  }

  std::map<std::wstring, Curve> m_curves;
  IObjectDocument* m_pDocument = nullptr;
};
