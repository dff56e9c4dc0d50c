// Loading a CT task: "LoadVolume" and "ConvertS2HuToV2HuCoeffitients" through the exports of
// libRavoE.so (each test in a forked child), and the load proper on an engine of this process.
#include <gtest/gtest.h>
#include <malloc.h>
#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/fs/FileSystem.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/Text.h"
#include "rendering/engine/LoadVolumeEvent.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoReturnValue.h"
#include "tools/demo/DentalPhantom.h"

namespace {

namespace fs = std::filesystem;

const std::wstring kLoadDebugKey = L"Software\\Halvex\\RavoE\\Debug";

std::string LoadParam(const std::string& instanceId, const fs::path& volume,
                      const std::vector<std::pair<std::string, std::string>>& extra = {},
                      const std::string& metaData = "") {
  CNode node("LoadVolume");
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(instanceId);
  node.GetOrCreatePath("strhexwstrFullPathNameVolume").Attribute("value").AssignValue(
      WStringToHexText(volume.wstring()));
  for (const auto& [name, value] : extra) node.GetOrCreatePath(name).Attribute("value").AssignValue(value);
  CXmlBin param;
  param.SetNode(node);
  param.m_strData2 = metaData;
  return param.SaveToString();
}

using enginetest::CEventSink;
using enginetest::DemoTask;
using enginetest::ReplyOf;
using enginetest::Value;

struct CLoadedTask {
  CNode event;
  std::string strMetaData;
  std::string strThreadId;
};

// InitEngine, LoadVolume and the finished event, in a library loaded by the caller.
CLoadedTask LoadThroughExports(enginetest::CLoadedLibrary& lib, const std::string& param, std::string* pId = nullptr) {
  lib.Init(&CEventSink::Callback);
  const std::string id = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
  if (pId) *pId = id;
  // The engine's identifier is known only now.
  CXmlBin bin;
  bin.LoadFromText(param);
  CNode node = bin.GetNode();
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  bin.SetNode(node);
  CLoadedTask task;
  const CNode reply = ReplyOf(lib.Reply("LoadVolume", bin.SaveToString()));
  EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
  task.strThreadId = Value(reply, "strThreadId");
  CXmlBin event;
  EXPECT_TRUE(CEventSink::Get().WaitFor("OnLoadVolumeFinished", event));
  task.event = event.GetNode();
  task.strMetaData = event.m_strData2;
  return task;
}

TEST(LoadVolumeCommand, TheDemoTaskLoadsAndTheEventDescribesItsVolume) {
  const fs::path task = DemoTask(64, 60, 40);
  const fs::path volume = task / "CT_0.vol";
  // The same file read here with the load's default parameters (binning 1, median radius 1).
  CVolumeShort<> expected;
  ASSERT_EQ(expected.LoadZoomedVolumeByXZPlane(volume.wstring(), {1, 1, 1}), 0);
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    const CLoadedTask loaded = LoadThroughExports(lib, LoadParam("@ID@", volume, {}, "caller's data"));
    EXPECT_EQ(loaded.strThreadId, "LoadVolume_" + plat::WideToCodePage(volume.wstring(), plat::CP_SJIS));
    const CNode& e = loaded.event;
    EXPECT_EQ(Value(e, "ulReturnValue"), "0");
    EXPECT_EQ(Value(e, "strThreadId"), loaded.strThreadId);
    EXPECT_EQ(loaded.strMetaData, "caller's data");
    std::vector<std::string> names;
    for (const CNode& child : e.Children()) names.push_back(child.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"ulReturnValue", "strThreadId", "strInstanceId", "VolumeInfo",
                                               "InitialLut", "DataType"}));
    std::vector<std::string> fields;
    for (const CNode& child : e.FindChild("VolumeInfo")->Children()) fields.push_back(child.GetName());
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "bBinningChanged", "iBinning", "iBinningForRavo", "iXLen", "iYLen", "iZLen",
                          "iOriginalXLen", "iOriginalYLen", "iOriginalZLen", "dVoxelSizeX", "dVoxelSizeY",
                          "dVoxelSizeZ", "fF2SSlope", "fF2SIntercept", "fS2HuSlope", "fS2HuIntercept",
                          "bIsReliableHuValue", "iHuValueReliability", "dInitialAngleInDegree",
                          "fAntiAliasingAngleInDegree", "strReconstructionFilterId", "strArtifactReductionId",
                          "strVolumeFilterId", "strAcquisitionModeId", "bIsStitchedVolume", "iXMin", "iYMin",
                          "iZMin"}));
    const auto g = [](double v) { return plat::FormatDouble("%g", v); };
    const std::pair<const char*, std::string> values[] = {
        {"bBinningChanged", "0"},
        {"iBinning", "1"},
        {"iBinningForRavo", "1"},
        {"iXLen", std::to_string(expected.XLen())},
        {"iYLen", std::to_string(expected.YLen())},
        {"iZLen", std::to_string(expected.m_iZMax - expected.m_iZMin + 1)},
        {"iOriginalXLen", "64"},
        {"iOriginalYLen", "60"},
        {"iOriginalZLen", "40"},
        {"dVoxelSizeX", "0.5"},
        {"dVoxelSizeZ", "0.5"},
        {"fF2SSlope", g(expected.m_tfF2SSlope)},
        {"fF2SIntercept", g(expected.m_tfF2SIntercept)},
        {"fS2HuSlope", plat::FormatDouble("%.15f", expected.GetHuSlope())},
        {"iHuValueReliability", std::to_string(expected.GetHuValueReliability())},
        {"dInitialAngleInDegree", "0"},
        {"fAntiAliasingAngleInDegree", g(expected.m_tfAntiAliasAngleInDegree)},
        {"bIsStitchedVolume", "0"},
        {"iXMin", std::to_string(expected.m_iXMin)},
        {"iYMin", std::to_string(expected.m_iYMin)},
        {"iZMin", std::to_string(expected.m_iZMin)},
    };
    for (const auto& [field, value] : values) EXPECT_EQ(Value(e, std::string("VolumeInfo/") + field), value) << field;
    EXPECT_EQ(Value(e, "DataType/strModality"), "CT");
    // The load's initial table: one entry, covering every CT value.
    EXPECT_EQ(Value(e, "InitialLut/CMultiVOI/iVOICount"), "1");
    EXPECT_EQ(e.GetCopyByPath("InitialLut/CMultiVOI/CVOI2").GetAttribute("index").GetValue(), "0");
    EXPECT_EQ(Value(e, "InitialLut/CMultiVOI/CVOI2/iCtValueMax"), "7999");

    // The engine now converts Hounsfield coefficients for this volume.
    const CNode converted = ReplyOf(lib.Reply("ConvertS2HuToV2HuCoeffitients", enginetest::InstanceParam(Value(e, "strInstanceId"))));
    EXPECT_EQ(Value(converted, "ulReturnValue"), "0");
    EXPECT_EQ(Value(converted, "dV2HuSlope"), g(expected.m_tfF2SSlope));
    EXPECT_EQ(Value(converted, "dV2HuIntercept"), g(expected.m_tfF2SIntercept));
  });
}

