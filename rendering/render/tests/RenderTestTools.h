// Shared pieces of the volume algorithm tests: Debian's Python with its modules, raw files, seeded
// random volumes and a thread-count guard.
#pragma once
#include <omp.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/Array3D.h"

namespace rendertest {

namespace fs = std::filesystem;

using orvtest::Quote;
using orvtest::RunCommand;

// A reference script of this folder, quoted for the shell.
inline std::string Script(const std::string& name) { return Quote(orvtest::Script(name)); }

// Runs a reference script with arguments; its standard output (and error) in output.
inline int Python(const std::string& script, const std::string& args, std::string* output = nullptr) {
  return RunCommand("/usr/bin/python3 " + Script(script) + " " + args + " 2>&1", output);
}

template <class T>
void WriteRaw(const fs::path& path, const T* data, long long count) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
}

template <class T>
std::vector<T> ReadRaw(const fs::path& path) {
  const std::string bytes = orvtest::ReadFile(path);
  std::vector<T> out(bytes.size() / sizeof(T));
  std::copy_n(bytes.data(), out.size() * sizeof(T), reinterpret_cast<char*>(out.data()));
  return out;
}

// Whitespace-separated numbers of a text.
inline std::vector<double> Numbers(const std::string& text) {
  std::istringstream s(text);
  std::vector<double> out;
  for (double d; s >> d;) out.push_back(d);
  return out;
}

// A volume over the given ranges with uniform random samples lo..hi.
template <class T>
CArray3D<T> RandomVolume(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax, int lo, int hi, unsigned seed) {
  CArray3D<T> a;
  a.SetBounds(xmin, xmax, ymin, ymax, zmin, zmax);
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(lo, hi);
  for (long long i = 0; i < a.m_llCount; ++i) a.m_ptData[i] = static_cast<T>(dist(gen));
  return a;
}

template <class T>
std::vector<T> Elements(const CArrayBase<T>& a) {
  return std::vector<T>(a.m_ptData, a.m_ptData + a.m_llCount);
}

// Sets the OpenMP team size for the scope of the object.
class ThreadCount {
 public:
  explicit ThreadCount(int n) : m_saved(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~ThreadCount() { omp_set_num_threads(m_saved); }

 private:
  int m_saved;
};

inline constexpr int kThreadCounts[] = {1, 2, 8};

}  // namespace rendertest
