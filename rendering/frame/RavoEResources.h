// Resources the rendering library carries inside its own module, found by type and numeric
// identifier as FindResource, LoadResource and LockResource find them: the bytes stay in the
// module's read-only data for the life of the process, so the view never dangles and needs no
// release. Type names compare without regard to ASCII case ("STL" and "stl" are one type).
//
//   std::string_view stl = FindRavoEResource(kRavoEResourceTypeStl, kRavoEHumanHeadStlId);
#pragma once
#include <string_view>

// The human-head model of the orientation indicator: a binary STL file.
inline constexpr std::string_view kRavoEResourceTypeStl = "STL";
inline constexpr int kRavoEHumanHeadStlId = 1000;

// The resource's bytes, or an empty view when the module holds no such resource.
std::string_view FindRavoEResource(std::string_view type, int id);