TEST(HistogramCommand, CumulativeCountsOfTheLoadedVolumeEqualNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const fs::path task = DemoTask(64, 60, 40);
  const fs::path volume = task / "CT_0.vol";
  // The stored samples as the load makes them, counted by numpy.
  CVolumeShort<> expected;
  ASSERT_EQ(expected.LoadZoomedVolumeByXZPlane(volume.wstring(), {1, 1, 1}), 0);
  const fs::path dir = orvtest::MakeTempDir("histogram");
  {
    std::ofstream out(dir / "samples.i16", std::ios::binary);
    out.write(reinterpret_cast<const char*>(expected.m_ptData), static_cast<std::streamsize>(expected.m_llCount * 2));
  }
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("cumulative_histogram.py")) +
                                " " + orvtest::Quote(dir)),
            0);
  const std::string reference = orvtest::ReadFile(dir / "cum.u64");
  ASSERT_EQ(reference.size(), 64000u);
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    auto request = [&](const std::string& metaData) {
      CNode node("MakeCumulativeFrequencyTable");
      node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
      CXmlBin param;
      param.SetNode(node);
      param.m_strData2 = metaData;
      return ReplyOf(lib.Reply("MakeCumulativeFrequencyTable", param.SaveToString()));
    };
    // Before a load: the reply takes the job, the event reports the failure.
    const CNode early = request("");
    EXPECT_EQ(Value(early, "ulReturnValue"), "0");
    EXPECT_EQ(Value(early, "strErrorString"), "OK");
    EXPECT_EQ(Value(early, "strThreadId").rfind("MakeCumulativeFrequencyTable{", 0), 0u);
    CXmlBin failed;
    ASSERT_TRUE(CEventSink::Get().WaitFor("OnMakeCumulativeFrequencyTableFinished", failed));
    EXPECT_EQ(Value(failed.GetNode(), "ulReturnValue"), "-1");  // this event writes its result signed
    EXPECT_TRUE(failed.m_strData1.empty());

    const CNode reply = ReplyOf(lib.Reply("LoadVolume", LoadParam(id, volume)));
    ASSERT_EQ(Value(reply, "ulReturnValue"), "0");
    CXmlBin loaded;
    ASSERT_TRUE(CEventSink::Get().WaitFor("OnLoadVolumeFinished", loaded));
    {
      std::lock_guard<std::mutex> hold(CEventSink::Get().lock);
      CEventSink::Get().events.clear();
    }
    // Two requests after one load both give the table; the metadata comes back.
    for (const std::string meta : {"", "histogram 2"}) {
      request(meta);
      CXmlBin event;
      ASSERT_TRUE(CEventSink::Get().WaitFor("OnMakeCumulativeFrequencyTableFinished", event));
      {
        std::lock_guard<std::mutex> hold(CEventSink::Get().lock);
        CEventSink::Get().events.clear();
      }
      const CNode e = event.GetNode();
      EXPECT_EQ(Value(e, "sMinLevel"), "0");
      EXPECT_EQ(Value(e, "sMaxLevel"), "7999");
      EXPECT_TRUE(event.m_strData1 == reference) << "the counts differ from numpy's";
      EXPECT_EQ(event.m_strData2, meta);
    }
  });
}

