// Update hints of the document that the panels read and send.
#pragma once
#include "platform/wintypes.h"

inline constexpr LPARAM kHintRender = 0x80;
inline constexpr LPARAM kHintSelection = 0x2000;
inline constexpr LPARAM kHintSet = 0x4000;
inline constexpr LPARAM kHintUpdateControls = 0x8000;
inline constexpr LPARAM kHintSteps = 0x10000;
inline constexpr LPARAM kHintRegenerate = 0x20000;
inline constexpr LPARAM kHintVOI = 0x80000;
inline constexpr LPARAM kHint3DObjects = 0x800000;
inline constexpr LPARAM kHintColor = 0x2000000;
inline constexpr LPARAM kHintVolume = 0x10000000;
inline constexpr LPARAM kHintFilterImages = 0x40000000;
