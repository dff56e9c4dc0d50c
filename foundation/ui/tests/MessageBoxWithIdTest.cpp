/*
 * Checks what FormatMessageWithId shows, stores in CMessageBoxData, returns and logs, depending on
 * the message kind and a registry switch. The suite opens one log on channel 0 that its tests
 * share. A test sets the switch in a new registry folder, marks the log sizes, makes the call
 * while a recorder stands in for the box, and then looks only at the text appended since the mark.
 * The marks must therefore be taken before the call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/ui/MessageBoxWithId.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"

namespace {

// Missing writes no value at all, and WrongType writes a string where an integer is expected.
enum class Switch { Missing, Off, On, WrongType };

std::string ReadFile(const std::wstring& path) { return orvtest::ReadFile(plat::ToUtf8(path)); }

class MessageBoxWithIdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Channel 0 is the first channel the process registers.
    const auto folder = orvtest::MakeTempDir("log");
    // MarkLog asks for channel 0 by number, so any other key here would make the tests read the
    // wrong file.
    ASSERT_EQ(CSmartLog_::GetiLogFileAccessKey((folder / "Voxa").wstring(), "Orvella", L"_%Y%m%d",
                                               false, false, false),
              0);
  }

  // A fresh registry holding the switch as asked.
  void SetSwitch(Switch value) {
    ::setenv("HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str(), 1);
    // Leaves before the key is opened, so the new registry folder gets nothing from this helper.
    if (value == Switch::Missing) return;
    CRegistryEx key(HKEY_CURRENT_USER, L"Software\\Halvex\\zrkd_v1.1\\Debug", 1);
    if (value == Switch::WrongType) {
      // A failed ASSERT leaves only SetSwitch; the calling test would carry on.
      ASSERT_TRUE(key.WriteStringValue(L"bShowRawLogIdOnDialogBox", L"1"));
    } else {
      ASSERT_TRUE(key.WriteInt(L"bShowRawLogIdOnDialogBox", value == Switch::On ? 1 : 0));
    }
  }

  // Text appended to a file since the mark.
  struct Mark {
    // Kept from the time of the mark, so both reads use the same file even if the current log name
    // changes in between.
    std::wstring path;
    std::size_t size;
    // Relies on the file only growing: substr throws if the file is now shorter than at the mark.
    std::string Appended() const { return ReadFile(path).substr(size); }
  };
  static Mark MarkLog() { return {CSmartLog_::GetFilePath(0), ReadFile(CSmartLog_::GetFilePath(0)).size()}; }
  static Mark MarkErrorLog() {
    return {CSmartLog_::GetErrorLogFileName(), ReadFile(CSmartLog_::GetErrorLogFileName()).size()};
  }
};

// The message line as written at one level of indentation.
std::string Line(const std::string& id, const std::string& text) { return id + " |     " + text + "\r\n"; }

}  // namespace

// The identifier is added to the box only with the switch on and kind 2 or 3, each in its own
// format. The log line then gets the number in front of the text, since the identifier already has
// its own column.
TEST_F(MessageBoxWithIdTest, SwitchDecidesWhatIsAddedToTheBoxAndTheLog) {
  struct Case {
    int kind;
    Switch sw;
    std::string id;
    std::wstring boxText;    // empty: no box
    std::string logText;     // the message line after the identifier column
    bool errorLogCopy;
  } cases[] = {
      {2, Switch::On, "Ab12", L"Disk full\nError ID = [1750:0102]Ab12", "[1750:0102] Disk full", true},
      {2, Switch::Off, "Ab12", L"Disk full", "Disk full", false},
      {2, Switch::Missing, "Ab12", L"Disk full", "Disk full", false},
      {3, Switch::On, "9e3h", L"Disk full\n[0953:0356]9e3h", "[0953:0356] Disk full", false},
      {3, Switch::Off, "9e3h", L"Disk full", "Disk full", false},
      {1, Switch::On, "9e3h", L"Disk full", "Disk full", false},
      // A switch of the wrong type reads as off; the box is still shown.
      {3, Switch::WrongType, "9e3h", L"Disk full", "Disk full", false},
      {2, Switch::WrongType, "Ab12", L"Disk full", "Disk full", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " switch " << static_cast<int>(c.sw));
    SetSwitch(c.sw);
    const Mark log = MarkLog();
    const Mark errorLog = MarkErrorLog();
    plat::ui::MessageBoxRecorder recorder;
    // Must be set up before the call. IDNO is the scripted answer, which has to come back both as
    // the return value and in m_nResult.
    recorder.Expect(c.boxText, MB_ICONQUESTION, MB_YESNO, IDNO);
    CMessageBoxData data;
    EXPECT_EQ(FormatMessageWithId(data, c.kind, c.id, L"Disk full", MB_YESNO | MB_ICONQUESTION, 77), IDNO);
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(recorder.Failures().empty()) << recorder.Failures().front();
    EXPECT_EQ(data.m_strText, c.boxText);
    EXPECT_EQ(data.m_nResult, IDNO);
    EXPECT_EQ(data.m_nType, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(data.m_nIDHelp, 77u);
    // Fatal because the next line indexes the first box.
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].helpId, 77u);

    const std::string appended = log.Appended();
    const bool on = c.sw == Switch::On;
    // At most one of the two flags is 1: kind 2 sets the first, kind 3 the second, and kind 1
    // leaves both at 0 even with the switch on.
    EXPECT_NE(appended.find(Line("VMi2", on && c.kind == 2 ? "bShowErrorId   = 1" : "bShowErrorId   = 0")),
              std::string::npos) << appended;
    EXPECT_NE(appended.find(Line("THgO", on && c.kind == 3 ? "bShowMessageId = 1" : "bShowMessageId = 0")),
              std::string::npos) << appended;
    // Line joins identifier, text and line end, so a plain "Disk full" does not match a line that
    // has a number in front of it.
    EXPECT_NE(appended.find(Line(c.id, c.logText)), std::string::npos) << appended;
    // Compares presence with the expected flag, so an unwanted copy in the error log fails as
    // well. Only kind 2 with the switch on expects one.
    EXPECT_EQ(errorLog.Appended().find(Line(c.id, c.logText)) != std::string::npos, c.errorLogCopy);
  }
}

// Kinds outside 1 to 3 show no box and return IDOK, yet still fill in the text and type and write
// the log line, without a number although the switch is on.
TEST_F(MessageBoxWithIdTest, KindsWithoutABoxOnlyLog) {
  SetSwitch(Switch::On);
  for (int kind : {0, 4, -1}) {
    plat::ui::MessageBoxRecorder recorder;
    const Mark log = MarkLog();
    CMessageBoxData data;
    // A marker value that shows whether the call writes the result.
    data.m_nResult = 42;
    EXPECT_EQ(FormatMessageWithId(data, kind, "Qx7Z", L"Saved", MB_OKCANCEL, 0), IDOK);
    EXPECT_TRUE(recorder.Boxes().empty()) << kind;
    EXPECT_EQ(data.m_nResult, 42) << "result left as it was";
    EXPECT_EQ(data.m_strText, L"Saved");
    EXPECT_EQ(data.m_nType, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_NE(log.Appended().find(Line("Qx7Z", "Saved")), std::string::npos) << kind;
  }
}

// Each of the four characters becomes two decimal digits, its distance from '0' in ASCII: in
// "A7zZ", 'A' is 65 - 48 = 17, '7' is 07, 'z' is 74 and 'Z' is 42, giving 1707:7442. Other lengths
// give dashes.
TEST_F(MessageBoxWithIdTest, IdentifiersOfAnotherLengthHaveNoErrorNumber) {
  struct Case {
    std::string id;
    std::wstring number;
  } cases[] = {
      {"9e3h", L"0953:0356"}, {"0000", L"0000:0000"}, {"A7zZ", L"1707:7442"},
      {"abc", L"----:----"},  {"abcde", L"----:----"}, {"", L"----:----"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageIdToErrorNumber(c.id), c.number) << c.id;

  // An identifier of the wrong length is still appended to the box text, after the dashes.
  SetSwitch(Switch::On);
  plat::ui::MessageBoxRecorder recorder;
  CMessageBoxData data;
  FormatMessageWithId(data, 3, "abcde", L"Text", MB_OK, 0);
  EXPECT_EQ(data.m_strText, L"Text\n[----:----]abcde");
}
