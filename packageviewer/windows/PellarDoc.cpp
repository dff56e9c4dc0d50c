/*
 * Loads an exported data set while the document is being constructed. LoadDataSet runs the steps
 * in order: the version control text gives the format and patient items, the comment file the
 * slice interval, the archive the slice bitmaps and their histogram, and series.dat the slope and
 * grey settings. The format found first decides how series.dat is read. The steps report by
 * number, and LoadDataSet turns these into one result. After a success the splash screen stays up
 * until CloseSplashScreen is called, at the latest by the destructor.
 */
#include "packageviewer/windows/PellarDoc.h"

#include <QApplication>
#include <QCursor>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/model/PhotoIndex.h"
#include "packageviewer/model/StdioFileEx.h"
#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarResources.h"
#include "packageviewer/windows/SplashScreenEx.h"
#include "packageviewer/windows/WaitCursor.h"
#include "platform/archive/Archive.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"

namespace pellar {

IMPLEMENT_DYNCREATE(CPellarDoc, CDocument)

namespace {

constexpr const wchar_t* kLoadMutexName = L"Pelv_Load_Data_8F5CE123_A841_4e63_A5B2_E2570A1D271C";

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), plat::ClassicLocale()));
  return text;
}

std::wstring Trim(const std::wstring& text, const wchar_t* leading, const wchar_t* trailing) {
  const std::size_t first = text.find_first_not_of(leading);
  if (first == std::wstring::npos) return {};
  const std::size_t last = text.find_last_not_of(trailing);
  // The two ends use different sets, so the end can fall before the start: with the label's sets,
  // a tab followed by 12 has first 1 and last 0. That gives empty text instead of a length that
  // wraps round.
  return last == std::wstring::npos || last < first ? std::wstring() : text.substr(first, last - first + 1);
}

// The digits from the position (at most count of them) as a number; 0 when there are none.
int DigitsAt(const std::wstring& text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < text.size() && i < pos + count && text[i] >= L'0' && text[i] <= L'9'; ++i)
    value = value * 10 + (text[i] - L'0');
  return value;
}

std::wstring AppDataFolder() {
  const auto* pApp = dynamic_cast<const CPellarApp*>(AfxGetApp());
  return pApp ? pApp->m_strDataFolder : std::wstring();
}


}  // namespace

// The document template creates documents without arguments, so the folder comes from the
// application object, which must have settled it by then.
CPellarDoc::CPellarDoc() { Load(AppDataFolder()); }

CPellarDoc::CPellarDoc(const std::wstring& strDataFolder) { Load(strDataFolder); }

CPellarDoc::~CPellarDoc() { CloseSplashScreen(); }

void CPellarDoc::Load(const std::wstring& strFolder) {
  m_bDataSetLoaded = LoadDataSet(strFolder, nullptr) ? TRUE : FALSE;
  m_dZoom = 100;
  for (int i = 0; i < 3; ++i) {
    m_adPosition[i] = 0;
    m_adPositionRange[i] = {0, 0};
  }
}

BOOL CPellarDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

void CPellarDoc::SetSplashText(const std::wstring& strText) {
  if (m_pSplash) m_pSplash->SetText(strText);
}

bool CPellarDoc::LoadDataSet(const std::wstring& strFolder, CWnd* pParent) {
  plat::NamedMutex mutex(kLoadMutexName);
  // The mutex is named, so viewers in other processes take turns here. It is held until this
  // function returns, through any error message shown on the way.
  const plat::NamedMutexLock lock(mutex);
  const WaitCursor wait;

  // Widgets need a QApplication; under a plain QCoreApplication the load runs without a splash
  // screen and SetSplashText does nothing.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    m_pSplash = new CSplashScreenEx;
    if (m_pSplash->Create(pParent, L"Loading slice images...", 0, 15)) {
      m_pSplash->SetBitmap(IDB_SPLASH, 255, 0, 255);
      const QSize size = LoadBitmapResource(IDB_SPLASH).size();
      m_pSplash->SetTextRect(RECT{157, size.height() - 44, size.width(), size.height()});
      m_pSplash->SetTextFont(L"Tahoma", 100, CSplashScreenEx::CSS_TEXT_BOLD);
      m_pSplash->SetTextColor(RGB(96, 96, 96));
      m_pSplash->SetTextFormat(CSplashScreenEx::DT_SINGLELINE | CSplashScreenEx::DT_VCENTER);
      m_pSplash->Show();
    } else {
      delete m_pSplash;
      m_pSplash = nullptr;
    }
  }

  std::wstring strAcquisition;
  int nFormat = ReadVersionControl(plat::JoinPath(strFolder, L"ver_ctrl.dat"), strAcquisition);
  // -1 means the first file was missing or did not open, and only then is the text file tried. 0
  // is a valid result, given when no version of 1.2 or more was found.
  if (nFormat < 0) nFormat = ReadVersionControl(plat::JoinPath(strFolder, L"ver_ctrl.txt"), strAcquisition);
  std::wstring commentPath = plat::JoinPath(strFolder, L"comment.dat");
  if (!plat::IsRegularFile(commentPath)) commentPath = plat::JoinPath(strFolder, L"comment.bin");
  m_info.ParseAcquisitionText(strAcquisition);

  bool bLoaded = false;
  if (nFormat >= 0 && m_info.ReadCommentFile(commentPath) == 1) {
    // The slice pitch of the views: a pitch that is not positive cannot lay out the slices.
    if (std::isfinite(m_info.m_dSliceInterval) && m_info.m_dSliceInterval > 0) {
      const std::wstring series = FindSeriesFolder(strFolder);
      // -1 stands for no series folder or no archive and does not count as a failure, so the load
      // goes on without slices. Only 0, an archive that could not be read, stops it.
      bLoaded = (series.empty() ? -1 : LoadSliceArchive(series)) != 0;
    }
  }
  if (bLoaded) bLoaded = ReadSeriesFile(plat::JoinPath(strFolder, L"series.dat"), nFormat) == 1;
  if (!bLoaded) CloseSplashScreen();
  return bLoaded;
}

