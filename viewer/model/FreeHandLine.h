// CFreeHandLine: the free-hand drawing, a polyline of the points of one mouse stroke. It measures
// nothing (no value, empty label, no text), is hit only on its segments and moves only as a whole: its
// vertices have no handles. It keeps its own selected flag; the line's flag stays FALSE, so no vertex
// handles are drawn. Complete when closed. The stroke itself is collected by the window's free-hand
// tracker (viewer/model/widgets/FreeHandStroke.h). Run-time class "CFreeHandLine" (schema 0);
// version 2. UI thread only.
#pragma once

#include "viewer/model/Line2D.h"

class CFreeHandLine : public CLine2D {
  DECLARE_SERIAL(CFreeHandLine)

 public:
  CFreeHandLine() : CFreeHandLine(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CFreeHandLine(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                const std::wstring& strMeta);
  ~CFreeHandLine() override = default;

  int GetContextMenuIndex() const override { return 9; }
  int GetIconIndex() const override { return 11; }
  std::wstring GetTypeName() const override { return L"CFreeHandLine"; }
  BOOL IsSelected() const override { return m_bFreeHandSelected; }
  void SetSelected(BOOL bSelect) override { m_bFreeHandSelected = bSelect ? TRUE : FALSE; }
  // "(Debug) UID", "Thickness" (1 to 72) and "Color"; read-only while locked.
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void UpdateLabel() override {}
  void SetShowText(BOOL) override { bShowText = FALSE; }
  int HitTestHandles(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) override { return -1; }
  BOOL HitTestTextBox(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) override { return FALSE; }
  void SetSelectedFlag(BOOL) override {}

 private:
  BOOL m_bFreeHandSelected = FALSE;
};
