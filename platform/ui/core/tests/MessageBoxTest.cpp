/*
 * Checks the message-box layer through a MessageBoxRecorder, which acts as the service while it
 * lives, answers each box from its script and notes mismatches as failures to be read later.
 * AfxMessageBox goes to the innermost living recorder and gives 0 when there is none.
 */
#include <gtest/gtest.h>

#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"

using plat::ui::MessageBoxRecorder;

namespace {
const plat::ui::NeutralTexts kTexts{{62001, L"Overwrite the file?"}};
}

// The default button is counted from the first of its set; a type that names no set, such as 0x7,
// has no buttons and the default answer 0.
TEST(MessageBox, ButtonSetsAndTheirDefaultAnswers) {
  struct Case {
    UINT type;
    std::vector<int> buttons;
    int defaultResult;
  } cases[] = {
      {MB_OK | MB_ICONERROR, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, IDYES},  // no fourth button: the first
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDTRYAGAIN},
      {0x7, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ui::ButtonIdsOf(c.type), c.buttons) << std::hex << c.type;
    EXPECT_EQ(plat::ui::DefaultResultOf(c.type), c.defaultResult) << std::hex << c.type;
  }
}

TEST(MessageBox, RecorderChecksTextIconAndButtons) {
  MessageBoxRecorder recorder;
  recorder.Expect(L"Overwrite the file?", MB_ICONQUESTION, MB_YESNO, IDNO);
  recorder.Expect(L"Done", MB_ICONINFORMATION, MB_OK, IDOK);
  // Box 1 asks for MB_DEFBUTTON2, which the script does not mention, and brings no failure: the
  // default button is not compared.
  EXPECT_EQ(AfxMessageBox(62001, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(AfxMessageBox(L"Done", MB_OK | MB_ICONWARNING), IDOK);  // wrong icon
  // With the script used up the answer is the default button, here the second of OK and Cancel,
  // and no failure is noted.
  EXPECT_EQ(AfxMessageBox(L"Unscripted", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);

  const auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, L"Overwrite the file?");
  EXPECT_EQ(boxes[0].helpId, 62001u);  // a string id is its own help id
  EXPECT_EQ(boxes[1].helpId, 0u);
  const auto failures = recorder.Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("box 2"), std::string::npos) << failures[0];
}

TEST(MessageBox, RecorderReportsImpossibleAnswersAndMissingBoxes) {
  MessageBoxRecorder recorder;
  recorder.Answer(IDYES);
  recorder.Answer(IDOK);
  // An answer the box has no button for is still returned; the mistake shows up in Failures()
  // instead.
  EXPECT_EQ(AfxMessageBox(L"Saved.", MB_OK), IDYES);
  const auto failures = recorder.Failures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("not one of its buttons"), std::string::npos);
  EXPECT_NE(failures[1].find("never shown"), std::string::npos);
}

TEST(MessageBox, RecordersNestAndNoServiceAnswersZero) {
  ASSERT_EQ(plat::ui::GetMessageBoxService(), nullptr);
  EXPECT_EQ(AfxMessageBox(L"nobody listens", MB_YESNO), 0);
  {
    MessageBoxRecorder outer;
    {
      MessageBoxRecorder inner;
      AfxMessageBox(L"inner");
      EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    AfxMessageBox(L"outer");
    // The inner box did not reach the outer recorder, which is in charge again once the inner one
    // is destroyed.
    EXPECT_EQ(outer.Boxes().size(), 1u);
  }
  EXPECT_EQ(plat::ui::GetMessageBoxService(), nullptr);
}
