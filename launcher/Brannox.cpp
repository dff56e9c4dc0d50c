// Brannox: starts the build of TARGET_FILE_NAME that the export carries beside it and ends.
// Arguments are ignored.
#include "launcher/Launcher.h"

int main() { return brannox::RunLauncher(TARGET_FILE_NAME); }
