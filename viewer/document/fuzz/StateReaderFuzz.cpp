// Fuzz harness of the viewing-state reader: the input (UTF-8) is applied to a fresh document as one
// DV_STATUS entry and compared with the document's own state. An applied entry is kept as the
// current state text; one that is refused leaves that text empty; the comparison ranks 0 to 2.
#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "statereader_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* pApp = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)pApp;
}

std::unique_ptr<CSellanDoc> NewDocument() {
  EnsureApplication();
  ResetViewerGlobals();
  auto pDoc = std::make_unique<CSellanDoc>();
  pDoc->m_dVoxelSizeZ = 0.5;
  return pDoc;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = plat::FromUtf8(orvfuzz::AsText(data, size));
  auto pDoc = NewDocument();
  const BOOL bApplied = pDoc->SetStateFromString(text);
  if (bApplied) FUZZ_REQUIRE(pDoc->m_strCurrentStatusXML == text, "applied text not kept");
  if (pDoc->m_strCurrentStatusXML.empty()) FUZZ_REQUIRE(!bApplied, "applied but not kept");
  const int rank = pDoc->CompareVolumeState(text);
  FUZZ_REQUIRE(rank >= 0 && rank <= 2, std::to_string(rank));
}

std::vector<std::string> FuzzSeeds() {
  auto pDoc = NewDocument();
  CAttitude& slice = pDoc->GetAttitude(1);
  slice.v3dpoi = {100, 200, 50};
  CCurveData& curve = *pDoc->GetCurveData(L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2");
  for (const C3DVectorD& p : {C3DVectorD(10, 10, 10), C3DVectorD(20, 30, 10), C3DVectorD(30, 10, 10)}) curve.AddPoint(p);
  std::vector<std::string> seeds;
  seeds.push_back(plat::ToUtf8(pDoc->GetCurrentStateXML(TRUE, TRUE, L"seed_2021/03/04(Thu)09:05:07")));
  seeds.push_back(plat::ToUtf8(pDoc->GetCurrentStateXML(TRUE, FALSE, L"InternalState")));
  seeds.push_back(plat::ToUtf8(pDoc->GetCurrentStateXML(FALSE, FALSE, L"InternalState")));
  return seeds;
}
