// RebuildTree of the data browser on a folder of 100 volumes ("CT_<n>.vol") with 50 saved viewing
// states each, beside libxml2 reading the same 100 state files. The states come from the
// viewing-state writer: one file of 50 entries, copied for every volume.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/text/Text.h"
#include "viewer/core/EntryNames.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/panels/DataView.h"

namespace {

namespace fs = std::filesystem;
constexpr int kVolumes = 100, kStates = 50;

// What both benchmarks share: the folder on disk, the document with its attached view, and the
// UTF-8 paths of the state files that libxml2 reads.
struct Browser {
  fs::path folder;
  std::unique_ptr<CSellanDoc> doc;
  std::unique_ptr<CDataView> view;
  std::vector<std::string> stateFiles;
};

Browser& Shared() {
  // Built on the first call and kept by a plain pointer that is not deleted, so the view's widgets
  // are not destroyed after the static QApplication at exit.
  static Browser* pBrowser = [] {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "bench_databrowser";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    ResetViewerGlobals();
    auto* p = new Browser;
    p->folder = fs::temp_directory_path() / ("orvella-bench-databrowser-" + std::to_string(::getpid()));
    fs::create_directories(p->folder);
    p->doc = std::make_unique<CSellanDoc>();
    // The pattern file takes the id 0, which no volume uses, as their ids start at 1.
    const std::wstring first = MakeDataSetFilePath(plat::FromUtf8(p->folder.string()), L"0", L".xml");
    for (int i = 0; i < kStates; ++i) {
      std::tm when{};
      // Days stay within 1 .. 28, so each date exists in its month: i = 49 gives 22 February 2021,
      // 1 h.
      when.tm_year = 121, when.tm_mon = i % 12, when.tm_mday = 1 + i % 28, when.tm_hour = i % 24;
      p->doc->WriteXMLFile(first, FormatStatusEntryName(L"state" + std::to_wstring(i), when));
    }
    for (int v = 1; v <= kVolumes; ++v) {
      const std::wstring id = std::to_wstring(v);
      std::ofstream(p->folder / plat::ToUtf8(L"CT_" + id + L".vol")) << "x";
      const std::string state = plat::ToUtf8(MakeDataSetFilePath(plat::FromUtf8(p->folder.string()), id, L".xml"));
      fs::copy_file(plat::ToUtf8(first), state, fs::copy_options::overwrite_existing);
      p->stateFiles.push_back(state);
    }
    // Once copied, the pattern goes, or the folder would hold a state file without a volume.
    fs::remove(plat::ToUtf8(first));
    p->view = std::make_unique<CDataView>();
    p->view->Create(nullptr, RECT{0, 0, 300, 600}, 59671, false);
    p->doc->AddView(p->view.get());
    p->view->OnInitialUpdate();
    // Comes last, when all files are written and the view is attached to its document.
    p->view->SetRootFolder(plat::FromUtf8(p->folder.string()));
    return p;
  }();
  return *pBrowser;
}

void BM_RebuildTree(benchmark::State& state) {
  // Fetched before the loop, so building the folder is not timed, whichever benchmark runs first.
  Browser& b = Shared();
  const std::wstring folder = plat::FromUtf8(b.folder.string());
  for (auto _ : state) b.view->RebuildTree(folder);
  state.counters["items"] = static_cast<double>(b.view->GetTreeCtrl().GetCount());
}
BENCHMARK(BM_RebuildTree)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadStateFiles(benchmark::State& state) {
  Browser& b = Shared();
  for (auto _ : state) {
    for (const std::string& path : b.stateFiles) {
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
      benchmark::DoNotOptimize(doc);
      // Freeing the tree is part of the timed work; it also accepts the null that xmlReadFile
      // returns for a file it cannot parse.
      xmlFreeDoc(doc);
    }
  }
}
BENCHMARK(BM_Libxml2ReadStateFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
