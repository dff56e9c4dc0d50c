/*
 * Loads a CT task's fields from two key/value files into text members, and stores them back. One
 * table of keys, member pointers and flags drives both directions, so the read and write loops
 * name almost no field themselves. A read merges the two files field by field and remembers the
 * status path; owners then change members and set the modified flag. A write loads the status file
 * again, lays the members over it and saves it, then creates the identifier file if there is none.
 * The destructor runs the same write for a record still marked modified.
 */
#include "foundation/BinaryStorage/CtTaskConstant.h"

#include <chrono>
#include <thread>

#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "foundation/PrivateText.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"

namespace {

// Attempts after the first one, so a new identifier file gets at most 6 tries with 5 pauses of 100
// ms between them.
constexpr int kTaskIdWriteRetries = 5;

}  // namespace

// A new field needs its member, an entry here and a higher kFieldCount. Too many entries do not
// compile, but too few do: the array then ends in entries with a null key and a null member
// pointer, which the loops would use. No entry combines kTaskId with kPrivate, and the code relies
// on that, because the identifier file is filled without scrambling while a read unscrambles a
// private value from either file.
const std::array<CCtTaskConstant::SField, CCtTaskConstant::kFieldCount>& CCtTaskConstant::GetFields() {
  static const std::array<SField, kFieldCount> fields = {{
      {"AdditionalInfo", &CCtTaskConstant::AdditionalInfo, kRead | kWrite | kTaskId},
      {"AntiAliasAngle", &CCtTaskConstant::AntiAliasAngle, kRead | kWrite | kTaskId},
      {"CtStatus", &CCtTaskConstant::CtStatus, kRead | kWrite},
      {"CtTaskId", &CCtTaskConstant::CtTaskId, kRead | kWrite | kTaskId},
      {"ImageDateTime", &CCtTaskConstant::ImageDateTime, kRead | kWrite | kTaskId},
      {"OriginalExist_dStartAngle", &CCtTaskConstant::OriginalExist_dStartAngle, kRead | kWrite | kTaskId},
      {"OriginalExist_strImageComments", &CCtTaskConstant::OriginalExist_strImageComments, kRead | kWrite | kTaskId},
      {"OriginalExist_strProjectionAngle", &CCtTaskConstant::OriginalExist_strProjectionAngle,
       kRead | kWrite | kTaskId},
      {"OriginalExist_szFileFormat", &CCtTaskConstant::OriginalExist_szFileFormat, kRead | kWrite | kTaskId},
      {"OriginalExist_szFileName", &CCtTaskConstant::OriginalExist_szFileName, kRead | kWrite | kTaskId},
      {"OriginalExist_dTsProjectionAngle", &CCtTaskConstant::OriginalExist_dTsProjectionAngle,
       kRead | kWrite | kTaskId},
      {"PatientID", &CCtTaskConstant::PatientID, kRead | kWrite | kPrivate},
      {"PatientName_Alphabet_Family", &CCtTaskConstant::PatientName_Alphabet_Family, kRead | kWrite | kPrivate},
      {"PatientName_Alphabet_Given", &CCtTaskConstant::PatientName_Alphabet_Given, kRead | kWrite | kPrivate},
      {"PatientName_Alphabet_Middle", &CCtTaskConstant::PatientName_Alphabet_Middle, kRead | kWrite | kPrivate},
      {"PatientName_Kana_Family", &CCtTaskConstant::PatientName_Kana_Family, kRead | kWrite | kPrivate},
      {"PatientName_Kana_Given", &CCtTaskConstant::PatientName_Kana_Given, kRead | kWrite | kPrivate},
      {"PatientName_Kana_Middle", &CCtTaskConstant::PatientName_Kana_Middle, kRead | kWrite | kPrivate},
      {"PatientName_Kanji_Family", &CCtTaskConstant::PatientName_Kanji_Family, kRead | kWrite | kPrivate},
      {"PatientName_Kanji_Given", &CCtTaskConstant::PatientName_Kanji_Given, kRead | kWrite | kPrivate},
      {"PatientName_Kanji_Middle", &CCtTaskConstant::PatientName_Kanji_Middle, kRead | kWrite | kPrivate},
      {"SliceExist_dWindowCenter", &CCtTaskConstant::SliceExist_dWindowCenter, kRead | kWrite},
      {"SliceExist_dWindowWidth", &CCtTaskConstant::SliceExist_dWindowWidth, kRead | kWrite},
      {"SliceExist_dXPixelSizeForVolume", &CCtTaskConstant::SliceExist_dXPixelSizeForVolume, kRead | kWrite},
      {"SliceExist_dXSliceThickness", &CCtTaskConstant::SliceExist_dXSliceThickness, kRead | kWrite},
      {"SliceExist_dYPixelSizeForVolume", &CCtTaskConstant::SliceExist_dYPixelSizeForVolume, kRead | kWrite},
      {"SliceExist_dYSliceThickness", &CCtTaskConstant::SliceExist_dYSliceThickness, kRead | kWrite},
      {"SliceExist_dZPixelSizeForVolume", &CCtTaskConstant::SliceExist_dZPixelSizeForVolume, kRead | kWrite},
      {"SliceExist_dZSliceThickness", &CCtTaskConstant::SliceExist_dZSliceThickness, kRead | kWrite},
      {"SliceExist_iXMax", &CCtTaskConstant::SliceExist_iXMax, kRead | kWrite},
      {"SliceExist_iXMin", &CCtTaskConstant::SliceExist_iXMin, kRead | kWrite},
      {"SliceExist_iYMax", &CCtTaskConstant::SliceExist_iYMax, kRead | kWrite},
      {"SliceExist_iYMin", &CCtTaskConstant::SliceExist_iYMin, kRead | kWrite},
      {"SliceExist_iZMax", &CCtTaskConstant::SliceExist_iZMax, kRead | kWrite},
      {"SliceExist_iZMin", &CCtTaskConstant::SliceExist_iZMin, kRead | kWrite},
      {"SliceExist_szComment", &CCtTaskConstant::SliceExist_szComment, kRead | kWrite},
      {"SliceExist_szRotationHistory", &CCtTaskConstant::SliceExist_szRotationHistory, kRead | kWrite},
      {"Slicer_dXSliceThickness", &CCtTaskConstant::Slicer_dXSliceThickness, kRead | kWrite},
      {"Slicer_dYSliceThickness", &CCtTaskConstant::Slicer_dYSliceThickness, kRead | kWrite},
      {"Slicer_dZSliceThickness", &CCtTaskConstant::Slicer_dZSliceThickness, kRead | kWrite},
      {"Slicer_strSliceBaseName", &CCtTaskConstant::Slicer_strSliceBaseName, kRead | kWrite},
      {"Slicer_strSliceFileFormat", &CCtTaskConstant::Slicer_strSliceFileFormat, kRead | kWrite},
      {"SurfaceExist_dMaxGrayScale", &CCtTaskConstant::SurfaceExist_dMaxGrayScale, kRead | kWrite},
      {"SurfaceExist_dMinGrayScale", &CCtTaskConstant::SurfaceExist_dMinGrayScale, kRead | kWrite},
      {"SurfaceExist_dXPixelSize", &CCtTaskConstant::SurfaceExist_dXPixelSize, kRead | kWrite},
      {"SurfaceExist_dYPixelSize", &CCtTaskConstant::SurfaceExist_dYPixelSize, kRead | kWrite},
      {"VolumeExist_dLnBoundPercentage", &CCtTaskConstant::VolumeExist_dLnBoundPercentage, kRead | kWrite},
      {"VolumeExist_dViewAngle", &CCtTaskConstant::VolumeExist_dViewAngle, kRead | kWrite},
      {"VolumeExist_dXPixelSizeForVolume", &CCtTaskConstant::VolumeExist_dXPixelSizeForVolume, kRead | kWrite},
      {"VolumeExist_dYPixelSizeForVolume", &CCtTaskConstant::VolumeExist_dYPixelSizeForVolume, kRead | kWrite},
      {"VolumeExist_dZPixelSizeForVolume", &CCtTaskConstant::VolumeExist_dZPixelSizeForVolume, kRead | kWrite},
      {"VolumeExist_iXMax", &CCtTaskConstant::VolumeExist_iXMax, kRead | kWrite},
      {"VolumeExist_iXMin", &CCtTaskConstant::VolumeExist_iXMin, kRead | kWrite},
      {"VolumeExist_iYMax", &CCtTaskConstant::VolumeExist_iYMax, kRead | kWrite},
      {"VolumeExist_iYMin", &CCtTaskConstant::VolumeExist_iYMin, kRead | kWrite},
      {"VolumeExist_iZMax", &CCtTaskConstant::VolumeExist_iZMax, kRead | kWrite},
      {"VolumeExist_iZMin", &CCtTaskConstant::VolumeExist_iZMin, kRead | kWrite},
      {"VolumeExist_strFilterName", &CCtTaskConstant::VolumeExist_strFilterName, kRead | kWrite},
      {"VolumeExist_strOptionalComments", &CCtTaskConstant::VolumeExist_strOptionalComments, kRead | kWrite},
      {"strCtAdjustDataDirectory", &CCtTaskConstant::strCtAdjustDataDirectory, kRead | kWrite | kTaskId},
      {"strStitchCenter", &CCtTaskConstant::strStitchCenter, kRead | kWrite | kTaskId},
      {"strStitchId", &CCtTaskConstant::strStitchId, kRead | kWrite | kTaskId},
      {"strStitchNumber", &CCtTaskConstant::strStitchNumber, kRead | kWrite | kTaskId},
      {"strGenerator", &CCtTaskConstant::strGenerator, kRead | kWrite},
      {"strUDI", &CCtTaskConstant::strUDI, kRead | kWrite | kTaskId},
      {"bsstrStitchCtTaskIds", &CCtTaskConstant::bsstrStitchCtTaskIds, kRead | kWrite | kTaskId},
      {"bsstrStitchVolumeIds", &CCtTaskConstant::bsstrStitchVolumeIds, kRead | kWrite | kTaskId},
      {"SliceExist_szImageDirectory", &CCtTaskConstant::SliceExist_szImageDirectory, kWrite},
      {"SurfaceExist_szImageDirectory", &CCtTaskConstant::SurfaceExist_szImageDirectory, kWrite},
  }};
  return fields;
}

