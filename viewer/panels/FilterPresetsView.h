// CFilterPresetsView: the filter presets pane. Shows every filter preset of the document as a
// 128 × 128 thumbnail rendered from the loaded volume with the preset's settings, then the two
// fixed entries "Automatic" and "Reset"; a double click applies an entry, the labels of presets are
// edited in place and written to the presets file at once. Thumbnails are rebuilt on the update
// hint VOLUME | SET (the document sends it after a preset was added), synchronously through the
// rendering proxy with its thumbnail flag set; only a calibrated volume shows the presets. The
// rebuild leaves the document as it found it: its VOI set (list, selection, opacity scale),
// volume-rendering method and overlay switch come back and the proxy's flag is cleared on every
// exit, a throw included. Slices are rendered through the document's second attitude, volume
// renderings through the attitude the volume rendering uses. User-interface thread only.
#pragma once
#include <QImage>
#include <QRect>

#include "platform/bitmaptypes.h"
#include "platform/ui/widgets/ListCtrl.h"
#include "platform/uikit/ImageList.h"
#include "platform/wintypes.h"
#include "rendering/volume/Array2D.h"
#include "viewer/model/SlicePlane.h"

class CImageFilters;
class CRenderingEngine;
class CSellanDoc;

class CFilterPresetsView : public CListView {
  DECLARE_DYNCREATE(CFilterPresetsView)

 public:
  enum : UINT { IDS_AUTOMATIC = 584, IDS_RESET = 585, IDB_EMPTY_THUMBNAIL = 433 };
  static constexpr int kThumbnailSize = 128;
  static constexpr COLORREF kMaskColor = RGB(255, 255, 0);

  CFilterPresetsView();
  ~CFilterPresetsView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnBeginLabelEdit(int nItem) override;
  BOOL OnEndLabelEdit(int nItem, const std::wstring& text) override;
  void OnItemDblClk(int nItem) override;

  // A size × size slice (16 bit) with the normal and vertical axis (volume directions), centred
  // and scaled by the document's second attitude; flipped upside down. FALSE when the proxy did not
  // render it. Throws std::invalid_argument without that attitude.
  BOOL GetSliceImage(const C3DVectorD& normal, const C3DVectorD& vertical, int size,
                     CArray2D<unsigned short>& image);
  // The plane GetSliceImage asks for.
  C3DSlicePlane MakeSlicePlane(const C3DVectorD& normal, const C3DVectorD& vertical, int size) const;
  // A size × size volume rendering with the chain's window and the rendering method, overlays off
  // for the call (method and overlay switch restored after it); flipped upside down. FALSE when
  // the proxy did not render it. Throws std::invalid_argument without the attitude.
  BOOL GetRavoImage(int size, CImageFilters& filters, unsigned uiMethod, CArray2D<RGBQUAD>& image);

  // The thumbnails of the last rebuild (presets from the last to the first, then the two fixed).
  const CImageList& GetImageList() const { return m_imageList; }
  // The single row the items are laid out in.
  const QRect& GetWorkArea() const { return m_rcWorkArea; }

 private:
  CSellanDoc* Doc() const;
  CRenderingEngine* Proxy() const;
  void RebuildThumbnails();
  bool IsFixedItem(int nItem) const;

  CImageList m_imageList;
  QRect m_rcWorkArea;
  bool m_bInitialised = false;
};
