// CMeasurementFrameWnd: the separate top-level window in which the user measures on a frozen copy
// of an image window. It shows one CMeasurementView (owned) under the tool bar "Measurement":
// select, erase, length, angle, the drawing-tools gallery (2 x 4 items, id 2000), magnify and the
// zoom pop-up. Commands go to the view first (then its document), then to the frame; the tool
// commands set the document's tool mode. The frame is a pop-up of the main window. Closing asks the
// document's density-calibration question (SaveModifiedHU; Cancel keeps the window); once destroyed the frame tells its owner image window with
// WMU_NOTIFY_MEASUREMENTWND_CLOSED and deletes itself. UI thread only.
#pragma once
#include <memory>

#include "platform/uikit/CommandBars.h"
#include "platform/uikit/Gallery.h"
#include "viewer/slices/MeasurementView.h"

constexpr UINT ID_MEASUREMENT_TOOLBAR = 158;
constexpr UINT ID_GALLERY_DRAWING_TOOLS = 2000;
constexpr UINT ID_DRAWING_TOOLS_POPUP = 505;
constexpr UINT ID_ZOOM_POPUP = 146;

class CMeasurementFrameWnd : public CFrameWnd, public IMeasurementWindow {
 public:
  // Without a view the frame makes a CMeasurementView of the source window.
  CMeasurementFrameWnd(CBitmapWnd* pSource, CBitmapWnd* pSourceAgain, CBitmapWnd* pOwner, CMeasurementView* pView);
  ~CMeasurementFrameWnd() override;

  // Requested position and size of the frame (client room for the snapshot and its rulers).
  void SetRequestedRect(const CRect& rect) { m_requested = rect; }
  int OnCreate() override;
  void OnClose() override;
  void OnDestroy() override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void EnablePopups(BOOL bEnable);
  // The source window is going: it is neither used nor notified any more.
  void DetachSource() override;

  CMeasurementView* GetView() const { return m_pView; }
  CXTPCommandBars* GetCommandBars() const { return m_pCommandBars.get(); }
  const std::shared_ptr<CXTPControlGalleryItems>& GetGalleryItems() const { return m_pGalleryItems; }
  // The frame size for a requested client size, the tool bar's button size and control count, the
  // system metrics and the virtual screen (width and height reduced to end at its edge).
  static CRect ComputeFrameRect(const CRect& requested, CSize button, int nControls, const CRect& virtualScreen);

  int m_iLogChannel = -1;
  CBitmapWnd* m_pOwner = nullptr;

 private:
  bool OnCreateControl(XTPCreateControl& create);

  CBitmapWnd* m_pSource = nullptr;
  CSellanDoc* m_pDoc = nullptr;  // the source's document, asked about the calibration at closing
  CMeasurementView* m_pView = nullptr;
  std::unique_ptr<CMeasurementView> m_pPendingView;
  std::unique_ptr<CXTPCommandBars> m_pCommandBars;
  std::shared_ptr<CXTPControlGalleryItems> m_pGalleryItems;
  CRect m_requested{0, 0, 300, 300};
  bool m_bSelfDelete = false;  // set once created: the destroyed frame deletes itself
};

// Opens the measurement window of an image window (its OpenMeasurementWindow): the frame sized for
// the window's full-resolution image within the main window's rectangle, popups off in its copy.
// Null when it cannot be made.
CWnd* OpenMeasurementFrame(CBitmapWnd* pSource, CWnd* pView);
// Makes OpenMeasurementFrame the opener of every image window.
void RegisterMeasurementWindow();
