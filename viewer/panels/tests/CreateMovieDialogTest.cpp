/*
 * Runs the movie dialog modally and checks what it leaves in its movie data. The answers of the
 * file dialog and the expected message boxes are queued first; the lambda given to RunModal then
 * acts as the user while the dialog is open, and each press of Save As takes the next answer. The
 * chosen path is split into folder, name and extension, and depending on these the dialog closes,
 * replaces a movie or asks about the folder. Results are read after the modal run has returned.
 * The final test checks the path rules on the data class without a dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/panels/CreateMovieDialog.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace fs = std::filesystem;

namespace {

class MovieDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    dir = orvtest::MakeTempDir("movie");
  }
  std::wstring In(const fs::path& folder, const char* name) { return (folder / name).wstring(); }
  // Must match the dialog's message character for character, including its mix of line endings:
  // \r\n around the folder and a plain \n\n before the question.
  std::wstring NotEmptyText(const fs::path& folder) {
    return L"The destination folder\r\n" + folder.wstring() +
           L"\r\nis not empty!\n\nAre you sure you want to save images to this folder?";
  }

  fs::path dir;
  plat::ui::MessageBoxRecorder boxes;
  plat::ui::FileDialogRecorder files;
};

TEST_F(MovieDialogFixture, AviInAnyCaseIsOneFileAndAsksNothing) {
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the dialog looks at the folder.
  std::ofstream(dir / "other.bmp") << "x";
  std::ofstream(dir / "movie.avi") << "old";
  // The answer ends in .AVI while the file on disk ends in .avi. The extension is lowered before
  // use, so the path becomes that of the old movie, which must then be gone.
  files.Answer(In(dir, "movie.AVI"));
  CCreateMovieDialog dialog(nullptr, FALSE);
  dialog.m_movieData.iFramesPerSecond = 12;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_editFrameRate.GetWindowText(), L"12");
    EXPECT_FALSE(dialog.m_buttonSaveToDatabase.IsWindowVisible());
    dialog.m_buttonSaveAs.Click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Asserted before the list is indexed below.
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(files.Requests()[0].defaultExt, L"*.avi");
  EXPECT_EQ(files.Requests()[0].fileName, L"");  // no path yet
  EXPECT_EQ(dialog.m_movieData.strFileExtension, L".avi");
  EXPECT_EQ(dialog.m_movieData.strFileName, L"movie");
  EXPECT_EQ(dialog.m_movieData.strFolder, dir.wstring());
  EXPECT_EQ(dialog.m_movieData.iFramesPerSecond, 12);
  EXPECT_FALSE(fs::exists(dir / "movie.avi"));  // the existing movie is replaced
  EXPECT_TRUE(fs::exists(dir / "other.bmp"));
}

TEST_F(MovieDialogFixture, ImagesIntoAFolderWithFilesAskFirst) {
  const fs::path empty = orvtest::MakeTempDir("empty");
  std::ofstream(dir / "frame.txt") << "x";
  // One answer for each of the two Save As clicks, the first in capitals to show that the image
  // case ignores the spelling too.
  files.Answer(In(dir, "frames.BMP"));
  files.Answer(In(dir, "frames.bmp"));
  CCreateMovieDialog dialog(nullptr, FALSE);
  // Starting settings of an earlier movie: the file dialog must propose spin.avi from them, while
  // the question must name the folder just chosen and not this one.
  dialog.m_movieData.strFolder = L"/old";
  dialog.m_movieData.strFileName = L"spin";
  dialog.m_movieData.strFileExtension = L".avi";
  // The boxes are answered in the order given: No at the first click, Yes at the second.
  boxes.Expect(NotEmptyText(dir), MB_ICONWARNING, MB_YESNO, IDNO);
  boxes.Expect(NotEmptyText(dir), MB_ICONWARNING, MB_YESNO, IDYES);
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    dialog.m_buttonSaveAs.Click();
    EXPECT_TRUE(dialog.GetWidget()->isVisible());  // No keeps the dialog open
    dialog.m_buttonSaveAs.Click();
  });
  EXPECT_EQ(result, IDOK);
  // The streamed text is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
  EXPECT_EQ(files.Requests()[0].fileName, L"spin.avi");
  EXPECT_EQ(dialog.m_movieData.strFileExtension, L".bmp");

  files.Answer(In(empty, "frames.png"));
  CCreateMovieDialog second(nullptr, FALSE);
  EXPECT_EQ(ctltest::RunModal(second, [&] { second.m_buttonSaveAs.Click(); }), IDOK);
  EXPECT_EQ(boxes.Boxes().size(), 2u);  // none for the empty folder
  EXPECT_EQ(second.m_movieData.GetFilePath(), (empty / "frames.png").wstring());
}

TEST_F(MovieDialogFixture, CutMovieDisablesTheAnglesButTakesThem) {
  files.Answer(In(dir, "cut.avi"));
  CCreateMovieDialog dialog(nullptr, FALSE);
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_TRUE(dialog.m_radioZRotation.GetCheck());
    EXPECT_EQ(dialog.m_editAngleEnd.GetWindowText(), L"360");
    dialog.m_radioYCut.Click();
    // The radio button writes the type into the data at once, while the dialog is still open; the
    // text fields are read at Save As.
    EXPECT_EQ(dialog.m_movieData.eMovieType, 1);
    EXPECT_FALSE(dialog.m_radioZRotation.GetCheck());
    EXPECT_FALSE(dialog.m_editAngleStart.IsWindowEnabled());
    EXPECT_FALSE(dialog.m_spinAngleEnd.IsWindowEnabled());
    // Disabling a field keeps the user out but not the program, so the text can still be set, and
    // Save As must still read it.
    dialog.m_editAngleStart.SetWindowText(L"-90");
    dialog.m_editAngleEnd.SetWindowText(L"5000");  // out of range: the field reads its minimum
    dialog.m_editFrameSize.SetWindowText(L"100");
    dialog.m_editComments.SetWindowText(L"two\nlines");
    dialog.m_buttonSaveAs.Click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_movieData.iAngleStartDegrees, -90);
  // 5000 comes back as -1080: an entry out of range falls to the minimum even when it lies above
  // the maximum, and is not cut to the nearest bound.
  EXPECT_EQ(dialog.m_movieData.iAngleEndDegrees, -1080);
  EXPECT_EQ(dialog.m_movieData.iFrameSize, 100);
  EXPECT_EQ(dialog.m_movieData.strComments, L"two\nlines");
}

TEST_F(MovieDialogFixture, EnterNeverClosesTheDialogAndCancelKeepsTheSettings) {
  CCreateMovieDialog dialog(nullptr, FALSE);
  dialog.m_movieData.iFrameSize = 512;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    auto* line = static_cast<QLineEdit*>(dialog.m_editFrameSize.GetWidget());
    line->setFocus();
    // A Qt dialog normally presses its default button on Enter. The key is tried in a text field,
    // on the Cancel button and on the dialog itself, and none may close it.
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(dialog.m_buttonCancel.GetWidget(), Qt::Key_Return);
    QTest::keyClick(dialog.GetWidget(), Qt::Key_Enter);
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    auto* comments = static_cast<QPlainTextEdit*>(dialog.m_editComments.GetWidget());
    comments->setFocus();
    QTest::keyClicks(comments, "a");
    // In the multi-line field the same key has to break the line, so the dialog must not swallow
    // it for every control.
    QTest::keyClick(comments, Qt::Key_Return);
    QTest::keyClicks(comments, "b");
    EXPECT_EQ(dialog.m_editComments.GetWindowText(), L"a\nb");
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    // Typed but not saved: after Cancel the data must still hold 512.
    line->setText("1000");
    dialog.m_buttonCancel.Click();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.m_movieData.iFrameSize, 512);
  EXPECT_TRUE(files.Requests().empty());
}

TEST(MovieDataTest, FilePathNeedsAllThreePartsAndExtensionsAreLowerCaseWithADot) {
  CRavoMovieData data;
  EXPECT_EQ(data.GetFilePath(), L"");
  data.strFolder = L"/m";
  // The name is cut at its last dot, so spin.final.AVI gives spin.final. The cut part is not kept
  // as the extension, which is why the path stays empty below.
  data.SetFileName(L"spin.final.AVI");
  EXPECT_EQ(data.strFileName, L"spin.final");
  EXPECT_EQ(data.GetFilePath(), L"");
  // Given without a dot and in capitals, the extension gets both corrected; .Png below has its dot
  // already and must not get a second one.
  data.SetFileExtension(L"AVI");
  EXPECT_EQ(data.strFileExtension, L".avi");
  EXPECT_EQ(data.GetFilePath(), L"/m/spin.final.avi");
  data.SetFileExtension(L".Png");
  EXPECT_EQ(data.strFileExtension, L".png");
}

}  // namespace
