// Shared pieces of the filter tests: Debian's Python references, raw files, seeded random images
// and libQuillon.so loaded by path with its eight exports.
#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filters/QuillonExports.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace filtertest {

namespace fs = std::filesystem;
using orvtest::Quote;
using orvtest::RunCommand;

inline constexpr const char* kNumpy = "numpy";
inline constexpr const char* kScipy = "numpy, scipy.ndimage";

// Runs a reference script of tests/scripts with /usr/bin/python3; its exit code.
inline int Python(const std::string& script, const std::string& args, std::string* output = nullptr) {
  std::string command = orvtest::kPython;  // appended, not chained: GCC 12 misreads the + here
  // The arguments go to the shell as they are, so callers must Quote paths themselves. The
  // redirection puts the script's error text into the output as well.
  command.append(" ").append(orvtest::Script(script)).append(" ").append(args).append(" 2>&1");
  return RunCommand(command, output);
}

// Writes the elements as they lie in memory, with no header or count, so T must be trivially
// copyable and the reader must know type and shape.
template <class T>
void WriteRaw(const fs::path& path, const std::vector<T>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(T)));
}

template <class T>
std::vector<T> ReadRaw(const fs::path& path) {
  const std::string bytes = orvtest::ReadFile(path);
  // The count is rounded down: 10 bytes read as float give 2 elements and the last 2 bytes are
  // dropped. Callers should check the size before they index.
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::copy_n(bytes.data(), out.size() * sizeof(T), reinterpret_cast<char*>(out.data()));
  return out;
}

// Seeded uniform values 0 .. max.
template <class T>
std::vector<T> RandomPixels(std::size_t count, unsigned seed, int max) {
  // Values are drawn as int and then narrowed, so max must not be negative and must fit T.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(0, max);
  std::vector<T> out(count);
  for (T& v : out) v = static_cast<T>(dist(rng));
  return out;
}

// The eight exports of the real library, loaded by path from the build's program folder.
struct QuillonLibrary {
  QuillonLibrary() {
    std::string path = ORVELLA_BIN_DIR;  // appended, not chained: GCC 12 misreads the + here (-Warray-bounds)
    path += "/libQuillon.so";
    // RTLD_NOW resolves the library's function references here, so an unresolved one fails the
    // load and not a later call. RTLD_LOCAL keeps its symbols out of later lookups by other
    // libraries.
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // With glibc a null handle means RTLD_DEFAULT, and dlsym would then search the program itself.
    // Leaving here keeps all pointers null, which Complete reports.
    if (!handle) return;
    // The type comes from the declaration in the header, while the string must match the exported
    // symbol letter for letter.
    filter16 = Bind<decltype(&FilterFor16bitByQuillon)>("FilterFor16bitByQuillon");
    filter8 = Bind<decltype(&FilterFor8bitByQuillon)>("FilterFor8bitByQuillon");
    filterColor = Bind<decltype(&FilterForColorByQuillon)>("FilterForColorByQuillon");
    gamma16 = Bind<decltype(&GammaFor16bitByQuillon)>("GammaFor16bitByQuillon");
    gamma8 = Bind<decltype(&GammaFor8bitByQuillon)>("GammaFor8bitByQuillon");
    equalize16 = Bind<decltype(&EqulizeHistogramFor16bitByQuillon)>("EqulizeHistogramFor16bitByQuillon");
    equalize8 = Bind<decltype(&EqulizeHistogramFor8bitByQuillon)>("EqulizeHistogramFor8bitByQuillon");
    equalizeColor = Bind<decltype(&EqulizeHistogramForColorByQuillon)>("EqulizeHistogramForColorByQuillon");
  }
  // The bound pointers are dead once the library is closed, so the object must outlive every call
  // through them.
  ~QuillonLibrary() {
    if (handle) ::dlclose(handle);
  }
  // A copy would close the same handle twice.
  QuillonLibrary(const QuillonLibrary&) = delete;
  QuillonLibrary& operator=(const QuillonLibrary&) = delete;

  bool Complete() const {
    return handle && filter16 && filter8 && filterColor && gamma16 && gamma8 && equalize16 && equalize8 &&
           equalizeColor;
  }

  template <class F>
  F Bind(const char* name) {
    // A missing symbol gives null. The cast checks nothing, so F must be the function's real type.
    return reinterpret_cast<F>(::dlsym(handle, name));
  }

  void* handle = nullptr;
  decltype(&FilterFor16bitByQuillon) filter16 = nullptr;
  decltype(&FilterFor8bitByQuillon) filter8 = nullptr;
  decltype(&FilterForColorByQuillon) filterColor = nullptr;
  decltype(&GammaFor16bitByQuillon) gamma16 = nullptr;
  decltype(&GammaFor8bitByQuillon) gamma8 = nullptr;
  decltype(&EqulizeHistogramFor16bitByQuillon) equalize16 = nullptr;
  decltype(&EqulizeHistogramFor8bitByQuillon) equalize8 = nullptr;
  decltype(&EqulizeHistogramForColorByQuillon) equalizeColor = nullptr;
};

}  // namespace filtertest
