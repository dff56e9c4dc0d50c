/*
 * Maps a cursor resource number to a standard system cursor; sculpt, magnifier and snapshot share
 * the cross, and an unknown number gets the arrow.
 */
#include "viewer/xyz/RavoCursors.h"

HCURSOR LoadRavoCursor(int iResource) {
  // The nearest system shapes.
  switch (iResource) {
    case kCursorRotate: return LoadCursor(nullptr, IDC_SIZEALL);
    case kCursorPan: return LoadCursor(nullptr, IDC_HAND);
    case kCursorRoll: return LoadCursor(nullptr, IDC_SIZENESW);
    case kCursorZoom: return LoadCursor(nullptr, IDC_SIZENS);
    case kCursorSculpt:
    case kCursorMagnify:
    case kCursorSnapshot: return LoadCursor(nullptr, IDC_CROSS);
    default: return LoadCursor(nullptr, IDC_ARROW);
  }
}
