/*
 * Thin calls into the dynamic loader, with null modules turned away first.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

namespace plat {

void* LoadLibrary(const std::string& nameOrPath) { return ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* GetProcAddress(void* module, const char* name) {
  // With glibc a null handle means RTLD_DEFAULT, which would search the whole program.
  return module && name ? ::dlsym(module, name) : nullptr;
}

bool FreeLibrary(void* module) { return module && ::dlclose(module) == 0; }

std::string LastLibraryError() {
  const char* error = ::dlerror();
  return error ? std::string(error) : std::string();
}

}  // namespace plat
