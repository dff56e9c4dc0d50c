/*
 * Builds the two dialogs from Qt widgets inside the CDialog frame, and lets CDataSetDialogs run
 * them modally and carry their results back to the document. The name dialog turns the typed text
 * into an entry name when OK is pressed. The open dialog is a small state machine: m_iListMode
 * says what the rows stand for, ListVolumes and ListDataSets refill them, and OnOK reads the mode
 * to decide between going one level deeper and ending. m_rows, the item model and, for states,
 * m_catalogue have to stay in step, because a row number is the key into each.
 */
#include "viewer/panels/DataSetDialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <filesystem>
#include <set>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "platform/uikit/ImageList.h"
#include "platform/uikit/ResourceArt.h"
#include "viewer/core/EntryNames.h"
#include "viewer/shell/MainFrameMenus.h"

namespace {

const plat::ui::NeutralTexts kDataSetDialogTexts{
    {139, L"Data Set"},
    {140, L"Created"},
    {141, L"Available Data Sets:"},
    {142, L"Available Volumes:"},
    {143, L"There is no Sellan data in this folder."},
    {147, L"Time"},
    {148, L"SLNR"},
    {171, L"<Create a new data set>"},
    {1064, L"Show the volumes in the current folder"},
};

using plat::ui::Text;

// Folds one wchar_t at a time with towlower, which follows the C locale in force. It serves to
// compare file extensions, so that ".XML" and ".xml" match.
std::wstring LowerCase(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring FileNameOf(const std::wstring& strPath) {
  return plat::FromUtf8(std::filesystem::path(plat::ToUtf8(strPath)).filename().string());
}

// The date and the time of a catalogue key in the user's locale; an invalid one "Invalid DateTime".
std::pair<std::wstring, std::wstring> DateAndTime(const COleDateTime& dt) {
  // A null date gives two empty strings, so the row shows blank cells. It has to be caught before
  // the validity test, which would label it invalid.
  if (dt.GetStatus() == COleDateTime::null) return {};
  if (dt.GetStatus() != COleDateTime::valid) return {L"Invalid DateTime", L"Invalid DateTime"};
  const QDate date(dt.GetYear(), dt.GetMonth(), dt.GetDay());
  const QTime time(dt.GetHour(), dt.GetMinute(), dt.GetSecond());
  const QLocale locale = QLocale::system();
  return {locale.toString(date, QLocale::ShortFormat).toStdWString(),
          locale.toString(time, QLocale::ShortFormat).toStdWString()};
}

}  // namespace

// ---- CSaveDataDialog ----

CSaveDataDialog::CSaveDataDialog(const std::wstring& strProposed, CWnd* pParent)
    : CDialog(IDD, pParent), m_strName(strProposed) {}

BOOL CSaveDataDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(L"Save Data Set");
  QWidget* pDialog = GetWidget();
  auto* pGrid = new QGridLayout(pDialog);
  pGrid->addWidget(new QLabel(QStringLiteral("Enter a name for the dataset below:")), 0, 0, 1, 3);
  // The system's information icon beside the name.
  auto* pIcon = new QLabel(pDialog);
  pIcon->setObjectName(QStringLiteral("1062"));
  const int iconSize = pDialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, pDialog);
  pIcon->setPixmap(pDialog->style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, pDialog).pixmap(iconSize));
  pGrid->addWidget(pIcon, 1, 0);
  m_editName.Create(ES_AUTOHSCROLL, RECT{0, 0, 240, 22}, this, IDC_NAME);
  pGrid->addWidget(m_editName.GetWidget(), 1, 1, 1, 2);
  pGrid->addWidget(new QLabel(QStringLiteral("Date and time will be added automatically.")), 2, 0, 1, 3);
  m_buttonOK.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  auto* pCancel = new CButton;
  pCancel->Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDCANCEL);
  // No member holds the Cancel wrapper, so it is tied to the dialog's widget and deleted when that
  // is destroyed.
  QObject::connect(GetWidget(), &QObject::destroyed, [pCancel] { delete pCancel; });
  pGrid->addWidget(m_buttonOK.GetWidget(), 3, 1);
  pGrid->addWidget(pCancel->GetWidget(), 3, 2);
  m_editName.SetWindowText(m_strName.empty() ? Text(148) : m_strName);
  m_editName.SetSel(0, -1);
  m_editName.SetFocus();
  // OK gets its first state from the text now in the box, so this has to follow SetWindowText;
  // later changes come through OnCommand.
  m_buttonOK.EnableWindow(!m_editName.GetWindowText().empty());
  // By MFC convention FALSE says that the dialog has placed the focus itself; TRUE would let the
  // framework move it away from the selected name.
  return FALSE;
}

