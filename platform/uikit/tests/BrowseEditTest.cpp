// The folder browse edit: the button asks for a folder starting at the edit's text; a choice
// replaces the text and tells the owner, a cancel changes nothing.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/uikit/BrowseEdit.h"

namespace {

struct Owner : CWnd {
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The high word of wParam carries the notification code, so codes lists what the edit
    // reported, in order.
    if (message == WM_COMMAND) codes.push_back(HIWORD(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> codes;
};

TEST(BrowseEdit, FolderChoiceReplacesTheTextAndCancelKeepsIt) {
  orvtest::QtApp();
  Owner owner;
  ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 300, 40}));
  CXTPBrowseEdit edit;
  ASSERT_TRUE(edit.Create(ES_AUTOHSCROLL, RECT{0, 0, 200, 22}, &owner, 1387));
  EXPECT_FALSE(edit.GetBrowseButton()->isVisibleTo(edit.GetWidget())) << "a plain edit until it chooses folders";
  edit.SetFolderChooser();
  EXPECT_TRUE(edit.GetBrowseButton()->isVisibleTo(edit.GetWidget()));
  EXPECT_EQ(edit.GetBrowseButton()->geometry().right(), edit.GetWidget()->width() - 1) << "at the right end";
  edit.SetWindowText(L"/data/old");

  plat::ui::FileDialogRecorder dialogs;
  // Answers are used up in the order given: the first click meets the cancel, the second the new
  // folder.
  dialogs.AnswerCancel();
  dialogs.Answer(L"/data/new");
  edit.GetBrowseButton()->click();
  EXPECT_EQ(edit.GetWindowText(), L"/data/old");
  EXPECT_TRUE(owner.codes.empty());
  edit.GetBrowseButton()->click();
  EXPECT_EQ(edit.GetWindowText(), L"/data/new");
  // One entry in all: neither SetWindowText nor the cancelled round added one.
  EXPECT_EQ(owner.codes, std::vector<UINT>{EN_CHANGE});
  // The cancelled round counts as a request too.
  ASSERT_EQ(dialogs.Requests().size(), 2u);
  EXPECT_TRUE(dialogs.Requests()[0].bFolder);
  EXPECT_EQ(dialogs.Requests()[0].initialFolder, L"/data/old");

  edit.EnableWindow(FALSE);
  // Called directly rather than through the button, so the edit's own state has to stop it; the
  // count stays at the two earlier requests.
  edit.OnBrowse();
  EXPECT_EQ(dialogs.Requests().size(), 2u) << "a disabled edit does not browse";
}

}  // namespace
