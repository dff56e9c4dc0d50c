/*
 * Lets the user set up a movie or image sequence and choose where it goes; the rendering itself is
 * not done here. OnInitDialog builds the controls in code and fills them from m_movieData, which
 * carries the settings in and the result out. The movie type is written to m_movieData as soon as
 * a radio button is clicked, while the numbers and comments stay in the controls until a save
 * target is accepted. The save handler then copies them over, stores the target, removes a file
 * already there and ends the dialog with IDOK, after which the caller can read m_movieData.
 */
#include "viewer/panels/CreateMovieDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/FileDialog.h"

namespace fs = std::filesystem;

namespace {

// The id must match the one the save handler passes to AfxFormatString1, which puts the chosen
// folder in place of %1.
const plat::ui::NeutralTexts kCreateMovieTexts{
    {292, L"The destination folder\r\n%1\r\nis not empty!\n\nAre you sure you want to save images to this folder?"},
};

// Pairs of description and pattern, separated by bars and closed by a double bar. The extension of
// the chosen file later decides between one movie file and a sequence of images.
const wchar_t* const kFilter =
    L"Audio Video Interleave (*.avi)|*.avi|Windows Bitmap (*.bmp)|*.bmp|JPEG File Interchange Format (*.jpg)|*.jpg|"
    L"Portable Network Graphics (*.png)|*.png|RAW Image (*.raw)|*.raw||";

// Ties an edit and its spin button to the setting they stand for, through member pointers, so one
// constant table serves every dialog instance. OnInitDialog takes the control limits from it and
// ApplyControlsToMovieData clamps with the same limits, so a range changed here changes in both
// places.
struct NumericField {
  CNumEdit CCreateMovieDialog::*edit;
  CNumSpinCtrl CCreateMovieDialog::*spin;
  int CRavoMovieData::*setting;
  float fMin;
  float fMax;
};

// In the order the settings are taken: frame rate, frame size, duration, start and end angle.
const NumericField kFields[] = {
    {&CCreateMovieDialog::m_editFrameRate, &CCreateMovieDialog::m_spinFrameRate, &CRavoMovieData::iFramesPerSecond, 1, 30},
    {&CCreateMovieDialog::m_editFrameSize, &CCreateMovieDialog::m_spinFrameSize, &CRavoMovieData::iFrameSize, 32, 1024},
    {&CCreateMovieDialog::m_editDuration, &CCreateMovieDialog::m_spinDuration, &CRavoMovieData::iMovieLengthInSeconds, 1, 60},
    {&CCreateMovieDialog::m_editAngleStart, &CCreateMovieDialog::m_spinAngleStart, &CRavoMovieData::iAngleStartDegrees,
     -1080, 1080},
    {&CCreateMovieDialog::m_editAngleEnd, &CCreateMovieDialog::m_spinAngleEnd, &CRavoMovieData::iAngleEndDegrees, -1080,
     1080},
};

// Uses the error_code form, so a folder that is missing or can't be read throws nothing and counts
// as having no entries; the save handler then asks no question.
bool FolderHasEntries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

}  // namespace

CCreateMovieDialog::CCreateMovieDialog(CWnd* pParent, BOOL bDatabase)
    : CDialog(IDD, pParent), m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)), m_bDatabase(bDatabase) {}

