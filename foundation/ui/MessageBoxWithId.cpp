/*
 * Logs a message and, depending on its kind, shows it in a box and returns the button. A registry
 * switch, read again on each call, decides whether the identifier and its derived number are added
 * to the text. The log line is written before the box opens, and the data object is filled in even
 * when no box follows.
 */
#include "foundation/ui/MessageBoxWithId.h"

#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/ui/core/MessageBox.h"

namespace {

constexpr const wchar_t* kDebugKey = L"Software\\Halvex\\zrkd_v1.1\\Debug";
constexpr const wchar_t* kSwitchName = L"bShowRawLogIdOnDialogBox";

DWORD ReadShowIdSwitch() {
  try {
    CRegistry reg(HKEY_CURRENT_USER, kDebugKey, 2);
    return reg.ReadDword(std::wstring(kSwitchName), 0);
  } catch (const std::string&) {
    return 0;  // a value of the wrong type must not keep the message from being shown
  }
}

}  // namespace

std::wstring MessageIdToErrorNumber(const std::string& strMessageId) {
  if (strMessageId.size() != 4) return L"----:----";
  int code[4];
  // "A1b2" gives 17, 1, 50 and 2, printed as "1701:5002". The unsigned char cast keeps bytes above
  // 127 from turning negative, and two digits are only a minimum width.
  for (int i = 0; i < 4; ++i) code[i] = static_cast<unsigned char>(strMessageId[i]) - '0';
  return FormatWString(L"%02d%02d:%02d%02d", code[0], code[1], code[2], code[3]);
}

int FormatMessageWithId(CMessageBoxData& data, int iKind, const std::string& strMessageId,
                        const std::wstring& strMessage, UINT nType, UINT nIDHelp) {
  CSmartLog_ log(0);
  log.Printf(CSmartLog_::kMessagesOn, "");

  // Assigning afresh keeps a reused data object from carrying over an earlier suffix.
  data.m_strText = strMessage;
  const std::wstring strErrorNumber = MessageIdToErrorNumber(strMessageId);
  const DWORD dwSwitch = ReadShowIdSwitch();
  const bool bShowErrorId = iKind == kMessageError && dwSwitch != 0;
  const bool bShowMessageId = iKind == kMessageWithId && dwSwitch != 0;
  log.LogFormatLineW(L"VMi2| bShowErrorId   = %d", bShowErrorId ? 1 : 0);
  log.LogFormatLineW(L"THgO| bShowMessageId = %d", bShowMessageId ? 1 : 0);

  const String2WString strId(strMessageId);
  if (bShowErrorId) {
    log.LogFormatLineErrorW(L"%ls| [%ls] %ls", strId.c_str(), strErrorNumber.c_str(), strMessage.c_str());
    data.m_strText += FormatWString(L"\nError ID = [%ls]%ls", strErrorNumber.c_str(), strId.c_str());
  } else if (bShowMessageId) {
    log.LogFormatLineW(L"%ls| [%ls] %ls", strId.c_str(), strErrorNumber.c_str(), strMessage.c_str());
    data.m_strText += FormatWString(L"\n[%ls]%ls", strErrorNumber.c_str(), strId.c_str());
  } else {
    log.LogFormatLineW(L"%ls| %ls", strId.c_str(), strMessage.c_str());
  }

  data.m_nType = nType;
  data.m_nIDHelp = nIDHelp;
  // An unlisted kind is treated like log only: it was logged above and gets IDOK.
  if (iKind < kMessagePlain || iKind > kMessageWithId) return IDOK;
  data.m_nResult = AfxMessageBox(data.m_strText, nType, nIDHelp);
  return data.m_nResult;
}
