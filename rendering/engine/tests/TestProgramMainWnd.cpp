// The test program stands in for the shared library's command list: the application object it
// starts gets the engine's main window.
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/frame/RavoEApp.h"

std::unique_ptr<CWndObject> CreateRavoEMainWnd() { return CRavoEMainWnd::Create(); }
