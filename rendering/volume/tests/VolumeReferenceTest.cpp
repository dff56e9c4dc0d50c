// A phantom written by an independent Python script (numpy + struct) in both file forms loads with
// every filter type and binning 1 to 4; the stored samples equal the script's own computation of
// the binning, weighted, mean and median rules exactly, with one thread and with eight, and with
// the reader's tiles at their usual size and at one output row each.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/VolumeConversionLoops.h"
#include "rendering/volume/VolumeShort.h"
#include "rendering/volume/tests/TestTools.h"
#include "rendering/volume/tests/VolumeTestFiles.h"

TEST(VolumeReference, PhantomLoadsMatchNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  voltest::ScopedRegistry registry;
  const auto dir = orvtest::MakeTempDir("ref");
  std::string out;
  ASSERT_EQ(voltest::RunCommand("/usr/bin/python3 " + voltest::Script("volume_reference.py") + " " + voltest::Quote(dir) +
                             " 11 2>&1",
                         &out),
            0)
      << out;
  std::ifstream cases(dir / "cases.txt");
  int checked = 0;
  const long long saved = volloops::g_llMinParallelWork;
  const long long savedTile = volloops::g_llTileBytes;
  for (std::string line; std::getline(cases, line);) {
    std::istringstream words(line);
    std::string form, file;
    FilterParameters param;
    words >> form >> param.iFilterType >> param.iBinning >> param.iRadius >> file;
    SCOPED_TRACE(line);
    const std::string expected = voltest::ReadFile(dir / file);
    ASSERT_GE(expected.size(), 24u);
    int bounds[6];
    std::memcpy(bounds, expected.data(), 24);
    std::vector<short> samples((expected.size() - 24) / 2);
    std::memcpy(samples.data(), expected.data() + 24, samples.size() * 2);
    for (int run = 0; run < 4; ++run) {
      const int threads = run % 2 ? 8 : 1;
      SCOPED_TRACE(testing::Message() << threads << " threads, tiles of " << (run < 2 ? "usual size" : "one row"));
      omp_set_num_threads(threads);
      volloops::g_llMinParallelWork = threads > 1 ? 0 : saved;  // with 8: every loop on the whole team
      volloops::g_llTileBytes = run < 2 ? savedTile : 1;
      CVolumeShort<> v;
      const int rc = form == "vol" ? v.LoadZoomedVolumeByXZPlane((dir / "CT_1.2.vol").wstring(), param)
                                   : v.LoadLegacyVolumeByXZPlane((dir / "legacy").wstring(), param);
      ASSERT_EQ(rc, 0) << v.m_strError;
      const int got[6] = {v.m_iXMin, v.m_iXMax, v.m_iYMin, v.m_iYMax, v.m_iZMin, v.m_iZMax};
      ASSERT_EQ(std::vector<int>(got, got + 6), std::vector<int>(bounds, bounds + 6));
      ASSERT_EQ(v.m_llCount, static_cast<long long>(samples.size()));
      long long mismatches = 0;
      for (std::size_t i = 0; i < samples.size(); ++i) mismatches += v.m_ptData[i] != samples[i];
      EXPECT_EQ(mismatches, 0);
    }
    ++checked;
  }
  omp_set_num_threads(omp_get_num_procs());
  volloops::g_llMinParallelWork = saved;
  volloops::g_llTileBytes = savedTile;
  EXPECT_EQ(checked, 28);
}
