// Outside references of the tests: programs (xmllint, iconv, tiffinfo, identify, ...) and Debian's
// /usr/bin/python3 with its modules, which check what our code writes or computes. A missing
// reference fails the test, with a message naming it, when references are required (the
// environment has CI set to anything non-empty, or ORVELLA_REQUIRE_REFERENCES=1); otherwise the test
// is marked skipped. The checks that need no reference run either way: a test ends early only when
// it uses ORVTEST_REQUIRE_REFERENCE.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace orvtest {

// Debian's Python, which the references use with Debian's modules.
inline constexpr const char* kPython = "/usr/bin/python3";

// A command on a virtual X display of its own (scripts/xvfb-run.sh, ORVELLA_XVFB_RUN of the build
// files): its "-s" names the server's arguments.
extern const char* const kXvfbRun;

// True under CI (CI non-empty) or with ORVELLA_REQUIRE_REFERENCES=1.
bool ReferencesRequired();
// True when the program can be run: a name with a '/' names the file itself, any other name is
// looked up on PATH as the shell does.
bool HaveProgram(const std::string& name);
// True when /usr/bin/python3 imports every module (comma-separated: "numpy, scipy.ndimage").
// Answers are remembered for the process.
bool HavePythonModules(const std::string& modules);
// The reference name of Python modules, for the messages.
std::string PythonReference(const std::string& modules);
// The message of a missing reference, required or not.
std::string MissingReferenceText(const std::string& name, bool required);

}  // namespace orvtest

// True when `available`; otherwise the current test gets a fatal failure naming the reference (when
// references are required) or is marked skipped, and the caller carries on without the check.
#define ORVTEST_HAVE_REFERENCE(available, name)                                                        \
  ([&](bool orvtest_available_) {                                                                    \
    if (!orvtest_available_) {                                                                       \
      if (::orvtest::ReferencesRequired())                                                           \
        [&] { FAIL() << ::orvtest::MissingReferenceText(name, true); }();                           \
      else                                                                                           \
        [&] { GTEST_SKIP() << ::orvtest::MissingReferenceText(name, false); }();                    \
    }                                                                                                \
    return orvtest_available_;                                                                       \
  }(available))

// Returns from the calling function (a test body, SetUp or a void helper) when the reference is
// missing, after recording the failure or the skip. In SetUp either one keeps the test body from
// running.
#define ORVTEST_REQUIRE_REFERENCE(available, name) \
  if (!ORVTEST_HAVE_REFERENCE(available, name))    \
    return;                                        \
  else                                             \
    static_cast<void>(0)

#define ORVTEST_REQUIRE_PROGRAM(program) ORVTEST_REQUIRE_REFERENCE(::orvtest::HaveProgram(program), program)
#define ORVTEST_REQUIRE_PYTHON(modules) \
  ORVTEST_REQUIRE_REFERENCE(::orvtest::HavePythonModules(modules), ::orvtest::PythonReference(modules))