BOOL CSaveDataDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_NAME && HIWORD(wParam) == EN_CHANGE) {
    m_buttonOK.EnableWindow(!m_editName.GetWindowText().empty());
    return TRUE;
  }
  return FALSE;
}

// An empty name leaves the dialog open, a second guard beside the disabled button. The time is
// taken here and not when the dialog opens, so a dialog opened at 10:00 and confirmed at 10:05
// stamps the entry with 10:05.
void CSaveDataDialog::OnOK() {
  m_strName = m_editName.GetWindowText();
  if (m_strName.empty()) return;
  m_strResult = FormatStatusEntryName(m_strName, plat::GetLocalTime().tm);
  CDialog::OnOK();
}

// Both strings are cleared before the dialog ends, so a caller that reads them after Cancel finds
// neither the proposed name nor an entry name.
void CSaveDataDialog::OnCancel() {
  m_strResult.clear();
  m_strName.clear();
  CDialog::OnCancel();
}

// ---- COpenDatasetDialog ----

COpenDatasetDialog::COpenDatasetDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL COpenDatasetDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Stays set until the first list is complete, so that changes of the tree's current item during
  // the setup do not reach OnFolderSelected.
  m_bInitialising = true;
  SetWindowText(L"Open Data Set");
  QWidget* pDialog = GetWidget();
  auto* pGrid = new QGridLayout(pDialog);
  m_pTree = new QTreeView(pDialog);
  m_pTree->setObjectName(QStringLiteral("1408"));
  m_pLabel = new QLabel(pDialog);
  m_pLabel->setObjectName(QStringLiteral("1396"));
  // One list (control 1131) shown as large icons or as details over the same rows and selection.
  m_pRows = new QStandardItemModel(0, 3, pDialog);
  m_pRows->setHorizontalHeaderLabels({QString::fromStdWString(Text(139)), QString::fromStdWString(Text(140)),
                                      QString::fromStdWString(Text(147))});
  m_pListPages = new QStackedWidget(pDialog);
  m_pListPages->setObjectName(QStringLiteral("1131"));
  m_pIcons = new QListView(m_pListPages);
  m_pIcons->setViewMode(QListView::IconMode);
  m_pIcons->setIconSize(QSize(32, 32));
  m_pIcons->setMovement(QListView::Static);
  m_pIcons->setResizeMode(QListView::Adjust);
  m_pIcons->setWordWrap(true);
  m_pIcons->setModel(m_pRows);
  m_pDetails = new QTreeView(m_pListPages);
  m_pDetails->setRootIsDecorated(false);
  m_pDetails->setIconSize(QSize(16, 16));
  m_pDetails->setModel(m_pRows);
  // Both views use one selection model, so the selection survives a change of view and can be read
  // through m_pIcons in either. This has to come after both setModel calls, since setModel gives a
  // view a new selection model of its own.
  m_pDetails->setSelectionModel(m_pIcons->selectionModel());
  m_pDetails->header()->setSectionsClickable(false);
  m_pDetails->header()->setStretchLastSection(false);
  for (QAbstractItemView* pView : {static_cast<QAbstractItemView*>(m_pIcons), static_cast<QAbstractItemView*>(m_pDetails)}) {
    pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListPages->addWidget(pView);
    // A double click takes the same path as the OK button, so on a volume with a state file it
    // opens the list of states and does not close the dialog.
    QObject::connect(pView, &QAbstractItemView::doubleClicked, [this] {
      if (GetSelectedRow() >= 0) OnOK();
    });
  }
  QObject::connect(m_pIcons->selectionModel(), &QItemSelectionModel::selectionChanged, [this] { UpdateOK(); });
  m_pBack = new QPushButton(pDialog);
  m_pBack->setObjectName(QStringLiteral("1064"));
  m_pBack->setIcon(pDialog->style()->standardIcon(QStyle::SP_ArrowBack));
  m_pBack->setToolTip(QString::fromStdWString(Text(1064)));
  m_pOK = new QPushButton(QStringLiteral("OK"), pDialog);
  auto* pCancel = new QPushButton(QStringLiteral("Cancel"), pDialog);
  // Without this Qt may treat a focused push button in a dialog as the default one and let Enter
  // press it.
  m_pOK->setAutoDefault(false);
  pCancel->setAutoDefault(false);
  pGrid->addWidget(m_pTree, 0, 0, 3, 1);
  pGrid->addWidget(m_pLabel, 0, 1, 1, 4);
  pGrid->addWidget(m_pListPages, 1, 1, 1, 4);
  pGrid->addWidget(m_pBack, 2, 1);
  pGrid->setColumnStretch(2, 1);
  pGrid->addWidget(m_pOK, 2, 3);
  pGrid->addWidget(pCancel, 2, 4);
  pGrid->setColumnStretch(0, 0);
  QObject::connect(m_pOK, &QPushButton::clicked, [this] { OnOK(); });
  QObject::connect(pCancel, &QPushButton::clicked, [this] { OnCancel(); });
  QObject::connect(m_pBack, &QPushButton::clicked, [this] { OnBack(); });

  m_pOK->setEnabled(false);
  m_pBack->setVisible(m_bShowBackButton != FALSE);
  m_pListPages->setEnabled(false);
  // 432 x 239 dialog units; without the folder tree narrower by the tree's right edge (7 + 155).
  const plat::ui::CDialogUnits units(pDialog->font());
  // With the tree the width is 432 units, without it 432 - 162 = 270. The minimum size hint wins
  // when the font or the texts need more room.
  const int width = units.X(m_bShowFolderTree ? 432 : 432 - 162);
  pDialog->resize(std::max(width, pDialog->minimumSizeHint().width()), units.Y(239));
  if (m_bShowFolderTree) {
    m_pTree->setMinimumWidth(units.X(155));
    m_pTreeModel = new QFileSystemModel(pDialog);
    m_pTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_pTreeModel->setRootPath(QStringLiteral("/"));
    m_pTree->setModel(m_pTreeModel);
    for (int column = 1; column < m_pTreeModel->columnCount(); ++column) m_pTree->hideColumn(column);
    // The starting folder is selected before the signal is connected, so it causes no listing of
    // its own; the end of this method makes the first list.
    m_pTree->setCurrentIndex(m_pTreeModel->index(QString::fromStdWString(m_strFolder)));
    QObject::connect(m_pTree->selectionModel(), &QItemSelectionModel::currentChanged,
                     [this](const QModelIndex& current, const QModelIndex& previous) {
                       if (m_bInitialising || current == previous) return;
                       // An index that is not a folder is passed on as an empty string, which
                       // OnFolderSelected takes as keeping the present folder and listing it
                       // again.
                       OnFolderSelected(m_pTreeModel->isDir(current) ? m_pTreeModel->filePath(current).toStdWString()
                                                                     : std::wstring());
                     });
  } else {
    m_pTree->hide();
  }
  // The details columns share the list's client width: 3 fifths, one fifth, the rest.
  pGrid->activate();
  const int client = std::max(0, m_pListPages->width() - 2 * m_pDetails->frameWidth());
  // A client width of 503 gives a fifth of 100 and columns of 300, 100 and 103. The last one takes
  // the remainder of the integer division, so the three add up to the full width.
  const int fifth = client / 5;
  m_pDetails->setColumnWidth(0, 3 * fifth);
  m_pDetails->setColumnWidth(1, fifth);
  m_pDetails->setColumnWidth(2, client - 4 * fifth);
  // Starts at the states when the caller named a data set whose state file and volume both exist.
  // If either is missing, or its path comes back empty, the volumes are listed instead.
  const std::wstring state = MakeDataSetFilePath(m_strFolder, m_strDataSetID, L".xml");
  const std::wstring volume = MakeDataSetFilePath(m_strFolder, m_strDataSetID, L".svol");
  if (!state.empty() && !volume.empty() && plat::PathExists(state) && plat::PathExists(volume)) {
    ShowDetails(true);
    ListDataSets(state);
  } else {
    ShowDetails(false);
    ListVolumes();
  }
  m_bInitialising = false;
  return TRUE;
}

