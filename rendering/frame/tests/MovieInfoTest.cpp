// CMovieInfo read from its element: the number forms (a point whatever the process locale, digits
// up to the first other character), the "strhexw" path with a short last group, and missing
// values reading as 0 or empty.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "rendering/frame/MovieInfo.h"

namespace {

CNode MiElement(const std::vector<std::pair<std::string, std::string>>& values) {
  CNode node("CMovieInfo");
  for (const auto& [name, value] : values) node.GetOrCreatePath(name).Attribute("value").AssignValue(value);
  return node;
}

TEST(MovieInfo, ReadsEveryValueInItsTextForm) {
  // The tests run under a comma-decimal locale: "-90.5" must still read with its fraction.
  CMovieInfo info;
  info.FromNode(MiElement({{"strhexwstrFilePath", "0043003A005C"},
                           {"iFramesPerSecond", "15fps"},
                           {"isecMovieLength", "-3"},
                           {"iFrameSize", " 256"},
                           {"iMovieType", "1"},
                           {"ddegreeAngleStart", "-90.5"},
                           {"ddegreeAngleEnd", "1e2"},
                           {"uiDynamicCut", "4"}}));
  EXPECT_EQ(info.m_wstrFilePath, L"C:\\");
  EXPECT_EQ(info.iFramesPerSecond, 15);
  EXPECT_EQ(info.isecMovieLength, -3);
  EXPECT_EQ(info.iFrameSize, 256);
  EXPECT_EQ(info.iMovieType, 1);
  EXPECT_EQ(info.ddegreeAngleStart, -90.5);
  EXPECT_EQ(info.ddegreeAngleEnd, 100.0);
  EXPECT_EQ(info.uiDynamicCut, 4u);
}

TEST(MovieInfo, UnreadableAndMissingValuesAreZeroOrEmpty) {
  struct Case {
    const char* what;
    CNode element;
    std::wstring path;
    int fps;
    std::uint32_t cut;
  };
  const Case cases[] = {
      {"letters and a short last group", MiElement({{"strhexwstrFilePath", "004341"}, {"iFramesPerSecond", "fps"},
                                                    {"ddegreeAngleStart", "abc"}, {"uiDynamicCut", "-1"}}),
       L"CA", 0, 4294967295u},
      {"children without values", MiElement({{"iFramesPerSecond", ""}, {"ddegreeAngleStart", ""}}), L"", 0, 0u},
      {"no children", CNode("CMovieInfo"), L"", 0, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMovieInfo info;
    info.iMovieType = 7;
    info.ddegreeAngleEnd = 5;
    info.FromNode(c.element);
    EXPECT_EQ(info.m_wstrFilePath, c.path);
    EXPECT_EQ(info.iFramesPerSecond, c.fps);
    EXPECT_EQ(info.uiDynamicCut, c.cut);
    EXPECT_EQ(info.ddegreeAngleStart, 0.0);
    EXPECT_EQ(info.ddegreeAngleEnd, 0.0);
    EXPECT_EQ(info.iMovieType, 0);
    EXPECT_EQ(info.isecMovieLength, 0);
    EXPECT_EQ(info.iFrameSize, 0);
  }
}

}  // namespace
