// Outside references of the tests: when a missing one fails or skips, and how programs are found.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using orvtest::ScopedEnv;

// What a reference check records in the running test.
struct Outcome {
  bool returned = false;  // the value of ORVTEST_HAVE_REFERENCE
  bool reached = false;   // the code after ORVTEST_REQUIRE_REFERENCE ran
  std::vector<::testing::TestPartResult> results;
};

// The check leaves the function it stands in when the reference is missing. It has this function
// to itself so that Check can carry on and see whether reached was set.
void Guarded(bool available, bool* reached) {
  ORVTEST_REQUIRE_REFERENCE(available, "frobtool");
  *reached = true;
}

// Runs both forms of the check under fake reporters, which catch the failure or skip that would
// otherwise count against the running test. Each reporter lives in its own block: the real one
// must be back before the EXPECT_EQ below, or a mismatch there would be swallowed too.
Outcome Check(bool available) {
  ::testing::TestPartResultArray have, require;
  Outcome out;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &have);
    out.returned = ORVTEST_HAVE_REFERENCE(available, "frobtool");
  }
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &require);
    Guarded(available, &out.reached);
  }
  // Both forms record the same thing.
  EXPECT_EQ(have.size(), require.size());
  // One list is enough for the caller: the other form is compared by count only.
  for (int i = 0; i < have.size(); ++i) out.results.push_back(have.GetTestPartResult(i));
  return out;
}

TEST(References, MissingOneFailsWhenRequiredAndIsSkippedOtherwise) {
  // CI counts when it holds any text, while the second variable does not count when it is "0".
  // Either one suffices, so an empty CI does not cancel a "1" in the other.
  const struct {
    const char* what;
    const char* ci;
    const char* require;
    bool fails;
  } cases[] = {
      {"neither set", nullptr, nullptr, false},
      {"CI set", "true", nullptr, true},
      {"CI with any text", "1", nullptr, true},
      {"CI empty", "", nullptr, false},
      {"asked for", nullptr, "1", true},
      {"asked for with 0", nullptr, "0", false},
      {"CI empty, asked for", "", "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are given in every case, so a CI value already in the environment cannot
    // decide the result.
    const ScopedEnv ci("CI", c.ci), require("ORVELLA_REQUIRE_REFERENCES", c.require);
    EXPECT_EQ(orvtest::ReferencesRequired(), c.fails);

    const Outcome missing = Check(false);
    EXPECT_FALSE(missing.returned);
    EXPECT_FALSE(missing.reached);
    // Has to be an ASSERT, as the next line reads the first element.
    ASSERT_EQ(missing.results.size(), 1u);
    const auto& r = missing.results[0];
    EXPECT_EQ(r.type(), c.fails ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip);
    EXPECT_NE(std::string(r.message()).find("Outside reference missing: frobtool"), std::string::npos) << r.message();
    EXPECT_EQ(std::string(r.file_name()), __FILE__);  // reported where the check stands

    const Outcome present = Check(true);
    EXPECT_TRUE(present.returned);
    EXPECT_TRUE(present.reached);
    EXPECT_TRUE(present.results.empty());
  }
}

TEST(References, ProgramsAreLookedUpOnThePath) {
  const fs::path dir = orvtest::MakeTempDir("bin"), other = orvtest::MakeTempDir("bin");
  // The permissions are set after the file is written, so the process's umask has no say in which
  // execute bits it ends up with.
  auto make = [](const fs::path& path, fs::perms perms) {
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, perms);
  };
  make(dir / "tool", fs::perms::owner_all);
  make(dir / "data", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir / "folder");
  // The folder gets the execute bit as well, so a lookup that tested nothing else would take it
  // for a program.
  fs::permissions(dir / "folder", fs::perms::owner_all);
  make(other / "late", fs::perms::owner_all);
  // The middle folder does not exist; the search has to go past it to find "late" in the last one.
  const std::string path = dir.string() + ":" + (dir / "none").string() + ":" + other.string();
  const ScopedEnv env("PATH", path.c_str());

  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {"tool", true},
      {"late", true},             // in the last folder of PATH
      {"data", false},            // not executable
      {"folder", false},          // a folder, not a program
      {"missing", false},
      {"sh", false},              // only PATH is searched
      {"", false},
      {(dir / "tool").string(), true},   // a path names the file itself
      {(dir / "data").string(), false},
      {(other / "tool").string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(orvtest::HaveProgram(c.name), c.found) << c.name;
}

TEST(References, PythonModulesAreImportedByDebiansPython) {
  // Without the interpreter the two EXPECT_FALSE lines below would hold for the wrong reason.
  ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
  EXPECT_TRUE(orvtest::HavePythonModules("sys"));
  EXPECT_TRUE(orvtest::HavePythonModules("sys, struct"));
  EXPECT_FALSE(orvtest::HavePythonModules("orvella_no_such_module"));
  // One module that cannot be imported makes the whole list fail, even after one that can.
  EXPECT_FALSE(orvtest::HavePythonModules("sys, orvella_no_such_module"));
  // Only the wording is compared here; whether numpy is installed plays no part in the expected
  // text.
  EXPECT_EQ(orvtest::PythonReference("numpy"), "/usr/bin/python3 with the modules numpy");
}

}  // namespace
