#include "platform/ui/widgets/HostWindow.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/widgets/Wnd.h"

namespace plat::ui {

namespace {

// X window ids have their top three bits clear; this process's targets start above them.
constexpr std::uintptr_t kFirstOwnHandle = std::uintptr_t{1} << 29;

// The connection of the X display the program shows its windows on; null on any other platform.
xcb_connection_t* DisplayConnection() {
  auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* pX11 = pApp ? pApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* pConnection = pX11 ? pX11->connection() : nullptr;
  return pConnection && !xcb_connection_has_error(pConnection) ? pConnection : nullptr;
}

xcb_window_t XWindowOf(HWND hWnd) {
  const auto value = reinterpret_cast<std::uintptr_t>(hWnd);
  return value > 0 && value < kFirstOwnHandle ? static_cast<xcb_window_t>(value) : 0;
}

// The replies of checked requests: an error comes back here, never into the event queue.
bool XWindowExists(xcb_connection_t* pConnection, xcb_window_t window) {
  xcb_generic_error_t* pError = nullptr;
  auto* pReply =
      xcb_get_window_attributes_reply(pConnection, xcb_get_window_attributes(pConnection, window), &pError);
  std::free(pError);
  const bool bExists = pReply != nullptr;
  std::free(pReply);
  return bExists;
}

QSize XWindowSize(xcb_connection_t* pConnection, xcb_window_t window) {
  xcb_generic_error_t* pError = nullptr;
  auto* pReply = xcb_get_geometry_reply(pConnection, xcb_get_geometry(pConnection, window), &pError);
  std::free(pError);
  const QSize size = pReply ? QSize(pReply->width, pReply->height) : QSize();
  std::free(pReply);
  return size;
}

// Whether the window is the ancestor or the window itself.
bool XWindowWithin(xcb_connection_t* pConnection, xcb_window_t window, xcb_window_t ancestor) {
  for (int depth = 0; window && depth < 64; ++depth) {
    if (window == ancestor) return true;
    xcb_generic_error_t* pError = nullptr;
    auto* pTree = xcb_query_tree_reply(pConnection, xcb_query_tree(pConnection, window), &pError);
    std::free(pError);
    if (!pTree) return false;
    window = pTree->parent == pTree->root ? 0 : pTree->parent;
    std::free(pTree);
  }
  return false;
}

}  // namespace

struct CHostWindow::Impl {
  HWND hWnd = nullptr;
  QPointer<QWidget> pWindow;
  // A window of this process.
  QPointer<QWidget> pHostWidget;
  std::unique_ptr<QObject> pWatch;
  // A window of the display: the foreign window that parents the held window's native window.
  xcb_window_t xHost = 0;
  std::unique_ptr<QWindow> pForeign;
  QSize size;
  // The held window's own limits, lifted while held: the host decides its size.
  QSize minimumSize;
  QLayout::SizeConstraint constraint = QLayout::SetDefaultConstraint;
  bool bHeld = false;
  bool bGone = false;
  std::function<void()> onResized;
  std::function<void()> onGone;

  ~Impl();
  void Resized(QSize newSize);
  void Gone();
  void Release();
};

namespace {

// The display's structure events of the host windows: size changes and ends.
class CDisplayHosts : public QAbstractNativeEventFilter {
 public:
  static CDisplayHosts& Get() {
    static CDisplayHosts* pHosts = new CDisplayHosts;  // outlives the hosts of static objects
    return *pHosts;
  }
  void Add(CHostWindow::Impl* pImpl) {
    if (m_hosts.empty()) QCoreApplication::instance()->installNativeEventFilter(this);
    m_hosts.push_back(pImpl);
  }
  void Remove(CHostWindow::Impl* pImpl) {
    m_hosts.erase(std::remove(m_hosts.begin(), m_hosts.end(), pImpl), m_hosts.end());
    if (m_hosts.empty() && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* pEvent = static_cast<const xcb_generic_event_t*>(pMessage);
    const int type = pEvent->response_type & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* pConfigure = reinterpret_cast<const xcb_configure_notify_event_t*>(pEvent);
      if (pConfigure->event == pConfigure->window)
        if (CHostWindow::Impl* pImpl = Find(pConfigure->window))
          pImpl->Resized(QSize(pConfigure->width, pConfigure->height));
    } else if (type == XCB_DESTROY_NOTIFY) {
      const auto* pDestroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(pEvent);
      if (pDestroy->event == pDestroy->window)
        if (CHostWindow::Impl* pImpl = Find(pDestroy->window)) pImpl->Gone();
    }
    return false;  // the toolkit sees every event too
  }

 private:
  CHostWindow::Impl* Find(xcb_window_t window) const {
    for (CHostWindow::Impl* pImpl : m_hosts)
      if (pImpl->xHost == window) return pImpl;
    return nullptr;
  }
  std::vector<CHostWindow::Impl*> m_hosts;
};

// Resizes of a host window of this process.
class CWidgetHostWatch : public QObject {
 public:
  explicit CWidgetHostWatch(CHostWindow::Impl* pImpl) : m_pImpl(pImpl) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Resize && pObject == m_pImpl->pHostWidget)
      m_pImpl->Resized(m_pImpl->pHostWidget->size());
    return false;
  }

 private:
  CHostWindow::Impl* m_pImpl;
};

}  // namespace

BOOL IsDisplayWindow(HWND hWnd) {
  const xcb_window_t window = XWindowOf(hWnd);
  if (!window) return FALSE;
  xcb_connection_t* pConnection = DisplayConnection();
  return pConnection && XWindowExists(pConnection, window) ? TRUE : FALSE;
}

