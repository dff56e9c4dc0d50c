// CAnnotationBase: the base of every 2D annotation and measurement drawn on the slices. An
// annotation lies on its drawing plane (normal and point in volume millimetres) and is shown on a
// slice whose plane contains that plane. It adds the label (text, measured value, anchor in volume
// millimetres, outline, leader line), the label font (a LOGFONTW), the line thickness (1 to 72),
// the decimals of measured values, the label drag, and the per-tool registry defaults. Run-time
// class "CAnnotationBase" (schema 0), created with zero vectors and empty texts. UI thread only.
//   Coordinates: plane millimetres (x, y) times the view scale are logical units of the window's
//   device context; PlaneToDevice gives the device offset from the viewport origin (the image
//   centre) with mirrored window extents undone, so labels and their rectangles never mirror.
//   Label drag: BeginMoveTextBox → TrackPos* → EndTrack. The drag rectangle is drawn with R2_NOT and
//   erased by drawing it again. A drag begun while another runs discards the running one (no
//   commit, no plane).
//   Registry (LoadSettings / SaveSettings): the base colours, then iLineThickness, logFont (the
//   92-byte record; any other size is ignored), bShowTextboxOutline, iPrecision (negative → 0) and
//   bShowText, each from the native view, else the 32-bit view, else kept.
//   LOGFONT element: children lfEscapement, lfCharSet, lfFaceName, lfHeight, lfItalic,
//   lfOrientation, lfOutPrecision, lfPitchAndFamily, lfQuality, lfStrikeOut, lfUnderline, lfWeight,
//   lfWidth, lfClipPrecision; with the convert flag the height is written in points
//   (-|MulDiv(h, 72, dpi)|) and read back into pixels (-|h * dpi / 72| truncated). Face names longer
//   than 31 characters are cut to 31.
#pragma once
#include <string>

#include "viewer/model/ObjectBase.h"
#include "viewer/model/VectorText.h"

// String ids of the annotation property items.
constexpr UINT IDS_PROP_SHOW_TEXT = 290;
constexpr UINT IDS_PROP_FONT = 336;
constexpr UINT IDS_PROP_THICKNESS = 340;
constexpr UINT IDS_PROP_TEXTBOX_OUTLINE = 548;

class CAnnotationBase : public C3DObjectBase {
  DECLARE_SERIAL(CAnnotationBase)

 public:
  CAnnotationBase() : CAnnotationBase(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationBase(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                  const std::wstring& strMeta);
  ~CAnnotationBase() override = default;

  // The binning of the slice volume filter (at least 1), set when a volume is loaded.
  static void SetSliceBinning(int iBinning);
  static int GetSliceBinning();

  // C3DObjectBase.
  int GetIconIndex() const override { return 0; }
  std::wstring GetTypeName() const override { return L"CAnnotationBase"; }
  void CopyFrom(const C3DObjectBase* pOther) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void OnPropertyGridItemChanged(CPropertyGridItem* pItem) override;
  void LoadSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void SaveSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  BOOL IsTracking() const override { return IsMovingTextBox(); }
  void OnUpdateIncreaseSize(CCmdUI* pCmdUI) override;
  void IncreaseSize() override { SetLineThickness(GetLineThickness() + 1); }
  void OnUpdateDecreaseSize(CCmdUI* pCmdUI) override;
  void DecreaseSize() override { SetLineThickness(GetLineThickness() - 1); }

  // Operations of the annotations.
  virtual RECT DrawTextBox(const std::wstring& text, const C2DVectorD& anchor, double zoom, const C2DVectorD& scale,
                           CDC* pDC);
  virtual void DrawTrackerRect(int rop2, CDC* pDC, const RECT& rect);
  virtual void DrawLabel(const std::wstring& text, const RECT& rect, double zoom, CDC* pDC, BOOL bInvert,
                         BOOL bOutline, const POINT* pLeader, UINT nFormat);
  virtual void UpdateLabel() {}
  virtual void SetShowText(BOOL bShow) { bShowText = bShow; }
  virtual BOOL IsShowText() const { return bShowText; }
  virtual int HitTestHandles(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) { return -1; }
  virtual BOOL HitTestTextBox(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC);
  virtual BOOL SetTrackPoint(const C3DSlicePlane&, const C2DVectorD&, double, double, CDC*) { return FALSE; }
  virtual BOOL BeginTrackPoint(const C3DSlicePlane&, const C2DVectorD&, double, double, CDC*) { return FALSE; }
  virtual BOOL BeginMoveTextBox(const C3DSlicePlane& plane, const C2DVectorD& scale, double x, double y, CDC* pDC);
  virtual BOOL BeginMoveShape(const C3DSlicePlane&, const C2DVectorD&, double, double, CDC*) { return FALSE; }
  virtual BOOL TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double x, double y, CDC* pDC);
  virtual BOOL SetPointAt(int, const C3DVectorD&) { return FALSE; }
  virtual void SetPointAtXYZ(int index, double x, double y, double z) { SetPointAt(index, C3DVectorD(x, y, z)); }
  virtual int GetPointCount() const { return 0; }
  virtual void CompleteShape() {}
  // pPlane may be null: the drag then ends without taking a position.
  virtual BOOL EndTrack(const C3DSlicePlane* pPlane, BOOL bCommit);
  virtual void OnAnnotationPass() {}
  virtual int GetMaxLineThickness() const { return 72; }
  virtual int GetLineThickness() const { return iLineThickness; }
  virtual void SetLineThickness(int iThickness);
  virtual void SetPlaneNormal(double x, double y, double z) { v3DdPlaneNormal = C3DVectorD(x, y, z); }
  virtual void SetPlanePoint(double x, double y, double z) { v3DdPlanePoint = C3DVectorD(x, y, z); }
  virtual void SetShowTextOutline(BOOL bShow) { bShowTextOutline = bShow; }
  virtual BOOL IsShowTextOutline() const { return bShowTextOutline; }
  virtual BOOL IsMovingTextBox() const { return m_bMovingLabel; }
  virtual BOOL IsComplete() const { return TRUE; }

