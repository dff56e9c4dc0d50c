/*
 * Keeps a current cursor handle and shows it by setting the cursor of a Qt widget. A handle is a
 * heap record that its creator must destroy; the current one is only referred to, not owned.
 * CWaitCursor and CMouseMessageScope each save the earlier state when built and put it back when
 * destroyed, so nested ones must end in reverse order.
 */
#include "platform/ui/widgets/Cursor.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <optional>
#include <QWidget>

#include "platform/ui/widgets/Wnd.h"

// When image is set it is what gets shown, and id is just the number GetCursorId reports; without
// it ShapeOf turns id into a Qt shape.
struct HCURSOR__ {
  std::uintptr_t id;
  std::optional<QCursor> image;  // a drawn cursor
};

namespace {

HCURSOR g_hCurrent = nullptr;
// The widget whose mouse message is being handled (user-interface thread only).
QPointer<QWidget> g_pMouseMessageWidget;

Qt::CursorShape ShapeOf(std::uintptr_t id) {
  switch (id) {
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

HCURSOR LoadCursor(const void*, std::uintptr_t nIDCursor) {
  // The numbers accepted here must match ShapeOf: one added only here would load but show as an
  // arrow.
  switch (nIDCursor) {
    case IDC_ARROW:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_HAND: return new HCURSOR__{nIDCursor, std::nullopt};
    default: return nullptr;
  }
}

HCURSOR CreateImageCursor(const QImage& image, int iHotX, int iHotY, std::uintptr_t nResourceId) {
  if (image.isNull()) return nullptr;
  return new HCURSOR__{nResourceId, QCursor(QPixmap::fromImage(image), iHotX, iHotY)};
}

BOOL DestroyCursor(HCURSOR hCursor) {
  if (!hCursor) return FALSE;
  // Keeps GetCursor and the next SetCursor from returning a freed handle. Widgets hold their own
  // QCursor, so what is on screen stays.
  if (g_hCurrent == hCursor) g_hCurrent = nullptr;
  delete hCursor;
  return TRUE;
}

std::uintptr_t GetCursorId(HCURSOR hCursor) { return hCursor ? hCursor->id : 0; }

HCURSOR SetCursor(HCURSOR hCursor) {
  HCURSOR hOld = g_hCurrent;
  g_hCurrent = hCursor;
  QWidget* pWidget = nullptr;
  if (CWnd* pCapture = CWnd::GetCapture()) pWidget = pCapture->GetWidget();
  if (!pWidget) pWidget = g_pMouseMessageWidget;
  // Without a widget application (a console program) there is no window to show it over.
  if (!pWidget && qobject_cast<QApplication*>(QCoreApplication::instance()))
    pWidget = QApplication::widgetAt(QCursor::pos());
  if (pWidget) {
    // A null handle hides the pointer over the widget. When no widget was found, only the current
    // handle has changed.
    if (hCursor && hCursor->image)
      pWidget->setCursor(*hCursor->image);
    else
      pWidget->setCursor(hCursor ? ShapeOf(hCursor->id) : Qt::BlankCursor);
  }
  return hOld;
}

HCURSOR GetCursor() { return g_hCurrent; }

// Members are initialised in the order of their declaration, so m_hWait must stay declared before
// m_hPrevious, whose initialiser uses it.
CWaitCursor::CWaitCursor() : m_hWait(LoadCursor(nullptr, IDC_WAIT)), m_hPrevious(SetCursor(m_hWait)) {}

CWaitCursor::~CWaitCursor() {
  // The earlier handle is used again here, so it must not be destroyed while this object lives.
  SetCursor(m_hPrevious);
  DestroyCursor(m_hWait);
}

namespace plat::ui {

CMouseMessageScope::CMouseMessageScope(QWidget* pWidget) : m_pPrevious(g_pMouseMessageWidget) {
  g_pMouseMessageWidget = pWidget;
}

CMouseMessageScope::~CMouseMessageScope() { g_pMouseMessageWidget = m_pPrevious; }

}  // namespace plat::ui
