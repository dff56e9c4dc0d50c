// Voxa: the main viewer program. The application object installs the program's partners and
// starts up; see CSellanApp.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/system/SystemInfo.h"
#include "platform/text/Text.h"
#include "viewer/app/SellanApp.h"

int main(int argc, char** argv) {
  plat::KeepHeapAcrossFrames();
  QApplication application(argc, argv);
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(plat::FromUtf8(argv[i]));
  CSellanApp theApp(plat::GetModuleFileName(), std::move(arguments));
  return AfxWinMain(argc, argv);
}