CCtTaskConstant::CCtTaskConstant(bool bReadOnly) : m_bReadOnly(bReadOnly) {}

// The result is dropped, so a failure here shows up in the log alone. The target is the path last
// given to a read, even if WriteToFile was since called with another path; a record that was never
// read has no path and is not saved here. After a successful WriteToFile to any path the flag is
// clear and nothing is written again.
CCtTaskConstant::~CCtTaskConstant() {
  if (!m_bReadOnly && !m_wstrFileNameCtStatusCsv.empty() && m_bModified) WriteToFile(m_wstrFileNameCtStatusCsv);
}

// Only the folder of the argument counts: "T1/CtStatus.csv" and "T1/Other.csv" both lead to
// "CtTaskId.qvd" in T1.
std::wstring CCtTaskConstant::GetCtTaskIdFilePath(const std::wstring& rwstrCtStatusCsv) {
  return plat::JoinPath(plat::FolderOf(rwstrCtStatusCsv), kTaskIdFileName);
}

bool CCtTaskConstant::ReadFromDirectory(const std::wstring& rwstrCtTaskDirectory) {
  return ReadFromCtStatusCsv(plat::JoinPath(rwstrCtTaskDirectory, kStatusFileName));
}

// Changes not yet saved are replaced, not written first, so a caller who wants to keep them must
// call WriteToFile before reading again. The path is stored before the files are opened and
// therefore stays set when the read fails; a record modified afterwards is written to that path by
// the destructor.
bool CCtTaskConstant::ReadFromCtStatusCsv(const std::wstring& rwstrCtStatusCsv) {
  CSmartLog_ log(0, L"Ct01| CCtTaskConstant::ReadFromCtStatusCsv(rwstrCtStatusCsv = %ls)", rwstrCtStatusCsv.c_str());
  m_wstrFileNameCtStatusCsv = rwstrCtStatusCsv;
  CSystemConstant_Simple status(m_dwFileMutexTimeoutMs);
  bool bRead = status.ReadFromFile(rwstrCtStatusCsv, m_bReadOnly);
  CSystemConstant_Simple taskId(m_dwFileMutexTimeoutMs);
  const std::wstring wstrCtTaskIdQvd = GetCtTaskIdFilePath(rwstrCtStatusCsv);
  // A missing identifier file is normal and is not opened at all. Its failure does not undo a
  // successful read of the status file.
  if (plat::PathExists(wstrCtTaskIdQvd) && taskId.ReadFromFile(wstrCtTaskIdQvd, m_bReadOnly)) bRead = true;

  for (const SField& field : GetFields()) {
    // The two image directory fields lack kRead and keep whatever the member held before the read.
    if (!(field.uFlags & kRead)) continue;
    // An empty value and a missing key look the same here, as the default is empty too. With an
    // empty CtTaskId in the status file and "T7" in the identifier file the member becomes "T7";
    // with "T5" in the status file it becomes "T5". If neither file gives a value, the member's
    // old content is cleared.
    std::string strValue = status.GetstrValue(field.pszKey, std::string());
    if (strValue.empty()) strValue = taskId.GetstrValue(field.pszKey, std::string());
    // Unscrambling comes after the fallback, so it applies to the value from whichever file
    // supplied it.
    if (field.uFlags & kPrivate) strValue = CPrivateText::Unscramble(strValue);
    this->*field.pMember = strValue;
  }
  // Cleared even if neither file could be read, so the destructor does not write the emptied
  // fields over a file.
  m_bModified = false;
  return bRead;
}

