// A view of a 3D array that the ray caster reads: the first element, three extents and three edge
// lengths. The view never owns its elements; whoever makes a view with new deletes it. Element
// (x, y, z) lies at data[(z * ny + y) * nx + x]: the first axis varies fastest.
#pragma once
#include <cstdint>

#include "rendering/render/RenderRecords.h"

template <class T>
struct VolumeView {
  T* data = nullptr;
  std::uint64_t nx = 0;  // extents along the first (fastest), second and third axis
  std::uint64_t ny = 0;
  std::uint64_t nz = 0;
  double sx = 1.0;  // edge lengths in millimetres
  double sy = 1.0;
  double sz = 1.0;
};

// A new view of the grid's cells (null data and zero extents for an empty grid) stored in view;
// the caller owns it. Whatever view pointed to before is not deleted.
inline void MakeVolumeView(const CByteGrid3D& holder, VolumeView<unsigned char>*& view) {
  auto* made = new VolumeView<unsigned char>;
  made->data = holder.pucData;
  made->nx = holder.llDimX;
  made->ny = holder.llDimY;
  made->nz = holder.llDimZ;
  made->sx = holder.dSpacingX;
  made->sy = holder.dSpacingY;
  made->sz = holder.dSpacingZ;
  view = made;
}
