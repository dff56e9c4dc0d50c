// The link's command-line switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/hostlink/KwelParams.h"

namespace {

// Each row parses a whole argument list, program name first, and reads ObjectPort with 0 as the
// default. An expected 0 therefore means either that no switch was found or that it had no usable
// number.
TEST(CommandLineParser, ReadsTheObjectPortSwitch) {
  struct Case {
    const char* what;
    std::vector<std::wstring> arguments;
    int iPort;
  };
  // The switch sits at index 100, so it is the 101st argument and just past the limit. A parser
  // that looked one argument too far would return 9 here.
  std::vector<std::wstring> many(101, L"x");
  many[0] = L"Voxa";
  many[100] = L"-ObjectPort:9";
  const std::vector<Case> cases = {
      {"colon", {L"Voxa", L"-ObjectPort:5000"}, 5000},
      {"next argument, other case and switch character", {L"Voxa", L"/objectport", L"5000"}, 5000},
      {"followed by another switch", {L"Voxa", L"-ObjectPort", L"-UserPort:7"}, 0},
      {"colon and nothing", {L"Voxa", L"-ObjectPort:", L"12"}, 0},
      {"not a number", {L"Voxa", L"-ObjectPort:abc"}, 0},
      {"empty argument is no value", {L"Voxa", L"-ObjectPort", L"", L"12"}, 0},
      {"longer name", {L"Voxa", L"-ObjectPortX", L"12"}, 0},
      {"longer name after a colon argument", {L"Voxa", L"-UserPort:1", L"-ObjectPortX", L"12"}, 12},
      {"the program is no switch", {L"-ObjectPort:3"}, 0},
      {"beyond the first 100 arguments", many, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CCommandLineParser parser(L"-/", c.arguments);
    EXPECT_EQ(parser.GetInt(L"ObjectPort", 0), c.iPort);
  }
}

TEST(CommandLineParser, FindsSwitchesByNamePrefixAndCase) {
  const CCommandLineParser parser(L"-/", {L"Voxa", L"file", L"-UserPort:7", L"/ObjectPort", L"5000"});
  EXPECT_EQ(parser.FindSwitch(L"-UserPort"), 2u);  // a leading switch character is dropped
  EXPECT_EQ(parser.FindSwitch(L"Object*"), 3u);
  // The second argument asks for an exact match of case, which objectport fails against
  // ObjectPort.
  EXPECT_EQ(parser.FindSwitch(L"objectport", true), 0u);
  // Index 0 can stand for "not found" because it is the program's own name, which never counts as
  // a switch.
  EXPECT_EQ(parser.FindSwitch(L""), 0u);
  EXPECT_EQ(parser.GetString(L"Missing", L"dflt"), L"dflt");
  EXPECT_EQ(parser.GetInt(L"Missing", -3), -3);
  EXPECT_EQ(parser.GetCommandLine(), L"Voxa file -UserPort:7 /ObjectPort 5000");
}

TEST(CommandLineParser, ReadsTheProcessArguments) {
  const std::vector<std::wstring> arguments = CCommandLineParser::ReadProcessArguments();
  ASSERT_FALSE(arguments.empty());
  // This ties the test to the name of its executable; renaming the binary makes it fail.
  EXPECT_NE(arguments[0].find(L"viewer_hostlink_tests"), std::wstring::npos);
}

}  // namespace
