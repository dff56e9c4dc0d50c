// Debug console stand-in. Attaching to the parent's console means using the controlling terminal
// (/dev/tty); a new console is a text file in the runtime folder that a terminal can follow with
// "tail -f". "CON" names whichever of the two is open.
#pragma once
#include <string>

namespace plat {

bool AttachParentConsole();
bool AllocConsole();
// False (errno set) when no console is open.
bool FreeConsole();
// The device that "CON" stands for now; empty when no console is open.
std::string ConsoleDevice();

}  // namespace plat
