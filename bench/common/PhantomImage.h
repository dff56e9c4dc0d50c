// The demo phantom as a VTK image (short samples, unit spacing, x fastest), for the VTK peers of
// the benchmarks that run on the phantom.
#pragma once
#ifdef ORVELLA_BENCH_VTK
#include <vtkImageData.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/demo/DentalPhantom.h"

namespace benchcommon {

// A new image (reference count 1) of the phantom's samples.
inline vtkImageData* NewPhantomImage(const demo::PhantomOptions& o) {
  vtkImageData* im = vtkImageData::New();
  im->SetDimensions(o.nx, o.ny, o.nz);
  im->SetSpacing(1, 1, 1);
  im->SetOrigin(0, 0, 0);
  im->AllocateScalars(VTK_SHORT, 1);
  auto* p = static_cast<short*>(im->GetScalarPointer());
  const demo::CDentalPhantom phantom(o);
  std::vector<std::int16_t> plane(static_cast<std::size_t>(o.nx) * o.nz);
  for (int j = 0; j < o.ny; ++j) {
    phantom.FillPlanes(j, 1, plane.data());  // x rows, z fastest
    for (int i = 0; i < o.nx; ++i)
      for (int k = 0; k < o.nz; ++k)
        p[(static_cast<std::size_t>(k) * o.ny + j) * o.nx + i] = plane[static_cast<std::size_t>(i) * o.nz + k];
  }
  return im;
}

}  // namespace benchcommon
#endif
