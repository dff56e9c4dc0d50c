// Voxa: the main viewer program.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/QtMessageBoxService.h"
#include "viewer/app/SellanApp.h"
#include "viewer/model/widgets/TextBox.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/MainFormView.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  plat::ui::InstallQtMessageBoxService();
  plat::ui::QtFileDialogService fileDialogs;
  plat::ui::SetFileDialogService(&fileDialogs);
  InstallTextBoxMaker();  // text annotations edit in a text box
  RegisterHistogramPanes();
  RegisterMainPanels();
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(plat::FromUtf8(argv[i]));
  CSellanApp theApp(plat::GetModuleFileName(), std::move(arguments));
  const int result = AfxWinMain(argc, argv);
  plat::ui::SetFileDialogService(nullptr);
  return result;
}