BOOL CCreateMovieDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(L"Create Movie");
  auto* pGrid = new QGridLayout(GetWidget());
  auto addLabel = [this, pGrid](const wchar_t* text, int row, int col, int span = 1) {
    auto* pLabel = new CStatic;
    pLabel->Create(text, SS_LEFT, RECT{0, 0, 60, 20}, this);
    pGrid->addWidget(pLabel->GetWidget(), row, col, 1, span);
    // No member holds the label object, so the destruction of the dialog's widget is what frees
    // it. The group boxes and angle labels below are released the same way.
    QObject::connect(GetWidget(), &QObject::destroyed, [pLabel] { delete pLabel; });
  };
  struct Row {
    const wchar_t* label;
    CNumEdit* edit;
    UINT editId;
    CNumSpinCtrl* spin;
    UINT spinId;
    const wchar_t* unit;
  };
  // This is the order on screen and differs from that of kFields. Nothing pairs the two by index,
  // so either can be reordered alone.
  const Row rows[] = {{L"Frame Rate:", &m_editFrameRate, IDC_FRAME_RATE, &m_spinFrameRate, IDC_SPIN_FRAME_RATE, L"fps"},
                      {L"Duration:", &m_editDuration, IDC_DURATION, &m_spinDuration, IDC_SPIN_DURATION, L"seconds"},
                      {L"Frame Size:", &m_editFrameSize, IDC_FRAME_SIZE, &m_spinFrameSize, IDC_SPIN_FRAME_SIZE,
                       L"square pixels"}};
  // Runs on through the whole layout: rows 0 to 2 hold the numbers, 3 and 4 the two group boxes, 5
  // the comments caption, and 6 to 9 the comments box with the four buttons beside it.
  int row = 0;
  for (const Row& r : rows) {
    addLabel(r.label, row, 0);
    r.edit->Create(ES_AUTOHSCROLL, RECT{0, 0, 84, 21}, this, r.editId);
    r.spin->Create(0, RECT{0, 0, 16, 24}, this, r.spinId);
    pGrid->addWidget(r.edit->GetWidget(), row, 1);
    pGrid->addWidget(r.spin->GetWidget(), row, 2);
    addLabel(r.unit, row, 3);
    ++row;
  }
  auto* pMovieBox = new CButton;
  pMovieBox->Create(L"Movie", BS_GROUPBOX, RECT{0, 0, 140, 90}, this, 0xFFFF);
  QObject::connect(GetWidget(), &QObject::destroyed, [pMovieBox] { delete pMovieBox; });
  // The group boxes only frame their controls, which stay the dialog's own (siblings, as in the
  // template): both lie in the same grid cells.
  auto* pMovieLayout = new QVBoxLayout;
  pMovieLayout->setContentsMargins(16, 22, 8, 8);
  m_radioZRotation.Create(L"Z-Rotation", BS_AUTORADIOBUTTON, RECT{0, 0, 80, 18}, this, IDC_Z_ROTATION);
  m_radioYCut.Create(L"Y-Cut", BS_AUTORADIOBUTTON, RECT{0, 0, 60, 18}, this, IDC_Y_CUT);
  pMovieLayout->addWidget(m_radioZRotation.GetWidget());
  pMovieLayout->addWidget(m_radioYCut.GetWidget());
  pGrid->addWidget(pMovieBox->GetWidget(), row, 0, 2, 2);
  pGrid->addLayout(pMovieLayout, row, 0, 2, 2);
  auto* pAngleBox = new CButton;
  pAngleBox->Create(L"Rotation Angle (Degrees)", BS_GROUPBOX, RECT{0, 0, 170, 90}, this, 0xFFFF);
  QObject::connect(GetWidget(), &QObject::destroyed, [pAngleBox] { delete pAngleBox; });
  auto* pAngleLayout = new QGridLayout;
  pAngleLayout->setContentsMargins(16, 22, 8, 8);
  int angleRow = 0;
  for (auto [text, pEdit, editId, pSpin, spinId] :
       {std::tuple{L"From:", &m_editAngleStart, UINT(IDC_ANGLE_START), &m_spinAngleStart, UINT(IDC_SPIN_ANGLE_START)},
        std::tuple{L"To:", &m_editAngleEnd, UINT(IDC_ANGLE_END), &m_spinAngleEnd, UINT(IDC_SPIN_ANGLE_END)}}) {
    auto* pLabel = new CStatic;
    pLabel->Create(text, SS_LEFT, RECT{0, 0, 30, 18}, this);
    QObject::connect(GetWidget(), &QObject::destroyed, [pLabel] { delete pLabel; });
    pEdit->Create(ES_AUTOHSCROLL, RECT{0, 0, 84, 21}, this, editId);
    pSpin->Create(0, RECT{0, 0, 16, 24}, this, spinId);
    pAngleLayout->addWidget(pLabel->GetWidget(), angleRow, 0);
    pAngleLayout->addWidget(pEdit->GetWidget(), angleRow, 1);
    pAngleLayout->addWidget(pSpin->GetWidget(), angleRow, 2);
    ++angleRow;
  }
  pGrid->addWidget(pAngleBox->GetWidget(), row, 2, 2, 2);
  pGrid->addLayout(pAngleLayout, row, 2, 2, 2);
  row += 2;
  addLabel(L"Comments:", row++, 0, 2);
  m_editComments.Create(ES_MULTILINE, RECT{0, 0, 204, 110}, this, IDC_COMMENTS);
  pGrid->addWidget(m_editComments.GetWidget(), row, 0, 4, 2);
  int buttonRow = row;
  for (auto [pButton, text, nID] : {std::tuple{&m_buttonSaveToDatabase, L"Save to Database", UINT(IDC_SAVE_TO_DATABASE)},
                                    std::tuple{&m_buttonSaveToPacs, L"Save to PACS", UINT(IDC_SAVE_TO_PACS)},
                                    std::tuple{&m_buttonSaveAs, L"Save As...", UINT(IDC_SAVE_AS)},
                                    std::tuple{&m_buttonCancel, L"Cancel", UINT(IDCANCEL)}}) {
    pButton->Create(text, BS_PUSHBUTTON, RECT{0, 0, 117, 23}, this, nID);
    pGrid->addWidget(pButton->GetWidget(), buttonRow++, 2, 1, 2);
  }

  // Buddies and ranges are set before the first SetPos below. The start values are given only to
  // the spin buttons, so the edits depend on this link to show them.
  for (const NumericField& f : kFields) {
    CNumEdit& edit = this->*f.edit;
    CNumSpinCtrl& spin = this->*f.spin;
    edit.SetDecimalPlaces(0);
    edit.SetRange(f.fMin, f.fMax);
    spin.SetBuddy(&edit);
    spin.SetRange(f.fMin, f.fMax);
    spin.SetDelta(1);
  }
  m_spinFrameRate.SetPos(static_cast<float>(m_movieData.iFramesPerSecond));
  m_spinDuration.SetPos(static_cast<float>(m_movieData.iMovieLengthInSeconds));
  m_spinFrameSize.SetPos(static_cast<float>(m_movieData.iFrameSize));
  m_spinAngleStart.SetPos(static_cast<float>(m_movieData.iAngleStartDegrees));
  m_spinAngleEnd.SetPos(static_cast<float>(m_movieData.iAngleEndDegrees));
  m_editComments.SetWindowText(L"");
  m_buttonSaveToDatabase.EnableWindow(m_bDatabase);
  m_buttonSaveToPacs.EnableWindow(m_bDatabase);
  m_buttonSaveToDatabase.ShowWindow(SW_HIDE);
  m_buttonSaveToPacs.ShowWindow(SW_HIDE);
  UpdateMovieTypeControls();
  // Focus is set by hand, so FALSE is returned to keep the framework from moving it to the first
  // control.
  m_editFrameRate.SetFocus();
  return FALSE;
}

