// CPellarView: the exported-data viewer's one view, a scroll view over the document. Its initial
// update creates the Z, Y and X slice windows and the position window, fills the slice windows
// from the document's slice maps (padding a map numbered from the middle outward that lacks one
// side), lays the four windows out in a two-by-two grid whose arrangement follows the X and Z
// inversion, with the rulers in 18-pixel margins, and fits the main window. It keeps the cursor
// lines, current slices and document positions of the three windows in step, owns the Length 3D
// lines that span them, and handles the display, tool and copy commands. The slice windows talk
// to it by the registered messages of PellarMessages.h; positions go on to the main window
// (WMU_UPDATE_MM_POS_MSG, WMU_UPDATE_PROPERTIES) and the position window (WMU_UPDATE_DATA_MSG).
// UI thread; a slice export's worker reaches it only by sent messages.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "packageviewer/windows/BitmapWnd.h"
#include "packageviewer/windows/PellarDoc.h"
#include "platform/ui/widgets/ScrollView.h"

namespace pellar {

class CLine;
class CPositionWnd;

class CPellarView : public CScrollView {
  DECLARE_DYNCREATE(CPellarView)

 public:
  enum : UINT {
    ID_X_INVERT = 32771,
    ID_Z_INVERT = 32772,
    ID_CURSOR_LINES = 32775,
    ID_FIT_MAIN_WINDOW = 32779,
    ID_TOOL_LENGTH = 32780,
    ID_TOOL_ANGLE = 32783,
    ID_TOOL_MAGNIFY = 32784,
    ID_TOOL_SELECT = 32786,
    ID_TOOL_ERASE = 32787,
    ID_RULERS = 32804,
    ID_ANNOTATIONS = 32807,
    ID_TOOL_LENGTH3D = 32811,
    ID_IMAGE_SCALE = 32816,
    ID_DELETE_KEY = 32817,
    ID_ESCAPE_KEY = 32818,
    ID_TEXT_LARGEST = 32820,
    ID_TEXT_LARGER = 32821,
    ID_TEXT_MEDIUM = 32822,
    ID_TEXT_SMALLER = 32823,
    ID_TEXT_SMALLEST = 32824,
    ID_TEXT_STEP_UP = 32825,
    ID_TEXT_STEP_DOWN = 32826,
    ID_NEXT_ANNOTATION = 32829,
    ID_PREVIOUS_ANNOTATION = 32830,
    ID_EXPORT_SLICES = 32839,
    ID_COPY_THREE_SLICES = 32842,
    ID_EDIT_COPY = 57634,
    IDP_NO_WRITE_ACCESS = 178,
    IDS_SELECT_EXPORT_FOLDER = 61231,
    IDP_NO_SPACE = 61252,
    IDP_NO_SLICES = 61234,
  };
  enum : WORD { kScaleFit = 1, kScaleOneToOne = 2, kScaleApplied = 0x1000 };
  enum : int { kMargin = 18 };

  struct WINDOW_SLOT {
    RECT rc{0, 0, 0, 0};
    std::unique_ptr<CBitmapWnd> pWnd;
  };

  CPellarView();
  ~CPellarView() override;
  CPellarDoc* GetDocument() const;
  // The frame the view lies in.
  CWnd* GetMainWindow() const;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnDraw(CDC* pDC) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnHScroll(UINT nSBCode, UINT nPos) override;
  void OnVScroll(UINT nSBCode, UINT nPos) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

  // The slice window of index 0 (Z), 1 (Y) or 2 (X), or the position window (3); null before the
  // initial update.
  CBitmapWnd* GetSliceWindow(int index) const;
  CPositionWnd* GetPositionWindow() const;
  const RECT& GetStoredRect(int index) const { return m_windows[index].rc; }
  // The window at a cell of the grid (0 top left, 1 top right, 2 bottom left, 3 bottom right) for
  // the invert flags; and the picture of the position window for them.
  static int WindowAtCell(BOOL bXInvert, BOOL bZInvert, int cell);
  static int LayoutPicture(BOOL bXInvert, BOOL bZInvert);

  // Makes a map numbered from the middle outward symmetric: when the largest name's number k is
  // below half the count n, blank slices numbered k + 1 ... n - 1 - k are added (an empty bitmap of
  // the first entry's format, "%s%03d.BMP" after the name's first four characters). Unchanged
  // otherwise.
  static void PadSliceMap(CPellarDoc::SliceMap& map);
  // -1 no loading splash, -5 a slice map empty, else 0 with the three windows filled.
  int UpdateSliceViews();
  void FillSliceWindow(CPellarDoc::SliceMap& map, CBitmapWnd& wnd, const std::wstring& text);

