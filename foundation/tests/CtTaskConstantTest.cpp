// CT task status files: the record's fields from the status file and the task identifier file,
// the scrambled patient fields, what a write keeps of the file and when it leaves the files alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "foundation/PrivateText.h"
#include "foundation/tests/ChildMutexHolder.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace {

using CtPath = std::filesystem::path;

// The identity fields of the task identifier file, from the status file's key table.
const std::set<std::string> kCtIdentityKeys = {"AdditionalInfo",
                                               "AntiAliasAngle",
                                               "CtTaskId",
                                               "ImageDateTime",
                                               "OriginalExist_dStartAngle",
                                               "OriginalExist_strImageComments",
                                               "OriginalExist_strProjectionAngle",
                                               "OriginalExist_szFileFormat",
                                               "OriginalExist_szFileName",
                                               "OriginalExist_dTsProjectionAngle",
                                               "strCtAdjustDataDirectory",
                                               "strStitchCenter",
                                               "strStitchId",
                                               "strStitchNumber",
                                               "strUDI",
                                               "bsstrStitchCtTaskIds",
                                               "bsstrStitchVolumeIds"};

void CtWrite(const CtPath& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The file's table as the system-constant reader sees it.
std::map<std::string, std::pair<std::string, std::string>> CtTable(const CtPath& path) {
  CSystemConstant_Simple table;
  table.ReadFromFile(path.wstring(), true);
  return {table.begin(), table.end()};
}

std::string CtRaw(const CtPath& path, const std::string& key) {
  const auto table = CtTable(path);
  const auto it = table.find(key);
  return it == table.end() ? "<missing>" : it->second.first;
}

unsigned CtMode(const CtPath& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A record with every field set to a text of its own (Shift_JIS in the Kanji names, a comma in a
// comment).
void CtFillAll(CCtTaskConstant& record) {
  for (const auto& field : CCtTaskConstant::GetFields()) record.*field.pMember = std::string("v-") + field.pszKey;
  record.CtTaskId = "T-0001";
  record.PatientName_Kanji_Family = plat::WideToCodePage(L"\u5C71\u7530", plat::CP_SJIS);
  record.PatientName_Kanji_Given = plat::WideToCodePage(L"\u592A\u90CE", plat::CP_SJIS);
  record.SliceExist_szComment = "first, second #. third";
}

class CtTaskConstantTest : public ::testing::Test {
 protected:
  CtPath dir = orvtest::MakeTempDir("cttask");
  CtPath status = dir / "CtStatus.csv";
  CtPath taskId = dir / "CtTaskId.qvd";
};

}  // namespace

TEST_F(CtTaskConstantTest, FieldTable) {
  const auto& fields = CCtTaskConstant::GetFields();
  std::set<std::string> keys, identity;
  int read = 0, scrambled = 0;
  for (const auto& f : fields) {
    keys.insert(f.pszKey);
    if (f.uFlags & CCtTaskConstant::kTaskId) identity.insert(f.pszKey);
    read += (f.uFlags & CCtTaskConstant::kRead) != 0;
    scrambled += (f.uFlags & CCtTaskConstant::kPrivate) != 0;
    EXPECT_TRUE(f.uFlags & CCtTaskConstant::kWrite) << f.pszKey;
  }
  EXPECT_EQ(keys.size(), 69u);
  EXPECT_EQ(identity, kCtIdentityKeys);
  EXPECT_EQ(read, 67);
  EXPECT_EQ(scrambled, 10);
  EXPECT_STREQ(fields.front().pszKey, "AdditionalInfo");
  EXPECT_STREQ(fields[11].pszKey, "PatientID");
  EXPECT_STREQ(fields.back().pszKey, "SurfaceExist_szImageDirectory");
  EXPECT_EQ(CCtTaskConstant::GetCtTaskIdFilePath(L"/data/task\\CtStatus.csv"), L"/data/task/CtTaskId.qvd");
}

TEST_F(CtTaskConstantTest, ReadsFromBothFiles) {
  // No status file, no identifier file: false and every field empty.
  CCtTaskConstant record(false);
  record.CtStatus = "stale";
  EXPECT_FALSE(record.ReadFromDirectory(dir.wstring()));
  for (const auto& f : CCtTaskConstant::GetFields()) EXPECT_EQ(record.*f.pMember, "") << f.pszKey;

  // An empty task identifier and no identifier file: read, identifier empty.
  CtWrite(status, "CtTaskId,,\r\nCtStatus,VolumeExist,\r\n");
  EXPECT_TRUE(record.ReadFromDirectory(dir.wstring() + L"/"));
  EXPECT_EQ(record.CtTaskId, "");
  EXPECT_EQ(record.CtStatus, "VolumeExist");
  EXPECT_EQ(record.GetFileNameCtStatusCsv(), status.wstring());

  // The identifier file fills what the status file lacks; the status file's own values win.
  CtWrite(taskId, "CtTaskId,T-0042,\r\nAntiAliasAngle,45,\r\nImageDateTime,2024/01/15,\r\n");
  CtWrite(status, "CtStatus,VolumeExist,\r\nAntiAliasAngle,30,\r\nImageDateTime,,\r\n");
  EXPECT_TRUE(record.ReadFromCtStatusCsv(status.wstring()));
  EXPECT_EQ(record.CtTaskId, "T-0042");
  EXPECT_EQ(record.AntiAliasAngle, "30");
  EXPECT_EQ(record.ImageDateTime, "2024/01/15");
  std::filesystem::remove(status);
  EXPECT_TRUE(record.ReadFromCtStatusCsv(status.wstring()));  // the identifier file alone
  EXPECT_EQ(record.CtTaskId, "T-0042");
  EXPECT_EQ(record.CtStatus, "");

  // Patient fields stored plain read as they are; scrambled ones read as their plain text.
  const std::string kanji = plat::WideToCodePage(L"\u5C71\u7530", plat::CP_SJIS);
  CtWrite(status, "PatientID,P-001,\r\nPatientName_Kanji_Family," + CPrivateText::Scramble(kanji) +
                      ",\r\nPatientName_Alphabet_Family," + CPrivateText::Scramble("Yamada") + ",\r\n");
  EXPECT_TRUE(record.ReadFromCtStatusCsv(status.wstring()));
  EXPECT_EQ(record.PatientID, "P-001");
  EXPECT_EQ(record.PatientName_Kanji_Family, kanji);
  EXPECT_EQ(record.PatientName_Alphabet_Family, "Yamada");
  CtWrite(status, "PatientID," + CPrivateText::Scramble("P-001") + ",\r\n");
  EXPECT_TRUE(record.ReadFromCtStatusCsv(status.wstring()));
  EXPECT_EQ(record.PatientID, "P-001");
}

TEST_F(CtTaskConstantTest, WriteAndReadBack) {
  CCtTaskConstant written(false);
  CtFillAll(written);
  written.SetModified(true);
  ASSERT_TRUE(written.WriteToFile(status.wstring()));
  EXPECT_FALSE(written.IsModified());

  // Every key in the status file, in byte order; patient fields scrambled.
  const auto table = CtTable(status);
  EXPECT_EQ(table.size(), 69u);
  std::string previous;
  std::ifstream lines(status, std::ios::binary);
  for (std::string line; std::getline(lines, line);) {
    const std::string key = line.substr(0, line.find(','));
    EXPECT_LT(previous, key);
    previous = key;
  }
  for (const auto& f : CCtTaskConstant::GetFields()) {
    const std::string raw = CtRaw(status, f.pszKey);
    if (f.uFlags & CCtTaskConstant::kPrivate) {
      EXPECT_EQ(raw.rfind(CPrivateText::kMarker, 0), 0u) << f.pszKey;
      EXPECT_EQ(CPrivateText::Unscramble(raw), written.*f.pMember) << f.pszKey;
    } else {
      EXPECT_EQ(raw, written.*f.pMember) << f.pszKey;
    }
  }
  // The identifier file holds the identity fields only.
  const auto identity = CtTable(taskId);
  std::set<std::string> identityKeys;
  for (const auto& [key, entry] : identity) {
    identityKeys.insert(key);
    EXPECT_EQ(entry.first, key == "CtTaskId" ? std::string("T-0001") : "v-" + key);
  }
  EXPECT_EQ(identityKeys, kCtIdentityKeys);

  // Read back: every read field, the two write-only ones stay empty.
  CCtTaskConstant read(true);
  ASSERT_TRUE(read.ReadFromDirectory(dir.wstring()));
  for (const auto& f : CCtTaskConstant::GetFields())
    EXPECT_EQ(read.*f.pMember, (f.uFlags & CCtTaskConstant::kRead) ? written.*f.pMember : "") << f.pszKey;

  // A second write, in a later second, scrambles the same names differently.
  const std::string first = CtRaw(status, "PatientName_Kanji_Family");
  for (const std::time_t start = std::time(nullptr); std::time(nullptr) == start;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(written.WriteToFile(status.wstring()));
  const std::string second = CtRaw(status, "PatientName_Kanji_Family");
  EXPECT_NE(first, second);
  EXPECT_EQ(CPrivateText::Unscramble(first), CPrivateText::Unscramble(second));
}

TEST_F(CtTaskConstantTest, WriteKeepsTheFilesOtherContent) {
  CtWrite(status,
          "Custom Key,kept value,kept comment\r\n"
          "CtStatus,Old,status comment\r\n"
          "VolumeExist_strOptionalComments,from the file,\r\n"
          "SliceExist_szImageDirectory,images,\r\n");
  CtWrite(taskId, "CtTaskId,T-OLD,\r\n");
  const std::string identity = orvtest::ReadFile(taskId);
  {
    CCtTaskConstant record(false);
    ASSERT_TRUE(record.ReadFromCtStatusCsv(status.wstring()));
    EXPECT_EQ(record.CtTaskId, "T-OLD");
    record.CtTaskId = "T-NEW";
    record.CtStatus = "SliceExist";
    record.VolumeExist_strOptionalComments.clear();
    record.SetModified(true);
  }  // written back by the destructor
  const auto table = CtTable(status);
  EXPECT_EQ(table.at("Custom"), std::make_pair(std::string("kept value"), std::string("kept comment")));
  EXPECT_EQ(table.at("CtStatus"), std::make_pair(std::string("SliceExist"), std::string("status comment")));
  EXPECT_EQ(table.at("VolumeExist_strOptionalComments").first, "from the file");
  EXPECT_EQ(table.at("SliceExist_szImageDirectory").first, "");  // written from its (unread) member
  EXPECT_EQ(table.at("CtTaskId").first, "T-NEW");
  EXPECT_EQ(orvtest::ReadFile(taskId), identity);  // never rewritten

  // An unmodified record writes nothing at its end; a record without a task identifier makes no
  // identifier file.
  std::filesystem::remove(taskId);
  const std::string bytes = orvtest::ReadFile(status);
  {
    CCtTaskConstant record(false);
    ASSERT_TRUE(record.ReadFromCtStatusCsv(status.wstring()));
    record.CtStatus = "changed but not marked";
  }
  EXPECT_EQ(orvtest::ReadFile(status), bytes);
  CCtTaskConstant empty(false);
  ASSERT_TRUE(empty.WriteToFile(status.wstring()));
  EXPECT_FALSE(std::filesystem::exists(taskId));
  EXPECT_EQ(CtTable(status).at("Custom").first, "kept value");
}

TEST_F(CtTaskConstantTest, PermissionsAndReadOnlyRecords) {
  CtWrite(status, "CtTaskId,T-0001,\r\n");
  ASSERT_EQ(::chmod(status.c_str(), 0444), 0);
  CCtTaskConstant readOnly(true);
  ASSERT_TRUE(readOnly.ReadFromCtStatusCsv(status.wstring()));
  EXPECT_EQ(readOnly.CtTaskId, "T-0001");
  EXPECT_EQ(CtMode(status), 0444u);
  readOnly.CtStatus = "x";
  readOnly.SetModified(true);
  EXPECT_FALSE(readOnly.WriteToFile(status.wstring()));
  EXPECT_EQ(orvtest::ReadFile(status), "CtTaskId,T-0001,\r\n");
  EXPECT_FALSE(std::filesystem::exists(taskId));
  EXPECT_EQ(CtMode(status), 0444u);

  CCtTaskConstant writable(false);
  ASSERT_TRUE(writable.ReadFromCtStatusCsv(status.wstring()));
  EXPECT_EQ(CtMode(status), 0644u);
}

TEST_F(CtTaskConstantTest, LockedStatusFileIsLeftAlone) {
  const std::string bytes = "CtTaskId,T-0001,\r\nCustom,kept,comment\r\n";
  CtWrite(status, bytes);
  CCtTaskConstant record(false);
  record.SetFileMutexTimeout(200);
  record.CtTaskId = "T-0002";
  record.SetModified(true);
  {
    CChildMutexHolder holder(CSystemConstant_Simple::GetFileMutexName(status.wstring()));
    ASSERT_TRUE(holder.Held());
    EXPECT_FALSE(record.WriteToFile(status.wstring()));
    EXPECT_TRUE(record.IsModified());
    EXPECT_EQ(orvtest::ReadFile(status), bytes);
    EXPECT_FALSE(std::filesystem::exists(taskId));
    // A read meanwhile finds nothing.
    CCtTaskConstant reader(true);
    reader.SetFileMutexTimeout(200);
    EXPECT_FALSE(reader.ReadFromCtStatusCsv(status.wstring()));
    EXPECT_EQ(reader.CtTaskId, "");
  }
  EXPECT_TRUE(record.WriteToFile(status.wstring()));
  EXPECT_EQ(CtTable(status).at("Custom").first, "kept");
  EXPECT_EQ(CtRaw(status, "CtTaskId"), "T-0002");
  EXPECT_TRUE(std::filesystem::exists(taskId));
}

// A status file that cannot be written (its folder gone, a folder in its place) is a failed write:
// the record stays modified, so its owner or its destructor writes it again once the place is free.
TEST_F(CtTaskConstantTest, AFailedStatusWriteKeepsTheRecordModified) {
  const struct {
    const char* name;
    CtPath status;
    bool bFolderInItsPlace;
  } kCases[] = {{"folder gone", dir / "gone" / "CtStatus.csv", false}, {"folder in its place", status, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bFolderInItsPlace) std::filesystem::create_directory(c.status);
    CCtTaskConstant record(false);
    record.CtTaskId = "T-0003";
    record.CtStatus = "done";
    record.SetModified(true);
    EXPECT_FALSE(record.WriteToFile(c.status.wstring()));
    EXPECT_TRUE(record.IsModified());
    if (c.bFolderInItsPlace)
      std::filesystem::remove(c.status);
    else
      std::filesystem::create_directory(c.status.parent_path());
    EXPECT_TRUE(record.WriteToFile(c.status.wstring()));
    EXPECT_FALSE(record.IsModified());
    EXPECT_EQ(CtRaw(c.status, "CtStatus"), "done");
  }
}
