#include "foundation/BinaryStorage/ifstreamBinary.h"

#include <sys/stat.h>

#include "platform/text/Text.h"

namespace binstore {

// File names on disk are UTF-8.
FILE* OpenWideFile(const std::wstring& path, const char* mode) {
  if (path.empty()) return nullptr;
  FILE* file = std::fopen(plat::ToUtf8(path).c_str(), mode);
  struct stat st {};
  if (file && (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(file);  // a folder opens on Linux, never on Windows
    return nullptr;
  }
  return file;
}

std::string WideToAnsi(const std::wstring& text) { return plat::WideToCodePage(text, plat::CP_ACP); }

}  // namespace binstore
