#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// Qt's dialog reports the filter the user chose, whatever extension the typed name has.
TEST(FileDialog, QtDialogReportsTheChosenFilter) {
  widgetstest::App();
  const std::filesystem::path dir = orvtest::MakeTempDir("filedialog");
  plat::ui::QtFileDialogService service;
  plat::ui::SetFileDialogService(&service);
  const struct {
    int filter;  // 0-based in the dialog, 1-based in the answer
  } kCases[] = {{0}, {1}};
  for (const auto& c : kCases) {
    QTimer::singleShot(0, [&] {
      auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!pDialog) return;
      pDialog->selectNameFilter(pDialog->nameFilters().at(c.filter));
      pDialog->selectFile(QString::fromStdString((dir / "scan.jpg").string()));
      QMetaObject::invokeMethod(pDialog, "accept");
    });
    CFileDialog dialog(FALSE, L"*.jpg", L"CS_", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||");
    ASSERT_EQ(dialog.DoModal(), IDOK) << c.filter;
    EXPECT_EQ(dialog.GetFilterIndex(), c.filter + 1);
    EXPECT_EQ(dialog.GetFileName(), L"scan.jpg") << "the typed name as it stands";
  }
  plat::ui::SetFileDialogService(nullptr);
}

}  // namespace
