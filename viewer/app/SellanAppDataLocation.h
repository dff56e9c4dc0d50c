// Operating mode and data location of the main viewer. An installed program runs in standard mode
// and finds its data folder in the registry; a packaged export is a copy of the program with two
// records appended to its file (hexadecimal Blowfish text, read from the end backwards: the last 4
// bytes hold the length L1 of the last record, 32-bit signed little-endian, the L1 bytes before
// them the record; then the length L2 and the record before the last) and ships its data set in
// the folder named by the first command-line argument. Record lengths are checked in 64 bits
// against the file size: a length that does not fit gives an empty record. Every reader reports
// failure as an empty result (a wrong record key or damaged text included) and shows nothing; the
// start-up code decides what an empty result means. The application class derives from this one.
#pragma once
#include <string>
#include <vector>

class CSellanAppDataLocation {
 public:
  // Operating modes (m_iOpMode).
  enum { E_INVALID = 0, E_STANDARD = 1, E_PACKAGED = 2 };

  // The program's own file (/proc/self/exe) and the command-line arguments after the program
  // name.
  CSellanAppDataLocation();
  CSellanAppDataLocation(std::wstring strProgramPath, std::vector<std::wstring> arguments);
  virtual ~CSellanAppDataLocation() = default;

  // Sets m_iOpMode: 1 without the record before the last; else 2 when the command-line folder holds
  // ver_ctrl.txt or .dat, comment.dat or .bin, and the data folder of mode 2 holds a *.vol file;
  // else 0.
  void DetermineOpMode();
  std::wstring GetDataFolder(int iMode) const;
  std::wstring GetVolumeId(int iMode) const;
  std::wstring GetStatusId(const std::wstring& strDataFolder, const std::wstring& strVolumeId, int iMode) const;

  std::string ReadTrailerBlock() const;
  std::string ReadTrailerBlockBefore() const;
  // The leading hexadecimal digits deciphered with the record key (ECB); empty when there are none,
  // or when the key is wrong or the text damaged.
  std::string DecipherTrailerText(const std::string& strRecord) const;
  // "Message.dat" beside the program deciphered with the notice pass phrase: an archived byte array
  // of ANSI text. Empty when there is none or it cannot be read.
  std::wstring ReadNoticeFile() const;
  // A non-empty notice in a message box with an OK button and no icon.
  void ShowNotice(const std::wstring& strNotice) const;
  // Whether the file exists in the folder (a bare name relative to the current folder when the
  // folder is empty); a name with '*' must match at least one entry.
  static bool FileExistsInFolder(const std::wstring& strFolder, const std::wstring& strName);

  // The first argument without trailing double quotes when it names an existing folder, else empty.
  std::wstring GetCommandLineFolder() const;
  const std::wstring& GetProgramPath() const { return m_strProgramPath; }

  int m_iOpMode = E_STANDARD;

 private:
  // The last record (bBefore false) or the one before it.
  std::string ReadAppendedRecord(bool bBefore) const;

  std::wstring m_strProgramPath;
  std::vector<std::wstring> m_arguments;
};

// The data set's state file for the folder and volume identifier: SLNR_<id>.xml, with the empty
// identifier or "0" SLNR_0.xml and then DVStatus.xml; empty when the file does not exist.
std::wstring FindDataSetStateFile(const std::wstring& strFolder, const std::wstring& strVolumeId);
