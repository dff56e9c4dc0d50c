// The one place where what a message handler throws is caught: the event entry points of the UI
// layer (a window's Qt events, posted and sent messages, timers) report an exception to the
// handler-error sink (the handler's description and the exception's text) and go on, so nothing
// reaches Qt's event loop. The sink writes a line to stderr until the program sets its own (its
// log). User-interface thread only.
#pragma once
#include <exception>
#include <string>

namespace plat::ui {

using HandlerErrorSink = void (*)(const std::string& strHandler, const std::string& strError);
// Null restores the stderr line.
void SetHandlerErrorSink(HandlerErrorSink sink);
void ReportHandlerError(const std::string& strHandler, const std::string& strError);

// Runs f; an exception is reported with the description and ends the handler.
template <class F, class D>
void RunHandlerGuarded(F&& f, D&& describe) {
  try {
    f();
  } catch (const std::exception& e) {
    ReportHandlerError(describe(), e.what());
  } catch (...) {
    ReportHandlerError(describe(), "an exception of unknown type");
  }
}

}  // namespace plat::ui
