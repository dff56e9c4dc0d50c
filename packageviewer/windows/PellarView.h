// CPellarView: the exported-data viewer's main view: its initial update closes the
// loading splash, shows the Z, Y and X slice stacks in three slice windows at image size, appends
// the data folder's name to the main window's title and fits the main window to the slices
// (posted, so that it runs once start-up has hidden the window). Without any slices it reports
// error 61234 and closes the main window.
#pragma once
#include <memory>

#include "packageviewer/windows/BitmapWnd.h"
#include "platform/ui/widgets/View.h"

namespace pellar {

class CPellarDoc;

class CPellarView : public CView {
  DECLARE_DYNCREATE(CPellarView)

 public:
  enum : UINT { ID_FIT_MAIN_WINDOW = 32779, IDP_NO_SLICES = 61234 };

  CPellarView() = default;
  CPellarDoc* GetDocument() const;
  // The frame the view lies in.
  CWnd* GetMainWindow() const;

  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFitMainWindow();
  // The slice window of index 0 (Z), 1 (Y) or 2 (X); null before the initial update.
  CBitmapWnd* GetSliceWindow(int index) const;

  bool m_bInitFailed = false;

 private:
  void CreateSliceWindows();

  std::unique_ptr<CBitmapWnd> m_pSliceWnd[3];
};

}  // namespace pellar
