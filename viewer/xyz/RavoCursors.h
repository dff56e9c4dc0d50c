// The cursors of the 3D window by resource number: rotate 440, pan 475, roll 140, zoom 518,
// sculpt 515, magnifier 148, snapshot 522: images drawn here (white strokes outlined in black),
// known by their resource number (GetCursorId). Each is a new handle (destroyed by the caller).
#pragma once
#include <cstdint>

#include "platform/ui/widgets/Cursor.h"

constexpr int kCursorRoll = 140;
constexpr int kCursorMagnify = 148;
constexpr int kCursorRotate = 440;
constexpr int kCursorPan = 475;
constexpr int kCursorSculpt = 515;
constexpr int kCursorZoom = 518;
constexpr int kCursorSnapshot = 522;

HCURSOR LoadRavoCursor(int iResource);
