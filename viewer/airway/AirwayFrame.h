// CAirwayFrame: the page of the "Airway" tab. Five nested splitters hold two X views, the Y and Z
// views, the volume view and the colour legend; the frame shows the drawing layout (1: Z above Y,
// X on the right) or the result layout (2: X above Z, the volume rendering, the legend), composes
// the visible views into one picture and carries the copy, save and export commands of the window.
// - Save commands report to the host when its database is there, else they run the matching export
//   command. Exports ask for a path (JPEG of quality 100, or BMP when the bitmap filter is chosen).
// - Pictures are written whole or not at all; a failed write tells the user (string 154).
// - The views route snapshots (OnViewSnapshot) and their save and export commands to the frame.
// - Other commands go to the view with the focus, else to the view last focused, else to the Z view
//   (shown in both layouts), then to the document.
// User-interface thread only.
#pragma once
#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "platform/ui/widgets/View.h"
#include "viewer/shell/MainTabPages.h"

class QTimer;
class ST_SplitterWnd;
class CSellanDoc;
class CCmdUI;
class CBitmapWnd;
class CAirwaySliceView;
class CAirwayXView;
class CAirwayYView;
class CAirwayZView;
class CAirwayRavoView;
class CAirwayColorScaleView;

// A picture laid over a window's children while they change.
class CHeldPicture : public QWidget {
 public:
  explicit CHeldPicture(QWidget* pParent);
  QPixmap m_picture;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class CAirwayFrame : public CView, public IAirwayFramePage {
  DECLARE_DYNCREATE(CAirwayFrame)

 public:
  enum : UINT {
    ID_COPY_ALL = 33132,
    ID_SAVE_X = 33748, ID_SAVE_Y = 33749, ID_SAVE_Z = 33750, ID_SAVE_3D = 33751, ID_SAVE_ALL = 33753,
    ID_EXPORT_X = 33754, ID_EXPORT_Y = 33755, ID_EXPORT_Z = 33756, ID_EXPORT_3D = 33757, ID_EXPORT_ALL = 33758
  };
  static constexpr int kLegendWidth = 110;

  CAirwayFrame();
  ~CAirwayFrame() override;

  int OnCreate() override;
  void OnInitialUpdate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM, CObject*) override {}
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- IAirwayFramePage ----
  int GetPaneLayout() const override { return m_nLayoutType; }
  // 1 or 2 switch the panes; any other value is stored and only the sizes are applied again.
  // A frame in sight keeps showing its picture until the views of the new layout hold their
  // images (at most kHoldLimit): the user sees the old layout or the new one laid out.
  void SetPaneLayout(int nLayout) override;
  // The visible views of the layout side by side (layout 2 with the legend); null when a view or
  // its image is missing.
  QImage GetAirwayViewHBITMAP() const override;

  void ApplyPaneSizes();
  static constexpr std::chrono::milliseconds kHoldLimit{10000};
  // Whether the held picture lies over the panes.
  bool IsHoldingPicture() const { return m_pCover && !m_pCover->isHidden(); }
  // One view's window with the legend to its right (one tenth of its width); null without it.
  QImage RenderViewWithLegend(CBitmapWnd* pWnd, BOOL bRulers) const;
  // A snapshot of a view's window (its handle; flag 4: all views) saved by its save command.
  LRESULT OnViewSnapshot(WPARAM wFlags, HWND hWnd);

  void OnCopyAllImages();
  void OnSaveAll();
  void OnExportAll();
  void OnSaveImage(UINT nID);
  void OnExportImage(UINT nID);
  void OnUpdateCommand(UINT nID, CCmdUI* pCmdUI);

  CSellanDoc* GetSellanDoc() const;
  CAirwayColorScaleView* GetLegend() const;
  // The view the frame's other commands go to; null when none is visible.
  CAirwaySliceView* GetCommandView() const;

  // The time names are made from; the present time unless a test sets its own.
  std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };

  ST_SplitterWnd* m_pSplitterMain = nullptr;
  ST_SplitterWnd* m_pSplitterLeft = nullptr;
  ST_SplitterWnd* m_pSplitterLeftTop = nullptr;
  ST_SplitterWnd* m_pSplitterRight = nullptr;
  ST_SplitterWnd* m_pSplitterRightLeft = nullptr;
  CAirwayXView* m_pLeftXView = nullptr;
  CAirwayXView* m_pRightXView = nullptr;
  CAirwayYView* m_pYView = nullptr;
  CAirwayZView* m_pZView = nullptr;
  CAirwayRavoView* m_pRavoView = nullptr;

 private:
  // The view and image window of a save or export command (X: the left X view); null when missing.
  CAirwaySliceView* ViewOf(UINT nID) const;
  CBitmapWnd* WindowOf(UINT nID) const;
  // Whether the views of the layout exist and their windows hold images.
  bool HasAllImages() const;
  // Asks for a path and writes the picture as the export commands do; false when cancelled or failed.
  bool ExportPicture(const QImage& picture, const std::wstring& defaultName);
  // Writes the picture as BMP to the temporary folder and reports it to the host; the user is told
  // of a failure.
  void SaveAndReport(const QImage& picture, const std::wstring& path, const wchar_t* lpszRawType);

  // The view of the frame that holds the widget or one of its parents; null for none.
  CAirwaySliceView* ViewOfWidget(QWidget* pWidget) const;
  // The frame's present picture laid over its panes while they change; kept until the views of
  // the layout hold their images or the limit has passed.
  void HoldPicture();
  void ReleasePictureWhenReady();
  void ReleasePicture();
  // Whether the views the layout shows hold their images.
  bool ShownViewsHaveImages() const;

  int m_iLogChannel = -1;
  int m_nLayoutType = 0;
  CAirwaySliceView* m_pLastView = nullptr;  // the view that last took the focus
  QPointer<CHeldPicture> m_pCover;  // the held picture, over the panes while shown
  QPointer<QTimer> m_pCoverTimer;
  std::chrono::steady_clock::time_point m_coverLimit;
};

// Registers the frame by name, so the tab view makes it as its page.
void RegisterAirwayFrame();
