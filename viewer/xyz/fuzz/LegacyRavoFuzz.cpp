// Fuzz harness of the older renderer's state importer: the input (UTF-8) is read as one state; a
// state that is read converts to a well-formed DV_STATUS element, one that is not leaves the
// version at -1.
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "viewer/xyz/LegacyRavoXmlImport.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = plat::FromUtf8(orvfuzz::AsText(data, size));
  CLegacyRavoXmlImport import(C3DVectorD(400, 300, 200), C3DVectorD(200, 150, 100), 0.25, CRavoImageData(), 12.5);
  if (!import.RavoXmlToVoxaXml(text)) {
    FUZZ_REQUIRE(import.m_iVersion == -1, std::to_string(import.m_iVersion));
    return;
  }
  CXmlDocument doc;
  FUZZ_REQUIRE(doc.SetText(import.ConvertStateToVoxaXML()) && doc.IsValidDocument(), "converted state not XML");
  FUZZ_REQUIRE(doc.FindElement(L"DV_STATUS"), "no DV_STATUS");
}

std::vector<std::string> FuzzSeeds() {
  return {
      "<RAVO_STATUS name='a_b_c' version='1'><VOI_SERIES><VOI><iPriority value='2'/></VOI></VOI_SERIES></RAVO_STATUS>",
      "<RAVO_STATUS name='x{S}' version='2'><COMMENT value='x'/><DATETIME value='March 4, 2021 9:05:07'/>"
      "<ANNOTATIONS><ANNOTATION><Type value='Length'/><Points value='1,2,3|4,5,3|'/>"
      "<OriginalAttitude up='0,0,1' poi='0,0,3' eye='0,-1,3'/></ANNOTATION></ANNOTATIONS>"
      "<ATTITUDE><POI value='1,2,3'/><EYE value='1,-2,3'/><UP value='0,0,1'/></ATTITUDE>"
      "<CUT><PLANE iPlaneId='1' iDynamic='4'><vec3dfCutPos value='1,2'/></PLANE></CUT><GSLUT/></RAVO_STATUS>",
  };
}