TEST(LoadVolumeCommand, TheStatusFileSetsModalityAngleAndStitching) {
  const fs::path task = orvtest::MakeTempDir("task-status");
  fs::copy_file(DemoTask(64, 60, 40) / "CT_0.vol", task / "CT_0.vol");
  {
    CSystemConstant_Simple status;
    status.SetstrValue("VolumeExist_dViewAngle", plat::FormatDouble("%.17g", std::numbers::pi / 2));
    status.SetstrValue("OriginalExist_dTsProjectionAngle", "30");
    status.SetstrValue("strStitchId", "STITCH-1");
    ASSERT_TRUE(status.WriteToFile((task / "CtStatus.csv").wstring()));
  }
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    const CLoadedTask loaded = LoadThroughExports(lib, LoadParam("@ID@", task / "CT_0.vol"));
    EXPECT_EQ(Value(loaded.event, "ulReturnValue"), "0");
    EXPECT_EQ(Value(loaded.event, "DataType/strModality"), "TS");
    EXPECT_EQ(Value(loaded.event, "VolumeInfo/dInitialAngleInDegree"), "90");
    EXPECT_EQ(Value(loaded.event, "VolumeInfo/bIsStitchedVolume"), "1");
  });
}

TEST(LoadVolumeCommand, RefusalsAnswerAtOnce) {
  const fs::path task = DemoTask(64, 60, 40);
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    const std::string id = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    // A missing file (also in another letter case) and an unknown engine.
    const CNode missing = ReplyOf(lib.Reply("LoadVolume", LoadParam(id, task / "ct_0.vol")));
    EXPECT_EQ(Value(missing, "ulReturnValue"), "4294967295");
    EXPECT_EQ(Value(missing, "strErrorString"), "Rd32| wstrFullPathNameVolume not exist");
    EXPECT_EQ(Value(missing, "strThreadId"), "");
    const CNode unknown = ReplyOf(lib.Reply("LoadVolume", LoadParam("CRavoEngine_{none}", task / "CT_0.vol")));
    EXPECT_EQ(Value(unknown, "ulReturnValue"), "4294967295");
    EXPECT_EQ(Value(unknown, "strErrorString"), "");
    EXPECT_EQ(Value(unknown, "strThreadId"), "");
    // No volume yet: the coefficients cannot be converted.
    EXPECT_EQ(Value(ReplyOf(lib.Reply("ConvertS2HuToV2HuCoeffitients", enginetest::InstanceParam(id))), "ulReturnValue"),
              "4294967295");
    // After "ReleaseVolume" a load is still named but never runs.
    lib.Reply("ReleaseVolume", enginetest::InstanceParam(id));
    const CNode after = ReplyOf(lib.Reply("LoadVolume", LoadParam(id, task / "CT_0.vol")));
    EXPECT_EQ(Value(after, "ulReturnValue"), "0");
    EXPECT_FALSE(Value(after, "strThreadId").empty());
  });
}

