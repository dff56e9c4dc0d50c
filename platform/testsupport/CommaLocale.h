// The comma-decimal process locale for tests of number text: ProcessLocale switches the whole
// process (setlocale LC_ALL) to a named locale and back to the previous one when it ends, so a test
// runs the same whatever locale its environment names. ORVTEST_UNDER_COMMA_LOCALE opens one for
// de_DE.UTF-8 after checking that the locale exists and writes "1,5"; when it does not, the test
// fails or is skipped as a missing outside reference is (References.h), naming the locale and how
// to make it. Only for the test's own thread: other threads must not read or
// write locale-dependent text while a scope changes the process locale.
#pragma once
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string>

#include "platform/testsupport/References.h"

namespace orvtest {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name) {
    const char* current = ::setlocale(LC_ALL, nullptr);
    m_previous = current ? current : "C";
    m_active = ::setlocale(LC_ALL, name) != nullptr;
  }
  ~ProcessLocale() { ::setlocale(LC_ALL, m_previous.c_str()); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  bool Active() const { return m_active; }

 private:
  std::string m_previous;
  bool m_active = false;
};

// True when the locale exists and its decimal point is ','.
inline bool HaveCommaLocale() {
  const locale_t locale = ::newlocale(LC_ALL_MASK, kCommaLocale, static_cast<locale_t>(0));
  if (!locale) return false;
  const bool comma = std::strcmp(::nl_langinfo_l(RADIXCHAR, locale), ",") == 0;
  ::freelocale(locale);
  return comma;
}

// The reference's name in the messages: the locale and how to make it.
inline std::string MissingCommaLocaleText() {
  std::string text = "the locale ";
  text += kCommaLocale;
  text += " with a decimal comma (Debian package \"locales\"; uncomment it in /etc/locale.gen and run "
          "locale-gen, as scripts/setup.sh does)";
  return text;
}

}  // namespace orvtest

// Declares `scope`, the process switched to de_DE.UTF-8 until the end of the enclosing block; when
// the locale is missing, records the failure or the skip and returns from the test body.
#define ORVTEST_UNDER_COMMA_LOCALE(scope)                                                \
  ORVTEST_REQUIRE_REFERENCE(::orvtest::HaveCommaLocale(), ::orvtest::MissingCommaLocaleText()); \
  const ::orvtest::ProcessLocale scope(::orvtest::kCommaLocale);                          \
  ASSERT_TRUE(scope.Active()) << "setlocale(LC_ALL, \"" << ::orvtest::kCommaLocale << "\") failed"