int CPellarDoc::ReadVersionControl(const std::wstring& strPath, std::wstring& strAcquisition) {
  strAcquisition.clear();
  if (!plat::IsRegularFile(strPath)) return -1;
  CStdioFileEx file;
  if (!file.Open(strPath, CStdioFileEx::modeRead | CStdioFileEx::typeText)) return -1;
  int nResult = 0;
  std::wstring line;
  while (file.ReadString(line)) {
    // A line such as PatientID = "A17" 'Patient ID 12 gives the key PatientID, the value A17 and
    // the label Patient ID, as the label loses trailing digits, points and blanks. Lines without
    // an equals sign or with an empty label are skipped.
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    const std::size_t quote = line.find(L'\'', equals);
    std::wstring label = quote == std::wstring::npos ? line : line.substr(quote + 1);
    label = Trim(label, L" \t\r\n", L"0123456789. ");
    if (label.empty()) continue;
    const std::wstring value =
        quote == std::wstring::npos ? std::wstring() : Trim(line.substr(equals, quote - equals), L"= \"", L"\" ");
    const std::wstring key = line.substr(0, equals);
    // Each test looks for a part of the key, letter case included, and the first hit takes the
    // line. A key that no test knows becomes a patient item under its own label, unless it
    // contains Comment.
    if (key.find(L"Ver") != std::wstring::npos) {
      m_dVersion = plat::ParseDouble(value);
      if (m_dVersion >= 1.2) nResult = 1;
    } else if (key.find(L"Date") != std::wstring::npos) {
      // 20010203040506 gives year 2001, month 2, day 3 and 04:05:06; eight digits alone give
      // midnight.
      const int year = DigitsAt(value, 0, 4), month = DigitsAt(value, 4, 2), day = DigitsAt(value, 6, 2);
      int hour = 0, minute = 0, second = 0;
      if (value.size() > 8) {
        hour = DigitsAt(value, 8, 2);
        minute = DigitsAt(value, 10, 2);
        second = DigitsAt(value, 12, 2);
      }
      m_bHasDate = TRUE;
      m_dtAcquisition.SetDateTime(year, month, day, hour, minute, second);
    } else if (key.find(L"Attendant") != std::wstring::npos) {
      strAcquisition = value;
    } else if (key.find(L"PatientID") != std::wstring::npos) {
      m_patientInfo.emplace_back(LoadText(IDS_PATIENT_ID), value);
    } else if (key.find(L"PatientName") != std::wstring::npos) {
      m_patientInfo.emplace_back(LoadText(IDS_PATIENT_NAME), value);
    } else if (key.find(L"BirthDay") != std::wstring::npos) {
      std::wstring birthday = value;
      // 19700102 becomes 1970/0102 and then 1970/01/02; the second position counts the slash just
      // put in.
      if (birthday.size() > 4) birthday.insert(4, L"/");
      if (birthday.size() > 7) birthday.insert(7, L"/");
      m_patientInfo.emplace_back(LoadText(IDS_DATE_OF_BIRTH), birthday);
    } else if (key.find(L"Sex") != std::wstring::npos) {
      m_patientInfo.emplace_back(LoadText(IDS_SEX), value);
    } else if (key.find(L"Comment") == std::wstring::npos) {
      m_patientInfo.emplace_back(label, value);
    }
  }
  return nResult;
}

std::wstring CPellarDoc::FindSeriesFolder(const std::wstring& strFolder) const {
  for (const plat::FindEntry& entry : plat::ListDirectory(strFolder, L"*")) {
    if (entry.name == L"." || entry.name == L"..") continue;
    if (entry.isDirectory && entry.name.find(L"Series") != std::wstring::npos)
      return plat::JoinPath(strFolder, entry.name);
  }
  return {};
}

