/*
 * Starts VTK's SMP pool before asking for the estimate, so the estimate reflects the requested
 * count.
 */
#include "VtkThreads.h"

#include <vtkSMPTools.h>

namespace benchvtk {

std::string InitializeSmp(int threads, int& estimatedThreads) {
  vtkSMPTools::Initialize(threads);
  estimatedThreads = vtkSMPTools::GetEstimatedNumberOfThreads();
  return vtkSMPTools::GetBackend();
}

}  // namespace benchvtk
