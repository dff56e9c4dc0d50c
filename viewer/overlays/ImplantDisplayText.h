// The implant list texts and the library membership test the implant dialog uses.
// FormatImplantDisplayText: empty for null; a custom implant's text from FormatCustomImplantText, a
// library implant's from FormatLibraryImplantText (60 characters at most, the product line
// shortened). IsInImplantLibrary: TRUE when the implant library at the document's database path
// lists the implant's manufacturer, system, product line and model identifier; a missing or
// malformed library holds nothing. UI thread only.
#pragma once
#include <string>

class CImplantOverlay;

std::wstring FormatImplantDisplayText(const CImplantOverlay* pImplant);
bool IsInImplantLibrary(const CImplantOverlay& implant);
// The same test on a given library file.
bool IsInImplantLibrary(const CImplantOverlay& implant, const std::wstring& strLibraryPath);
