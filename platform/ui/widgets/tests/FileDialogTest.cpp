// The file dialog tells which filter the user chose: Qt's dialog and the test recorder both hand it
// to CFileDialog, unknown (0) after a cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// Each filter is a label and a pattern split by a bar, and the double bar ends the list. Filter
// numbers count from 1: JPEG is 1, the bitmap is 2.
constexpr const wchar_t* kFilter = L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||";

TEST(FileDialogTest, QtDialogTellsTheChosenFilter) {
  widgetstest::App();
  plat::ui::QtFileDialogService service;
  plat::ui::IFileDialogService* previous = plat::ui::GetFileDialogService();
  plat::ui::SetFileDialogService(&service);
  const std::string folder = ::testing::TempDir();
  for (int nChosen : {2, 1}) {
    // DoModal blocks in its own event loop, so the step that answers the dialog must be queued
    // first. The reference captures hold because DoModal returns before the iteration ends.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // nameFilters() counts from 0 and the filter index from 1, so choice 2 takes at(1), the
      // bitmap filter.
      dialog->selectNameFilter(dialog->nameFilters().at(nChosen - 1));
      dialog->selectFile(QString::fromStdString(folder + "/picture.jpg"));
      // QFileDialog's accept() is protected, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    CFileDialog dialog(FALSE, L"*.jpg", L"picture", OFN_OVERWRITEPROMPT, kFilter);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFilterIndex(), nChosen);
  }
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  CFileDialog cancelled(FALSE, L"*.jpg", L"picture", OFN_OVERWRITEPROMPT, kFilter);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.GetFilterIndex(), 0);
  // The service is a local object, so the earlier one goes back before it is destroyed.
  plat::ui::SetFileDialogService(previous);
}

TEST(FileDialogTest, RecorderAnswersWithTheScriptedFilter) {
  plat::ui::FileDialogRecorder recorder;
  recorder.Answer(L"/tmp/a.jpg", 2);
  recorder.Answer(L"/tmp/b.jpg");
  recorder.AnswerCancel();
  // One entry per queued answer, in order: the scripted 2, then 0 for the answer without a filter
  // and 0 for the cancel.
  const int expected[] = {2, 0, 0};
  for (int nFilter : expected) {
    CFileDialog dialog(FALSE, L"*.jpg", L"x", 0, kFilter);
    dialog.DoModal();
    EXPECT_EQ(dialog.GetFilterIndex(), nFilter);
  }
}

}  // namespace
