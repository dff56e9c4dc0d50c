/*
 * Routes handler failures to one process-wide sink. An installed sink replaces the stderr line, so
 * it alone decides whether the error is seen.
 */
#include "platform/ui/core/HandlerGuard.h"

#include <cstdio>
#include <exception>

namespace plat::ui {

namespace {
HandlerErrorSink g_sink = nullptr;
}  // namespace

void SetHandlerErrorSink(HandlerErrorSink sink) { g_sink = sink; }

void ReportHandlerError(const std::string& strHandler, const std::string& strError) {
  if (g_sink) {
    g_sink(strHandler, strError);
    return;
  }
  std::fprintf(stderr, "handler %s failed: %s\n", strHandler.c_str(), strError.c_str());
}

}  // namespace plat::ui