// The load of the task's volume (mean over the binning cube) under a memory limit: the library
// raises the binning to 2 and its event says so.
void ExpectTheBinningRaisedTo2(enginetest::CLoadedLibrary& lib, const std::string& id, const fs::path& task) {
  const CNode reply = ReplyOf(lib.Reply("LoadVolume", LoadParam(id, task / "CT_0.vol", {{"iFilterType", "2"}})));
  ASSERT_EQ(Value(reply, "ulReturnValue"), "0");
  CXmlBin event;
  ASSERT_TRUE(CEventSink::Get().WaitFor("OnLoadVolumeFinished", event));
  const CNode e = event.GetNode();
  EXPECT_EQ(Value(e, "ulReturnValue"), "0");
  EXPECT_EQ(Value(e, "VolumeInfo/bBinningChanged"), "1");
  EXPECT_EQ(Value(e, "VolumeInfo/iBinning"), "2");
  EXPECT_EQ(Value(e, "VolumeInfo/iBinningForRavo"), "2");
  EXPECT_EQ(Value(e, "VolumeInfo/iXLen"), "191");
}

// Set in the run of this test that a sanitizer build starts with the allocation limit.
constexpr const char* kLimitedTaskVariable = "ORVELLA_LIMITED_LOAD_TASK";

TEST(LoadVolumeCommand, UnderAMemoryLimitTheBinningRises) {
  if (const char* limitedTask = std::getenv(kLimitedTaskVariable)) {
    // This run's allocator refuses every block above 40 MB: the reserves of binning 1 (the
    // 89 MB slice volume first) fail, those of binning 2 fit.
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    ExpectTheBinningRaisedTo2(lib, Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId"),
                              limitedTask);
    return;
  }
  const fs::path task = DemoTask(384, 384, 300);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // An address-space limit cannot hold beside the sanitizer's shadow memory; the sanitizer's own
  // allocator limits the largest block instead, set when a process starts: this test runs again.
#if defined(__SANITIZE_THREAD__)
  const char* optionsVariable = "TSAN_OPTIONS";
#else
  const char* optionsVariable = "ASAN_OPTIONS";
#endif
  const char* options = std::getenv(optionsVariable);
  const std::string limited = std::string(options ? options : "") + ":allocator_may_return_null=1:max_allocation_size_mb=40";
  std::string out;
  const int rc = orvtest::RunCommand(std::string(kLimitedTaskVariable) + "=" + orvtest::Quote(task) + " " + optionsVariable +
                                         "=" + orvtest::Quote(limited) + " " +
                                         orvtest::Quote(fs::read_symlink("/proc/self/exe")) +
                                         " --gtest_filter=LoadVolumeCommand.UnderAMemoryLimitTheBinningRises 2>&1",
                                     &out);
  EXPECT_EQ(rc, 0) << out;
#else
  const auto S = static_cast<double>(fs::file_size(task / "CT_0.vol"));
  const double MB = 1 << 20;
  enginetest::InFreshChild([&] {
    // Threads of this child, the OpenMP team's and the loop helpers alike, get small stacks,
    // so the limit's margin over what binning 2 needs holds a stack or two more than counted (an
    // ended thread's stack may still be mapped).
    const double stackBytes = 2 * MB;
    pthread_attr_t attr;
    ASSERT_EQ(::pthread_attr_init(&attr), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attr, static_cast<std::size_t>(stackBytes)), 0);
    ASSERT_EQ(::pthread_setattr_default_np(&attr), 0);
    ::pthread_attr_destroy(&attr);
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    // The address space the load may take beyond the job thread's stack lies between what binning
    // 2 needs at most (its reserves, the two volumes, the marks and the stacks of the job's OpenMP
    // team, which start during the read) and the reserves of binning 1, which are tried before
    // any team exists. Every thread allocates from the main arena, so no thread reserves an arena
    // of its own.
    ::mallopt(M_ARENA_MAX, 1);
    // The load's loops run on an OpenMP team and on a helper pool of the same size.
    const double team = 2 * omp_get_max_threads() * (stackBytes + MB);
    const double reservesOfBinning1 = S + 2 * (S / 2) + S / 128 + 4e6;
    const double needOfBinning2 = (S / 8 + 2 * (S / 16) + S / 1024 + 4e6) + 2 * (S / 8) + S / 8 + team + 16 * MB;
    ASSERT_LT(needOfBinning2, reservesOfBinning1) << "too many processors for this volume";
    std::ifstream status("/proc/self/status");
    double vm = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) vm = std::atof(line.c_str() + 7) * 1024;
    ASSERT_GT(vm, 0);
    const auto limit = static_cast<rlim_t>(vm + stackBytes + MB + (needOfBinning2 + reservesOfBinning1) / 2);
    const rlimit rl{limit, limit};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &rl), 0);
    ExpectTheBinningRaisedTo2(lib, id, task);
  });
