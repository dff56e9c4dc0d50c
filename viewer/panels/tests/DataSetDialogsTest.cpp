// The Save Data Set and Open Data Set dialogs on fixture folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/panels/DataSetDialogs.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace data_set_dialogs {

namespace fs = std::filesystem;

// Binary mode writes the line ends as given, and the temporary stream closes the file before the
// function returns.
void Touch(const fs::path& path, const std::string& text = "x") { std::ofstream(path, std::ios::binary) << text; }

// A state file with entries saved at 09:05:07 ("older") and 10:00:00 ("newer").
void WriteStates(const fs::path& path) {
  // The older entry stands first in the file, so a list with the newest on top proves sorting and
  // not file order. Each name ends in an underscore and the time of saving, which the list leaves
  // out of its first column.
  Touch(path,
        "<?xml version=\"1.0\"?>\n<DENTAL_VIEWER><DV_STATUS_HISTORY>"
        "<DV_STATUS name=\"older_2021/03/04(Thu)09:05:07\" version=\"9\" uid=\"u-old\"/>"
        "<DV_STATUS name=\"newer_2021/03/04(Thu)10:00:00\" version=\"9\" uid=\"u-new\"/>"
        "</DV_STATUS_HISTORY></DENTAL_VIEWER>\n");
}

// Gives the row texts in the order shown, so one comparison checks content, order and number of
// rows.
std::vector<std::wstring> Texts(const COpenDatasetDialog& dialog) {
  std::vector<std::wstring> texts;
  for (const auto& row : dialog.GetRows()) texts.push_back(row.strText);
  return texts;
}

class DataSetDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    dir = orvtest::MakeTempDir("open-data-set");
  }
  fs::path dir;
};

TEST_F(DataSetDialogs, VolumesOfAFolder) {
  struct Case {
    std::vector<const char*> files;
    // The expected rows in order. CT_0.vol hides Volume.1 beside it, and the state file does the
    // same. CT_7.vol gets no row of its own but is stood for by SLNR_7.xml, and a name of neither
    // form, such as abc.vol, gives no row.
    std::vector<std::wstring> rows;
  };
  // Listed as the back button lists them (a folder with the state file and the volume of the empty
  // identifier opens on its states).
  const Case cases[] = {
      {{"Volume.1", "DVStatus.xml"}, {L"DVStatus.xml"}},
      {{"CT_0.vol", "Volume.1"}, {L"CT_0.vol"}},
      {{"abc.vol"}, {}},
      {{"CT_7.vol", "SLNR_7.xml", "Volume.1"}, {L"Volume.1", L"SLNR_7.xml"}},
  };
  for (const Case& c : cases) {
    const fs::path folder = orvtest::MakeTempDir("volumes");
    for (const char* file : c.files) Touch(folder / file);
    COpenDatasetDialog dialog(nullptr);
    dialog.m_strFolder = orvtest::W(folder);
    ctltest::RunModal(dialog, [&] {
      // Called directly because the dialog may have opened on the states; this puts each case on
      // the volume list first.
      dialog.ListVolumes();
      EXPECT_EQ(Texts(dialog), c.rows) << c.files.front();
      EXPECT_EQ(dialog.m_iListMode, c.rows.empty() ? COpenDatasetDialog::kNothing : COpenDatasetDialog::kVolumes);
      // Filling the list must not enable OK by itself, even when there are rows.
      EXPECT_FALSE(dialog.IsOKEnabled());
    });
  }
}

TEST_F(DataSetDialogs, StatesNewestFirstAndTheirIdentifiers) {
  Touch(dir / "Volume.1");
  WriteStates(dir / "DVStatus.xml");
  COpenDatasetDialog dialog(nullptr);
  dialog.m_strFolder = orvtest::W(dir);
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    ASSERT_EQ(dialog.m_iListMode, COpenDatasetDialog::kDataSets) << "state file and volume: the states at once";
    EXPECT_EQ(Texts(dialog), (std::vector<std::wstring>{L"<Create a new data set>", L"newer", L"older"}));
    EXPECT_EQ(dialog.GetSelectedRow(), 0);
    // Row 0 is the entry for a new data set, so row 1 is the newest state and OK must return
    // u-new.
    dialog.SelectRow(1);
    dialog.OnOK();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_strStatusID, L"u-new");
  EXPECT_EQ(dialog.m_strDataSetID, L"");
}