void KnowDisplayWindows() { SetDisplayWindowCheck(&IsDisplayWindow); }

CHostWindow::Impl::~Impl() {
  Release();
  if (xHost) CDisplayHosts::Get().Remove(this);
}

void CHostWindow::Impl::Resized(QSize newSize) {
  if (bGone || newSize == size) return;
  size = newSize;
  if (onResized) onResized();
}

void CHostWindow::Impl::Gone() {
  if (bGone) return;
  bGone = true;
  size = QSize();
  Release();
  // The owner may end this host in the call: nothing of it is touched afterwards.
  if (std::function<void()> notify = onGone) notify();
}

void CHostWindow::Impl::Release() {
  if (!bHeld) return;
  bHeld = false;
  if (pWindow) {
    if (QLayout* pLayout = pWindow->layout()) pLayout->setSizeConstraint(constraint);
    pWindow->setMinimumSize(minimumSize);
  }
  if (xHost) {
    if (pWindow && pWindow->windowHandle()) {
      QWindow* pOwn = pWindow->windowHandle();
      // Gone with the host (also when its end is still on its way): the native window is no more
      // and is made anew when shown.
      xcb_connection_t* pConnection = DisplayConnection();
      const bool bLost = bGone || !pConnection || !XWindowExists(pConnection, xHost);
      if (bLost) pOwn->destroy();
      pOwn->setParent(nullptr);
      if (bLost) pWindow->hide();  // hidden in its own state too, so that a show makes the window anew
    }
    pForeign.reset();
  } else if (pWindow && pWindow->parentWidget()) {
    pWindow->setParent(nullptr, Qt::Window);
  }
}

CHostWindow::CHostWindow(std::unique_ptr<Impl> pImpl) : m_pImpl(std::move(pImpl)) {}

CHostWindow::~CHostWindow() = default;

std::unique_ptr<CHostWindow> CHostWindow::Open(HWND hWnd, QWidget* pWindow) {
  if (!hWnd || !pWindow || !pWindow->isWindow()) return nullptr;
  auto pImpl = std::make_unique<Impl>();
  pImpl->hWnd = hWnd;
  pImpl->pWindow = pWindow;
  if (CWnd* pHost = dynamic_cast<CWnd*>(TargetFromHandle(hWnd))) {
    QWidget* pHostWidget = pHost->GetWidget();
    if (!pHostWidget || pHostWidget == pWindow || pWindow->isAncestorOf(pHostWidget)) return nullptr;
    pImpl->pHostWidget = pHostWidget;
    pImpl->size = pHostWidget->size();
    auto pWatch = std::make_unique<CWidgetHostWatch>(pImpl.get());
    pHostWidget->installEventFilter(pWatch.get());
    // A widget deletes its children after it said it is destroyed: the window leaves it first.
    Impl* pRaw = pImpl.get();
    QObject::connect(pHostWidget, &QObject::destroyed, pWatch.get(), [pRaw] { pRaw->Gone(); });
    pImpl->pWatch = std::move(pWatch);
    return std::unique_ptr<CHostWindow>(new CHostWindow(std::move(pImpl)));
  }
  const xcb_window_t xHost = XWindowOf(hWnd);
  xcb_connection_t* pConnection = DisplayConnection();
  if (!xHost || !pConnection) return nullptr;
  // Its structure events (size, end) from now on; a window that ended before shows in the check.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  std::free(xcb_request_check(pConnection,
                              xcb_change_window_attributes_checked(pConnection, xHost, XCB_CW_EVENT_MASK, &mask)));
  const QSize size = XWindowSize(pConnection, xHost);
  if (!size.isValid()) return nullptr;
  if (const WId own = pWindow->internalWinId(); own && XWindowWithin(pConnection, xHost, static_cast<xcb_window_t>(own)))
    return nullptr;
  pImpl->xHost = xHost;
  pImpl->size = size;
  CDisplayHosts::Get().Add(pImpl.get());
  return std::unique_ptr<CHostWindow>(new CHostWindow(std::move(pImpl)));
}

HWND CHostWindow::GetHandle() const { return m_pImpl->hWnd; }

QSize CHostWindow::GetSize() const { return m_pImpl->bGone ? QSize() : m_pImpl->size; }

bool CHostWindow::IsGone() const { return m_pImpl->bGone; }

void CHostWindow::Hold() {
  Impl& impl = *m_pImpl;
  if (impl.bHeld || impl.bGone || !impl.pWindow) return;
  if (QLayout* pLayout = impl.pWindow->layout()) {
    impl.constraint = pLayout->sizeConstraint();
    pLayout->setSizeConstraint(QLayout::SetNoConstraint);
  }
  impl.minimumSize = impl.pWindow->minimumSize();
  impl.pWindow->setMinimumSize(0, 0);
  if (impl.pHostWidget) {
    impl.pWindow->setParent(impl.pHostWidget, Qt::Widget);  // a child window has no caption
  } else {
    impl.pWindow->winId();  // the native window that the host's window parents
    impl.pForeign.reset(QWindow::fromWinId(static_cast<WId>(impl.xHost)));
    impl.pWindow->windowHandle()->setParent(impl.pForeign.get());
  }
  impl.bHeld = true;
}

void CHostWindow::Release() { m_pImpl->Release(); }

void CHostWindow::SetOnResized(std::function<void()> onResized) { m_pImpl->onResized = std::move(onResized); }

void CHostWindow::SetOnGone(std::function<void()> onGone) { m_pImpl->onGone = std::move(onGone); }

}  // namespace plat::ui
