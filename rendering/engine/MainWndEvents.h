// Event raising outside the main window's handlers.
#pragma once
#include "platform/wintypes.h"

// Hands the movie job's finished record (CCreateMovieParams*) to the library's main window;
// when the library has none the record is deleted and nothing is raised. 0.
LRESULT NotifyCreateMovieThreadEnd(WPARAM wParam, LPARAM lParam);

