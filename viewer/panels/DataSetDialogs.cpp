#include "viewer/panels/DataSetDialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <set>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/EntryNames.h"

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

std::wstring LowerCase(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring FileNameOf(const std::wstring& strPath) {
  return plat::FromUtf8(std::filesystem::path(plat::ToUtf8(strPath)).filename().string());
}

// The date and the time of a catalogue key in the user's locale; an invalid one "Invalid DateTime".
std::pair<std::wstring, std::wstring> DateAndTime(const COleDateTime& dt) {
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
  auto* pGrid = new QGridLayout(GetWidget());
  pGrid->addWidget(new QLabel(QStringLiteral("Enter a name for the dataset below:")), 0, 0, 1, 2);
  m_editName.Create(ES_AUTOHSCROLL, RECT{0, 0, 240, 22}, this, IDC_NAME);
  pGrid->addWidget(m_editName.GetWidget(), 1, 0, 1, 2);
  pGrid->addWidget(new QLabel(QStringLiteral("Date and time will be added automatically.")), 2, 0, 1, 2);
  m_buttonOK.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  auto* pCancel = new CButton;
  pCancel->Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDCANCEL);
  QObject::connect(GetWidget(), &QObject::destroyed, [pCancel] { delete pCancel; });
  pGrid->addWidget(m_buttonOK.GetWidget(), 3, 0);
  pGrid->addWidget(pCancel->GetWidget(), 3, 1);
  m_editName.SetWindowText(m_strName.empty() ? Text(148) : m_strName);
  m_editName.SetSel(0, -1);
  m_editName.SetFocus();
  m_buttonOK.EnableWindow(!m_editName.GetWindowText().empty());
  return FALSE;
}

BOOL CSaveDataDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_NAME && HIWORD(wParam) == EN_CHANGE) {
    m_buttonOK.EnableWindow(!m_editName.GetWindowText().empty());
    return TRUE;
  }
  return FALSE;
}

void CSaveDataDialog::OnOK() {
  m_strName = m_editName.GetWindowText();
  if (m_strName.empty()) return;
  m_strResult = FormatStatusEntryName(m_strName, plat::GetLocalTime().tm);
  CDialog::OnOK();
}

void CSaveDataDialog::OnCancel() {
  m_strResult.clear();
  m_strName.clear();
  CDialog::OnCancel();
}

// ---- COpenDatasetDialog ----

COpenDatasetDialog::COpenDatasetDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL COpenDatasetDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bInitialising = true;
  SetWindowText(L"Open Data Set");
  QWidget* pDialog = GetWidget();
  auto* pGrid = new QGridLayout(pDialog);
  m_pTree = new QTreeView(pDialog);
  m_pTree->setObjectName(QStringLiteral("1408"));
  m_pLabel = new QLabel(pDialog);
  m_pLabel->setObjectName(QStringLiteral("1396"));
  m_pList = new QTreeWidget(pDialog);
  m_pList->setObjectName(QStringLiteral("1131"));
  m_pList->setRootIsDecorated(false);
  m_pList->setColumnCount(3);
  m_pList->setHeaderLabels({QString::fromStdWString(Text(139)), QString::fromStdWString(Text(140)),
                            QString::fromStdWString(Text(147))});
  m_pList->header()->setSectionsClickable(false);
  m_pBack = new QPushButton(pDialog);
  m_pBack->setObjectName(QStringLiteral("1064"));
  m_pBack->setIcon(pDialog->style()->standardIcon(QStyle::SP_ArrowBack));
  m_pBack->setToolTip(QString::fromStdWString(Text(1064)));
  m_pOK = new QPushButton(QStringLiteral("OK"), pDialog);
  auto* pCancel = new QPushButton(QStringLiteral("Cancel"), pDialog);
  m_pOK->setAutoDefault(false);
  pCancel->setAutoDefault(false);
  pGrid->addWidget(m_pTree, 0, 0, 3, 1);
  pGrid->addWidget(m_pLabel, 0, 1, 1, 3);
  pGrid->addWidget(m_pList, 1, 1, 1, 3);
  pGrid->addWidget(m_pBack, 2, 1);
  pGrid->addWidget(m_pOK, 2, 2);
  pGrid->addWidget(pCancel, 2, 3);
  QObject::connect(m_pOK, &QPushButton::clicked, [this] { OnOK(); });
  QObject::connect(pCancel, &QPushButton::clicked, [this] { OnCancel(); });
  QObject::connect(m_pBack, &QPushButton::clicked, [this] { OnBack(); });
  QObject::connect(m_pList, &QTreeWidget::itemSelectionChanged, [this] { UpdateOK(); });
  QObject::connect(m_pList, &QTreeWidget::itemDoubleClicked, [this] {
    if (GetSelectedRow() >= 0) OnOK();
  });

  m_pOK->setEnabled(false);
  m_pBack->setVisible(m_bShowBackButton != FALSE);
  m_pList->setEnabled(false);
  if (m_bShowFolderTree) {
    m_pTreeModel = new QFileSystemModel(pDialog);
    m_pTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_pTreeModel->setRootPath(QStringLiteral("/"));
    m_pTree->setModel(m_pTreeModel);
    for (int column = 1; column < m_pTreeModel->columnCount(); ++column) m_pTree->hideColumn(column);
    m_pTree->setCurrentIndex(m_pTreeModel->index(QString::fromStdWString(m_strFolder)));
    QObject::connect(m_pTree->selectionModel(), &QItemSelectionModel::currentChanged,
                     [this](const QModelIndex& current, const QModelIndex& previous) {
                       if (m_bInitialising || current == previous) return;
                       OnFolderSelected(m_pTreeModel->isDir(current) ? m_pTreeModel->filePath(current).toStdWString()
                                                                     : std::wstring());
                     });
  } else {
    m_pTree->hide();
  }
  const std::wstring state = MakeDataSetFilePath(m_strFolder, m_strDataSetID, L".xml");
  const std::wstring volume = MakeDataSetFilePath(m_strFolder, m_strDataSetID, L".svol");
  if (!state.empty() && !volume.empty() && plat::PathExists(state) && plat::PathExists(volume)) {
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListDataSets(state);
  } else {
    ListVolumes();
  }
  m_bInitialising = false;
  return TRUE;
}

