// What a packaged export carries with the program file: the records appended to the program file
// (hexadecimal Blowfish text, read from the end backwards: the last 4 bytes hold the length L1 of
// the last record, 32-bit signed little-endian, the L1 bytes before them the record; then the
// length L2 and the record before the last), the notice file "Message.dat" beside the program, and
// the help document beside it. Record lengths are checked in 64 bits against the file size: a
// length that does not fit gives an empty record. Every reader reports failure as an empty result
// (a wrong record key or damaged text included) and shows nothing. Both viewers use these.
#pragma once
#include <string>

namespace app {

// The last record appended to the program file (bBefore false) or the one before it, up to its
// first zero byte; empty when there is none.
std::string ReadAppendedRecord(const std::wstring& strProgramPath, bool bBefore);
// The leading hexadecimal digits deciphered with the record key (ECB); empty when there are none,
// or when the key is wrong or the text damaged.
std::string DecipherTrailerText(const std::string& strRecord);
// "Message.dat" beside the program deciphered with the notice pass phrase: an archived byte array
// of ANSI text. Empty when there is none or it cannot be read.
std::wstring ReadNoticeFile(const std::wstring& strProgramPath);
// A non-empty notice in a message box with an OK button and no icon.
void ShowNotice(const std::wstring& strNotice);
// The program's name with ".pdf", ".doc", ".docx" in turn, first two folders up, then beside it;
// empty when none exists.
std::wstring FindHelpFile(const std::wstring& strProgramPath);
// Whether the two texts are equal, in a time that depends on their lengths only.
bool SamePassword(const std::wstring& strTyped, const std::wstring& strExpected);

}  // namespace app
