/*
 * Exposes the filter, tone-table and histogram methods of CQuillonApp as plain C functions. Each
 * export wraps its arguments in a lambda and hands it to Guarded, which builds an application
 * object, runs the lambda on it and returns the method's own result code. An exception is logged
 * through LogFailure and turned into kFailed, so none crosses the C boundary. Images and tables
 * remain the caller's buffers and are passed on as bare pointers.
 */
#include "filters/QuillonExports.h"

#include <exception>
#include <string>

#include "filters/QuillonApp.h"
#include "foundation/SmartLog.h"
#include "platform/text/Text.h"

#define QUILLON_EXPORT __attribute__((visibility("default")))

namespace {

// The library's own object for its lifetime; the exports each build their own.
CQuillonApp theApp;

// Called from the handlers of a noexcept function, where an escaping exception would terminate the
// process; the outer catch therefore drops any failure of the logging itself.
void LogFailure(const char* entry, const char* kind, const std::string& what) noexcept {
  try {
    int channel = -1;
    try {
      channel = OpenQuillonLogChannel();
    } catch (...) {
      // A log setting that cannot be read leaves the failure to the error log alone.
    }
    CSmartLog_ log(channel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    const std::wstring text = L"q7xe| " + plat::FromUtf8(entry) + L"(): " + plat::FromUtf8(kind) + plat::FromUtf8(what);
    // The message goes in as an argument, not as the format, so a percent sign in exception text
    // is printed literally.
    log.LogFormatLineErrorW(L"%ls", text.c_str());
  } catch (...) {
  }
}

// Runs the method on an application object of the call's own; whatever it throws becomes 7.
template <class Body>
int Guarded(const char* entry, Body body) noexcept {
  // The object is built inside the try, so a throwing constructor also ends in kFailed. On an
  // exception it is destroyed before the handler logs.
  try {
    CQuillonApp app;
    return body(app);
  } catch (const std::string& text) {
    LogFailure(entry, "Error: ", text);
  } catch (const char* text) {
    // Constructing a std::string from a null pointer is undefined, so a thrown null becomes empty
    // text.
    LogFailure(entry, "Error: ", text ? text : "");
  } catch (const std::exception& e) {
    LogFailure(entry, "Exception: ", e.what());
  } catch (...) {
    LogFailure(entry, "Unknown error.", "");
  }
  return CQuillonApp::kFailed;
}

}  // namespace

extern "C" {

QUILLON_EXPORT int FilterFor16bitByQuillon(const wchar_t* command, int width, int height, unsigned short* image) {
  // __func__ is evaluated outside the lambda and so names the export; inside, it would name the
  // lambda's call operator. Capturing by reference works because Guarded runs the body before
  // returning.
  return Guarded(__func__, [&](CQuillonApp& app) { return app.FilterFor16bit(width, height, image, command); });
}

QUILLON_EXPORT int FilterFor8bitByQuillon(const wchar_t* command, int rowStep, int width, int height,
                                          unsigned char* image) {
  return Guarded(__func__,
                 [&](CQuillonApp& app) { return app.FilterFor8bit(rowStep, width, height, image, command); });
}

QUILLON_EXPORT int FilterForColorByQuillon(const wchar_t* command, int rowStep, int width, int height,
                                           unsigned char* image) {
  return Guarded(__func__,
                 [&](CQuillonApp& app) { return app.FilterForColor(rowStep, width, height, image, command); });
}

// The table must hold 65536 entries; a null table returns kBadSize.
QUILLON_EXPORT int GammaFor16bitByQuillon(const wchar_t* command, unsigned short* table) {
  return Guarded(__func__, [&](CQuillonApp& app) { return app.GammaFor16bit(table, command); });
}

QUILLON_EXPORT int GammaFor8bitByQuillon(const wchar_t* command, unsigned char* table) {
  return Guarded(__func__, [&](CQuillonApp& app) { return app.GammaFor8bit(table, command); });
}

// With C linkage this name is the symbol callers bind to, so its spelling is part of the
// interface.
QUILLON_EXPORT int EqulizeHistogramFor16bitByQuillon(int width, int height, const unsigned short* image,
                                                     unsigned short* table) {
  return Guarded(__func__,
                 [&](CQuillonApp& app) { return app.EqualizeHistogramFor16bit(width, height, image, table); });
}

QUILLON_EXPORT int EqulizeHistogramFor8bitByQuillon(int rowStep, int width, int height, const unsigned char* image,
                                                    unsigned char* table) {
  return Guarded(__func__, [&](CQuillonApp& app) {
    return app.EqualizeHistogramFor8bit(rowStep, width, height, image, table);
  });
}

QUILLON_EXPORT int EqulizeHistogramForColorByQuillon(int rowStep, int width, int height, const unsigned char* image,
                                                     unsigned char* table0, unsigned char* table1,
                                                     unsigned char* table2) {
  return Guarded(__func__, [&](CQuillonApp& app) {
    return app.EqualizeHistogramForColor(rowStep, width, height, image, table0, table1, table2);
  });
}

}  // extern "C"
