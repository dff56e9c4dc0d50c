// VTK's SMP thread pool for the benchmarks: sets the backend's thread count and names the backend.
// Kept in a C++17 source of its own, as VTK 9.1's vtkSMPTools.h does not compile as C++20.
#pragma once
#include <string>

namespace benchvtk {

// vtkSMPTools::Initialize(threads); returns the backend's name and its estimated thread count.
std::string InitializeSmp(int threads, int& estimatedThreads);

}  // namespace benchvtk