// The flag is stored even before the widgets exist, so IsDetailsView agrees with the last call.
// Both views get the selection mode because they share one selection.
void COpenDatasetDialog::ShowDetails(bool bDetails) {
  m_bDetails = bDetails;
  if (!m_pListPages) return;
  const auto mode = bDetails ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  m_pDetails->setSelectionMode(mode);
  m_pIcons->setSelectionMode(mode);
  m_pListPages->setCurrentWidget(bDetails ? static_cast<QWidget*>(m_pDetails) : m_pIcons);
}

QAbstractItemView* COpenDatasetDialog::GetListView() const {
  if (!m_pListPages) return nullptr;
  return m_bDetails ? static_cast<QAbstractItemView*>(m_pDetails) : m_pIcons;
}

// Rows are removed and the model is not cleared, because QStandardItemModel::clear would also drop
// the column headings set in OnInitDialog.
void COpenDatasetDialog::ClearRows() {
  m_rows.clear();
  if (m_pRows) m_pRows->removeRows(0, m_pRows->rowCount());
}

void COpenDatasetDialog::AddRow(const std::vector<std::wstring>& columns, int iImage) {
  m_rows.push_back({columns.empty() ? std::wstring() : columns[0], iImage});
  if (!m_pRows) return;
  // Image 1 a volume, 2 a state file or data set, from the large (32) and small (16) strips.
  static const std::vector<QIcon> icons = [] {
    // Runs once, at the first row added to a model, and the icons then serve later rows and later
    // dialogs too. Magenta in the strips is the transparent colour.
    CImageList large, small;
    large.Create(32, 32, ILC_COLOR24 | ILC_MASK, 3, 0);
    small.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
    large.Add(uikit::LoadResourceBitmap(582), RGB(255, 0, 255));
    small.Add(uikit::LoadResourceBitmap(583), RGB(255, 0, 255));
    std::vector<QIcon> result(3);
    for (int i = 0; i < 3; ++i) {
      // Each icon holds both sizes, so the same model item can serve the icon view at 32 pixels
      // and the details view at 16.
      result[static_cast<std::size_t>(i)].addPixmap(QPixmap::fromImage(large.GetImage(i)));
      result[static_cast<std::size_t>(i)].addPixmap(QPixmap::fromImage(small.GetImage(i)));
    }
    return result;
  }();
  QList<QStandardItem*> items;
  for (const std::wstring& text : columns) {
    auto* pItem = new QStandardItem(QString::fromStdWString(text));
    pItem->setEditable(false);
    items.append(pItem);
  }
  // A row without texts still gets one item, so that the model and m_rows keep equal counts and
  // items.front() below is valid.
  if (items.isEmpty()) items.append(new QStandardItem);
  if (iImage >= 0 && iImage < 3) items.front()->setIcon(icons[static_cast<std::size_t>(iImage)]);
  m_pRows->appendRow(items);
}

