// dvstatus list: the catalogue of fixture folders in date order, with the preferred files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testsupport/TestSupport.h"

namespace {

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// the command under test opens it.
void Put(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string StateFile(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DENTAL_VIEWER><DV_STATUS_HISTORY>" + entries +
         "</DV_STATUS_HISTORY></DENTAL_VIEWER>\n";
}
// Name and uid are pasted in without escaping, so they must hold no quotes, angle brackets or
// ampersands.
std::string Entry(const std::string& name, const std::string& uid) {
  return "<DV_STATUS name=\"" + name + "\" version=\"9\" uid=\"" + uid + "\"/>";
}

// Runs the built program and returns its output; what RunCommand returns goes to *rc. The id is
// wrapped in single quotes, so it must not contain one.
std::string List(const std::filesystem::path& dir, const std::string& id, int* rc) {
  std::string out;
  *rc = orvtest::RunCommand(std::string(ORVELLA_BIN_DIR) + "/dvstatus list " + orvtest::Quote(dir) + " '" + id + "'",
                            &out);
  return out;
}

TEST(DvStatus, ListsTheCatalogueInDateOrder) {
  const auto dir = orvtest::MakeTempDir("dvstatus");
  // SLNR_0.xml is preferred over DVStatus.xml; of two saves in one second the later one is kept.
  Put(dir / "DVStatus.xml", StateFile(Entry("ignored_2001/01/01(Mon)01:01:01", "dv")));
  // The entries are out of date order on purpose. "InternalState" carries no date, so it prints as
  // 1899-12-30 and sorts first.
  Put(dir / "SLNR_0.xml", StateFile(Entry("late_2021/03/04(Thu)09:05:07", "u2") + Entry("InternalState", "u0") +
                                    Entry("early_2020/12/31(Thu)23:59:59", "u1") +
                                    Entry("again_2021/03/04(Thu)09:05:07", "u3")));
  // The first record takes its date from DATETIME, as its name has none, and loses its braces:
  // "{R2}" is listed as R2. The second takes label and date from its name.
  Put(dir / "Ravo.xml",
      "<ROOT><RAVO_STATUS version=\"2\" name=\"{R2}\"><VOLUME id=\"0\"/>"
      "<DATETIME value=\"2018/03/04(Sun)09:05:07\"/></RAVO_STATUS>"
      "<RAVO_STATUS version=\"1\" name=\"r1_2019/05/06(Mon)07:08:09\"><VOLUME id=\"0\"/></RAVO_STATUS></ROOT>");
  int rc = -1;
  EXPECT_EQ(List(dir, "0", &rc),
            "1899-12-30 00:00:00  u0\n"
            "2018-03-04 09:05:07 Ravo_Dataset R2\n"
            "2019-05-06 07:08:09 r1 r1_2019/05/06(Mon)07:08:09\n"
            "2020-12-31 23:59:59 early u1\n"
            "2021-03-04 09:05:07 again u3\n");
  EXPECT_EQ(rc, 0);

  // "InternalState" has no label part; an empty folder lists nothing.
  EXPECT_EQ(List(orvtest::MakeTempDir("dvstatus-empty"), "0", &rc), "");
  EXPECT_EQ(rc, 0);
  // An unknown verb must end with a non-zero exit code.
  EXPECT_NE(orvtest::RunCommand(std::string(ORVELLA_BIN_DIR) + "/dvstatus show x 0", nullptr), 0);
}

}  // namespace
