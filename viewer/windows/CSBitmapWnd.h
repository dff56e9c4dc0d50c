// CCSBitmapWnd: the image window of one cross-section in the cross-section view. Its name is
// "<name>.<index>"; GetCrossSectionIndex reads the index back from the digits after the last '.'
// (-1 without digits). The view sets its selection state (bit 1 current, bit 2 selected), which
// colours its frame (the ruler colour) for the drawing; the index + 1 is drawn in the top right
// corner while m_bShowIndexCaption is set.
//   To the parent view: a left press on an unselected window sends WMU_SELECT_XSECTION at once
// (wParam the index, lParam the MK_* key flags); on a selected window the release posts it with
// bit 1 added; a right press in the select tools posts it; an Alt + left drag on a selected window
// posts WMU_DODRAGNDROP with the screen point (x low, y high 16 bits).
//   ApplyStateXML also restores the cross-section measurements of the viewing state
// (CROSS_SECTION_STATUS) of this window's index once, turned about the volume's z axis by the
// loaded volume's two angles. UI thread only.
#pragma once
#include <string>

#include "viewer/windows/BitmapWnd.h"

class CCSBitmapWnd : public CBitmapWnd {
 public:
  static constexpr COLORREF kFrameColour = RGB(201, 182, 50);
  static constexpr COLORREF kCurrentColour = RGB(0, 255, 0);
  static constexpr COLORREF kSelectedColour = RGB(0, 255, 255);

  CCSBitmapWnd(int nID, const std::wstring& strName, CSellanDoc* pDoc, int iCrossSection);

  int GetCrossSectionIndex() const;
  // m_uSelectionState = (bCurrent ? 1 : 0) + (bSelected ? 2 : 0); clears the hover highlight.
  void SetSelectionState(BOOL bCurrent, BOOL bSelected, BOOL bRedraw);
  int GetSelectionState() const { return m_uSelectionState; }
  void SetCurrentColour(COLORREF colour) { m_crSelection[0] = colour; }
  void SetSelectedColour(COLORREF colour) { m_crSelection[1] = colour; }

  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;

  // The select tool's move: an Alt + left drag of a selected window starts dragging the image out.
  void MouseMoveSelect(UINT nFlags, CPoint point) override;

  void Draw(CDC* pDC, const RECT& rect) override;
  // Without hover highlight and selection colours; the caption follows bShowRulers.
  QImage RenderToBitmap(const RECT& rect, BOOL bShowRulers) override;
  BOOL ApplyStateXML(const std::wstring& strText) override;

  // The volume point of a stored measurement vertex (mm): turned about the z axis through
  // centre by fDegrees (x towards y).
  static C3DVectorD RotateAboutZ(const C3DVectorD& point, const C3DVectorD& centre, double fDegrees);

 private:
  void ClearHoverHighlight();
  void ReadCrossSectionMeasurements(const std::wstring& strText);

  BOOL m_bClickArmed = TRUE;
  LOGFONTW m_captionFont{};
  COLORREF m_crSelection[2] = {kCurrentColour, kSelectedColour};
  int m_uSelectionState = 0;
};