TEST_F(DataSetDialogs, AStateFileRowListsItsStatesAndRowZeroIsANewDataSet) {
  WriteStates(dir / "DVStatus.xml");  // no volume: the volume list first
  // The additional ending keeps this from counting as a volume, so the folder has a state file
  // alone and opens on the volume list.
  Touch(dir / "Volume.1.keep");
  COpenDatasetDialog dialog(nullptr);
  dialog.m_strFolder = orvtest::W(dir);
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    ASSERT_EQ(dialog.m_iListMode, COpenDatasetDialog::kVolumes);
    ASSERT_EQ(Texts(dialog), std::vector<std::wstring>{L"DVStatus.xml"});
    EXPECT_EQ(dialog.GetRows()[0].iImage, 2);
    // Selected first so that OK would have something to act on; Return must still leave the dialog
    // open.
    dialog.SelectRow(0);
    // Enter presses nothing.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.GetWidget(), Qt::Key_Return);
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    // OK on a state file row does not close the dialog: it goes one level down to the states in
    // that file.
    dialog.OnOK();
    ASSERT_EQ(dialog.m_iListMode, COpenDatasetDialog::kDataSets);
    // The two states of the file plus the row for a new data set.
    EXPECT_EQ(dialog.GetRows().size(), 3u);
    dialog.OnBack();
    EXPECT_EQ(dialog.m_iListMode, COpenDatasetDialog::kVolumes);
    dialog.SelectRow(0);
    dialog.OnOK();
    // Row 0 now belongs to the states list, not to the volume list. OK on it ends the dialog, with
    // no status identifier because no saved state was picked.
    dialog.SelectRow(0);
    dialog.OnOK();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_strStatusID, L"");
  EXPECT_EQ(dialog.m_strFolder, orvtest::W(dir));
}

TEST_F(DataSetDialogs, VolumesShowAsLargeIconsStatesAsDetailsInTheDialogsSize) {
  WriteStates(dir / "DVStatus.xml");  // no volume: the volume list first
  Touch(dir / "CT_7.vol");
  Touch(dir / "SLNR_7.xml");
  COpenDatasetDialog dialog(nullptr);
  dialog.m_strFolder = orvtest::W(dir);
  ctltest::RunModal(dialog, [&] {
    QWidget* pDialog = dialog.GetWidget();
    // 432 x 239 dialog units less the hidden folder tree's 162.
    const plat::ui::CDialogUnits units(pDialog->font());
    // Dialog units depend on the font, so the pixel size is worked out from the dialog's own font.
    // It is a lower bound: the dialog may be larger.
    EXPECT_GE(pDialog->width(), units.X(270));
    EXPECT_GE(pDialog->height(), units.Y(239));
    ASSERT_EQ(Texts(dialog), (std::vector<std::wstring>{L"DVStatus.xml", L"SLNR_7.xml"}));
    // GetListView() returns the view of the current mode, a list view for volumes and a tree view
    // for states, so the cast also checks which one is in use.
    auto* pIcons = qobject_cast<QListView*>(dialog.GetListView());
    ASSERT_NE(pIcons, nullptr);
    EXPECT_FALSE(dialog.IsDetailsView());
    EXPECT_TRUE(pIcons->isVisible());
    EXPECT_EQ(pIcons->viewMode(), QListView::IconMode);
    EXPECT_EQ(pIcons->iconSize(), QSize(32, 32));
    // Each name shows whole under its icon, and the icon is drawn (not blank, not magenta).
    for (int row = 0; row < 2; ++row) {
      const QModelIndex index = pIcons->model()->index(row, 0);
      const QString text = index.data().toString();
      // An item narrower than its text would cut the name short.
      EXPECT_GE(pIcons->visualRect(index).width(), pIcons->fontMetrics().horizontalAdvance(text)) << text.toStdString();
      const QImage icon = index.data(Qt::DecorationRole).value<QIcon>().pixmap(32, 32).toImage();
      int drawn = 0, magenta = 0;
      for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
          const QColor c = icon.pixelColor(x, y);
          drawn += c.alpha() > 0;
          // Counts magenta just where it would be seen, so a fully transparent pixel of that
          // colour does no harm.
          magenta += c.alpha() > 0 && c == QColor(255, 0, 255);
        }
      // A picture of 32 by 32 has 1024 pixels, so about a tenth of them must be drawn.
      EXPECT_GT(drawn, 100) << text.toStdString();
      EXPECT_EQ(magenta, 0) << text.toStdString();
    }
    // The arrow keys belong to the main accelerator table and move nothing here.
    dialog.SelectRow(0);
    pIcons->setFocus();
    // With two icons and the first one selected, an arrow key the view handled itself could move
    // the selection to the second.
    QTest::keyClick(pIcons, Qt::Key_Right);
    QTest::keyClick(pIcons, Qt::Key_Down);
    EXPECT_EQ(dialog.GetSelectedRow(), 0);
    dialog.OnOK();
    ASSERT_EQ(dialog.m_iListMode, COpenDatasetDialog::kDataSets);
    auto* pDetails = qobject_cast<QTreeView*>(dialog.GetListView());
    ASSERT_NE(pDetails, nullptr);
    EXPECT_TRUE(dialog.IsDetailsView());
    EXPECT_TRUE(pDetails->isVisible());
    // Changing the mode hides the icon view but does not destroy it, so this pointer stays good
    // and the same view is shown again after OnBack().
    EXPECT_FALSE(pIcons->isVisible());
    EXPECT_EQ(pDetails->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Data set 3 fifths of the client width, created one fifth, time the rest.
    const int client = pDetails->width() - 2 * pDetails->frameWidth();
    const int fifth = client / 5;
    EXPECT_EQ(pDetails->columnWidth(0), 3 * fifth);
    EXPECT_EQ(pDetails->columnWidth(1), fifth);
    // The last column takes what the division drops. With a client width of 502 a fifth is 100, so
    // the columns are 300, 100 and 102 and fill the view exactly.
    EXPECT_EQ(pDetails->columnWidth(0) + pDetails->columnWidth(1) + pDetails->columnWidth(2), client);
    EXPECT_EQ(pDetails->header()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Time"));
    EXPECT_EQ(dialog.GetSelectedRow(), 0);
    pDetails->setFocus();
    // Row 0 has two more rows below it here, so a Down key handled by the view would show as row
    // 1.
    QTest::keyClick(pDetails, Qt::Key_Down);
    EXPECT_EQ(dialog.GetSelectedRow(), 0);
    dialog.OnBack();
    EXPECT_FALSE(dialog.IsDetailsView());
    EXPECT_TRUE(pIcons->isVisible());
    // Esc cancels.
    QTest::keyClick(pIcons, Qt::Key_Escape);
    EXPECT_FALSE(pDialog->isVisible());
  });
  EXPECT_EQ(dialog.m_strStatusID, L"");
}

TEST_F(DataSetDialogs, SaveNameShowsTheInformationIcon) {
  CSaveDataDialog dialog(L"x", nullptr);
  ctltest::RunModal(dialog, [&] {
    auto* pIcon = orvtest::DialogControl<QLabel>(dialog.GetWidget(), 1062);
    ASSERT_NE(pIcon, nullptr);
    EXPECT_TRUE(pIcon->isVisible());
    const QImage shown = pIcon->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    int opaque = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) opaque += shown.pixelColor(x, y).alpha() > 0;
    // More than a quarter of the picture has to be visible, which is over 256 pixels for one of 32
    // by 32; an empty or nearly empty icon fails.
    EXPECT_GT(opaque, shown.width() * shown.height() / 4);
    // Ends the modal run, which would otherwise wait for a button.
    dialog.OnCancel();
  });
}

