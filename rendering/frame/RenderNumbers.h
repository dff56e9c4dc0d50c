// Library-wide render numbers: every volume render and every slice render of the process gets a
// distinct number, taken under its mutex; the rendering itself runs outside the mutex.
#pragma once
#include <cstdint>
#include <mutex>

extern std::mutex g_mutexRavoRender;
extern std::mutex g_mutexSliceRender;

// The number of this volume render (0 first), then the counter moves on.
std::int64_t NextRenderNumber();
// The same for slice renders.
std::int64_t NextSliceRenderNumber();
// The serial number of a slice job or a synchronous slice: the slice counter above (same counter,
// same mutex, waiting without limit) as 32 bits.
std::uint32_t NextRenderSerial();
// The serial number of a volume render job, a synchronous volume render or a movie frame: the
// volume counter, under g_mutexRavoRender, as 32 bits.
std::uint32_t NextRavoRenderSerial();