// Works in two passes: file names are first reduced to a sorted set of identifiers, then the files
// of each identifier are looked for. The set merges files of one data set, so a .vol and an SLNR_
// .xml with the same identifier make one row. The order is that of text, so "10" comes before "2".
void COpenDatasetDialog::ListVolumes() {
  ClearRows();
  std::set<std::wstring> ids;
  bool bZero = false;
  std::error_code ec;
  // Passing ec makes a folder that cannot be opened give an empty loop where the plain constructor
  // would throw.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(plat::ToUtf8(m_strFolder)), ec)) {
    if (entry.is_directory(ec)) continue;
    const std::wstring name = plat::FromUtf8(entry.path().filename().string());
    const std::wstring extension = LowerCase(plat::FromUtf8(entry.path().extension().string()));
    std::wstring id;
    if (extension == L".vol") id = GetDataSetIdFromFileName(name);
    else if (extension == L".xml" && name.rfind(L"SLNR_", 0) == 0) id = GetDataSetIdFromFileName(name);
    if (id.empty()) continue;
    ids.insert(id);
    bZero = bZero || id == L"0";
  }
  // When no file carried "0", the empty identifier is tried as well; it becomes a row only if a
  // file exists at a path made for it.
  if (!bZero) ids.insert(L"");
  for (const std::wstring& id : ids) {
    const std::wstring state = MakeDataSetFilePath(m_strFolder, id, L".xml");
    const std::wstring volume = MakeDataSetFilePath(m_strFolder, id, L".svol");
    // The state file is preferred to the volume. OnOK later tests the extension of the name stored
    // here to choose its next step. An identifier with neither file gets no row.
    if (!state.empty() && plat::PathExists(state)) AddRow({FileNameOf(state)}, 2);
    else if (!volume.empty() && plat::PathExists(volume)) AddRow({FileNameOf(volume)}, 1);
  }
  const bool bAny = !m_rows.empty();
  m_iListMode = bAny ? kVolumes : kNothing;
  if (m_pListPages) m_pListPages->setEnabled(bAny);
  if (m_pLabel) m_pLabel->setText(QString::fromStdWString(Text(bAny ? 142 : 143)));
  if (m_pBack) m_pBack->setEnabled(false);
  UpdateOK();
}

