// Vector text of the viewer's XML elements: three numbers joined by a separator. The viewer writes
// "%.15f" joined by "," without blanks, e.g. "0.000000000000000,1.000000000000000,0.000000000000000".
// Reading splits at the separator, appends "0" parts until there are three, and reads the first
// three in the C locale; a part that is not a number reads as 0, parts past the third are ignored.
#pragma once
#include <string>

#include "geometry/Vector3D.h"

using C3DVectorD = CVector3D<double>;

// numberFormat is one printf conversion of a double (e.g. L"%.15f").
std::wstring FormatVectorText(const C3DVectorD& v, const std::wstring& separator = L",",
                              const std::wstring& numberFormat = L"%.15f");
C3DVectorD ParseVectorText(const std::wstring& text, const std::wstring& separator = L",");
C3DVectorD ParseVectorTextA(const std::string& text, const std::string& separator = ",");