void COpenDatasetDialog::ClearRows() {
  m_rows.clear();
  if (m_pList) m_pList->clear();
}

void COpenDatasetDialog::AddRow(const std::vector<std::wstring>& columns, int iImage) {
  m_rows.push_back({columns.empty() ? std::wstring() : columns[0], iImage});
  if (!m_pList) return;
  auto* pItem = new QTreeWidgetItem(m_pList);
  for (std::size_t i = 0; i < columns.size(); ++i)
    pItem->setText(static_cast<int>(i), QString::fromStdWString(columns[i]));
  const QStyle* pStyle = m_pList->style();
  pItem->setIcon(0, pStyle->standardIcon(iImage == 1 ? QStyle::SP_DriveHDIcon : QStyle::SP_FileIcon));
}

void COpenDatasetDialog::ListVolumes() {
  ClearRows();
  std::set<std::wstring> ids;
  bool bZero = false;
  std::error_code ec;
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
  if (!bZero) ids.insert(L"");
  for (const std::wstring& id : ids) {
    const std::wstring state = MakeDataSetFilePath(m_strFolder, id, L".xml");
    const std::wstring volume = MakeDataSetFilePath(m_strFolder, id, L".svol");
    if (!state.empty() && plat::PathExists(state)) AddRow({FileNameOf(state)}, 2);
    else if (!volume.empty() && plat::PathExists(volume)) AddRow({FileNameOf(volume)}, 1);
  }
  const bool bAny = !m_rows.empty();
  m_iListMode = bAny ? kVolumes : kNothing;
  if (m_pList) m_pList->setEnabled(bAny);
  if (m_pLabel) m_pLabel->setText(QString::fromStdWString(Text(bAny ? 142 : 143)));
  if (m_pBack) m_pBack->setEnabled(false);
  UpdateOK();
}

void COpenDatasetDialog::ListDataSets(const std::wstring& strPath) {
  ClearRows();
  m_catalogue.clear();
  const std::filesystem::path path(plat::ToUtf8(strPath));
  CollectStatusCatalogue(plat::FromUtf8(path.parent_path().string()),
                         GetDataSetIdFromFileName(plat::FromUtf8(path.filename().string())), m_catalogue);
  m_iListMode = kDataSets;
  if (m_pBack) m_pBack->setEnabled(true);
  if (m_pList) m_pList->setEnabled(true);
  AddRow({Text(171)}, 2);
  SelectRow(0);
  if (m_pLabel) m_pLabel->setText(QString::fromStdWString(Text(141)));
  for (auto it = m_catalogue.rbegin(); it != m_catalogue.rend(); ++it) {
    const auto [date, time] = DateAndTime(it->first);
    AddRow({it->second.first, date, time}, 2);
  }
  UpdateOK();
}

void COpenDatasetDialog::SelectRow(int iRow) {
  if (!m_pList || iRow < 0 || iRow >= m_pList->topLevelItemCount()) return;
  m_pList->setCurrentItem(m_pList->topLevelItem(iRow));
  UpdateOK();
}

int COpenDatasetDialog::GetSelectedRow() const {
  if (!m_pList) return -1;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
    if (m_pList->topLevelItem(i)->isSelected()) return i;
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
    if (LowerCase(plat::FromUtf8(std::filesystem::path(plat::ToUtf8(name)).extension().string())) == L".xml") {
      m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
      m_strDataSetID = GetDataSetIdFromFileName(name);
      ListDataSets(m_strFolder + L"/" + name);
      return;
    }
    m_strDataSetID = GetDataSetIdFromFileName(name);
  }
  EndDialog(IDOK);
}

void COpenDatasetDialog::OnBack() {
  if (m_pList) m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  ListVolumes();
  if (m_pBack) m_pBack->setEnabled(false);
}

void COpenDatasetDialog::OnFolderSelected(const std::wstring& strFolder) {
  if (!strFolder.empty()) m_strFolder = strFolder;
  m_strDataSetID.clear();
  if (m_pList) m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  ListVolumes();
}

BOOL COpenDatasetDialog::PreTranslateMessage(MSG* pMsg) {
  // Enter presses nothing here; Esc stays Cancel.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

// ---- CDataSetDialogs ----

bool CDataSetDialogs::AskDataSetName(const std::wstring& strProposed, std::wstring& strName) {
  CSaveDataDialog dialog(strProposed, m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  strName = dialog.m_strResult;
  return true;
}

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
