// Export control of libKorvolink.so: the library is compiled with hidden visibility, and only the
// classes marked KORVOLINK_API (CKorvolink and CCtTaskDirectoryCacheDLL) are seen by its users.
#pragma once

#define KORVOLINK_API __attribute__((visibility("default")))
