// The target-folder check of the export dialogs: a folder that does not exist is offered for
// creation (string 490, Yes and No); Yes creates it with every missing level, and a folder that
// still does not exist is reported (string 495, error icon). TRUE only when the folder exists in
// the end. UI thread only.
#pragma once
#include <string>

#include "platform/wintypes.h"

BOOL ConfirmTargetFolder(const std::wstring& strFolder);
