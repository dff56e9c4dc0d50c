// Replays a harness's seeds and every file in the folders named on the command line (inputs that
// once found a fault, kept so that the fault stays mended). Exits 0 when all ran; a failing input
// stops the process, after its name was printed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  orvfuzz::IsolateProcess();
  const std::vector<std::string> seeds = FuzzSeeds();
  if (seeds.empty()) {
    std::fprintf(stderr, "the harness made no seeds\n");
    return 1;
  }
  int n = 0;
  for (const std::string& seed : seeds) {
    std::fprintf(stderr, "seed %d (%zu bytes)\n", n++, seed.size());
    FuzzOne(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
  }
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!fs::is_directory(argv[i], ec)) continue;  // no inputs kept yet
    for (const auto& e : fs::recursive_directory_iterator(argv[i]))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::fprintf(stderr, "%s\n", file.c_str());
    const std::string bytes = orvfuzz::ReadWhole(file.string());
    FuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu seeds and %zu kept inputs\n", seeds.size(), files.size());
  return 0;
}
