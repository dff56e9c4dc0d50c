// The rendering library with the demo task loaded, for benchmarks of views on real images: a
// temporary folder per program, the document that hands rendered slices to one view, and an event
// loop that sleeps while it waits, as the program's does.
#pragma once
#include <QCoreApplication>
#include <QTimer>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "nodetree/Node.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/document/DocumentLinks.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"

namespace benchcommon {

// A folder of this program's own under the temporary folder, with a "registry" folder in it.
inline std::filesystem::path BenchTempRoot(const std::string& name) {
  static const std::filesystem::path root = [&] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("orvella_bench_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p / "registry");
    return p;
  }();
  return root;
}

// Runs the event loop, sleeping while nothing arrives, until done; false at the end of the
// patience (a timer wakes the loop then).
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  QTimer watchdog;
  watchdog.start(std::chrono::duration_cast<std::chrono::milliseconds>(patience));
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Hands the rendered slices to the view (with bOwnIdOnly, only those carrying its id) and notes
// the end of the load.
class CForwardingDoc : public CEngineDocument {
 public:
  void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                       const CArray2D<unsigned char>* pMask, const std::wstring& strUID) override {
    if (pView && (!bOwnIdOnly || strUID.rfind(pView->GetViewIdText(), 0) == 0))
      pView->AddRawData(plane, image, pMask, strUID);
  }
  void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth,
                      double dWindowCenter, bool bInformNexa, bool bInitialLutAdopted) override {
    bLoaded = true;
    CEngineDocument::OnVolumeLoaded(info, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability,
                                    dWindowWidth, dWindowCenter, bInformNexa, bInitialLutAdopted);
  }
  void UpdateAllViews(void*, LPARAM lHint, void*) override {
    if (lHint == 0x70) bFailed = true;
  }
  IRenderedImageView* pView = nullptr;
  bool bOwnIdOnly = true;
  bool bLoaded = false, bFailed = false;
};

// The library with the demo task (written into folder) loaded; bReady when the load ended well.
struct CLoadedEngine {
  CForwardingDoc doc;
  std::unique_ptr<CRenderingEngine> engine;
  bool bReady = false;

  explicit CLoadedEngine(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    demo::WriteDemoTask(folder.wstring(), demo::PhantomOptions(), false);
    engine = std::make_unique<CRenderingEngine>(CRenderingEngine::DefaultRavoELibraryPath());
    if (!engine->Initialize_(&doc)) return;
    CNode load = engine->NewCommandNode("LoadVolume");
    load.GetOrCreatePath("strhexwstrFullPathNameVolume")
        .Attribute("value")
        .AssignValue(WStringToHexText((folder / "CT_0.vol").wstring()));
    if (!engine->SendNode(load).Succeeded()) return;
    bReady = PumpUntil([&] { return doc.bLoaded || doc.bFailed; }, std::chrono::seconds(300)) && doc.bLoaded;
  }
  ~CLoadedEngine() {
    if (engine) engine->Shutdown();
  }
  CLoadedEngine(const CLoadedEngine&) = delete;
  CLoadedEngine& operator=(const CLoadedEngine&) = delete;
};

}  // namespace benchcommon
