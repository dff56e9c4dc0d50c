/*
 * Looks up the message of the pending error code and cuts it at each kind of line break in turn,
 * which leaves the text before the earliest one.
 */
#include "foundation/Registry/GetLastError.h"

#include "platform/error/WinError.h"

CGetLastError::CGetLastError() {
  std::wstring strMessage = plat::GetSystemErrorMessage(plat::GetLastError());
  for (const wchar_t* pszBreak : {L"\r\n", L"\n", L"\r"}) {
    const std::size_t pos = strMessage.find(pszBreak);
    if (pos != std::wstring::npos) strMessage.erase(pos);
  }
  assign(strMessage);
}

CGetLastError::~CGetLastError() = default;
