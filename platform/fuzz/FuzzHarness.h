// What a fuzz harness of one reader provides, and the helpers it may use. A harness file defines
// FuzzOne and FuzzSeeds; orvella_fuzz() builds it twice: as a libFuzzer program (FuzzDriver.cpp,
// clang fuzz builds only) and as a replay program in every test build (FuzzReplay.cpp), which runs
// the seeds and the kept inputs of tests/data/fuzz/<name>/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Runs one input through the reader (and, where we also write the format, through the writer and
// back). A broken invariant calls FUZZ_REQUIRE, which stops the process.
void FuzzOne(const std::uint8_t* data, std::size_t size);

// Small valid inputs made by our own writers.
std::vector<std::string> FuzzSeeds();

namespace orvfuzz {

[[noreturn]] void Fail(const char* file, int line, const char* what, const std::string& detail);

// Points home, settings, the registry, "Global\" named mutexes and TMPDIR into the scratch folder,
// so no input reaches the user's files. Both drivers call it before the first input.
void IsolateProcess();

// A file in this process's scratch folder (made on first use, removed at exit).
std::string ScratchPath(std::string_view name);

// A folder of that name in the scratch folder, made empty, and its path.
std::string FreshScratchFolder(std::string_view name);

// Writes the bytes to the scratch file of that name and returns its path.
std::string WriteScratch(std::string_view name, const std::uint8_t* data, std::size_t size);
std::string WriteScratch(std::string_view name, std::string_view bytes);

// The whole of a file, or empty.
std::string ReadWhole(const std::string& path);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace orvfuzz

#define FUZZ_REQUIRE(cond, detail)                                 \
  do {                                                             \
    if (!(cond)) ::orvfuzz::Fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)
