// Shared libraries loaded by name or path at run time, as Windows' LoadLibrary, GetProcAddress
// and FreeLibrary: dlopen with every symbol bound at once (RTLD_NOW) and kept to the library
// (RTLD_LOCAL). A name without '/' is found as the dynamic linker finds it (the program's RPATH,
// $ORIGIN beside the programs, LD_LIBRARY_PATH, the system folders); a path is taken as it is.
// Failures answer null or false; LastLibraryError then gives the loader's text of the last
// failure on this thread (and forgets it), empty when there was none.
#pragma once
#include <string>

namespace plat {

void* LoadLibrary(const std::string& nameOrPath);
// The address of an exported symbol; null when the module is null or does not export it.
void* GetProcAddress(void* module, const char* name);
// Unloads a module (the system keeps it while other loads hold it); false for a null module or
// when the loader refuses.
bool FreeLibrary(void* module);
std::string LastLibraryError();

}  // namespace plat