// Handles clicks only; other notifications, such as those of the edits, are returned as unhandled,
// and so is Cancel, which has no case here.
BOOL CCreateMovieDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_Z_ROTATION: OnZRotation(); return TRUE;
    case IDC_Y_CUT: OnYCut(); return TRUE;
    case IDC_SAVE_AS: OnBnClickedButtonSavetohdd(); return TRUE;
    case IDOK: return TRUE;  // no OK button: only "Save As..." ends the dialog with OK
    default: return FALSE;
  }
}

// TRUE swallows the key before it is dispatched, so Enter can't press a button or close the
// dialog.
BOOL CCreateMovieDialog::PreTranslateMessage(MSG* pMsg) {
  // Enter goes to the focused control only: the comments take it as a new line, nothing else uses it.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
    return pMsg->hwnd != m_editComments.GetSafeHwnd();
  return CDialog::PreTranslateMessage(pMsg);
}

void CCreateMovieDialog::OnZRotation() {
  m_movieData.eMovieType = 0;
  UpdateMovieTypeControls();
}

void CCreateMovieDialog::OnYCut() {
  m_movieData.eMovieType = 1;
  UpdateMovieTypeControls();
}

// Brings the radio buttons and angle fields in line with eMovieType, where 0 is the rotation and 1
// the Y-cut. It runs at start-up and after each change of type. The angles are only disabled for a
// Y-cut: they keep their values, and ApplyControlsToMovieData still reads them.
void CCreateMovieDialog::UpdateMovieTypeControls() {
  const bool rotation = m_movieData.eMovieType == 0;
  m_radioZRotation.SetCheck(rotation ? BST_CHECKED : BST_UNCHECKED);
  m_radioYCut.SetCheck(rotation ? BST_UNCHECKED : BST_CHECKED);
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_editAngleStart, &m_spinAngleStart, &m_editAngleEnd, &m_spinAngleEnd})
    pWnd->EnableWindow(rotation);
}

