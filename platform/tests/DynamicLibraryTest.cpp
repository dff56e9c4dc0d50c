// Shared libraries loaded by name and by path: exports found, missing ones and missing libraries
// reported with the loader's text, unloading.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/testsupport/TestSupport.h"

// Loads the system's math library and calls an export through it, then provokes failures and looks
// for the name at fault in the error text. LastLibraryError hands out the pending text and clears
// it, so each failure's text is read once, into a string where it is needed again.
TEST(DynamicLibrary, LoadsByNameFindsExportsAndUnloads) {
  void* module = plat::LoadLibrary("libm.so.6");
  ASSERT_NE(module, nullptr) << plat::LastLibraryError();
  using Cos = double (*)(double);
  const auto cosine = reinterpret_cast<Cos>(plat::GetProcAddress(module, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(plat::LastLibraryError(), "");

  EXPECT_EQ(plat::GetProcAddress(module, "no_such_export_here"), nullptr);
  const std::string error = plat::LastLibraryError();
  EXPECT_NE(error.find("no_such_export_here"), std::string::npos) << error;
  EXPECT_EQ(plat::LastLibraryError(), "") << "read once";

  EXPECT_EQ(plat::GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_EQ(plat::GetProcAddress(module, nullptr), nullptr);
  EXPECT_TRUE(plat::FreeLibrary(module));
  EXPECT_FALSE(plat::FreeLibrary(nullptr));
}

TEST(DynamicLibrary, MissingOrBrokenLibrariesAreReported) {
  const auto dir = orvtest::MakeTempDir("dl");
  // A name with a slash is opened as that very path, without a search.
  const std::string missing = (dir / "libMissing.so").string();
  EXPECT_EQ(plat::LoadLibrary(missing), nullptr);
  std::string error = plat::LastLibraryError();
  EXPECT_NE(error.find("libMissing.so"), std::string::npos) << error;

  const std::string notElf = (dir / "libText.so").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load; the file exists but has no ELF header.
  std::ofstream(notElf) << "not a library";
  EXPECT_EQ(plat::LoadLibrary(notElf), nullptr);
  error = plat::LastLibraryError();
  EXPECT_NE(error.find("libText.so"), std::string::npos) << error;

  // Without a slash the loader searches its own directories, a different way to fail.
  EXPECT_EQ(plat::LoadLibrary("libNoSuchNameAnywhere.so"), nullptr);
  EXPECT_FALSE(plat::LastLibraryError().empty());
}
