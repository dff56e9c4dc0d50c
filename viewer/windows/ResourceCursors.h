// The program's own cursors by resource number: rotate 440, pan 475, roll 140, zoom 518, sculpt
// 515, magnifier 148, snapshot 522, move 520, measure 516, draw 517, erase 521: images drawn here (white strokes outlined in black),
// known by their resource number (GetCursorId). Each is a new handle (destroyed by the caller); an
// unknown number gives the system arrow.
#pragma once
#include <cstdint>

#include "platform/ui/widgets/Cursor.h"

constexpr int kCursorRoll = 140;
constexpr int kCursorMagnify = 148;
constexpr int kCursorRotate = 440;
constexpr int kCursorPan = 475;
constexpr int kCursorSculpt = 515;
constexpr int kCursorMeasure = 516;
constexpr int kCursorDraw = 517;
constexpr int kCursorZoom = 518;
constexpr int kCursorMove = 520;
constexpr int kCursorErase = 521;
constexpr int kCursorSnapshot = 522;

class QImage;

HCURSOR LoadResourceCursor(int iResource);
// The image a cursor of the program shows (null for an unknown number); GUI thread only.
QImage ResourceCursorImage(int iResource);
