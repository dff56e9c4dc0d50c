// make_demo_task <folder> [--size NXxNYxNZ] [--voxel MM] [--noise HU] [--seed N] [--legacy]
// Writes a CT task folder holding a synthetic dental phantom: CT_0.vol (current volume file form)
// with its saved viewing state SLNR_0.xml (the SLNR layout on an arch curve along the lower arch),
// or with --legacy the older pair Volume.0 / Volume.1, and the task's status file CtStatus.csv with
// its task identifier file CtTaskId.qvd.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make_demo_task <folder> [--size NXxNYxNZ] [--voxel MM] [--noise HU] [--seed N] [--legacy]\n"
               "  defaults: --size 400x400x300 --voxel 0.25 --noise 25 --seed 1\n");
  return 2;
}

bool ParseSize(const char* text, demo::PhantomOptions& o) {
  char tail = 0;
  return std::sscanf(text, "%dx%dx%d%c", &o.nx, &o.ny, &o.nz, &tail) == 3 && o.nx > 0 && o.ny > 0 && o.nz > 0 &&
         static_cast<long long>(o.nx) * o.ny * o.nz <= 2000LL * 1000 * 1000;
}

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = plat::ParseDouble(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const plat::ClassicLocaleScope numberText;  // options and report in the C locale's number form
  demo::PhantomOptions options;
  bool legacy = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    if (arg == "--legacy") {
      legacy = true;
    } else if (arg == "--size" && next && ParseSize(next, options)) {
      ++i;
    } else if (arg == "--voxel" && next && ParseNumber(next, number) && number > 0) {
      options.voxel = number;
      ++i;
    } else if (arg == "--noise" && next && ParseNumber(next, number) && number >= 0) {
      options.noise = number;
      ++i;
    } else if (arg == "--seed" && next && ParseNumber(next, number) && number >= 0) {
      options.seed = static_cast<std::uint64_t>(number);
      ++i;
    } else {
      std::fprintf(stderr, "make_demo_task: bad option %s\n", arg.c_str());
      return Usage();
    }
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    auto files = demo::WriteDemoTask(plat::FromNativePath(argv[1]), options, legacy);
    if (!legacy) files.push_back(demo::WriteDemoViewingState(plat::FromNativePath(argv[1]), options));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Demo CT task: %d x %d x %d samples of %g mm (%.1f s)\n", options.nx, options.ny, options.nz,
                options.voxel, seconds);
    for (const auto& f : files) std::printf("  %s\n", plat::ToNativePath(f).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_task: %s\n", e.what());
    return 1;
  }
}