#endif
}

// ---- the load proper, on an engine of this process ------------------------------------------

class LoadVolumeJob : public enginetest::CEngineTest {
 protected:
  CLoadVolumeParams Params(const fs::path& path, int binning = 1, int binningForRavo = 1) {
    return enginetest::LoadParams(path, m_strId, binning, binningForRavo);
  }
};

TEST_F(LoadVolumeJob, TheFileFormIsChosenByNameAndPresence) {
  const fs::path current = DemoTask(32, 30, 20);
  const fs::path legacy = DemoTask(32, 30, 20, true);
  const fs::path onlyOneOfThePair = orvtest::MakeTempDir("half-pair");
  fs::copy_file(legacy / "Volume.0", onlyOneOfThePair / "Volume.0");
  const struct {
    const char* what;
    fs::path path;
    int result;
  } cases[] = {
      {"the current file", current / "CT_0.vol", 0},
      {"a missing CT_0.vol beside the legacy pair", legacy / "CT_0.vol", 0},
      {"the legacy pair by one of its names", legacy / "Volume.1", 0},
      {"a missing file of another name", legacy / "CT_1.vol", -1},
      {"CT_0.vol in another letter case", legacy / "ct_0.vol", -1},
      {"a legacy name without its partner", onlyOneOfThePair / "Volume.0", -1},
      {"a missing CT_0.vol without a pair", onlyOneOfThePair / "CT_0.vol", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLoadVolumeParams p = Params(c.path);
    EXPECT_EQ(m_pEngine->InsiderLoadVolume2(&p), c.result);
    EXPECT_EQ(m_pEngine->IsVolumeLoaded(), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(m_pEngine->m_pvssVolumeForSlice->XLen(), 32);
      ASSERT_NE(m_pEngine->m_pOrgan, nullptr);
      EXPECT_EQ(m_pEngine->m_ravoparam.organ, m_pEngine->m_pOrgan);
    } else {
      EXPECT_EQ(m_pEngine->m_pOrgan, nullptr);
    }
  }
}

TEST_F(LoadVolumeJob, SeparateVolumesAndRefusedBinnings) {
  const fs::path volume = DemoTask(32, 30, 20) / "CT_0.vol";
  // The same parameters for both volumes: two volumes with the same samples.
  CLoadVolumeParams same = Params(volume, 1, 1);
  ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&same), 0);
  ASSERT_TRUE(m_pEngine->m_bUseSeparateVolumes);
  const CVolumeShort<>& slice = *m_pEngine->m_pvssVolumeForSlice;
  const CVolumeShort<>& ravo = *m_pEngine->m_pvssVolumeForRavo;
  ASSERT_NE(&slice, &ravo);
  ASSERT_EQ(slice.m_llCount, ravo.m_llCount);
  EXPECT_EQ(std::memcmp(slice.m_ptData, ravo.m_ptData, static_cast<std::size_t>(slice.m_llCount) * 2), 0);
  EXPECT_EQ(ravo.m_tfF2SSlope, slice.m_tfF2SSlope);
  EXPECT_EQ(ravo.m_tfXGridSize, slice.m_tfXGridSize);
  // A coarser rendering volume is read on its own; without one the slice volume serves both.
  CLoadVolumeParams coarse = Params(volume, 1, 2);
  coarse.iFilterTypeForRavo = 2;  // the mean over the binning cube (type 0 does not bin)
  ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&coarse), 0);
  EXPECT_EQ(m_pEngine->m_pvssVolumeForRavo->XLen(), 15);  // (-16 + 1) / 2 .. (15 - 1) / 2 with the margin of the cube
  EXPECT_EQ(m_pEngine->m_pvssVolumeForSlice->XLen(), 32);
  CLoadVolumeParams single = Params(volume, 1, 0);
  ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&single), 0);
  EXPECT_FALSE(m_pEngine->m_bUseSeparateVolumes);
  EXPECT_EQ(m_pEngine->m_pvssVolumeForRavo, m_pEngine->m_pvssVolumeForSlice.get());
  // Binnings outside 1 to 9 are refused, and the previous volume is gone.
  for (const auto& [b, r] : {std::pair{0, 1}, {10, 1}, {-1, 0}, {1, 10}}) {
    CLoadVolumeParams p = Params(volume, b, r);
    EXPECT_EQ(m_pEngine->InsiderLoadVolume2(&p), -1) << b << "/" << r;
    EXPECT_FALSE(m_pEngine->IsVolumeLoaded());
    EXPECT_EQ(p.m_strErrorText, "Binnings outside 1 to 9 are refused: iBinning = " + std::to_string(b) +
                                    ", iBinningForRavo = " + std::to_string(r));
  }
}

