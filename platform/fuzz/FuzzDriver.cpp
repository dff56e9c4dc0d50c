// libFuzzer's entry points over a harness. With ORVELLA_FUZZ_SEEDS naming a folder, the harness's
// seeds are written there first (as seed-NN), so that folder can be the run's corpus.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvfuzz::IsolateProcess();
  const char* dir = std::getenv("ORVELLA_FUZZ_SEEDS");
  if (!dir || !*dir) return 0;
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const std::string& seed : FuzzSeeds()) {
    char name[32];
    std::snprintf(name, sizeof name, "seed-%02d", n++);
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary | std::ios::trunc)
        .write(seed.data(), static_cast<std::streamsize>(seed.size()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOne(data, size);
  return 0;
}
