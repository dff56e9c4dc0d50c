// The record of a CT task's status file "CtStatus.csv" and its task identifier file "CtTaskId.qvd"
// (both system-constant files, SystemConstantSimple.h, directly in the task folder). Each of the 69
// fields is a public narrow text member named as its key; numbers stay text, private fields
// (patient identifier and names) hold the plain text and are stored scrambled (PrivateText.h).
// A read fills every readable field from the status file, or from the identifier file when the
// status file's value is empty or missing. A write rewrites the status file with every field set
// and every other key and all comments kept, and creates the identifier file (17 identity fields)
// when it is missing and the record has a task identifier; an existing identifier file is never
// rewritten. A status file that exists but cannot be read (held by another process beyond the
// file-mutex time-out, unreadable) is never rewritten: the write then changes nothing. A read-only
// record never writes and never changes a file's permissions. Records are used by one thread at a
// time; each file access holds that file's named mutex.
#pragma once
#include <array>
#include <string>

#include "platform/wintypes.h"

class CCtTaskConstant {
 public:
  // Field flags: read from the files, written to the status file, written to a new identifier
  // file, stored scrambled.
  enum : unsigned { kRead = 1, kWrite = 2, kTaskId = 4, kPrivate = 8 };
  struct SField {
    const char* pszKey;
    std::string CCtTaskConstant::*pMember;
    unsigned uFlags;
  };
  static constexpr std::size_t kFieldCount = 69;
  // The fields in member order.
  static const std::array<SField, kFieldCount>& GetFields();

  static constexpr const wchar_t* kStatusFileName = L"CtStatus.csv";
  static constexpr const wchar_t* kTaskIdFileName = L"CtTaskId.qvd";

  // All fields empty, not modified, no file name.
  explicit CCtTaskConstant(bool bReadOnly);
  // A writable, modified record that has read a file writes itself back to it.
  ~CCtTaskConstant();
  CCtTaskConstant(const CCtTaskConstant&) = delete;
  CCtTaskConstant& operator=(const CCtTaskConstant&) = delete;

  // ReadFromCtStatusCsv of "CtStatus.csv" in the folder (either separator accepted).
  bool ReadFromDirectory(const std::wstring& rwstrCtTaskDirectory);
  // Reads both files; true when at least one of them was read. Clears the modified flag.
  bool ReadFromCtStatusCsv(const std::wstring& rwstrCtStatusCsv);
  // Writes the status file (made writable first) and, when missing, the identifier file (5 retries
  // 100 ms apart). True, except for a read-only record, for a status file that exists but could
  // not be read (nothing written) and for a status file that could not be written (a full device):
  // the modified flag is then kept. Clears the modified flag on success.
  bool WriteToFile(const std::wstring& rwstrFileNameCtStatusCsv);
  // "CtTaskId.qvd" in the folder of the status file's path.
  static std::wstring GetCtTaskIdFilePath(const std::wstring& rwstrCtStatusCsv);

  bool IsReadOnly() const { return m_bReadOnly; }
  bool IsModified() const { return m_bModified; }
  // Owners that change fields mark the record.
  void SetModified(bool bModified) { m_bModified = bModified; }
  // The status file last read.
  const std::wstring& GetFileNameCtStatusCsv() const { return m_wstrFileNameCtStatusCsv; }
  // Longest wait for a file's named mutex (10 s by default).
  void SetFileMutexTimeout(DWORD dwMilliseconds) { m_dwFileMutexTimeoutMs = dwMilliseconds; }

  std::string AdditionalInfo;
  std::string AntiAliasAngle;
  std::string CtStatus;
  std::string CtTaskId;
  std::string ImageDateTime;
  std::string OriginalExist_dStartAngle;
  std::string OriginalExist_strImageComments;
  std::string OriginalExist_strProjectionAngle;
  std::string OriginalExist_szFileFormat;
  std::string OriginalExist_szFileName;
  std::string OriginalExist_dTsProjectionAngle;
  std::string PatientID;
  std::string PatientName_Alphabet_Family;
  std::string PatientName_Alphabet_Given;
  std::string PatientName_Alphabet_Middle;
  std::string PatientName_Kana_Family;
  std::string PatientName_Kana_Given;
  std::string PatientName_Kana_Middle;
  std::string PatientName_Kanji_Family;
  std::string PatientName_Kanji_Given;
  std::string PatientName_Kanji_Middle;
  std::string SliceExist_dWindowCenter;
  std::string SliceExist_dWindowWidth;
  std::string SliceExist_dXPixelSizeForVolume;
  std::string SliceExist_dXSliceThickness;
  std::string SliceExist_dYPixelSizeForVolume;
  std::string SliceExist_dYSliceThickness;
  std::string SliceExist_dZPixelSizeForVolume;
  std::string SliceExist_dZSliceThickness;
  std::string SliceExist_iXMax;
  std::string SliceExist_iXMin;
  std::string SliceExist_iYMax;
  std::string SliceExist_iYMin;
  std::string SliceExist_iZMax;
  std::string SliceExist_iZMin;
  std::string SliceExist_szComment;
  std::string SliceExist_szRotationHistory;
  std::string Slicer_dXSliceThickness;
  std::string Slicer_dYSliceThickness;
  std::string Slicer_dZSliceThickness;
  std::string Slicer_strSliceBaseName;
  std::string Slicer_strSliceFileFormat;
  std::string SurfaceExist_dMaxGrayScale;
  std::string SurfaceExist_dMinGrayScale;
  std::string SurfaceExist_dXPixelSize;
  std::string SurfaceExist_dYPixelSize;
  std::string VolumeExist_dLnBoundPercentage;
  std::string VolumeExist_dViewAngle;
  std::string VolumeExist_dXPixelSizeForVolume;
  std::string VolumeExist_dYPixelSizeForVolume;
  std::string VolumeExist_dZPixelSizeForVolume;
  std::string VolumeExist_iXMax;
  std::string VolumeExist_iXMin;
  std::string VolumeExist_iYMax;
  std::string VolumeExist_iYMin;
  std::string VolumeExist_iZMax;
  std::string VolumeExist_iZMin;
  std::string VolumeExist_strFilterName;
  std::string VolumeExist_strOptionalComments;  // written only when not empty
  std::string strCtAdjustDataDirectory;
  std::string strStitchCenter;
  std::string strStitchId;
  std::string strStitchNumber;
  std::string strGenerator;
  std::string strUDI;
  std::string bsstrStitchCtTaskIds;
  std::string bsstrStitchVolumeIds;
  std::string SliceExist_szImageDirectory;    // written, never read
  std::string SurfaceExist_szImageDirectory;  // written, never read

 private:
  bool m_bReadOnly;
  bool m_bModified = false;
  std::wstring m_wstrFileNameCtStatusCsv;
  DWORD m_dwFileMutexTimeoutMs = 10000;
};
