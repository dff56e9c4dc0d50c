// Fuzz harness of the movie request of "CreateMovie": the binary parameter record read as the
// command handlers read it (CRavoDRequest), its "CMovieInfo" element into a CMovieInfo and its
// camera vectors checked as the handler checks them. Whatever was read is written back in the
// request's own forms and read again: both reads must agree.
#include <cmath>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/frame/MovieInfo.h"

namespace {

void SetChildValue(CNode& node, const char* name, const std::string& text) {
  CNode child(name);
  child.Attribute("value").AssignValue(text);
  node.AddChild(child);
}

// Equal values; a value without a finite text form (the viewer never sends one) is not compared.
bool SameReal(double a, double b) { return !std::isfinite(a) || a == b; }

void CheckRoundTrip(const CMovieInfo& info) {
  CNode node("CMovieInfo");
  CNode path("strhexwstrFilePath");
  path.Attribute("value").SetHexWide(info.m_wstrFilePath);
  node.AddChild(path);
  SetChildValue(node, "iFramesPerSecond", std::to_string(info.iFramesPerSecond));
  SetChildValue(node, "isecMovieLength", std::to_string(info.isecMovieLength));
  SetChildValue(node, "iFrameSize", std::to_string(info.iFrameSize));
  SetChildValue(node, "iMovieType", std::to_string(info.iMovieType));
  SetChildValue(node, "ddegreeAngleStart", plat::FormatDouble("%.17g", info.ddegreeAngleStart));
  SetChildValue(node, "ddegreeAngleEnd", plat::FormatDouble("%.17g", info.ddegreeAngleEnd));
  SetChildValue(node, "uiDynamicCut", std::to_string(info.uiDynamicCut));
  CMovieInfo again;
  again.FromNode(node);
  FUZZ_REQUIRE(again.m_wstrFilePath == info.m_wstrFilePath, "the path changed on the way back");
  FUZZ_REQUIRE(again.iFramesPerSecond == info.iFramesPerSecond && again.isecMovieLength == info.isecMovieLength &&
                   again.iFrameSize == info.iFrameSize && again.iMovieType == info.iMovieType &&
                   again.uiDynamicCut == info.uiDynamicCut,
               "an integer changed on the way back");
  FUZZ_REQUIRE(SameReal(again.ddegreeAngleStart, info.ddegreeAngleStart) &&
                   SameReal(again.ddegreeAngleEnd, info.ddegreeAngleEnd),
               "an angle changed on the way back");
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  CSmartLog_ log("MovieRequestFuzz");
  log.Printf(CSmartLog_::kMessagesOn, "");
  const CRavoDRequest request(false, log, std::string(orvfuzz::AsText(data, size)));
  CMovieInfo info;
  if (const CNode* pInfo = request.Find("CMovieInfo")) info.FromNode(*pInfo);
  CheckRoundTrip(info);
  const CVector3D<double> poi = ParseVector3D(",", request.Value("Attitude/v3ddPoi"));
  const CVector3D<double> eye = ParseVector3D(",", request.Value("Attitude/v3ddEye"));
  const CVector3D<double> up = ParseVector3D(",", request.Value("Attitude/v3ddUp"));
  HasViewBasis(log, poi, eye, up);
  if (const CNode* pObjects = request.Find("Ravo/Overlay/GeometricObjects"))
    for (const CNode& child : pObjects->Children())
      if (child.GetName() == "CTube2") child.WriteXmlString();
}

// A rotation request as the viewer sends it, and a cut sweep with a path outside ASCII.
std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  const std::pair<std::wstring, const char*> movies[] = {{L"/tmp/~RavoMovie_20260101_120000.avi", "0"},
                                                         {L"/tmp/\u00e4\u6620\u753b.avi", "1"}};
  for (const auto& [path, type] : movies) {
    CNode node("CreateMovie");
    CNode info("CMovieInfo");
    CNode file("strhexwstrFilePath");
    file.Attribute("value").SetHexWide(path);
    info.AddChild(file);
    SetChildValue(info, "iFramesPerSecond", "25");
    SetChildValue(info, "isecMovieLength", "4");
    SetChildValue(info, "iFrameSize", "256");
    SetChildValue(info, "iMovieType", type);
    SetChildValue(info, "ddegreeAngleStart", "-90");
    SetChildValue(info, "ddegreeAngleEnd", "90.5");
    SetChildValue(info, "uiDynamicCut", "4");
    node.AddChild(info);
    SetChildValue(node, "strInstanceId", "1");
    CNode& attitude = node.GetOrCreatePath("Attitude");
    SetChildValue(attitude, "v3ddPoi", "0.000000, 0.000000, 0.000000");
    SetChildValue(attitude, "v3ddEye", "0.000000, -100.000000, 0.000000");
    SetChildValue(attitude, "v3ddUp", "0.000000, 0.000000, 1.000000");
    CXmlBin record;
    if (record.SetNode(node)) seeds.push_back(record.SaveToString());
  }
  return seeds;
}
