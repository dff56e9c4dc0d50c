// Message boxes for messages that carry a four-character message identifier: the message is
// logged on log channel 0, and when the debug switch in the registry is on, the identifier and its
// error number are added to the text of the box, so a box seen on screen can be found in the log.
#pragma once
#include <string>

#include "platform/wintypes.h"

// What the caller passes and gets back.
struct CMessageBoxData {
  std::wstring m_strText;  // the text shown; the message, possibly extended
  UINT m_nType = 0;        // message-box style flags (buttons and icon)
  UINT m_nIDHelp = 0;      // help context (0 for none)
  int m_nResult = 0;       // button chosen; written only when a box was shown
};

// Message kinds.
enum {
  kMessageLogOnly = 0,   // logged, no box
  kMessagePlain = 1,     // box, never an identifier
  kMessageError = 2,     // box; with the switch on, the error identifier, and an error-log copy
  kMessageWithId = 3,    // box; with the switch on, the message identifier
};

// "%02d%02d:%02d%02d" of the four character codes of the identifier, each minus the code of "0";
// "----:----" when the identifier is not exactly four characters long.
std::wstring MessageIdToErrorNumber(const std::string& strMessageId);

// Logs the message, extends the text when the switch asks for it, and shows the box for kinds 1
// to 3. Returns the button chosen, or IDOK when no box was shown.
// Switch: HKCU "Software\Halvex\zrkd_v1.1\Debug", REG_DWORD "bShowRawLogIdOnDialogBox"; a missing
// value, or a value of another type, is off.
int FormatMessageWithId(CMessageBoxData& data, int iKind, const std::string& strMessageId,
                        const std::wstring& strMessage, UINT nType, UINT nIDHelp);
