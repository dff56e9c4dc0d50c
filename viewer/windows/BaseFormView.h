// CBaseFormView: the base of the viewer's dialog-template panels: the theme's "Texture" tiled
// under the controls (when a theme is loaded), child windows repainted with the view, the controls
// refreshed on a busy or idle hint (0x8000; a hint of 0 only repaints), and the drop-down menu of
// a "save" button, which offers exactly one of the two saves: the quick save (33731) when the
// document has a quick-save name template, else the save with a name (57603).
// Input inside the panel (the view's widget and its children): with m_bRelayToolTip set, the mouse
// messages go to the tooltip control the derived panel made; a key of the main accelerator table
// sends its command to the view first. When the view handles it the key goes on to the focused
// control only; otherwise it goes on as usual (the control, else the main window's shortcut).
// UI thread only.
#pragma once
#include <list>
#include <memory>
#include <vector>

#include <QImage>

#include "platform/ui/widgets/FormView.h"
#include "platform/ui/widgets/ToolTipCtrl.h"

class QAbstractButton;
class QEvent;
class QObject;
struct MainFrameAccelerator;

class CBaseFormView : public CFormView {
  DECLARE_DYNAMIC(CBaseFormView)

 public:
  explicit CBaseFormView(UINT nIDTemplate = 100);
  ~CBaseFormView() override;

  virtual void EnableControls(BOOL bEnable);
  virtual void MakeChildrenTransparent();
  // The panels refresh their controls from the document.
  virtual void UpdateControls() {}

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  // Resizing keeps a child control's place: each edge moves by the view's size change times its
  // anchor (0 follows the left or top side, 1 the right or bottom side). The reference is the
  // control's rectangle now within the template's size (SetTemplateSize; without one, the view's
  // client size now); the control is placed for the view's current size at once. Anchoring a
  // control again renews its reference. A control the view does not have is ignored.
  void AnchorControl(UINT nID, double dLeft, double dTop, double dRight, double dBottom);
  // The size (dialog units) the dialog template lays the controls out in.
  void SetTemplateSize(int cx, int cy) {
    const CRect r = MapDialogRect(0, 0, cx, cy);
    m_sizeTemplate = CSize(r.Width(), r.Height());
  }
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void InvalidateAll(BOOL bErase);

  // The menu's commands without the save that does not apply (see above).
  std::vector<UINT> FilterSaveCommands(const std::vector<UINT>& commands) const;
  // Shows the commands (texts from the string table) below the button; the chosen one goes to the
  // main window. Answers the chosen command, 0 when none.
  UINT ShowButtonMenu(const std::vector<UINT>& commands, QAbstractButton* pButton);
  // A menu with its own texts (id 0: a separator). Each item is enabled by its update rule, asked
  // of this panel first and then of the main window; the chosen command goes to this panel when it
  // handles it, else to the main window.
  struct ButtonMenuItem {
    UINT id;
    const wchar_t* text;
  };
  UINT ShowButtonMenu(const std::vector<ButtonMenuItem>& items, QAbstractButton* pButton);

  int m_iLogChannel;
  std::list<CWnd*> m_listChildren;
  QImage m_bmpBackground;
  CToolTipCtrl m_wndToolTip;
  BOOL m_bRelayToolTip = FALSE;
  const std::vector<MainFrameAccelerator>* m_hAccel;

  // An event for the view's widget or one of its children (see above); TRUE when it is consumed.
  BOOL PreTranslateEvent(QObject* pReceiver, QEvent* pEvent);

 private:
  struct ControlAnchor {
    UINT nID;
    CRect rect;   // at anchoring
    CSize client; // the view's client size at anchoring
    double dLeft, dTop, dRight, dBottom;
  };
  void PlaceAnchored(const ControlAnchor& anchor, int cx, int cy);
  std::vector<ControlAnchor> m_anchors;
  CSize m_sizeTemplate{0, 0};
  std::unique_ptr<QObject> m_pInputFilter;
};
