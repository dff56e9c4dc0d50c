// The programs' message boxes: QMessageBox with the icon, buttons and default button of the
// Windows box type. Esc answers Cancel when the box has one, OK for an OK-only box, and does
// nothing otherwise.
#pragma once
#include "platform/ui/core/MessageBox.h"

namespace plat::ui {

class QtMessageBoxService : public IMessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override;
};

// Makes a process-wide QtMessageBoxService the process's message-box service.
void InstallQtMessageBoxService();

}  // namespace plat::ui