// A failed load names its reason: the missing file, or the reader's text for a file it cannot
// read, at every binning it tried.
TEST_F(LoadVolumeJob, AFailedLoadNamesItsReason) {
  const fs::path dir = orvtest::MakeTempDir("bad-volumes");
  const fs::path empty = dir / "empty" / "CT_0.vol";
  const fs::path cut = dir / "cut" / "CT_0.vol";
  fs::create_directories(empty.parent_path());
  fs::create_directories(cut.parent_path());
  std::ofstream(empty, std::ios::binary).flush();
  const std::string whole = orvtest::ReadFile(DemoTask(32, 30, 20) / "CT_0.vol");
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
  const struct {
    const char* what;
    fs::path path;
    std::string reason;
  } cases[] = {
      {"a missing file", dir / "CT_7.vol", "Volume file not found: " + (dir / "CT_7.vol").string()},
      {"an empty file", empty,
       "The volume could not be read at binnings 1 to 9: The file ends before the version text in Binary file " +
           empty.string()},
      {"samples cut short", cut,
       "The volume could not be read at binnings 1 to 9: CVolumeShort : the bounds -16..15, -15..14, 0..19 do not "
       "fit Binary file " + cut.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLoadVolumeParams p = Params(c.path);
    EXPECT_EQ(m_pEngine->InsiderLoadVolume2(&p), -1);
    EXPECT_EQ(p.m_strErrorText, c.reason);
  }
}

TEST_F(LoadVolumeJob, ACancelledLoadEndsAtOnce) {
  const fs::path volume = DemoTask(32, 30, 20) / "CT_0.vol";
  std::atomic<std::int32_t> abort{1};
  CLoadVolumeParams p = Params(volume);
  p.m_piAbort = &abort;
  EXPECT_EQ(m_pEngine->InsiderLoadVolume2(&p), -1);
  EXPECT_FALSE(m_pEngine->IsVolumeLoaded());
  // One read was stopped; no retry at a coarser binning followed.
  EXPECT_EQ(p.iBinning, 1);
  EXPECT_EQ(m_pEngine->m_iBinning, 1);
  EXPECT_EQ(m_pEngine->m_progress0.m_progress.fPercentage, -1.0f);
}

// Each load reads the reader's settings from the registry as they are then: a change between two
// loads of the same engine changes the second load's mapping from file values to stored samples,
// for both volumes, and taking it back brings the first mapping back.
TEST_F(LoadVolumeJob, EachLoadTakesTheVolumeSettingsOfItsTime) {
  orvtest::ScopedRegistry registry;
  const fs::path volume = DemoTask(32, 30, 20) / "CT_0.vol";
  const std::wstring key = L"Software\\Halvex\\Ravo\\Debug";
  struct CMapping {
    float fSlope = 0, fIntercept = 0, fRavoSlope = 0;
    short sCentre = 0;  // the stored sample in the middle of the slice volume
  };
  const auto load = [&] {
    CLoadVolumeParams p = Params(volume, 1, 2);
    p.iFilterTypeForRavo = 2;
    EXPECT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
    const CVolumeShort<>& slice = *m_pEngine->m_pvssVolumeForSlice;
    return CMapping{slice.m_tfF2SSlope, slice.m_tfF2SIntercept, m_pEngine->m_pvssVolumeForRavo->m_tfF2SSlope,
                    slice.m_ptData[slice.m_llCount / 2]};
  };
  const CMapping range = load();
  EXPECT_EQ(range.fRavoSlope, range.fSlope);

  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"iVolumeConversionMethod", 1);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, key, L"dSlopeDicomToShort", L"2");
  const CMapping dicom = load();
  EXPECT_EQ(dicom.fSlope, 200.0f);  // 2 stored samples per DICOM value, 100 DICOM values per material value
  EXPECT_EQ(dicom.fIntercept, 1000.0f);
  EXPECT_EQ(dicom.fRavoSlope, 200.0f);
  EXPECT_NE(dicom.sCentre, range.sCentre);

  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"iVolumeConversionMethod", 0);
  const CMapping back = load();
  EXPECT_EQ(back.fSlope, range.fSlope);
  EXPECT_EQ(back.fIntercept, range.fIntercept);
  EXPECT_EQ(back.sCentre, range.sCentre);
}

