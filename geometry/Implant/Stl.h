// STL, the implant mesh exchange form: binary STL read and written (little-endian, an 80-byte header
// that readers ignore, the 32-bit facet count at byte 80, 50-byte records from byte 84: normal and
// three vertices as float32, a 16-bit attribute written 0), ASCII STL read, and the binary STL of a
// custom implant body built from its two radii and two lengths.
//   Readers empty the facet list first and keep the vertex order; stored normals are taken, divided
//   by their length (a zero-length normal stays (0, 0, 0)), never recomputed.
//   ASCII STL is read line by line (at most 255 characters a line; a longer line is read as several):
//   a first line holding "solid", then per facet seven lines: "facet normal nx ny nz", a skipped
//   line, three "vertex x y z" lines, two skipped lines; a line holding "endsolid" in the place of a
//   facet line, or the end of the text there, ends the data. The end of the text inside a facet
//   fails and keeps the facets read before (a facet counts once its third vertex is read). Numbers
//   are read in the C locale; a number that cannot be read is 0.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "geometry/GeometricObject.h"

// The header text every writer of the system puts first.
inline constexpr const char* kStlHeaderText = "BINARYSTL";

// False when the bytes are fewer than 84 or than 84 + 50 * count (the list is then empty).
bool ParseBinarySTL(const std::string& bytes, std::vector<CFacet>& facets);
bool ParseBinarySTL(const void* bytes, std::size_t size, std::vector<CFacet>& facets);
bool ParseAsciiSTL(const std::string& bytes, std::vector<CFacet>& facets);
// The first line holds "solid" and the second "facet" or "endsolid".
bool IsAsciiSTL(const std::string& bytes);
// 84 + 50 * count bytes: the header text (cut at 80 bytes) padded with zero bytes, the count and the
// facets narrowed to float32.
std::string WriteBinarySTL(const std::vector<CFacet>& facets, const std::string& header = kStlHeaderText);

// A custom implant body about its own x axis: a cylinder of the upper radius from x = -H to
// x = e, a frustum to the lower radius from e to H (H = (upper + lower length) / 2,
// e = (upper - lower length) / 2), closed by discs at both ends; six facets per segment (lower
// disc, upper disc, two cylinder and two frustum facets), so 6 * segments facets also when a part has
// zero length (zero-area facets get the normal (0, 0, 0)). Segments 0 or less: no facets.
std::string BuildParametricImplantSTL(double upperRadius, double lowerRadius, double upperLength,
                                      double lowerLength, int segments);
