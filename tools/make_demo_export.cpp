// make_demo_export <folder> [--size NXxNYxNZ]: the demo export that Pellar opens (the dental phantom's
// three slice stacks in an image archive, with its text and series files).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "tools/demo/DemoExport.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: make_demo_export <folder> [--size NXxNYxNZ]\n  default: --size 200x200x150\n");
  return 2;
}

// "NXxNYxNZ", each 1 to 1024.
bool ParseExportSize(const std::string& text, demo::PhantomOptions& o) {
  int values[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int n = 0; n < 3; ++n) {
    // At most five digits are taken, so std::stoi cannot overflow. A sixth digit stays at end,
    // where the test for 'x' or for the end of the text refuses it.
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - pos < 5) ++end;
    if (end == pos) return false;
    values[n] = std::stoi(text.substr(pos, end - pos));
    if (values[n] < 1 || values[n] > 1024) return false;
    if (n < 2 && (end >= text.size() || text[end] != 'x')) return false;
    pos = end + 1;
    if (n == 2 && end != text.size()) return false;
  }
  // Written only once all three numbers have passed, so a refused text such as "60x50" leaves the
  // caller's sizes as they were.
  o.nx = values[0], o.ny = values[1], o.nz = values[2];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The folder must come first; an option in its place gets the usage text.
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const plat::ClassicLocaleScope numberText;
  demo::PhantomOptions options;
  options.nx = 200, options.ny = 200, options.nz = 150;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // A missing or malformed size also falls through to the error branch. When --size is repeated,
    // the last one wins.
    if (arg == "--size" && i + 1 < argc && ParseExportSize(argv[i + 1], options)) {
      ++i;
    } else {
      std::fprintf(stderr, "make_demo_export: bad option %s\n", arg.c_str());
      return Usage();
    }
  }
  // Worked out after the options because it depends on the final nx: 200 gives 0.5 mm, 400 gives
  // 0.25 mm. The same edge serves y and z, so ny and nz set the extent there.
  options.voxel = 100.0 / options.nx;  // a 100 mm field of view across
  try {
    const auto start = std::chrono::steady_clock::now();
    const auto files = demo::WriteDemoExport(plat::FromNativePath(argv[1]), options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Demo export: %d x %d x %d samples of %g mm (%.1f s)\n", options.nx, options.ny, options.nz,
                options.voxel, seconds);
    for (const auto& f : files) std::printf("  %s\n", plat::ToNativePath(f).c_str());
    return 0;
  } catch (const std::exception& e) {
    // Exit code 1 means the export failed; 2 means a bad command line.
    std::fprintf(stderr, "make_demo_export: %s\n", e.what());
    return 1;
  }
}