TEST(ConvertS2HuCommand, WorkedExamples) {
  const enginetest::CScopedEngine engine;
  const std::string& id = engine.Id();
  CRavoEngine* pEngine = engine.Get();
  CVolumeShort<>& volume = *pEngine->m_pvssVolumeForSlice;
  volume.m_tfF2SSlope = 0.5f;
  volume.m_tfF2SIntercept = 100.0f;
  pEngine->m_bVolumeLoaded = true;
  CRavoDFunctions functions;
  const struct {
    std::vector<std::pair<std::string, std::string>> params;
    const char* slope;
    const char* intercept;
  } cases[] = {
      {{}, "0.5", "100"},
      {{{"dS2HuSlope", "1.0"}, {"dS2HuIntercept", "-1024"}}, "0.5", "-924"},
      {{{"dS2HuSlope", "0,5"}, {"dS2HuIntercept", "-1024"}}, "0", "-1024"},
      {{{"dS2HuSlope", ""}, {"dS2HuIntercept", "7"}}, "0", "7"},
      {{{"dS2HuSlope", "2"}}, "1", "200"},
  };
  for (const auto& c : cases) {
    CNode node("Params");
    node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
    for (const auto& [name, value] : c.params) node.GetOrCreatePath(name).Attribute("value").AssignValue(value);
    CXmlBin param;
    param.SetNode(node);
    const CNode reply = ReplyOf(functions.ConvertS2HuToV2HuCoeffitients(param.SaveToString()));
    EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
    EXPECT_EQ(Value(reply, "dV2HuSlope"), c.slope);
    EXPECT_EQ(Value(reply, "dV2HuIntercept"), c.intercept);
  }
  pEngine->m_bVolumeLoaded = false;
}

TEST(LoadVolumeEvent, AFailedLoadCarriesOnlyItsJob) {
  CLoadVolumeParams record;
  record.strThreadId = "LoadVolume_x";
  record.strInstanceId = "CRavoEngine_{X}";
  const CNode e = MakeLoadVolumeFinishedEvent(static_cast<std::uint32_t>(-1), record, nullptr).GetNode();
  std::vector<std::string> names;
  for (const CNode& child : e.Children()) names.push_back(child.GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"ulReturnValue", "strThreadId", "strInstanceId"}));
  EXPECT_EQ(Value(e, "ulReturnValue"), "4294967295");
  // A reason, where the job has one, follows as strErrorString; a load that succeeded carries none.
  record.m_strErrorText = "Volume file not found: /x/CT_0.vol";
  const CNode named = MakeLoadVolumeFinishedEvent(static_cast<std::uint32_t>(-1), record, nullptr).GetNode();
  EXPECT_EQ(Value(named, "strErrorString"), "Volume file not found: /x/CT_0.vol");
  // Angles and voxel sizes in six significant digits.
  CLoadedVolumeDescription d;
  d.info.fInitialAngle = static_cast<float>(std::numbers::pi / 2);
  d.fVoxelSizeX = 0.1f;
  d.fVoxelSizeY = 0.125f;
  d.strInitialLutXml = "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CMultiVOI>\n</CMultiVOI>\n";
  const CNode ok = MakeLoadVolumeFinishedEvent(0, record, &d).GetNode();
  EXPECT_EQ(ok.FindChild("strErrorString"), nullptr);
  EXPECT_EQ(Value(ok, "VolumeInfo/dInitialAngleInDegree"), "90");
  EXPECT_EQ(Value(ok, "VolumeInfo/dVoxelSizeX"), "0.1");
  EXPECT_EQ(Value(ok, "VolumeInfo/dVoxelSizeY"), "0.125");
  EXPECT_EQ(Value(ok, "VolumeInfo/bIsReliableHuValue"), "0");
}

}  // namespace