void CCreateMovieDialog::ApplyControlsToMovieData() {
  for (const NumericField& f : kFields) {
    // Rounding comes before clamping, so the stored number is whole and within the table's range
    // whatever the edit returns: 2.5 becomes 3, -2.5 becomes -3, and a frame size of 2000 becomes
    // 1024.
    const double rounded = std::round(static_cast<double>((this->*f.edit).GetValue()));  // half away from zero
    m_movieData.*f.setting = static_cast<int>(std::clamp(rounded, static_cast<double>(f.fMin), static_cast<double>(f.fMax)));
  }
  m_movieData.strComments = m_editComments.GetWindowText();
}

// Cancelling the file dialog or refusing the folder question returns before the numbers, comments
// or target in m_movieData are touched, and this dialog stays open for another try.
void CCreateMovieDialog::OnBnClickedButtonSavetohdd() {
  CSmartLog_ log(m_iLogChannel, L"CCreateMovieDialog::OnBnClickedButtonSavetohdd()");
  // Only the file name of the current path is proposed; its folder part is dropped.
  const std::wstring strProposed = fs::path(plat::ToUtf8(m_movieData.GetFilePath())).filename().wstring();
  log.LogFormatLineW(L"szFile = %ls", strProposed.c_str());
  log.LogFormatLineW(L"Opening file dialog with szFilter = %ls", kFilter);
  CFileDialog dialog(FALSE, L"*.avi", strProposed.c_str(),
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING, kFilter,
                     this);
  if (dialog.DoModal() != IDOK) {
    log.LogFormatLineW(L"File dialog dismissed. User cancelled.");
    return;
  }
  const std::wstring strExt = dialog.GetFileExt();
  log.LogFormatLineW(L"Save button clicked. File extension = %ls", strExt.c_str());
  // A movie file is "avi" in any letter case; anything else is a sequence of images in the folder.
  std::wstring lowerExt = strExt;
  // Folds the letters A to Z only, on a copy, so "AVI" compares equal to "avi" while m_movieData
  // receives the extension as the file dialog gave it.
  for (auto& c : lowerExt)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  const std::wstring strFolder = dialog.GetFolderPath();
  // An image sequence puts many files in the folder, beyond the one name the overwrite prompt
  // covers, hence the extra question when the folder already has entries. A movie skips it.
  if (lowerExt != L"avi" && FolderHasEntries(fs::path(plat::ToUtf8(strFolder)))) {
    std::wstring text;
    AfxFormatString1(text, 292, strFolder.c_str());
    if (AfxMessageBox(text, MB_ICONWARNING | MB_YESNO) != IDYES) return;
  }
  log.LogFormatLineW(L"UpdateRavoData()");
  ApplyControlsToMovieData();
  log.LogFormatLineW(L"Set paths to local ravo data");
  m_movieData.strFolder = strFolder;
  m_movieData.SetFileName(dialog.GetFileName());
  m_movieData.SetFileExtension(strExt);
  log.LogFormatLineW(L"Folder: %ls", m_movieData.strFolder.c_str());
  log.LogFormatLineW(L"File name: %ls", m_movieData.strFileName.c_str());
  log.LogFormatLineW(L"File extension: %ls", m_movieData.strFileExtension.c_str());
  // Asked for again only after folder, name and extension are set, so the check below concerns the
  // new target and not the path proposed at the start.
  const std::wstring strPath = m_movieData.GetFilePath();
  std::error_code ec;
  // The file dialog's overwrite prompt has already covered this file. The error_code forms keep a
  // failed check or removal from throwing, and the dialog ends with IDOK either way.
  if (fs::exists(fs::path(plat::ToUtf8(strPath)), ec)) {
    log.LogFormatLineW(L"Delete existing %ls", strPath.c_str());
    fs::remove(fs::path(plat::ToUtf8(strPath)), ec);
  }
  EndDialog(IDOK);
}
