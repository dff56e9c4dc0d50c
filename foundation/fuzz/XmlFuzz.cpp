// libFuzzer harness for the XML document: parse, read, edit, save, read back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/fuzz/XmlFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::wstring scratch = [] {
    const char* dir = std::getenv("TMPDIR");
    return plat::FromUtf8(std::string(dir ? dir : "/tmp") + "/xml-fuzz-" + std::to_string(getpid()) + ".xml");
  }();
  const std::string problem = xmlfuzz::RunOne(data, size, scratch);
  if (!problem.empty()) {
    std::fprintf(stderr, "XML fuzz problem: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
