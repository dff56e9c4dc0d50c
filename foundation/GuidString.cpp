/*
 * Formats a GUID's fields as fixed-width, zero-filled text.
 */
#include "foundation/GuidString.h"

#include <cinttypes>

#include "platform/text/NumberText.h"

std::string MakeGuidString() { return MakeGuidString(plat::NewGuid()); }

std::string MakeGuidString(const plat::Guid& guid) {
  const std::uint8_t* d = guid.Data4;
  // Data2 = 0xAB gives "00AB" and Data3 = 0xAB gives "00ab"; the casts supply the unsigned int
  // that %X and %x expect.
  return plat::FormatText("{%08" PRIX32 "-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                          static_cast<unsigned>(guid.Data2), static_cast<unsigned>(guid.Data3), d[0], d[1], d[2],
                          d[3], d[4], d[5], d[6], d[7]);
}
