// Pellar: the viewer of a packaged export.
#include <QApplication>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "packageviewer/windows/PellarApp.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/HandlerGuard.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/QtMessageBoxService.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  plat::ui::InstallQtMessageBoxService();
  plat::ui::QtFileDialogService fileDialogs;
  // The service is registered by address, so fileDialogs has to stay alive for as long as the
  // pointer is set.
  plat::ui::SetFileDialogService(&fileDialogs);
  // What a handler throws is logged where the UI layer stops it.
  plat::ui::SetHandlerErrorSink([](const std::string& strHandler, const std::string& strError) {
    CSmartLog_ log("Pellar");
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"%s failed: %s", strHandler.c_str(), strError.c_str());
  });
  std::vector<std::wstring> arguments;
  // Index 0 is the program name. QApplication took argc by reference and has already removed the
  // options it recognises, so only what is left reaches the viewer.
  for (int i = 1; i < argc; ++i) arguments.push_back(plat::FromUtf8(argv[i]));
  pellar::CPellarApp theApp(plat::GetModuleFileName(), std::move(arguments));
  const int result = AfxWinMain(argc, argv);
  // The pointer is cleared before fileDialogs goes out of scope at the return.
  plat::ui::SetFileDialogService(nullptr);
  return result;
}
