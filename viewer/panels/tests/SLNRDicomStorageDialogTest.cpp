// The DICOM storage dialog: the rows of the four modes, the states of OK, the Documents folder for
// an empty one, and a folder that cannot be made.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "platform/fs/FileSystem.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/panels/SLNRDicomStorageDialog.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace dicom_storage_dialog {

namespace fs = std::filesystem;

class DicomStorageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ctltest::App(); }
  // Answers the message boxes in place of a user and notes any that differ from what was expected.
  plat::ui::MessageBoxRecorder boxes;
};

TEST_F(DicomStorageDialogTest, ModesShowTheirRowsAndCloseUp) {
  struct Layout {
    bool bChoices, bFolder;
    int commentsTop, okTop, height;
  };
  Layout layouts[4];
  for (int mode = 0; mode < 4; ++mode) {
    CSLNRDicomStorageDialog dialog(nullptr, mode);
    // The panorama is chosen through the field, so OK is enabled even in modes 2 and 3, where the
    // check boxes are hidden.
    dialog.m_bPanorama = TRUE;
    dialog.m_strFolder = L"/data/out";
    ctltest::RunModal(dialog, [&] {
      QWidget* pDialog = dialog.GetWidget();
      // isVisibleTo tells whether a control was itself hidden within the dialog, whatever the
      // state of the dialog's own window.
      layouts[mode] = {dialog.m_groupImages.GetWidget()->isVisibleTo(pDialog),
                       dialog.m_editFolder.GetWidget()->isVisibleTo(pDialog), dialog.m_labelComments.GetWidget()->y(),
                       dialog.m_btnOK.GetWidget()->y(), pDialog->height()};
      EXPECT_EQ(dialog.m_checkAxial.GetWidget()->isVisibleTo(pDialog), layouts[mode].bChoices);
      EXPECT_TRUE(dialog.m_btnOK.IsWindowEnabled()) << mode << ": the panorama is chosen, the folder set";
      if (mode == 2) {
        EXPECT_EQ(dialog.m_labelFolder.GetWidget()->y(), dialog.m_groupImages.GetWidget()->y())
            << "the folder row takes the group's place";
      }
    });
  }
  const bool choices[] = {true, true, false, false}, folders[] = {true, false, true, false};
  for (int mode = 0; mode < 4; ++mode) {
    EXPECT_EQ(layouts[mode].bChoices, choices[mode]) << mode;
    EXPECT_EQ(layouts[mode].bFolder, folders[mode]) << mode;
  }
  // Mode 2 lacks only the group and mode 1 only the folder row, so each difference from mode 0
  // measures one block. Mode 3 lacks both: if the blocks took 60 and 30 pixels, its comments would
  // sit 90 higher.
  const int group = layouts[0].commentsTop - layouts[2].commentsTop;  // the group's height and gap
  const int folderRow = layouts[0].commentsTop - layouts[1].commentsTop;
  EXPECT_GT(group, 0);
  EXPECT_GT(folderRow, 0);
  EXPECT_EQ(layouts[3].commentsTop, layouts[0].commentsTop - group - folderRow);
  // OK and the bottom edge move up exactly as far as the comments do, so a hidden row leaves no
  // gap.
  for (int mode = 1; mode < 4; ++mode) {
    const int shift = layouts[0].commentsTop - layouts[mode].commentsTop;
    EXPECT_EQ(layouts[mode].okTop, layouts[0].okTop - shift) << mode;
    EXPECT_EQ(layouts[mode].height, layouts[0].height - shift) << mode;
  }
}

TEST_F(DicomStorageDialogTest, OkNeedsAChoiceAndInTheFolderModesAFolder) {
  {
    CSLNRDicomStorageDialog dialog(nullptr, 3);
    dialog.m_strComments = L"kept";
    const INT_PTR result = ctltest::RunModal(dialog, [&] {
      EXPECT_FALSE(dialog.m_btnOK.IsWindowEnabled()) << "no choice";
      // Calling the handler directly gets past the disabled button, so OnOK itself has to refuse
      // when nothing is chosen.
      dialog.OnOK();
      EXPECT_TRUE(dialog.GetWidget()->isVisible());
      dialog.m_btnCancel.Click();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_strComments, L"kept");
  }
  CSLNRDicomStorageDialog dialog(nullptr, 0);
  dialog.m_bAxial = TRUE;
  ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_editFolder.GetWindowText(), plat::GetSpecialFolderPath(plat::CSIDL_PERSONAL));
    EXPECT_TRUE(dialog.m_btnOK.IsWindowEnabled());
    dialog.m_editFolder.SetWindowText(L"");
    // The change notification is sent by hand, so the test does not rely on SetWindowText to cause
    // one.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CSLNRDicomStorageDialog::IDC_FOLDER, EN_CHANGE), 0);
    EXPECT_FALSE(dialog.m_btnOK.IsWindowEnabled());
    // This clears the only choice. The folder is then filled in again, so the missing choice alone
    // must keep OK disabled.
    dialog.m_checkAxial.Click();
    dialog.m_editFolder.SetWindowText(L"/x");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CSLNRDicomStorageDialog::IDC_FOLDER, EN_CHANGE), 0);
    EXPECT_FALSE(dialog.m_btnOK.IsWindowEnabled()) << "no choice left";
  });
}

TEST_F(DicomStorageDialogTest, AFolderThatCannotBeMadeKeepsTheDialogOpen) {
  // /proc is provided by the kernel and takes no new directories, so creation fails there even for
  // root.
  const std::wstring impossible = L"/proc/orvella-none/dicom";
  const fs::path base = orvtest::MakeTempDir("dicom");
  // Both new and dicom are missing below base, so the parent folder has to be made as well.
  const std::wstring made = orvtest::W(base / "new/dicom");
  CSLNRDicomStorageDialog dialog(nullptr, 2);
  dialog.m_bPanorama = TRUE;
  dialog.m_strFolder = impossible;
  // The boxes come in this order: Yes on the first OK click, the error naming the folder, then Yes
  // again on the second click with the folder that can be made.
  boxes.Answer(IDYES);
  boxes.Expect(L"Failed to create\r\n" + impossible, MB_ICONERROR, MB_OK, IDOK);
  boxes.Answer(IDYES);
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    dialog.m_editComments.SetWindowText(L"for the lab");
    dialog.m_btnOK.Click();
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    EXPECT_EQ(dialog.m_editFolder.GetWindowText(), impossible) << "the values stay";
    dialog.m_editFolder.SetWindowText(made);
    dialog.m_btnOK.Click();
  });
  // The dialog ends with IDOK only through the second click, and its members then hold the values
  // typed after it opened.
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(fs::is_directory(base / "new/dicom"));
  EXPECT_EQ(dialog.m_strFolder, made);
  EXPECT_EQ(dialog.m_strComments, L"for the lab");
  EXPECT_TRUE(dialog.m_bPanorama);
  EXPECT_FALSE(dialog.m_bAxial);
  // An empty list means that the error box came with the expected text, icon and button.
  EXPECT_TRUE(boxes.Failures().empty());
}

}  // namespace dicom_storage_dialog
