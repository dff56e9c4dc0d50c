// Helpers of the proxy's tests: the Qt event loop of the user-interface thread, a document that
// records what the proxy hands it, and event texts as the library writes them.
#pragma once
#include <gtest/gtest.h>


#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/frame/RavoReturnValue.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"

namespace proxytest {

inline QCoreApplication& App() { return orvtest::QtApplication<QCoreApplication>(); }

// How long PumpUntil waits before it gives up: the library's memory probes (at start-up and before
// each load) run many times slower under a sanitizer.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::minutes kPumpPatience{8};
#else
inline constexpr std::chrono::minutes kPumpPatience{2};
#endif

// Runs the user-interface thread's events until the condition holds (false after kPumpPatience).
inline bool PumpUntil(const std::function<bool()>& done) {
  App();
  const auto deadline = std::chrono::steady_clock::now() + kPumpPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A small demo task (40 x 36 x 30 voxels of 0.5 mm, no noise), made once per program run.
inline const std::filesystem::path& DemoVolume() {
  static const std::filesystem::path volume = [] {
    const std::filesystem::path folder = orvtest::MakeTempDir("demo");
    demo::PhantomOptions options;
    options.nx = 40;
    options.ny = 36;
    options.nz = 30;
    options.voxel = 0.5;
    options.noise = 0;
    demo::WriteDemoTask(folder.wstring(), options, false);
    return folder / "CT_0.vol";
  }();
  return volume;
}

// Runs every event posted so far.
inline void PumpPosted() {
  App();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// What the document was handed, in order.
struct CDocCall {
  // "slice", "ravo", "progress", the event name of OnEngineEvent, or the event whose handler called
  // the document: "OnLoadVolumeFinished" (the task abandoned), "OnMakeCumulativeFrequencyTableFinished"
  // (the table's bytes up to the first zero as strThreadId, see IdTable), "OnProgress" (airway
  // progress, strJobId "MakeAirwayMarking"), "OnMakeAirwayMarkingFinished" (marked or failed).
  std::string kind;
  std::wstring strUID;
  int iWidth = 0, iHeight = 0;
  std::vector<unsigned short> slice;
  std::vector<RGBQUAD> ravo;
  bool bMask = false;
  std::vector<unsigned char> mask;
  float fPercent = 0;
  std::string strThreadId;
  std::string strJobId;
};

class CRecordingDoc : public CEngineDocument {
 public:
  void OnLoadProgress(float fPercent) override {
    CDocCall call;
    call.kind = "progress";
    call.fPercent = fPercent;
    calls.push_back(call);
  }
  void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                       const CArray2D<unsigned char>* pMask, const std::wstring& strUID) override {
    CDocCall call;
    call.kind = "slice";
    call.strUID = strUID;
    call.iWidth = plane.iWidthPx;
    call.iHeight = plane.iHeightPx;
    call.slice.assign(image.m_ptData, image.m_ptData + image.m_llCount);
    call.bMask = pMask != nullptr;
    if (pMask) call.mask.assign(pMask->m_ptData, pMask->m_ptData + pMask->m_llCount);
    calls.push_back(call);
  }
  void OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image, const std::wstring& strUID) override {
    CDocCall call;
    call.kind = "ravo";
    call.strUID = strUID;
    call.iWidth = plane.iWidthPx;
    call.iHeight = plane.iHeightPx;
    call.ravo.assign(image.m_ptData, image.m_ptData + image.m_llCount);
    calls.push_back(call);
  }
  void OnEngineEvent(const std::string& strName, const CXmlBin& event) override {
    const CNode node = event.GetNode();
    CDocCall call;
    call.kind = strName;
    call.strThreadId = node.GetCopyByPath("strThreadId").GetAttribute("value").GetValue();
    call.strJobId = node.GetCopyByPath("strJobId").GetAttribute("value").GetValue();
    calls.push_back(call);
  }
  // The movie job's progress ("engineprogress", the code in strJobId) and its file ("movie").
  void OnEngineProgress(float fPercent, int iErrorCode) override {
    CDocCall call;
    call.kind = "engineprogress";
    call.fPercent = fPercent;
    call.strJobId = std::to_string(iErrorCode);
    calls.push_back(call);
  }
  void OnMovieCreated(const std::wstring& strPath, const CRavoMovieData& movie) override {
    (void)movie;
    CDocCall call;
    call.kind = "movie";
    call.strUID = strPath;
    calls.push_back(call);
  }
  void AbandonCurrentCTTaskData() override { calls.push_back(Call("OnLoadVolumeFinished")); }
  void OnHistogramLoaded(const std::uint64_t* pCounts, std::size_t nBytes, short, short) override {
    CDocCall call = Call("OnMakeCumulativeFrequencyTableFinished");
    const std::string bytes(reinterpret_cast<const char*>(pCounts), nBytes / 8 * 8);
    call.strThreadId = bytes.substr(0, bytes.find('\0'));
    calls.push_back(call);
  }
  void OnAirwayMarkingProgress(float fPercentage, int) override {
    CDocCall call = Call("OnProgress");
    call.strJobId = "MakeAirwayMarking";
    call.fPercent = fPercentage;
    calls.push_back(call);
  }
  void OnAirwayMarked(const C3DVectorD&, const short*, int) override { calls.push_back(Call("OnMakeAirwayMarkingFinished")); }
  void OnAirwayMarkingFailed() override { calls.push_back(Call("OnMakeAirwayMarkingFinished")); }
  static CDocCall Call(const std::string& kind) {
    CDocCall call;
    call.kind = kind;
    return call;
  }
  std::size_t Count(const std::string& kind) const {
    std::size_t n = 0;
    for (const CDocCall& c : calls) n += c.kind == kind;
    return n;
  }

  std::vector<CDocCall> calls;
};

// An event text as the library sends it: the node (children with the attribute "value") in the
// first string, then the second and third strings.
inline std::string EventText(const std::string& strName, const std::vector<std::pair<std::string, std::string>>& values,
                             const std::string& strData1 = "", const std::string& strData2 = "") {
  CNode node(strName);
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin bin;
  bin.SetNode(node);
  bin.m_strData1 = strData1;
  bin.m_strData2 = strData2;
  return bin.SaveToString();
}

// An identifier as the second string of a frequency-table event: its bytes padded with zeros to
// whole 8-byte counts; the recording document reads it back as strThreadId.
inline std::string IdTable(const std::string& id) { return id + std::string(8 - id.size() % 8, '\0'); }

// A pixel buffer made as the library makes its results (array new), as decimal address text.
inline std::string NewLibraryBuffer(std::size_t nBytes, unsigned char seed) {
  auto* p = new unsigned char[nBytes];
  for (std::size_t i = 0; i < nBytes; ++i) p[i] = static_cast<unsigned char>(seed + i);
  return std::to_string(static_cast<long long>(reinterpret_cast<std::uintptr_t>(p)));
}

inline std::string ProbeLibraryPath() { return std::string(ORVELLA_BIN_DIR) + "/libRavoEProbe.so"; }

// Sends the text to the probe library's "Callback" command: the library calls the proxy's callback
// with it on this thread, as a job thread raises an event.
inline std::string RaiseThroughLibrary(const std::string& strText) {
  return CRenderingEngine::CallRavoE(nullptr, "Callback", strText);
}

// A forward function that records each command and answers from a script, per command in order,
// then with the default reply (result 0).
struct CScriptedCall {
  std::string command;
  std::string payload;
};

class CScriptedForward {
 public:
  static CScriptedForward& Get() {
    static CScriptedForward forward;
    return forward;
  }
  static std::string Forward(const std::string& command, const std::string& payload) {
    CScriptedForward& f = Get();
    f.calls.push_back({command, payload});
    auto it = f.replies.find(command);
    if (it == f.replies.end() || it->second.empty()) return f.defaultReply;
    std::string reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
  }
  void Reset() {
    calls.clear();
    replies.clear();
    defaultReply = CRavoReturnValue(0, "", "", "").SaveToString();
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> names;
    for (const CScriptedCall& c : calls) names.push_back(c.command);
    return names;
  }

  std::vector<CScriptedCall> calls;
  std::map<std::string, std::deque<std::string>> replies;
  std::string defaultReply;
};

// A reply triple whose node holds the given children (attribute "value").
inline std::string ScriptedReply(const std::vector<std::pair<std::string, std::string>>& values) {
  CNode node("RavoReturnValue");
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin bin;
  bin.SetNode(node);
  return bin.SaveToString();
}

// The attribute "value" at the path, "<missing>" when there is none.
inline std::string ValueOrMissing(const CNode& node, const std::string& path) {
  CNode copy = node.GetCopyByPath(path);
  const CNameValue* value = copy.FindAttribute("value");
  return value ? value->GetValue() : std::string("<missing>");
}

}  // namespace proxytest
