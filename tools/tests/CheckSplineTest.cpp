// The arch sampler against scipy and numpy on random control points, through check_spline.py and
// its probe program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/testsupport/References.h"

TEST(CheckSpline, ProbeAgreesWithScipyAndNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.interpolate");
  const std::string script =
      (std::filesystem::path(ORVELLA_TEST_DATA) / ".." / ".." / "check_spline.py").lexically_normal().string();
  const std::string command = std::string(orvtest::kPython) + " '" + script + "' '" + ORVELLA_BIN_DIR + "/spline_probe' 2>&1";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("check_spline: OK"), std::string::npos) << out;
}
