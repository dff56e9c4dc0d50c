#include "foundation/BinaryStorage/ifstreamBinary.h"

#include "platform/fs/FileIO.h"
#include "platform/text/Text.h"

namespace binstore {

// File names on disk are UTF-8; a folder never opens (as on Windows).
FILE* OpenWideFile(const std::wstring& path, const char* mode) { return plat::OpenFileStream(path, mode); }

std::string WideToAnsi(const std::wstring& text) { return plat::WideToCodePage(text, plat::CP_ACP); }

}  // namespace binstore
