/*
 * Exercises registry calls that keep each root key as .reg text in a file of its own, HKLM.reg or
 * HKCU.reg, in the folder that HALVEX_REGISTRY_DIR names. The fixture points that variable at a
 * temporary folder, so a test can plant a file and read it through the calls, or write through the
 * calls and inspect the file's bytes. Set and Query open and close a key each time they run, while
 * tests of handle rules hold keys open themselves. The tests at the end cover the choice of
 * folder, the expansion of %NAME% text and writers in several processes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

using orvtest::ReadFile;

// Binary mode keeps CR LF and UTF-16 bytes as given. The stream closes on return, so the registry
// call that follows reads the complete text.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// String data counts its closing NUL: "12345" gives (5 + 1) * 2 = 12 bytes.
std::string Utf16Z(const std::wstring& text) { return ToUtf16LEBytes(text, true); }

// The four bytes as they lie in memory, which is the form the registry calls take and return for a
// REG_DWORD.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The result of one Query. The data keeps terminators and odd lengths as returned, so that tests
// compare byte for byte; it stays empty when rc is an error from the open or from the size query.
struct Raw {
  LONG rc = -1;
  DWORD type = 0;
  std::string data;
};

// Opens key (native or 32-bit view) and reads one value whole.
Raw Query(HKEY root, const wchar_t* key, const wchar_t* name, REGSAM view = 0) {
  // The view flag travels with the access rights, so it is or-ed into them. The root may also be
  // an open key, and an empty key path then means that key itself.
  Raw r;
  HKEY h = nullptr;
  r.rc = RegOpenKeyExW(root, key, 0, KEY_READ | view, &h);
  if (r.rc != ERROR_SUCCESS) return r;
  DWORD size = 0;
  // With no buffer the call reports type and size alone; the second call below fetches the bytes
  // into a string of that size.
  r.rc = RegQueryValueExW(h, name, nullptr, &r.type, nullptr, &size);
  if (r.rc == ERROR_SUCCESS) {
    r.data.assign(size, '\0');
    r.rc = RegQueryValueExW(h, name, nullptr, &r.type, reinterpret_cast<BYTE*>(r.data.data()),
                            &size);
    // The second call writes the size again, so the string follows what that call reported.
    r.data.resize(size);
  }
  RegCloseKey(h);
  return r;
}

// Creates the key and its missing parents, then stores the bytes with exactly the length given,
// which lets a test store a REG_DWORD of two bytes. Returns the code of the first call that fails.
LONG Set(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const std::string& data,
         REGSAM view = 0) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(root, key, 0, KEY_ALL_ACCESS | view, &h, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                      static_cast<DWORD>(data.size()));
  RegCloseKey(h);
  return rc;
}

// The environment variable belongs to the whole process, so these tests cannot run side by side in
// threads of one process.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override { UseFolder(orvtest::MakeTempDir("reg")); }
  // Tests call this again halfway to move all later calls to another folder, which need not exist
  // yet.
  void UseFolder(const fs::path& dir) {
    m_dir = dir;
    ::setenv("HALVEX_REGISTRY_DIR", dir.c_str(), 1);
  }
  fs::path m_dir;
};

// One lookup and its outcome. The type and data count only when rc is ERROR_SUCCESS; a view of 0
// means the native view.
struct Expected {
  const wchar_t* key;
  const wchar_t* name;
  LONG rc;
  DWORD type;
  std::string data;
  REGSAM view = 0;
};

// A wrong rc ends the table at that row, because ASSERT_EQ returns from this helper; the calling
// test still goes on. The trace names the key and value of the failing row.
void CheckTable(const std::vector<Expected>& table) {
  for (const auto& e : table) {
    SCOPED_TRACE(ToUtf8(std::wstring(e.key) + L" : " + e.name));
    const Raw r = Query(HKEY_LOCAL_MACHINE, e.key, e.name, e.view);
    ASSERT_EQ(r.rc, e.rc);
    if (e.rc != ERROR_SUCCESS) continue;
    EXPECT_EQ(r.type, e.type);
    EXPECT_EQ(r.data, e.data);
  }
}

// What the hand-written machine.reg holds, looked up with names in other cases and both views.
std::vector<Expected> MachineTable() {
  const wchar_t* logs = L"Software\\HALVEX\\orvella\\logs";
  const wchar_t* types = L"SOFTWARE\\Halvex\\Types";
  // iOnly32 stands here twice: found through the 32-bit view, missing through the native one. The
  // Multi row is "a", NUL, "b", NUL and a final NUL at two bytes each, 10 bytes in all; its length
  // is given because a plain literal would end at the first zero byte.
  return {
      {logs, L"strSystemLogPath", ERROR_SUCCESS, REG_SZ, Utf16Z(L"%APPDATA%\\Halvex\\Logs")},
      {logs, L"ILOGDAYS", ERROR_SUCCESS, REG_DWORD, Dword(60)},
      {logs, L"", ERROR_SUCCESS, REG_SZ, Utf16Z(L"default text")},
      {L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strQuote", ERROR_SUCCESS, REG_SZ,
       Utf16Z(L"say \"hi\" to C:\\"), KEY_WOW64_32KEY},
      {L"SOFTWARE\\Halvex\\Orvella\\Settings", L"iOnly32", ERROR_SUCCESS, REG_DWORD, Dword(7),
       KEY_WOW64_32KEY},
      {L"SOFTWARE\\Halvex\\Orvella\\Settings", L"iOnly32", ERROR_FILE_NOT_FOUND, 0, ""},
      {types, L"Expand", ERROR_SUCCESS, REG_EXPAND_SZ, Utf16Z(L"%TEMP%")},
      {types, L"Multi", ERROR_SUCCESS, REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
      {types, L"Q", ERROR_SUCCESS, REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {types, L"Bin", ERROR_SUCCESS, REG_BINARY, std::string("\x00\xff\x10\x20", 4)},
      {types, L"Empty", ERROR_SUCCESS, REG_BINARY, ""},
      {types, L"日本語", ERROR_SUCCESS, REG_SZ, Utf16Z(L"テキスト")},
      {types, L"indented", ERROR_SUCCESS, REG_DWORD, Dword(0xFFFFFFFFu)},
      {types, L"Gone", ERROR_FILE_NOT_FOUND, 0, ""},
      {types, L"Broken", ERROR_FILE_NOT_FOUND, 0, ""},
      {L"SOFTWARE\\Halvex\\Removed", L"", ERROR_FILE_NOT_FOUND, 0, ""},
      {L"SOFTWARE\\Halvex\\EmptyKey", L"x", ERROR_FILE_NOT_FOUND, 0, ""},
      {L"Software\\OtherRoot", L"x", ERROR_FILE_NOT_FOUND, 0, ""},
  };
}

// The macro must expand to a string literal, since the compiler joins it to the path that follows.
const std::string kMachineReg = ORVELLA_TEST_DATA "/registry/machine.reg";

}  // namespace

TEST_F(RegistryStore, ReadsHandWrittenRegFile) {
  fs::copy_file(kMachineReg, m_dir / "HKLM.reg");
  CheckTable(MachineTable());
  HKEY h = nullptr;
  // A missing key and a missing value both give ERROR_FILE_NOT_FOUND in the table, so only opening
  // the key shows that a key without values exists.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\EmptyKey", 0, KEY_READ, &h),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

TEST_F(RegistryStore, ReadsUtf16ExportWithByteOrderMark) {
  // regedit exports UTF-16LE with a byte-order mark.
  const std::wstring text = FromUtf8(ReadFile(kMachineReg));
  // The mark is the bytes FF FE. The text after it is the same as in the test above, so the same
  // table must hold whatever the encoding.
  WriteFile(m_dir / "HKLM.reg", "\xFF\xFE" + ToUtf16LEBytes(text));
  CheckTable(MachineTable());
}

TEST_F(RegistryStore, WrittenFileIsRegTextThatRoundTrips) {
  // The brackets in the last part make a key line that holds a "]" before its closing one, and the
  // reader must not stop there.
  const wchar_t* key = L"Software\\Halvex\\Ünïcode Key\\Sub[1]";
  // Besides plain text, the list has data that a quoted string or a dword cannot show in full: a
  // line break, three bytes without a closing NUL, half a surrogate pair and a REG_DWORD of two
  // bytes. Each must come back with the same type and bytes.
  const std::vector<std::tuple<const wchar_t*, DWORD, std::string>> values = {
      {L"plain", REG_SZ, Utf16Z(L"text")},
      {L"na\"me\\x", REG_SZ, Utf16Z(L"C:\\Path\\\"quoted\"")},
      {L"", REG_SZ, Utf16Z(L"")},
      {L"日本語 😀", REG_SZ, Utf16Z(L"テキスト 😀")},
      {L"lineBreak", REG_SZ, Utf16Z(L"a\r\nb")},
      {L"noNul", REG_SZ, std::string("a\0b", 3)},
      {L"loneSurrogate", REG_SZ, std::string("\x00\xd8\x00\x00", 4)},
      {L"expand", REG_EXPAND_SZ, Utf16Z(L"%TEMP%\\x")},
      {L"multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
      {L"dword", REG_DWORD, Dword(0xDEADBEEF)},
      {L"shortDword", REG_DWORD, std::string("\x01\x02", 2)},
      {L"qword", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x88"},
      {L"emptyBinary", REG_BINARY, ""},
      {L"none", REG_NONE, "\x7f"},
      {L"customType", 0x123, "ab"},
  };
  std::string longBinary;
  // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. At about three characters a
  // byte, 200 bytes need some 600 columns and must be split over several lines.
  for (int i = 0; i < 200; ++i) longBinary += static_cast<char>(i * 7);
  for (const auto& [name, type, data] : values) ASSERT_EQ(Set(HKEY_CURRENT_USER, key, name, type, data), ERROR_SUCCESS);
  ASSERT_EQ(Set(HKEY_CURRENT_USER, key, L"longBinary", REG_BINARY, longBinary), ERROR_SUCCESS);
  HKEY h = nullptr;
  // A key without values has to reach the file too; it is one of the five keys counted below.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Halvex\\Empty", 0, KEY_ALL_ACCESS, &h,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);

  // Every line is .reg syntax: header, key, value, or a hex continuation of at most 80 columns.
  const std::string text = ReadFile(m_dir / "HKCU.reg");
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  ASSERT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n", 0), 0u);
  // At least one part must follow the root, so a line for the bare root would not match. A part
  // may hold anything but a backslash, brackets included.
  const std::regex keyLine(R"(\[HKEY_CURRENT_USER(\\[^\\]+)+\])");
  // The name is @ or a quoted string in which a backslash protects the next character. The data is
  // a quoted string, a dword of eight lower-case digits, or hex with an optional type number; a
  // hex list may be empty, end on a byte, or end on a backslash that continues it.
  const std::regex valueLine(
      R"((@|"(\\.|[^"\\])*")=("(\\.|[^"\\])*"|dword:[0-9a-f]{8}|hex(\([0-9a-f]+\))?:([0-9a-f]{2},)*([0-9a-f]{2}|\\)?))");
  const std::regex hexLine(R"(  ([0-9a-f]{2},)*([0-9a-f]{2}|\\))");
  // Skips the header line, which the prefix test has covered.
  std::istringstream lines(text.substr(text.find('\n') + 1));
  std::string line;
  int keys = 0;
  while (std::getline(lines, line)) {
    // getline removes the LF but keeps the CR, so a blank line still holds one character here. An
    // empty string means a bare LF.
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "line without CR LF: " << line;
    line.pop_back();
    if (line.empty()) continue;
    keys += std::regex_match(line, keyLine);
    EXPECT_TRUE(std::regex_match(line, keyLine) || std::regex_match(line, valueLine) ||
                std::regex_match(line, hexLine))
        << line;
    // The width limit holds for hex data alone; a quoted string stays on one line however long it
    // is.
    if (line.find("=hex") != std::string::npos || line.rfind("  ", 0) == 0) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
  // Software, Software\Halvex, the Ünïcode Key, its Sub[1], and Software\Halvex\Empty.
  EXPECT_EQ(keys, 5);  // every key is listed, parents included
  EXPECT_NE(text.find("\"plain\"=\"text\"\r\n"), std::string::npos);
  // Quotes and backslashes each gain a backslash in the file, in names as in data: na"me\x is
  // written as na\"me\\x.
  EXPECT_NE(text.find("\"na\\\"me\\\\x\"=\"C:\\\\Path\\\\\\\"quoted\\\"\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("@=\"\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"dword\"=dword:deadbeef\r\n"), std::string::npos);
  // The number in parentheses is the value's type, 2 for REG_EXPAND_SZ, and 25,00 is the first "%"
  // in UTF-16LE.
  EXPECT_NE(text.find("\"expand\"=hex(2):25,00,"), std::string::npos);

  // A fresh reader of the same file sees every value byte for byte, and writes the same text.
  const fs::path copy = orvtest::MakeTempDir("reg-copy");
  fs::copy_file(m_dir / "HKCU.reg", copy / "HKCU.reg");
  UseFolder(copy);
  for (const auto& [name, type, data] : values) {
    SCOPED_TRACE(ToUtf8(name));
    const Raw r = Query(HKEY_CURRENT_USER, key, name);
    ASSERT_EQ(r.rc, ERROR_SUCCESS);
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.data, data);
  }
  EXPECT_EQ(Query(HKEY_CURRENT_USER, key, L"longBinary").data, longBinary);
  // Storing another text first forces a real change, so the comparison below is with text written
  // from what was read, not with the untouched copy.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, key, L"plain", REG_SZ, Utf16Z(L"changed")), ERROR_SUCCESS);
  ASSERT_EQ(Set(HKEY_CURRENT_USER, key, L"plain", REG_SZ, Utf16Z(L"text")), ERROR_SUCCESS);
  EXPECT_EQ(ReadFile(copy / "HKCU.reg"), text);
}

TEST_F(RegistryStore, ThirtyTwoBitViewIsWow6432NodeBelowSoftware) {
  // The numbers tell the two views apart: 32 appears in the file as dword:00000020 and 64 as
  // dword:00000040.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, L"Software\\Halvex\\V", L"a", REG_DWORD, Dword(32),
                KEY_WOW64_32KEY),
            ERROR_SUCCESS);
  ASSERT_EQ(Set(HKEY_CURRENT_USER, L"Software\\Halvex\\V", L"a", REG_DWORD, Dword(64),
                KEY_WOW64_64KEY),
            ERROR_SUCCESS);
  // Only keys below Software have a separate 32-bit tree, so this one lands at its plain path
  // despite the flag.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, L"System\\X", L"b", REG_DWORD, Dword(1), KEY_WOW64_32KEY),
            ERROR_SUCCESS);
  const std::string text = ReadFile(m_dir / "HKCU.reg");
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Wow6432Node\\Halvex\\V]\r\n\"a\"=dword:00000020"),
            std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Halvex\\V]\r\n\"a\"=dword:00000040"),
            std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\System\\X]"), std::string::npos);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\V", L"a").data, Dword(64));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\V", L"a", KEY_WOW64_32KEY).data, Dword(32));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Halvex\\V", L"a").data, Dword(32));
  // Already inside the 32-bit tree, or SOFTWARE itself: no second redirection.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Halvex\\V", L"a", KEY_WOW64_32KEY).data,
            Dword(32));
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software", 0, KEY_READ | KEY_WOW64_32KEY, &h),
            ERROR_SUCCESS);
  // Query adds no view flag here, so going down from this handle reaches the native value although
  // the handle was opened with the 32-bit flag.
  EXPECT_EQ(Query(h, L"Halvex\\V", L"a").data, Dword(64));
  RegCloseKey(h);
  // The machine root is its own file.
  EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, L"Software\\Halvex\\V", L"a").rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, CallsFollowTheWindowsRules) {
  HKEY h = nullptr;
  DWORD disposition = 0;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Halvex\\Calls", 0, KEY_READ, &h),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Halvex\\Calls", 0, KEY_ALL_ACCESS, &h,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const std::string value = Utf16Z(L"12345");  // 12 bytes
  ASSERT_EQ(RegSetValueExW(h, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()), 12),
            ERROR_SUCCESS);
  // A second handle to the same key, reached by another spelling and with read rights only. It
  // stays open beside h, so the checks below can compare what each handle allows.
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\HALVEX\\CALLS", 0, KEY_READ, &again,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // Size query, too small a buffer (type and size still reported), exact buffer.
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(again, L"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  BYTE buffer[16] = {};
  // The size goes in as the buffer's capacity and comes out as the value's length, so it has to be
  // set again before each read.
  size = 4;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(again, L"NAME", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 12u);
  size = 12;
  EXPECT_EQ(RegQueryValueExW(again, L"NAME", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 12), value);
  EXPECT_EQ(RegQueryValueExW(again, L"missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);

  // ANSI twin: CP932 name and text.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, L"Software\\Halvex\\Calls", L"名前", REG_SZ, Utf16Z(L"日本")),
            ERROR_SUCCESS);
  // The four name bytes are the two characters in CP932. The text comes back as two bytes for each
  // character and one NUL, 5 bytes, where the stored form has 6.
  char ansi[8] = {};
  size = sizeof(ansi);
  ASSERT_EQ(RegQueryValueExA(again, "\x96\xbc\x91\x4f", nullptr, &type,
                             reinterpret_cast<BYTE*>(ansi), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(ansi, size), std::string("\x93\xfa\x96\x7b\0", 5));

  // Rights: a key opened for reading cannot be written; the file is left alone.
  const std::string before = ReadFile(m_dir / "HKCU.reg");
  // Rights belong to the handle, not the key: h can write this key while this handle cannot.
  EXPECT_EQ(RegSetValueExW(again, L"Name", 0, REG_DWORD, buffer, 4), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(again, L"Sub", 0, KEY_ALL_ACCESS, &sub, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFile(m_dir / "HKCU.reg"), before);
  // Names with line breaks cannot be stored in the text form.
  EXPECT_EQ(RegSetValueExW(h, L"a\nb", 0, REG_DWORD, buffer, 4), ERROR_INVALID_PARAMETER);
  // A value of the same case-insensitive name is replaced and keeps its first spelling.
  ASSERT_EQ(RegSetValueExW(h, L"NAME", 0, REG_DWORD, buffer, 4), ERROR_SUCCESS);
  const std::string after = ReadFile(m_dir / "HKCU.reg");
  EXPECT_NE(after.find("\"Name\"=dword:"), std::string::npos);
  EXPECT_EQ(after.find("NAME"), std::string::npos);

  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  // No key is opened between the two closes, since a new one could be given the same handle value.
  EXPECT_EQ(RegCloseKey(again), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(again, L"Name", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
}

TEST_F(RegistryStore, SeesChangesMadeToTheFileOutsideAndNeverOverwritesAForeignFile) {
  ASSERT_EQ(Set(HKEY_CURRENT_USER, L"Software\\A", L"v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\A", 0, KEY_READ, &h), ERROR_SUCCESS);
  // The empty path reads through the key already open, so this and the next Query show what that
  // handle sees.
  EXPECT_EQ(Query(h, L"", L"v").data, Dword(1));
  // An edit by hand (same size, right after the last write) is seen by the open key.
  std::string text = ReadFile(m_dir / "HKCU.reg");
  const std::size_t at = text.find("dword:00000001");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "dword:00000002");
  WriteFile(m_dir / "HKCU.reg", text);
  EXPECT_EQ(Query(h, L"", L"v").data, Dword(2));
  // A hand edit that removed the key.
  WriteFile(m_dir / "HKCU.reg", "Windows Registry Editor Version 5.00\r\n");
  DWORD size = 0;
  // The handle itself is still valid, so the error differs both from a closed handle and from a
  // missing value, and the key can still be closed.
  EXPECT_EQ(RegQueryValueExW(h, L"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(h);

  // Not a registry file: reads find nothing, writes fail, the file stays as it was.
  WriteFile(m_dir / "HKCU.reg", "precious notes\n");
  EXPECT_EQ(Query(HKEY_CURRENT_USER, L"Software\\A", L"v").rc, ERROR_FILE_NOT_FOUND);
  // The text lacks the header line. A write replaces the file's text, so it must be refused rather
  // than lose what is there.
  EXPECT_EQ(Set(HKEY_CURRENT_USER, L"Software\\A", L"v", REG_DWORD, Dword(3)), ERROR_BADDB);
  EXPECT_EQ(ReadFile(m_dir / "HKCU.reg"), "precious notes\n");
}

TEST_F(RegistryStore, ReadsWithoutAFolderAndCreatesItOnTheFirstWrite) {
  // Kept because UseFolder replaces m_dir.
  const fs::path base = m_dir;
  UseFolder(base / "not" / "yet");
  EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, L"Software", L"x").rc, ERROR_FILE_NOT_FOUND);
  // Not even the first missing level may appear after a mere read.
  EXPECT_FALSE(fs::exists(base / "not"));
  ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, L"Software", L"x", REG_DWORD, Dword(5)), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(base / "not" / "yet" / "HKLM.reg"));
  EXPECT_EQ(RegistryFolder(), (base / "not" / "yet").string());
}

TEST(RegistryFolder, FollowsTheEnvironment) {
  // Copied into strings because the calls below change the environment that getenv points into.
  // They are put back at the end for the tests that run later in this process.
  const std::string saved[3] = {getenv("HALVEX_REGISTRY_DIR"), getenv("XDG_CONFIG_HOME"),
                                getenv("HOME")};
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::setenv("HALVEX_REGISTRY_DIR", "/reg", 1);
  // This variable is taken as it stands, while the two fallbacks get a subfolder added. Removing
  // one variable at a time uncovers the next in order.
  EXPECT_EQ(RegistryFolder(), "/reg");
  ::unsetenv("HALVEX_REGISTRY_DIR");
  EXPECT_EQ(RegistryFolder(), "/cfg/halvex/registry");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryFolder(), "/home/u/.config/halvex/registry");
  ::setenv("HALVEX_REGISTRY_DIR", saved[0].c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", saved[1].c_str(), 1);
  ::setenv("HOME", saved[2].c_str(), 1);
}

TEST(RegistryExpand, ReplacesKnownVariablesOnly) {
  ::setenv("ORV_REG_A", "alpha", 1);
  ::unsetenv("APPDATA");
  // With APPDATA unset, %APPDATA% stands for the user's data folder, which this variable names.
  const std::wstring dataHome = FromUtf8(getenv("XDG_DATA_HOME"));
  const struct {
    const wchar_t* in;
    std::wstring out;
  } cases[] = {
      {L"%ORV_REG_A%\\x", L"alpha\\x"},
      {L"%orv_reg_a%", L"alpha"},  // names ignore case, as on Windows
      {L"a%ORV_REG_UNDEFINED%b", L"a%ORV_REG_UNDEFINED%b"},
      {L"100% of %ORV_REG_A%", L"100% of alpha"},
      {L"%", L"%"},
      {L"%%", L"%%"},
      {L"%APPDATA%\\Halvex", dataHome + L"\\Halvex"},
      {L"", L""},
  };
  // In "100% of %ORV_REG_A%" the first two percent signs enclose " of ", which is no variable. The
  // first sign is therefore kept as text and the second can still open the real name.
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.in), c.out) << ToUtf8(c.in);

  wchar_t small[4];
  // A buffer that is too small still gets the needed length as the answer: 5 characters and the
  // NUL.
  EXPECT_EQ(ExpandEnvironmentStringsW(L"%ORV_REG_A%", small, 4), 6u);  // needs "alpha" + NUL
  wchar_t big[8];
  ASSERT_EQ(ExpandEnvironmentStringsW(L"%ORV_REG_A%", big, 8), 6u);
  EXPECT_EQ(std::wstring(big), L"alpha");
}

// Several processes with several threads each write their own values into one key at once;
// every value must be there afterwards.
TEST_F(RegistryStore, ConcurrentWritersOfSeveralProcessesLoseNothing) {
  // 4 * 4 * 20 = 320 values in one key, each written by a change to the same file.
  constexpr int kProcesses = 4, kThreads = 4, kValues = 20;
  const wchar_t* key = L"Software\\Halvex\\Stress";
  auto writer = [&](int process) {
    bool ok = true;
    std::vector<std::thread> threads;
    // One char for each thread, not bool: vector<bool> packs its elements into shared bytes, and
    // threads setting neighbouring ones would race.
    std::vector<char> results(kThreads, 1);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kValues; ++i) {
          const std::wstring name =
              L"p" + std::to_wstring(process) + L"t" + std::to_wstring(t) + L"v" + std::to_wstring(i);
          // Unique for each writer, so a mixed-up value shows: process 3, thread 2, value 15 gives
          // 30215.
          const DWORD value = static_cast<DWORD>(process * 10000 + t * 100 + i);
          if (Set(HKEY_CURRENT_USER, key, name.c_str(), REG_DWORD, Dword(value)) != ERROR_SUCCESS)
            results[t] = 0;
          // Reads in between must always find this thread's earlier values.
          if (Query(HKEY_CURRENT_USER, key, name.c_str()).data != Dword(value)) results[t] = 0;
        }
      });
    for (auto& th : threads) th.join();
    for (char r : results) ok = ok && r;
    return ok;
  };
  std::vector<pid_t> children;
  for (int p = 1; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // A child reports through its exit code, since its test results never reach the parent. _exit
    // ends it here, without running the remaining tests or the parent's exit handlers.
    if (pid == 0) ::_exit(writer(p) ? 0 : 1);
    children.push_back(pid);
  }
  // The parent does its share after the last fork. A fork copies the calling thread alone, so a
  // lock held by another thread at that moment would stay locked in the child.
  EXPECT_TRUE(writer(0));
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so a normal exit is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p)
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kValues; ++i) {
        // Must build the same name as the writer above.
        const std::wstring name =
            L"p" + std::to_wstring(p) + L"t" + std::to_wstring(t) + L"v" + std::to_wstring(i);
        EXPECT_EQ(Query(HKEY_CURRENT_USER, key, name.c_str()).data,
                  Dword(static_cast<DWORD>(p * 10000 + t * 100 + i)))
            << ToUtf8(name);
      }
}