TEST_F(DataSetDialogs, SaveNameProposesAndStampsTheTime) {
  struct Case {
    std::wstring proposed;
    const wchar_t* shown;
  };
  // An empty proposal is replaced by SLNR, while a given one is shown unchanged.
  for (const Case& c : {Case{L"", L"SLNR"}, Case{L"Scan", L"Scan"}}) {
    CSaveDataDialog dialog(c.proposed, nullptr);
    const INT_PTR result = ctltest::RunModal(dialog, [&] {
      EXPECT_EQ(dialog.m_editName.GetWindowText(), c.shown);
      auto* pEdit = qobject_cast<QLineEdit*>(dialog.m_editName.GetWidget());
      ASSERT_NE(pEdit, nullptr);
      // The proposed name starts out fully selected, so a user who simply types replaces it.
      EXPECT_EQ(pEdit->selectedText().toStdWString(), c.shown);
      pEdit->selectAll();
      QTest::keyClick(pEdit, Qt::Key_Backspace);
      // OK follows the text as it changes: off once the field is empty, on again after the first
      // letters.
      EXPECT_FALSE(dialog.m_buttonOK.GetWidget()->isEnabled());
      QTest::keyClicks(pEdit, "Mine");
      EXPECT_TRUE(dialog.m_buttonOK.GetWidget()->isEnabled());
      dialog.m_buttonOK.Click();
    });
    EXPECT_EQ(result, IDOK);
    // The result is the typed name, an underscore and the time of saving. The clock is not fixed
    // here, so the time is checked by parsing it back and not against a value.
    EXPECT_EQ(dialog.m_strResult.substr(0, 5), L"Mine_");
    EXPECT_EQ(GetStatusNameDate(dialog.m_strResult).GetStatus(), COleDateTime::valid) << orvtest::Narrow(dialog.m_strResult);
  }
  // The body presses nothing, so the run ends as a cancel, and the proposed name must not leak
  // into the result.
  CSaveDataDialog cancelled(L"x", nullptr);
  EXPECT_EQ(ctltest::RunModal(cancelled, [] {}), IDCANCEL);
  EXPECT_TRUE(cancelled.m_strResult.empty());
}

}  // namespace data_set_dialogs