  // "%.<iPrecision>f".
  std::wstring GetValueFormat() const;
  static POINT PlaneToDevice(const C2DVectorD& scale, double x, double y, const CDC* pDC);
  static C2DVectorD DeviceOffsetToPlane(const C2DVectorD& scale, double dx, double dy);
  // step: binning difference (plane point × 2^-step, exponent modulo 32); then × scale. Once only.
  void ConvertLegacyPlanePoint(int iStep, double dScale);
  // The label zoom of a slice: requested height ÷ fHeightVx ÷ slice binning.
  static double GetSliceZoom(const C3DSlicePlane& plane);
  // logFont with the height for the zoom (nominal when the label size is fixed).
  LOGFONTW GetLabelFont(double zoom) const;

  static std::wstring WriteLogFontXML(const LOGFONTW& logFont, BOOL bConvertToPoints,
                                      int iLogPixelsY = -1);
  static void ReadLogFontXML(const std::wstring& text, LOGFONTW& logFont, BOOL bConvertFromPoints,
                             int iLogPixelsY = -1);

  // Fields (declared order of the object's record).
  BYTE m_bFixedLabelSize = 1;
  C3DVectorD m_v3DLabelAnchor{0, 0, 0};
  std::wstring m_strLabel;
  double m_dValue = 0;
  BOOL bShowTextOutline = TRUE;
  BOOL bShowText = TRUE;

 protected:
  // The thickness and the line colour (and the point colour unless told not to), read-only while
  // the object is locked.
  void AddLinePropertyItems(CPropertyGridItem* pCategory, bool bPointColour = true) const;
  POINT m_ptGrabOffset{0, 0};
  RECT m_rectLabel{0, 0, 0, 0};
  C2DVectorD m_grabOffsetPlane;
  C2DVectorD m_dragPos;
  C2DVectorD m_dragStart;  // where the label drag began
  BOOL m_bMovingLabel = FALSE;

 public:
  LOGFONTW logFont;
  int iLineThickness = 1;
  C3DVectorD v3DdPlaneNormal;
  C3DVectorD v3DdPlanePoint;
  std::wstring strMetaData;

 protected:
  BOOL m_bPlanePointConverted = FALSE;

 public:
  int iPrecision = 2;

 protected:
  BOOL m_bFeedbackDrawn = FALSE;

 public:
  // Drag state, for the shapes and tests.
  const RECT& GetDragRect() const { return m_rectLabel; }
  BOOL IsFeedbackDrawn() const { return m_bFeedbackDrawn; }
  BOOL IsPlanePointConverted() const { return m_bPlanePointConverted; }
};
