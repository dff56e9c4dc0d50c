// Resources the main viewer's program carries, found by type and numeric identifier as
// FindResource finds them (type names compare without regard to ASCII case). The bytes live for
// the whole process; an empty view when there is no such resource.
//   "STL" 538: the human-head model of the 3D scene, a binary STL file (the same mesh the
//   rendering library carries).
#pragma once
#include <string_view>

inline constexpr int kHumanHeadStlResourceId = 538;

std::string_view FindViewerResource(std::string_view type, int id);
