#include "viewer/imagedata/FilterLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FilterLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeFilterLibrary();
    SetFilterLibraryPathForTesting(nullptr);
  }
  static std::string Stub(const char* name) {
    std::string path = ORVELLA_TESTSTUB_DIR;
    path += '/';
    path += name;
    return path;
  }
};

TEST_F(FilterLibraryTest, MissingLibraryStillFillsTheIdentityTable) {
  SetFilterLibraryPathForTesting("/nonexistent/libQuillon.so");
  EXPECT_FALSE(LoadFilterLibrary());
  EXPECT_FALSE(IsFilterLibraryAvailable());
  EXPECT_EQ(GetFilterFor16bit(), nullptr);
  EXPECT_EQ(GetGammaFor16bit(), nullptr);
  const std::vector<unsigned short>& identity = GetIdentityTable16();
  ASSERT_EQ(identity.size(), 65536u);
  for (std::size_t i = 0; i < identity.size(); ++i) ASSERT_EQ(identity[i], i);
}

TEST_F(FilterLibraryTest, BindsBothEntriesAndForgetsThemWhenFreed) {
  SetFilterLibraryPathForTesting(Stub("libquillon_stub.so").c_str());
  ASSERT_TRUE(LoadFilterLibrary());
  ASSERT_NE(GetFilterFor16bit(), nullptr);
  ASSERT_NE(GetGammaFor16bit(), nullptr);
  unsigned short pixels[6] = {0, 1, 2, 65533, 65534, 65535};
  EXPECT_EQ(GetFilterFor16bit()(L"Median", 3, 2, pixels), 0);
  EXPECT_EQ(pixels[0], 65535);
  EXPECT_EQ(pixels[5], 0);
  std::vector<unsigned short> table(65536);
  EXPECT_EQ(GetGammaFor16bit()(L"Gamma=0.50", table.data()), 0);
  EXPECT_EQ(table[0], 65535);

  // A second load keeps what is bound; after the library is freed no entry points into it.
  EXPECT_TRUE(LoadFilterLibrary());
  FreeFilterLibrary();
  EXPECT_FALSE(IsFilterLibraryAvailable());
  EXPECT_EQ(GetFilterFor16bit(), nullptr);
  EXPECT_EQ(GetGammaFor16bit(), nullptr);
  EXPECT_TRUE(LoadFilterLibrary());
}

TEST_F(FilterLibraryTest, ALibraryWithoutTheGammaEntryIsNotAvailable) {
  SetFilterLibraryPathForTesting(Stub("libquillon_stub_nogamma.so").c_str());
  EXPECT_FALSE(LoadFilterLibrary());
  EXPECT_NE(GetFilterFor16bit(), nullptr);
  EXPECT_EQ(GetGammaFor16bit(), nullptr);
  EXPECT_FALSE(IsFilterLibraryAvailable());
}

}  // namespace

namespace {

// The real filter library of the build, bound as the viewer binds it.
TEST_F(FilterLibraryTest, BindsTheRealLibraryAndItsEntriesWork) {
  std::string path = ORVELLA_BIN_DIR;
  path += "/libQuillon.so";
  SetFilterLibraryPathForTesting(path.c_str());
  ASSERT_TRUE(LoadFilterLibrary());
  ASSERT_TRUE(IsFilterLibraryAvailable());
  std::vector<unsigned short> table(65536);
  ASSERT_EQ(GetGammaFor16bit()(L"Gamma=0.50", table.data()), 0);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[4096], 16384);
  EXPECT_EQ(table[65535], 65535);
  ASSERT_EQ(GetGammaFor16bit()(L"Sigmoid=5.0", table.data()), 0);
  EXPECT_EQ(table[16384], 4594);
  EXPECT_EQ(table[49152], 60941);

  // A bright pixel in a flat image goes under the median; a name the library does not know, or
  // no name, leaves the image as it was; a width of 0 is refused.
  std::vector<unsigned short> pixels(15, 700);
  pixels[7] = 65535;
  ASSERT_EQ(GetFilterFor16bit()(L"Median", 5, 3, pixels.data()), 0);
  EXPECT_EQ(pixels, std::vector<unsigned short>(15, 700));
  pixels[3] = 9;
  const std::vector<unsigned short> before = pixels;
  EXPECT_EQ(GetFilterFor16bit()(L"median", 5, 3, pixels.data()), 0);
  EXPECT_EQ(GetFilterFor16bit()(nullptr, 5, 3, pixels.data()), 0);
  EXPECT_EQ(pixels, before);
  EXPECT_EQ(GetFilterFor16bit()(L"Median", 0, 3, pixels.data()), 1);

  FreeFilterLibrary();
  EXPECT_EQ(GetFilterFor16bit(), nullptr);
}

}  // namespace
