// The filter library (libQuillon.so), loaded once by name at start-up. Only its two 16-bit entries
// are bound; the viewer works without them, so every user checks the entry first.
#pragma once
#include <vector>

#include "platform/wintypes.h"

// Filters the width x height pixels in place with the method the command names; 0 when done.
using PFN_FilterFor16bit = int (*)(const wchar_t* command, int width, int height, unsigned short* pixels);
// Fills the 65536 entries with the curve the command names; 0 when done.
using PFN_GammaFor16bit = int (*)(const wchar_t* command, unsigned short* table);

// The library's file name, found through the program's library search path (its own folder first).
inline constexpr const char* kFilterLibraryName = "libQuillon.so";

// Loads the library when not loaded, binds each entry not bound yet, and fills the identity table
// (even without the library). TRUE only when the library and both entries are present.
BOOL LoadFilterLibrary();
// Unloads the library when loaded; the entries are forgotten with it.
void FreeFilterLibrary();

// The bound entries (null when absent) and the 65536-entry identity table (empty before the first
// LoadFilterLibrary).
PFN_FilterFor16bit GetFilterFor16bit();
PFN_GammaFor16bit GetGammaFor16bit();
const std::vector<unsigned short>& GetIdentityTable16();
// Whether the library and both entries are present (what the filter panes ask).
bool IsFilterLibraryAvailable();

// Tests load a stand-in library from another path; by name when null.
void SetFilterLibraryPathForTesting(const char* path);
