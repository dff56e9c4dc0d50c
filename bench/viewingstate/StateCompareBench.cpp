// CompareVolumeState of a recorded state holding 200 annotations against the current state, beside
// libxml2 parsing the same two texts (the recorded one and the current short state with curves).
// The comparison parses both, writes the current state and walks the curve and attitudes.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "platform/text/Text.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Line2D.h"

namespace {

// The recorded text is held twice, wide for CompareVolumeState and as UTF-8 for libxml2, so
// neither benchmark times the conversion.
struct State {
  std::unique_ptr<CSellanDoc> doc;
  std::wstring recorded;
  std::string recordedBytes, currentBytes;
};

// Built on the first call and reused by both benchmarks. The State is never deleted, so its
// document is not destroyed at exit after the static application object.
State& Shared() {
  static State* pState = [] {
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these must
    // be static too.
    static int argc = 1;
    static char name[] = "bench_viewingstate";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    ResetViewerGlobals();
    auto* p = new State;
    p->doc = std::make_unique<CSellanDoc>();
    CSellanDoc& d = *p->doc;
    d.m_dVoxelSizeZ = 0.5;
    d.GetAttitude(1).v3dpoi = {100, 200, 50};
    CCurveData& curve = *d.GetCurveData(L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2");
    // Points run from x = 10 to 65 in steps of 5, with y cycling through 40, 47 and 54.
    for (int i = 0; i < 12; ++i) curve.AddPoint(C3DVectorD(10 + 5 * i, 40 + (i % 3) * 7, 30));
    for (int i = 0; i < 200; ++i) {
      auto* pLine = new CLine2D;
      pLine->uid = L"line-" + std::to_wstring(i);
      pLine->AddPoint(C3DVectorD(i, 2 * i, 30));
      pLine->AddPoint(C3DVectorD(i + 10, 2 * i + 5, 30));
      d.m_annotations.AddObject(pLine, TRUE, FALSE);
    }
    // Taken only after the curve and lines are in the document, since both texts are written from
    // its contents at this moment.
    p->recorded = d.GetCurrentStateXML(TRUE, TRUE, L"recorded_2021/03/04(Thu)09:05:07");
    p->recordedBytes = plat::ToUtf8(p->recorded);
    p->currentBytes = plat::ToUtf8(d.GetCurrentStateXML(TRUE, FALSE, L"InternalState"));
    return p;
  }();
  return *pState;
}

void BM_CompareVolumeState(benchmark::State& state) {
  State& s = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(s.doc->CompareVolumeState(s.recorded));
  state.counters["bytes"] = static_cast<double>(s.recordedBytes.size());
}
BENCHMARK(BM_CompareVolumeState)->Unit(benchmark::kMicrosecond);

void BM_Libxml2ParseBoth(benchmark::State& state) {
  State& s = Shared();
  for (auto _ : state) {
    for (const std::string* text : {&s.recordedBytes, &s.currentBytes}) {
      // The name only labels the document in messages; the text comes from memory. Freeing each
      // tree is timed along with its parse.
      xmlDocPtr doc = xmlReadMemory(text->data(), static_cast<int>(text->size()), "state.xml", nullptr, 0);
      benchmark::DoNotOptimize(doc);
      xmlFreeDoc(doc);
    }
  }
}
BENCHMARK(BM_Libxml2ParseBoth)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