  void ArrangeWindows();
  void UpdateRulerLabels();
  void SyncCursorLines();
  void ShowAllAnnotations(BOOL bShow);
  // The three-view picture: the four windows' renderings in the screen's arrangement.
  QImage ComposeThreeViewBitmap();

  // Commands.
  void OnXInvert();
  void OnZInvert();
  void OnImageScale();
  void OnCursorLines();
  void OnAnnotations();
  void OnRulers();
  void OnTextSize(UINT nID);
  void OnTextStepUp();
  void OnTextStepDown();
  void OnNextAnnotation();
  void OnPreviousAnnotation();
  void OnDeleteKey();
  void OnEscapeKey();
  void OnEditCopy();
  // Slice export: every slice of the three windows as a bitmap file into a chosen folder.
  void OnExportSlices();
  // Runs the export into the folder after the access and space checks (the chooser's part done),
  // with the bytes available there (the folder's volume unless given).
  void ExportSlicesTo(const std::wstring& folder);
  void ExportSlicesTo(const std::wstring& folder, std::uint64_t available);
  // Bytes the export writes: the three slice windows' totals of their slice file sizes.
  std::uint64_t RequiredSpace() const;
  void OnCopyThreeSlices();
  // Bytes available to the user on the folder's volume (64-bit); 0 when the query fails.
  static std::uint64_t AvailableSpace(const std::wstring& folder);
  void OnFitMainWindow();
  void OnTool(int mode);

  // Registered messages.
  LRESULT OnAddPoint(WPARAM wParam, LPARAM lParam);
  LRESULT OnMovePoint(WPARAM wParam, LPARAM lParam);
  LRESULT OnHitTest(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeleteLine(WPARAM wParam, LPARAM lParam);
  LRESULT OnDrawLines(WPARAM wParam, LPARAM lParam);
  LRESULT OnSelectLines(WPARAM wParam, LPARAM lParam);
  LRESULT OnChangeOpMode(WPARAM wParam, LPARAM lParam);
  LRESULT OnMoveCursorLine(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateMmPos(WPARAM wParam, LPARAM lParam);
  LRESULT OnSelectWindow(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetFocusMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnKillFocusMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnApplyFilters(WPARAM wParam, LPARAM lParam);
  LRESULT OnGet3ViewBitmap(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetInverted(WPARAM wParam, LPARAM lParam);

  const std::vector<CLine*>& GetLines() const { return m_lines; }

  BOOL m_bInitFailed = FALSE;
  int m_nActiveWindow = -1;
  WORD m_wScaleMode = kScaleFit;
  std::vector<CLine*> m_lines;
  int m_nSelectedLine = -1;
  BOOL m_bShowAnnotations = TRUE;
  int m_nOpMode = OPMODE_SELECT;
  BOOL m_bShowRulers = TRUE;
  BOOL m_bInitialised = FALSE;
  WINDOW_SLOT m_windows[4];
  int m_nTextSize = 0;

 private:
  void InitialUpdate();
  void Fail(const std::wstring& text);
  void PostToMain(UINT message, WPARAM wParam, LPARAM lParam);
  void PostToPosition(WPARAM wParam, LPARAM kind);
  void StoreRect(int index);
  void ResizeWindows(int zWidth);
  void InvalidateLine(const CLine& line, BOOL bErase);
  void RebuildLineRegions(CLine& line);
  void DeleteLine(int index);
  void ClearSelection();
  CLine* SelectedLine() const;
  void MoveLine(int window, int line, int pixel);
  void JumpToAnnotation(int step);
  void UpdateWindowNow(int index);
  void RepaintOperatingWindow();
  BOOL XInverted() const;
  BOOL ZInverted() const;

  void OnUpdateInvert(CCmdUI* pCmdUI);
  void OnUpdateImageScale(CCmdUI* pCmdUI);
  void OnUpdateCursorLines(CCmdUI* pCmdUI);
  void OnUpdateAnnotations(CCmdUI* pCmdUI);
  void OnUpdateRulers(CCmdUI* pCmdUI);
  void OnUpdateTool(CCmdUI* pCmdUI);
  void OnUpdateAnnotationJump(CCmdUI* pCmdUI);
  void OnUpdateEditCopy(CCmdUI* pCmdUI);
  void OnUpdateCopyThreeSlices(CCmdUI* pCmdUI);
};

}  // namespace pellar
