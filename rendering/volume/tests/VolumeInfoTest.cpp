// Additional volume information: node form written and read back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "rendering/volume/AdditionalVolumeInfo.h"

namespace {

CNode ParseNode(const std::string& body) {
  std::istringstream in(body);
  return CNode(in);
}

// Names come back in stored order, so comparing the list checks the order of the children as well
// as their presence.
std::vector<std::string> ChildNames(const CNode& node) {
  std::vector<std::string> names;
  for (const CNode& c : node.Children()) names.push_back(c.GetName());
  return names;
}

}  // namespace

TEST(VolumeInfo, ReadingTheNodeForm) {
  struct Case {
    const char* what;
    const char* body;
    bool valid;
    const char* reconstruction;
    double current;
  };
  // The root's name plays no part in reading: both CAdditionalVolumeInfo and X are accepted. A
  // validity of 2 reads as true. The text "yes" reads as false, yet its sibling R1 is still
  // loaded, so one bad value does not end the reading.
  const Case cases[] = {
      {"no children", "<CAdditionalVolumeInfo/>", false, "", 0.0},
      {"valid 2 and a current", R"(<X><bIsValid value="2"/><tfmaTubeCurrent value="5.5"/></X>)", true, "", 5.5},
      {"validity that is not a number", R"(<X><bIsValid value="yes"/><strReconstructionFilterId value="R1"/></X>)",
       false, "R1", 0.0},
      {"children without values", R"(<X><bIsValid/><strReconstructionFilterId/><tfmaTubeCurrent/></X>)", false, "",
       0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The object starts with validity true, an old filter id and an old Misc child, none of which
    // the bodies supply. The expectations therefore fail if FromNode only overlays what it finds
    // instead of resetting the rest.
    CAdditionalVolumeInfo info(true);
    info.m_strVolumeFilterId = "old";
    info.m_nodeMisc.GetOrCreatePath("old");
    info.FromNode(ParseNode(c.body));
    EXPECT_EQ(info.m_bIsValid, c.valid);
    EXPECT_EQ(info.m_strReconstructionFilterId, c.reconstruction);
    EXPECT_EQ(info.m_strVolumeFilterId, "");
    EXPECT_EQ(info.m_tfmaTubeCurrent, c.current);
    EXPECT_EQ(info.m_tfkvTubeVoltage, 0.0);
    EXPECT_EQ(info.m_nodeMisc.GetName(), "Misc");
    EXPECT_TRUE(info.m_nodeMisc.Children().empty());
  }
}

TEST(VolumeInfo, WritingAndReadingBack) {
  CAdditionalVolumeInfo info(true);
  info.m_strReconstructionFilterId = "RF";
  info.m_strAcquisitionModeId = "AM";
  info.m_tfmaTubeCurrent = 6.3;
  info.m_tfkvTubeVoltage = 1234567.0;  // "%g" keeps six digits
  CNode node("ignored");
  // Strings still empty and a Misc without children are left out, which leaves five of the eight
  // possible children.
  EXPECT_EQ(ChildNames(info.ToNode(node)), (std::vector<std::string>{"bIsValid", "strReconstructionFilterId",
                                                                      "strAcquisitionModeId", "tfmaTubeCurrent",
                                                                      "tfkvTubeVoltage"}));
  EXPECT_EQ(node.GetName(), "CAdditionalVolumeInfo");
  EXPECT_EQ(node.FindChild("bIsValid")->GetAttribute("value").GetValue(), "1");
  EXPECT_EQ(node.FindChild("tfkvTubeVoltage")->GetAttribute("value").GetValue(), "1.23457e+06");

  info.m_strArtifactReductionId = "AR";
  info.m_strVolumeFilterId = "VF";
  info.m_nodeMisc.GetOrCreatePath("Detector").Attribute("value").AssignValue("D-7");
  // The same node is filled a second time. Eight children, not 5 + 8 = 13, show that ToNode
  // replaces the earlier content.
  const std::string text = info.ToNode(node).WriteXmlString();
  EXPECT_EQ(ChildNames(node).size(), 8u);
  // Set last but written third: the writer fixes the order, not the order of assignment.
  EXPECT_EQ(ChildNames(node)[2], "strArtifactReductionId");
  EXPECT_EQ(ChildNames(node).back(), "Misc");
  EXPECT_EQ(node.Children().back().GetParent(), &node);

  CAdditionalVolumeInfo back;
  back.FromNode(ParseNode(text));
  EXPECT_TRUE(back.m_bIsValid);
  EXPECT_EQ(back.m_strReconstructionFilterId, "RF");
  EXPECT_EQ(back.m_strArtifactReductionId, "AR");
  EXPECT_EQ(back.m_strVolumeFilterId, "VF");
  EXPECT_EQ(back.m_strAcquisitionModeId, "AM");
  // 6.3 fits in six digits, so it returns exactly, while the voltage returns as the rounded
  // 1234570.
  EXPECT_EQ(back.m_tfmaTubeCurrent, 6.3);
  EXPECT_EQ(back.m_tfkvTubeVoltage, 1234570.0);
  EXPECT_EQ(back.m_nodeMisc.GetCopyByPath("Detector").GetAttribute("value").GetValue(), "D-7");

  // Assignment copies the Misc tree deeply.
  CAdditionalVolumeInfo copy;
  copy = back;
  // The source is emptied before the copy is read, so children shared between the two would show
  // up as a missing D-7.
  back.m_nodeMisc.Clear();
  EXPECT_EQ(copy.m_nodeMisc.GetCopyByPath("Detector").GetAttribute("value").GetValue(), "D-7");
}
