// The panorama's measurement view: a measurement view over a panorama window copy.
#include "viewer/slices/PanMeasurementView.h"

#include "foundation/SmartLog.h"
#include "viewer/slices/PanBitmapWnd.h"

// Copies the source panorama window, then adjusts only the copy, so measuring leaves the live
// panorama's resolution, zoom region and line styles as they were.
CPanMeasurementView::CPanMeasurementView(CPanBitmapWnd* pSource, CSellanDoc* pDoc, CImageFilters* pSourceFilters)
    : CMeasurementView(nullptr, pDoc, pSourceFilters) {
  CSmartLog_ log(m_iLogChannel, L"CPanMeasurementView::CPanMeasurementView()");
  // A null source leaves the view without an image window.
  if (!pSource) return;
  auto pWnd = std::make_unique<CPanBitmapWnd>(*pSource);
  pWnd->m_bHighResolution = FALSE;
  pWnd->m_bShowZoomRegion = FALSE;
  pWnd->SetLineStyle(1, 1, TRUE);
  pWnd->SetLineStyle(2, 1, TRUE);
  m_pImageWnd = std::move(pWnd);
}
