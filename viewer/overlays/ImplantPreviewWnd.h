// CImplantPreviewWnd: the implant dialog's preview. It keeps its own copy of the implant, draws it
// upright (the upper jaw's implant pointing up, the lower jaw's down) on a black background in an
// off-screen OpenGL target, scaled so that its length or its diameter fills the drawing rectangle
// with a 10 % margin, and with rulers in millimetres at the left and the bottom. Without an implant
// only the background (and the axis lines) is drawn. UI thread only; the OpenGL target is made at
// the first drawing and released with the window.
#pragma once
#include <memory>

#include "platform/gl/GlOffscreen.h"
#include "platform/ui/widgets/OwnerDrawStatic.h"

class CImplantOverlay;

class CImplantPreviewWnd : public COwnerDrawStatic {
 public:
  enum { kRulerMargin = 30 };

  CImplantPreviewWnd();
  ~CImplantPreviewWnd() override;

  // A copy of the implant (null clears); the caller repaints.
  void SetImplant(const CImplantOverlay* pImplant);
  const CImplantOverlay* GetImplant() const { return m_pImplant.get(); }
  void SetUpperJaw(BOOL bUpper) { m_bUpperJaw = bUpper ? TRUE : FALSE; }
  BOOL IsUpperJaw() const { return m_bUpperJaw; }
  void SetRulerColor(COLORREF color) { m_crRuler = color; }
  COLORREF GetRulerColor() const { return m_crRuler; }
  void SetShowRulers(BOOL bShow) { m_bShowRulers = bShow ? TRUE : FALSE; }

  // The view's width and height in millimetres for an implant of the radius and length drawn into
  // a w x h pixel rectangle: the length or the diameter, whichever limits, plus 10 %.
  static void GetViewSize(double radius, double length, int w, int h, double& viewWidth, double& viewHeight);

  void DrawItem(CDC& dc, const RECT& rcItem) override;
  void OnDestroy() override;

 private:
  void DrawImplant(QImage& image, const RECT& rcDraw, double& viewWidth, double& viewHeight);
  void DrawRulers(QImage& image, const RECT& rcItem, const RECT& rcDraw, double viewWidth, double viewHeight) const;

  std::unique_ptr<CImplantOverlay> m_pImplant;
  std::unique_ptr<plat::GlOffscreenTarget> m_pTarget;
  COLORREF m_crBackground = 0;
  BOOL m_bUpperJaw = TRUE;
  BOOL m_bShowRulers = TRUE;
  COLORREF m_crRuler = 0xFFFFFF;
};