namespace {

TEST_F(LoadVolumeJob, AutomaticGreyWindowsMatchAPythonReimplementation) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  CRavoDFunctions functions;
  auto adjust = [&](const std::vector<std::pair<std::string, std::string>>& values, const std::string& root =
                                                                                         "AutomaticGrayscaleAdjust") {
    CNode node(root);
    node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(m_strId);
    for (const auto& [name, value] : values) node.GetOrCreatePath(name).Attribute("value").AssignValue(value);
    CXmlBin param;
    param.SetNode(node);
    return ReplyOf(functions.AutomaticGrayscaleAdjust(param.SaveToString()));
  };
  // No volume yet: the failure result and no window.
  const CNode none = adjust({{"iMethod", "4"}});
  EXPECT_EQ(Value(none, "ulReturnValue"), "4294967295");
  EXPECT_EQ(Value(none, "fWindowWidth"), "0");
  EXPECT_EQ(Value(adjust({}, "AutomaticGrayscaleAdjusts"), "strErrorString"), "NG");

  CLoadVolumeParams p = Params(DemoTask(64, 60, 40) / "CT_0.vol");  // 31.5 mm across: one peak
  ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
  CVolumeShort<>& volume = *m_pEngine->m_pvssVolumeForSlice;
  const fs::path dir = orvtest::MakeTempDir("autogrey");
  {
    std::ofstream out(dir / "samples.i16", std::ios::binary);
    out.write(reinterpret_cast<const char*>(volume.m_ptData), static_cast<std::streamsize>(volume.m_llCount * 2));
  }
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("auto_grey.py")) + " " +
                                    orvtest::Quote(dir / "samples.i16") + " 0.25 0.01",
                                &out),
            0);
  std::istringstream in(out);
  int mode3 = 0, mode4 = 0, lower = 0;
  double center4 = 0, width4 = 0;
  in >> mode3 >> mode4 >> lower >> center4 >> width4;
  ASSERT_TRUE(in) << out;

  const CNode m4 = adjust({{"iMethod", "4"}, {"fAutoGsPivotRatio", "0.25"}, {"fAutoGsWindowLowerBoundaryThreshold", "0.01"}});
  EXPECT_EQ(Value(m4, "ulReturnValue"), "0");
  EXPECT_EQ(Value(m4, "strErrorString"), "OK");
  EXPECT_EQ(Value(m4, "fWindowCenter"), plat::FormatDouble("%g", static_cast<float>(center4)));
  EXPECT_EQ(Value(m4, "fWindowWidth"), plat::FormatDouble("%g", static_cast<float>(width4)));

  // Method 3: the mode at the pivot share of a window of r standard deviations.
  float fMin = 0, fMax = 0, fMean = 0, fSd = 0;
  volume.GetGrayScaleRange(&fMin, &fMax, &fMean, &fSd, -1);
  if (fMin == fMax) {
    // No usable bunch statistics (this phantom is flat there): every sample counts.
    const auto [lo, hi] = std::minmax_element(volume.m_ptData, volume.m_ptData + volume.m_llCount);
    fMin = *lo;
    fMax = *hi;
    fSd = static_cast<float>(std::sqrt(volume.Variance()));
  }
  const float width3 = fSd * 2.5f;
  const auto center3 = static_cast<float>((0.5 - static_cast<double>(0.3f)) * width3 + mode3);
  const CNode m3 = adjust({{"iMethod", "3"}, {"fAutoGsPivotRatio", "0.3"}, {"fAutoGsWidthRatio", "2.5"}});
  EXPECT_EQ(Value(m3, "fWindowCenter"), plat::FormatDouble("%g", center3));
  EXPECT_EQ(Value(m3, "fWindowWidth"), plat::FormatDouble("%g", width3));

  // Any other method: the full range of the grey statistics.
  const CNode classic = adjust({});
  EXPECT_EQ(Value(classic, "fWindowCenter"), plat::FormatDouble("%g", (fMin + fMax) * 0.5f));
  EXPECT_EQ(Value(classic, "fWindowWidth"), plat::FormatDouble("%g", fMax - fMin));
}

}  // namespace