int CPellarDoc::LoadSliceArchive(const std::wstring& strSeriesFolder) {
  std::wstring path;
  for (const plat::FindEntry& entry : plat::ListDirectory(strSeriesFolder, L"*.pak")) {
    if (!entry.isDirectory) {
      path = plat::JoinPath(strSeriesFolder, entry.name);
      break;
    }
  }
  if (path.empty()) return -1;
  std::FILE* pFile = plat::OpenFileStream(path, "rb");
  if (!pFile) return 0;

  m_mapSliceX.clear();
  m_mapSliceY.clear();
  m_mapSliceZ.clear();
  std::uint64_t counts[256] = {};
  ArchiveFault fault;
  CPhotoIndex index;
  std::uint64_t dataStart = 0;
  bool bOk = false;
  std::uint64_t size = 0;
  if (plat::GetOpenFileSize(pFile, size) && ReadArchiveIndex(pFile, size, index, dataStart, fault)) {
    const auto take = [&](const CPhotoObject& entry, std::unique_ptr<CSliceBitmap> pBitmap) {
      // The bitmap is counted before its name is looked at, so one with another prefix still adds
      // to the histogram although it is then dropped. The upper-case name is the key: slx001.bmp
      // goes into the X map as SLX001.BMP, and a repeated name replaces the earlier bitmap.
      pBitmap->AddToHistogram(counts);
      const std::wstring name = Upper(plat::CodePageToWide(entry.GetName(), plat::CP_ACP));
      SetSplashText(plat::FormatText(L"Extracting: %ls", name.c_str()));
      const std::wstring prefix = name.substr(0, 3);
      if (prefix == L"SLX")
        m_mapSliceX[name] = std::move(pBitmap);
      else if (prefix == L"SLY")
        m_mapSliceY[name] = std::move(pBitmap);
      else if (prefix == L"SLZ")
        m_mapSliceZ[name] = std::move(pBitmap);
    };
    bOk = ExtractArchiveBitmaps(pFile, size, index, dataStart, take, fault);
  }
  std::fclose(pFile);
  if (!bOk) {
    // Nothing half-filled stays behind.
    m_mapSliceX.clear();
    m_mapSliceY.clear();
    m_mapSliceZ.clear();
    CloseSplashScreen();
    const std::wstring entry = fault.entry.empty() ? std::wstring(L"Index") : L"Entry \"" + fault.entry + L"\"";
    const wchar_t* texts[] = {path.c_str(), entry.c_str(), fault.text.c_str()};
    std::wstring message;
    AfxFormatStrings(message, IDP_ARCHIVE_FAULT, texts, 3);
    AfxMessageBox(message, MB_ICONERROR);
    return 0;
  }
  // The conversion object is used beyond this document, so it gets the counts only after the whole
  // archive was read.
  TheDensityConversion().SetHistogram(counts);
  return 1;
}

int CPellarDoc::ReadSeriesFile(const std::wstring& strPath, int nFormat) {
  std::string bytes;
  if (!plat::IsRegularFile(strPath) || !plat::ReadWholeFile(strPath, bytes) || bytes.size() < 14) return 0;
  double dSlope = 0;
  std::int16_t nDataLevel = 0, nUpper = 0;
  try {
    plat::CArchive ar(bytes.data() + 14, bytes.size() - 14);
    std::int32_t dropped32 = 0;
    std::int16_t dropped16 = 0;
    double droppedDouble = 0;
    if (nFormat != 0 && nFormat != 1) return 0;  // a record of another format
    ar >> dropped32;
    // Format 1 has one more 16-bit value than format 0, both here and at the end. Values not kept
    // are still read, to reach those that are and to find a record that is too short.
    for (int i = 0; i < (nFormat == 1 ? 5 : 4); ++i) ar >> dropped16;
    ar >> dSlope >> droppedDouble >> nDataLevel >> nUpper;
    for (int i = 0; i < 5; ++i) ar >> droppedDouble;
    for (int i = 0; i < (nFormat == 1 ? 3 : 2); ++i) ar >> dropped16;
  } catch (const plat::CArchiveException&) {
    return 0;  // a short record
  }
  if (!std::isfinite(dSlope)) return 0;
  // The members change only now, after the reads and checks, so a bad file leaves them as they
  // were.
  m_dSlope = dSlope;
  m_nDataLevel = nDataLevel;
  // An upper value of 200 gives 55; 300 would give -45 and is held at 0.
  m_nGrayLevel = 255 - nUpper >= 0 ? 255 - nUpper : 0;
  ApplyDisplayRange(false);
  return 1;
}

void CPellarDoc::CloseSplashScreen() {
  if (!m_pSplash) return;
  m_pSplash->Hide();  // it deletes itself
  m_pSplash = nullptr;
}

}  // namespace pellar