// The path is split into its folder and the identifier in its file name, which together select the
// states to collect. Row 0 is the entry for a new data set, so a state's row number is its place
// counted from the catalogue's end, starting at 1.
void COpenDatasetDialog::ListDataSets(const std::wstring& strPath) {
  ClearRows();
  m_catalogue.clear();
  const std::filesystem::path path(plat::ToUtf8(strPath));
  CollectStatusCatalogue(plat::FromUtf8(path.parent_path().string()),
                         GetDataSetIdFromFileName(plat::FromUtf8(path.filename().string())), m_catalogue);
  m_iListMode = kDataSets;
  if (m_pBack) m_pBack->setEnabled(true);
  if (m_pListPages) m_pListPages->setEnabled(true);
  AddRow({Text(171)}, 2);
  SelectRow(0);
  if (m_pLabel) m_pLabel->setText(QString::fromStdWString(Text(141)));
  // Walks the catalogue backwards. OnOK counts from the end in the same way, so a change of order
  // here needs the same change there.
  for (auto it = m_catalogue.rbegin(); it != m_catalogue.rend(); ++it) {
    const auto [date, time] = DateAndTime(it->first);
    AddRow({it->second.first, date, time}, 2);
  }
  UpdateOK();
}

void COpenDatasetDialog::SelectRow(int iRow) {
  // A row outside the list is ignored and leaves the selection as it was.
  if (!m_pRows || iRow < 0 || iRow >= m_pRows->rowCount()) return;
  const QModelIndex index = m_pRows->index(iRow, 0);
  m_pIcons->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  UpdateOK();
}

int COpenDatasetDialog::GetSelectedRow() const {
  if (!m_pRows) return -1;
  const QItemSelectionModel* pSelection = m_pIcons->selectionModel();
  // With several states selected the topmost one counts: rows 2 and 4 give 2.
  for (int i = 0; i < m_pRows->rowCount(); ++i)
    if (pSelection->isRowSelected(i, QModelIndex())) return i;
  return -1;
}

