// Included first by every C++ source of a sanitizer build. GCC 12 warns falsely that members of
// std::function may be used uninitialized once the sanitizers instrument std::regex; the warning
// is switched off for these standard headers only (it follows the location of the first include).
#pragma once
#if defined(__clang__)
#include <functional>
#include <regex>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <functional>
#include <regex>
#pragma GCC diagnostic pop
#endif
