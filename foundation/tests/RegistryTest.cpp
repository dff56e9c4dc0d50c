/*
 * Checks the registry wrappers against values stored and inspected with the plain Reg functions,
 * so a fault in a wrapper cannot hide itself. CRegistryEx searches the native view and then the
 * 32-bit one and ignores value types, while CRegistry works on one chosen view and throws on a
 * wrong type. Each fixture test runs on its own empty registry folder, and some loops call SetUp
 * again to get a new one per case. The last test covers the error text helper and needs no
 * registry.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "foundation/Registry/GetLastError.h"
#include "foundation/Registry/Registry.h"
#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using namespace plat;

namespace {

const wchar_t* const kKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// The true flag adds the terminating NUL, which counts in the stored size: "5" becomes the four
// bytes 35 00 00 00.
std::string Utf16Z(const std::wstring& text) { return ToUtf16LEBytes(text, true); }
// The four bytes in memory order, as a REG_DWORD is stored.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

enum View { kNative = 0, k32 = 1 };

// Stores a raw value in one view, below the test key.
void Put(HKEY root, View view, const wchar_t* name, DWORD type, const std::string& data) {
  // Creates the key in this view if it is missing, so a test needs no preparation. A failing
  // ASSERT leaves only this helper: the test is marked failed, but its body runs on.
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, kKey, 0, KEY_ALL_ACCESS | (view == k32 ? KEY_WOW64_32KEY : 0),
                            &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

struct Stored {
  DWORD type = 0;
  std::string data;
};

// Gives nullopt both when the key is missing in this view and when only the value is, so callers
// must test the result before using it.
std::optional<Stored> Get(HKEY root, View view, const wchar_t* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, kKey, 0, KEY_READ | (view == k32 ? KEY_WOW64_32KEY : 0), &h) !=
      ERROR_SUCCESS)
    return std::nullopt;
  Stored s;
  DWORD size = 0;
  // The first query passes no buffer and only learns the size; the second one fetches the bytes.
  LONG rc = RegQueryValueExW(h, name, nullptr, &s.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    s.data.resize(size);
    rc = RegQueryValueExW(h, name, nullptr, &s.type, reinterpret_cast<BYTE*>(s.data.data()), &size);
  }
  // Closed before the result is tested, so the handle is released on the failing path too.
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return s;
}

class Registry : public ::testing::Test {
 protected:
  // setenv copies the text, so the temporary path may end with this statement.
  void SetUp() override {
    ::setenv("HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str(), 1);
  }
};

}  // namespace

// user.Read(name, machine.Read(name, default)); within a root the native view wins.
TEST_F(Registry, LayeredSettingsUserOverMachineOverDefaultNativeBefore32Bit) {
  // An empty optional means that the value is not stored there. The root outranks the view: with 1
  // and 2 for the machine and only a 32-bit 4 for the user, the user's 4 wins over the machine's
  // native 1.
  const struct {
    std::optional<int> machine64, machine32, user64, user32;
    int expected;
  } cases[] = {
      {{}, {}, {}, {}, 15},
      {{}, 2, {}, {}, 2},
      {1, 2, {}, {}, 1},
      {1, 2, {}, 4, 4},
      {1, 2, 3, 4, 3},
      {{}, {}, 3, {}, 3},
  };
  for (const auto& c : cases) {
    SetUp();  // a fresh, empty registry per case
    if (c.machine64) Put(HKEY_LOCAL_MACHINE, kNative, L"iMax", REG_DWORD, Dword(*c.machine64));
    if (c.machine32) Put(HKEY_LOCAL_MACHINE, k32, L"iMax", REG_DWORD, Dword(*c.machine32));
    if (c.user64) Put(HKEY_CURRENT_USER, kNative, L"iMax", REG_DWORD, Dword(*c.user64));
    if (c.user32) Put(HKEY_CURRENT_USER, k32, L"iMax", REG_DWORD, Dword(*c.user32));
    CRegistryEx machine(HKEY_LOCAL_MACHINE, kKey, 0);
    CRegistryEx user(HKEY_CURRENT_USER, kKey, 0);
    // The machine's result is passed as the user's default, so 15 comes through only if all four
    // places are empty.
    EXPECT_EQ(user.ReadInt(L"iMax", machine.ReadInt(L"iMax", 15)), c.expected) << c.expected;
  }
  // Still the registry of the last case, where the user's key exists but lacks strFolder, so the
  // machine's text has to arrive as the default.
  Put(HKEY_LOCAL_MACHINE, k32, L"strFolder", REG_SZ, Utf16Z(L"machine"));
  CRegistryEx machine(HKEY_LOCAL_MACHINE, kKey, 0);
  CRegistryEx user(HKEY_CURRENT_USER, kKey, 0);
  EXPECT_EQ(user.GetString(L"strFolder", machine.GetString(L"strFolder", L"built-in")), L"machine");
  EXPECT_EQ(user.GetString(L"other", machine.GetString(L"other", L"built-in")), L"built-in");
}

TEST_F(Registry, ValueOnlyIn32BitViewIsFoundByEveryRead) {
  Put(HKEY_CURRENT_USER, k32, L"iValue", REG_DWORD, Dword(7));
  Put(HKEY_CURRENT_USER, k32, L"dValue", REG_SZ, Utf16Z(L"2.25"));
  CRegistryEx reg(HKEY_CURRENT_USER, kKey, 0);
  EXPECT_EQ(reg.ReadInt(L"iValue", -1), 7);
  EXPECT_EQ(reg.ReadDWord(L"iValue", 0), 7u);
  EXPECT_TRUE(reg.ReadBool(L"iValue", false));
  EXPECT_EQ(reg.ReadString(L"dValue", L""), L"2.25");
  // The number is stored as text and parsed; 2.25 is exact in binary, so a plain comparison works.
  EXPECT_EQ(reg.GetDouble(L"dValue", 0.0), 2.25);
}

// The view a write goes to: where the value is (native first), else the native view.
TEST_F(Registry, WritesGoToTheViewThatHoldsTheValue) {
  const struct {
    bool in64, in32;
    bool expect64, expect32;  // which views hold the new value afterwards
  } cases[] = {
      {false, false, true, false},
      {true, false, true, false},
      {false, true, false, true},
      {true, true, true, false},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.in64) Put(HKEY_CURRENT_USER, kNative, L"iValue", REG_DWORD, Dword(1));
    if (c.in32) Put(HKEY_CURRENT_USER, k32, L"iValue", REG_DWORD, Dword(2));
    // Type 1 also creates the key, which the first case needs because nothing was stored there
    // before.
    CRegistryEx reg(HKEY_CURRENT_USER, kKey, 1);
    ASSERT_TRUE(reg.WriteInt(L"iValue", 99));
    const auto v64 = Get(HKEY_CURRENT_USER, kNative, L"iValue");
    const auto v32 = Get(HKEY_CURRENT_USER, k32, L"iValue");
    // A view without the value counts as not holding 99, hence the test of the optional before its
    // data.
    EXPECT_EQ(v64 && v64->data == Dword(99), c.expect64) << c.in64 << c.in32;
    EXPECT_EQ(v32 && v32->data == Dword(99), c.expect32) << c.in64 << c.in32;
    if (c.in64 && !c.expect64) {
      EXPECT_EQ(v64->data, Dword(1));
    }
    // Applies when both views held the value: the 32-bit one must keep its 2.
    if (c.in32 && !c.expect32) {
      EXPECT_EQ(v32->data, Dword(2));
    }
    // Reads search in the same order as writes, so even with a stale 2 in the 32-bit view the 99
    // comes back.
    EXPECT_EQ(reg.ReadInt(L"iValue", 0), 99);
  }
}

TEST_F(Registry, WritesStoreTheSpecifiedTypesAndTexts) {
  CRegistryEx reg(HKEY_CURRENT_USER, kKey, 1);
  ASSERT_TRUE(reg.IsOpen());
  // Floating-point numbers are stored as text with a fixed count of decimals, 15 for a double and
  // 7 for a float.
  ASSERT_TRUE(reg.WriteDouble(L"dHalf", 0.5));
  ASSERT_TRUE(reg.WriteFloat(L"fTenth", 0.1f));
  ASSERT_TRUE(reg.WriteStringValue(L"strName", L"日本"));
  // A negative int is stored as its two's complement, so -2 becomes 0xFFFFFFFE and reads back as
  // -2.
  ASSERT_TRUE(reg.SetInt(L"iNegative", -2));
  const struct {
    const wchar_t* name;
    DWORD type;
    std::string data;
  } expected[] = {
      {L"dHalf", REG_SZ, Utf16Z(L"0.500000000000000")},
      {L"fTenth", REG_SZ, Utf16Z(L"0.1000000")},
      {L"strName", REG_SZ, Utf16Z(L"日本")},  // (2 + 1) x 2 bytes
      {L"iNegative", REG_DWORD, Dword(0xFFFFFFFEu)},
  };
  for (const auto& e : expected) {
    const auto v = Get(HKEY_CURRENT_USER, kNative, e.name);
    ASSERT_TRUE(v) << ToUtf8(e.name);
    EXPECT_EQ(v->type, e.type);
    EXPECT_EQ(v->data, e.data);
  }
  EXPECT_EQ(reg.GetDouble(L"dHalf", 0), 0.5);
  EXPECT_EQ(reg.ReadInt(L"iNegative", 0), -2);
}

TEST_F(Registry, ReadsTakeBytesWithoutTypeCheck) {
  Put(HKEY_CURRENT_USER, kNative, L"sz5", REG_SZ, Utf16Z(L"5"));    // 35 00 00 00
  Put(HKEY_CURRENT_USER, kNative, L"sz55", REG_SZ, Utf16Z(L"55"));  // 6 bytes: does not fit
  // In memory 42 00 41 00, which is "BA" in UTF-16 without a terminator.
  Put(HKEY_CURRENT_USER, kNative, L"dwBA", REG_DWORD, Dword(0x00410042));
  // The explicit length keeps the embedded NULs, which would otherwise end the literal after "a";
  // a string read stops at the first one.
  Put(HKEY_CURRENT_USER, kNative, L"multi", REG_MULTI_SZ, Utf16Z(std::wstring(L"a\0b\0", 4)));
  Put(HKEY_CURRENT_USER, kNative, L"noNul", REG_BINARY, std::string("A\0B\0", 4));
  Put(HKEY_CURRENT_USER, kNative, L"both", REG_SZ, Utf16Z(L"long text"));
  Put(HKEY_CURRENT_USER, k32, L"both", REG_DWORD, Dword(32));
  Put(HKEY_CURRENT_USER, kNative, L"dText", REG_SZ, Utf16Z(L"abc"));
  CRegistryEx reg(HKEY_CURRENT_USER, kKey, 0);
  EXPECT_EQ(reg.ReadInt(L"sz5", -1), 0x35);
  EXPECT_EQ(reg.ReadDWord(L"sz5", 0), 0x35u);
  // Six bytes do not fit into a four-byte number, so the default is returned instead of a cut
  // value.
  EXPECT_EQ(reg.ReadInt(L"sz55", -1), -1);
  EXPECT_FALSE(reg.ReadBool(L"sz55", false));
  EXPECT_EQ(reg.ReadInt(L"both", -1), 32);  // too long in the native view: the 32-bit one counts
  EXPECT_EQ(reg.ReadString(L"dwBA", L""), L"BA");
  EXPECT_EQ(reg.ReadString(L"multi", L""), L"a");
  EXPECT_EQ(reg.ReadString(L"noNul", L""), L"AB");
  // The default stands in only for a missing value; text that is present but not numeric gives 0.
  EXPECT_EQ(reg.GetDouble(L"dText", 7.0), 0.0);  // not a number
}

TEST_F(Registry, GetDoubleOfAMissingValueGivesTheDefaultRoundedTo15Decimals) {
  CRegistryEx reg(HKEY_CURRENT_USER, kKey, 0);
  // Type 0 does not create the missing key, so the reads below run on a closed object.
  EXPECT_FALSE(reg.IsOpen());
  const double d = 0.12345678901234567;
  // The 15 decimals end in 345 and the next digits are 67, so the last one rounds up to 346. 1e20
  // and -2.5 have nothing to round and stay as they are.
  EXPECT_EQ(reg.GetDouble(L"dMissing", d), 0.123456789012346);
  EXPECT_NE(reg.GetDouble(L"dMissing", d), d);
  EXPECT_EQ(reg.GetDouble(L"dMissing", 1e20), 1e20);
  EXPECT_EQ(reg.GetDouble(L"dMissing", -2.5), -2.5);
}

TEST_F(Registry, KeysThatDoNotOpenGiveDefaultsAndFailWrites) {
  Put(HKEY_CURRENT_USER, kNative, L"iValue", REG_DWORD, Dword(5));
  // Type numbers differ between the classes: 2 opens nothing here but gives CRegistry a read-only
  // key.
  CRegistryEx other(HKEY_CURRENT_USER, kKey, 2);  // opens nothing
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(other.ReadInt(L"iValue", -1), -1);
  EXPECT_EQ(other.ReadString(L"iValue", L"d"), L"d");
  EXPECT_FALSE(other.WriteInt(L"iValue", 1));
  // Closing an object that holds no key counts as success.
  EXPECT_EQ(other.Close(), ERROR_SUCCESS);

  CRegistryEx reader(HKEY_CURRENT_USER, kKey, 0);  // read access only
  EXPECT_EQ(reader.ReadInt(L"iValue", -1), 5);
  EXPECT_FALSE(reader.WriteInt(L"iValue", 6));
  EXPECT_FALSE(reader.WriteStringValue(L"strNew", L"x"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kNative, L"iValue")->data, Dword(5));

  // With a root alone nothing is opened until OpenKey or CreateKey. A failed OpenKey does not
  // spoil the object, and after Close it can take another key.
  CRegistryEx later(HKEY_CURRENT_USER);
  EXPECT_FALSE(later.IsOpen());
  EXPECT_FALSE(later.OpenKey(L"SOFTWARE\\Halvex\\Missing"));
  EXPECT_TRUE(later.OpenKey(kKey));
  EXPECT_EQ(later.ReadInt(L"iValue", -1), 5);
  EXPECT_EQ(later.Close(), ERROR_SUCCESS);
  EXPECT_EQ(later.ReadInt(L"iValue", -1), -1);
  // Unlike OpenKey, this makes the missing key, and the result is writable.
  EXPECT_TRUE(later.CreateKey(L"SOFTWARE\\Halvex\\New"));
  EXPECT_TRUE(later.WriteInt(L"iValue", 3));
}

TEST_F(Registry, TypedReadsCheckTheType) {
  Put(HKEY_CURRENT_USER, kNative, L"dw", REG_DWORD, Dword(7));
  Put(HKEY_CURRENT_USER, kNative, L"sz1", REG_SZ, Utf16Z(L"5"));
  Put(HKEY_CURRENT_USER, kNative, L"sz2", REG_SZ, Utf16Z(L"55"));
  Put(HKEY_CURRENT_USER, kNative, L"qw", REG_QWORD, std::string(8, '\1'));
  Put(HKEY_CURRENT_USER, kNative, L"bin4", REG_BINARY, "abcd");
  Put(HKEY_CURRENT_USER, kNative, L"text", REG_SZ, Utf16Z(std::wstring(L"one\0two", 7)));
  Put(HKEY_CURRENT_USER, kNative, L"expand", REG_EXPAND_SZ, Utf16Z(L"%TEMP%\\x"));
  Put(HKEY_CURRENT_USER, kNative, L"raw", REG_SZ, std::string("h\0i\0", 4));  // no NUL
  Put(HKEY_CURRENT_USER, kNative, L"jp", REG_SZ, Utf16Z(L"日本"));
  CRegistry reg(HKEY_CURRENT_USER, kKey, 2, 0);
  ASSERT_TRUE(reg.IsOpen());

  // The message carries the source file and line of the throw; the pattern fixes the file name but
  // accepts whatever line number.
  const std::regex dwordText(R"(.*Registry/Registry\.h\(\d+\):dwType is not REG_DWORD!)");
  const std::regex stringText(
      R"(.*Registry/Registry\.h\(\d+\):dwType is not REG_SZ nor REG_EXPAND_SZ!)");
  EXPECT_EQ(reg.ReadDword(L"dw", 0), 7u);
  EXPECT_EQ(reg.ReadDword("dw", 0), 7u);
  EXPECT_EQ(reg.ReadDword(L"missing", 9), 9u);
  // "5" with its NUL fills exactly four bytes, so the query succeeds and the type check throws.
  // Longer data, such as the 6 bytes of "55" or the 8 of a REG_QWORD, fails in the query and gives
  // the default without an exception.
  EXPECT_TRUE(std::regex_match(orvtest::ThrownText([&] { reg.ReadDword(L"sz1", 0); }), dwordText));
  EXPECT_TRUE(std::regex_match(orvtest::ThrownText([&] { reg.ReadDword(L"bin4", 0); }), dwordText));
  EXPECT_EQ(reg.ReadDword(L"sz2", 9), 9u);  // does not fit in 4 bytes: the query fails
  EXPECT_EQ(reg.ReadDword(L"qw", 9), 9u);

  EXPECT_EQ(reg.ReadString(L"text", L""), L"one");
  // REG_EXPAND_SZ is accepted, but the variable is returned unexpanded.
  EXPECT_EQ(reg.ReadString(L"expand", L""), L"%TEMP%\\x");
  EXPECT_EQ(reg.ReadString(L"raw", L""), L"hi");
  EXPECT_EQ(reg.ReadString(L"missing", L"def"), L"def");
  EXPECT_TRUE(std::regex_match(orvtest::ThrownText([&] { reg.ReadString(L"dw", L""); }), stringText));
  // The narrow overload converts the text: these four bytes are the two characters in Shift_JIS.
  EXPECT_EQ(reg.ReadString(std::string("jp"), std::string()), "\x93\xfa\x96\x7b");
  EXPECT_EQ(reg.ReadString(std::string("missing"), std::string("d")), "d");
  EXPECT_TRUE(std::regex_match(orvtest::ThrownText([&] { reg.ReadString(std::string("dw"), std::string()); }),
                               stringText));
}

TEST_F(Registry, CRegistryOpenTypesAndViews) {
  Put(HKEY_CURRENT_USER, k32, L"dw", REG_DWORD, Dword(32));
  Put(HKEY_CURRENT_USER, kNative, L"dw", REG_DWORD, Dword(64));
  // Types 0 and 1 open for writing, 2 for reading only, and 3 and -1 open nothing. View 1 selects
  // the 32-bit side, while 0, 2 and 7 all land on the native one; the stored 32 and 64 tell which
  // was opened.
  const struct {
    int type, view;
    bool open;
    DWORD read;  // ReadDword("dw", 0)
    bool writable;
  } cases[] = {
      {0, 0, true, 64, true},  {0, 1, true, 32, true},   {0, 2, true, 64, true},
      {2, 1, true, 32, false}, {2, 7, true, 64, false},  {1, 1, true, 32, true},
      {3, 0, false, 0, false}, {-1, 0, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.view));
    CRegistry reg(HKEY_CURRENT_USER, kKey, c.type, c.view);
    EXPECT_EQ(reg.IsOpen(), c.open);
    EXPECT_EQ(reg.ReadDword(L"dw", 0), c.read);
    const DWORD one = 1;
    // Writes through the raw handle, so the outcome shows the access rights the key was opened
    // with.
    const LONG rc = reg.IsOpen() ? RegSetValueExW(reg.GetKey(), L"w", 0, REG_DWORD,
                                                  reinterpret_cast<const BYTE*>(&one), 4)
                                 : ERROR_INVALID_HANDLE;
    EXPECT_EQ(rc == ERROR_SUCCESS, c.writable);
  }
  // Type 0 does not create; type 1 does.
  EXPECT_FALSE(CRegistry(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\RavoE\\Debug", 0, 0).IsOpen());
  // The order of these checks matters: this temporary creates the key that the next one finds with
  // type 0.
  EXPECT_TRUE(CRegistry(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\RavoE\\Debug", 1, 0).IsOpen());
  EXPECT_TRUE(CRegistry(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\RavoE\\Debug", 0, 0).IsOpen());
}

TEST(GetLastErrorText, IsTheFirstLineOfTheSystemMessage) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CGetLastError(), L"The system cannot find the file specified.");
  // ENOENT is mapped to the same code as above, hence the same text.
  SetLastErrorFromErrno(ENOENT);
  EXPECT_EQ(CGetLastError(), L"The system cannot find the file specified.");
  SetLastErrorFromErrno(EPIPE);  // no Windows counterpart: the C library's text
  // The full stop is added to the C library's "Broken pipe".
  EXPECT_EQ(CGetLastError(), L"Broken pipe.");
  SetLastError(0x12345);  // unknown
  EXPECT_EQ(CGetLastError(), L"");
}