bool COpenDatasetDialog::IsOKEnabled() const { return m_pOK && m_pOK->isEnabled(); }

void COpenDatasetDialog::UpdateOK() {
  if (m_pOK) m_pOK->setEnabled(GetSelectedRow() >= 0);
}

void COpenDatasetDialog::OnOK() {
  const int iRow = GetSelectedRow();
  if (m_iListMode == kDataSets) {
    m_strStatusID.clear();
    // Row 0 leaves m_strStatusID empty, which stands for a new data set. With three states, row 2
    // steps one place from the end and takes the second newest.
    if (iRow >= 1 && iRow <= static_cast<int>(m_catalogue.size())) {
      auto it = m_catalogue.rbegin();
      std::advance(it, iRow - 1);
      m_strStatusID = it->second.second;
    }
    EndDialog(IDOK);
    return;
  }
  if (m_iListMode == kVolumes) {
    m_strStatusID.clear();
    if (iRow < 0) return;
    const std::wstring name = m_rows[static_cast<std::size_t>(iRow)].strText;
    // A state file leads on to its states and keeps the dialog open. A bare volume has none to
    // choose from, so it ends the dialog with an empty m_strStatusID.
    if (LowerCase(plat::FromUtf8(std::filesystem::path(plat::ToUtf8(name)).extension().string())) == L".xml") {
      ShowDetails(true);
      m_strDataSetID = GetDataSetIdFromFileName(name);
      ListDataSets(m_strFolder + L"/" + name);
      return;
    }
    m_strDataSetID = GetDataSetIdFromFileName(name);
  }
  EndDialog(IDOK);
}

void COpenDatasetDialog::OnBack() {
  ShowDetails(false);
  ListVolumes();
  if (m_pBack) m_pBack->setEnabled(false);
}

void COpenDatasetDialog::OnFolderSelected(const std::wstring& strFolder) {
  if (!strFolder.empty()) m_strFolder = strFolder;
  // The identifier belonged to the former list, so it is dropped; OnOK sets a new one when a
  // volume is chosen.
  m_strDataSetID.clear();
  ShowDetails(false);
  ListVolumes();
}

BOOL COpenDatasetDialog::PreTranslateMessage(MSG* pMsg) {
  // A key of the main accelerator table becomes its command, and of those only Esc (32851) acts.
  if (pMsg->message == WM_KEYDOWN) {
    for (const MainFrameAccelerator& accel : MainFrameAccelerators()) {
      const QKeyCombination key = accel.key[0];
      // Key and modifiers both have to match exactly, and only the first key of a shortcut is
      // compared.
      if (plat::ui::VirtualKeyOf(key.key()) != pMsg->wParam ||
          static_cast<int>(key.keyboardModifiers()) != pMsg->nQtModifiers)
        continue;
      if (accel.nID == 32851) OnCancel();
      // TRUE swallows the key even when its command does nothing here, so it does not reach the
      // control that has the focus.
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

// ---- CDataSetDialogs ----

bool CDataSetDialogs::AskDataSetName(const std::wstring& strProposed, std::wstring& strName) {
  // strName is written only after OK, and it receives the stamped entry name, not the typed text.
  CSaveDataDialog dialog(strProposed, m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  strName = dialog.m_strResult;
  return true;
}

// The request is both input and output. Cancel leaves it untouched; after OK its folder may differ
// from the one passed in, through the folder tree, and an empty strStatusID means that no saved
// state was chosen.
bool CDataSetDialogs::OpenDataSet(OpenDataSetRequest& request) {
  COpenDatasetDialog dialog(m_pParent);
  dialog.m_strFolder = request.strFolder;
  dialog.m_strDataSetID = request.strDataSetID;
  dialog.m_bShowFolderTree = request.bShowFolderTree;
  dialog.m_bShowBackButton = request.bShowBackButton;
  if (dialog.DoModal() != IDOK) return false;
  request.strFolder = dialog.m_strFolder;
  request.strDataSetID = dialog.m_strDataSetID;
  request.strStatusID = dialog.m_strStatusID;
  return true;
}
