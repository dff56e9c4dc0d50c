/*
 * Formats GUIDs through one function, so new and existing identities share the same form.
 */
#include "viewer/model/GuidText.h"

#include "platform/text/NumberText.h"

std::wstring FormatGuidLower(const plat::Guid& g) {
  // The casts match %x, and the zero padding keeps the length fixed: byte 0x0a gives "0a".
  return plat::FormatText(L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(g.Data1),
                          unsigned(g.Data2), unsigned(g.Data3), unsigned(g.Data4[0]), unsigned(g.Data4[1]),
                          unsigned(g.Data4[2]), unsigned(g.Data4[3]), unsigned(g.Data4[4]),
                          unsigned(g.Data4[5]), unsigned(g.Data4[6]), unsigned(g.Data4[7]));
}

std::wstring CreateGuidString() { return FormatGuidLower(plat::NewGuid()); }
