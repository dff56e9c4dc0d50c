// CMainFrame: the exported-data viewer's main window with its menu (Image filters and
// Help) and its window rules: the title is the program's name until the view appends the data
// folder's name, the window starts maximised and never gets smaller than 800 x 500 pixels.
#pragma once
#include "platform/ui/widgets/FrameWnd.h"

namespace pellar {

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  static constexpr int kMinTrackWidth = 800, kMinTrackHeight = 500;

  CMainFrame() = default;
  int OnCreate() override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
};

}  // namespace pellar