// Works in two independent steps, status file and then identifier file; the returned value reports
// the first one alone. The path given here is not remembered for the destructor.
bool CCtTaskConstant::WriteToFile(const std::wstring& rwstrFileNameCtStatusCsv) {
  CSmartLog_ log(0,
                 L"Ct11| CCtTaskConstant::WriteToFile(rwstrFileNameCtStatusCsv = %ls, bSaveCtTaskIdQvd = %d, "
                 L"bSaveComment = %d)",
                 rwstrFileNameCtStatusCsv.c_str(), 1, 1);
  if (m_bReadOnly) {
    log.LogFormatLineW(L"Ct12| Read-only record: nothing written.");
    return false;
  }
  // The file's other keys and comments must survive: a status file that exists but cannot be read
  // now (held by another process, unreadable) is left alone rather than replaced by our keys only.
  CSystemConstant_Simple status(m_dwFileMutexTimeoutMs);
  // A missing file also fails to read, but then PathExists is false and the write goes on from an
  // empty set of keys, which creates the file.
  if (!status.ReadFromFile(rwstrFileNameCtStatusCsv, false) && plat::PathExists(rwstrFileNameCtStatusCsv)) {
    log.LogFormatLineW(L"Ct13| The status file cannot be read: nothing written.");
    return false;
  }
  // Every entry carries kWrite, so the flag is not tested; an entry without it would be written
  // all the same.
  for (const SField& field : GetFields()) {
    const std::string& strValue = this->*field.pMember;
    if (field.uFlags & kPrivate) {
      status.SetstrValue(field.pszKey, CPrivateText::Scramble(strValue));
    } else if (field.pMember != &CCtTaskConstant::VolumeExist_strOptionalComments || !strValue.empty()) {
      // An empty VolumeExist_strOptionalComments is skipped, which leaves the value just read from
      // the file: with "abc" on disk and an empty member, "abc" stays. Any other empty member
      // overwrites the stored value.
      status.SetstrValue(field.pszKey, strValue);
    }
  }
  const bool bStatusWritten = status.WriteToFile(rwstrFileNameCtStatusCsv);
  if (!bStatusWritten) log.LogFormatLineW(L"Ct16| Failed saving %ls", rwstrFileNameCtStatusCsv.c_str());

  const std::wstring wstrCtTaskIdQvd = GetCtTaskIdFilePath(rwstrFileNameCtStatusCsv);
  // Reached even when the status file could not be saved. Without a task identifier no file is
  // made, since one created too early would not be rewritten later; a subsequent write with
  // CtTaskId set can still create it.
  if (!plat::PathExists(wstrCtTaskIdQvd) && !CtTaskId.empty()) {
    log.LogFormatLineW(L"Ct14| wstrCtTaskIdQvd = %ls", wstrCtTaskIdQvd.c_str());
    CSystemConstant_Simple taskId(m_dwFileMutexTimeoutMs);
    for (const SField& field : GetFields())
      if (field.uFlags & kTaskId) taskId.SetstrValue(field.pszKey, this->*field.pMember);
    bool bSaved = taskId.WriteToFile(wstrCtTaskIdQvd);
    // Blocks the caller for up to 500 ms of pauses, plus the time the attempts take.
    for (int iRetry = 0; !bSaved && iRetry < kTaskIdWriteRetries; ++iRetry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      bSaved = taskId.WriteToFile(wstrCtTaskIdQvd);
    }
    // Not reported to the caller. The next WriteToFile tries again as long as the file is still
    // missing.
    if (!bSaved) log.LogFormatLineW(L"Ct15| Failed saving %ls", wstrCtTaskIdQvd.c_str());
  }
  // Unsaved fields stay marked, so the owner (or the destructor) writes them again.
  if (!bStatusWritten) return false;
  m_bModified = false;
  return true;
}
