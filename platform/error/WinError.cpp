/*
 * Stores one error code per thread, translates errno values into Windows codes and turns codes
 * into message text. An errno without a counterpart travels as its own number plus the customer
 * bit, and GetSystemErrorMessage recognises that bit and asks the C library for the text. The two
 * functions must therefore agree on the bit.
 */
#include "platform/error/WinError.h"

#include <cerrno>
#include <cstring>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace plat {

namespace {
// Starts at 0 in each thread and keeps its value until the next SetLastError there, so it is worth
// reading only right after a call has reported failure.
thread_local DWORD t_lastError = 0;
constexpr DWORD kCustomerBit = 0x20000000u;
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Several errno values share one Windows code, so the mapping cannot be reversed: EACCES, EPERM,
// EROFS and EISDIR all become ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS:
    // On Linux ENOTSUP has the same value, so a second label for it would not compile.
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    // ECONNREFUSED, 111 on Linux, becomes 0x2000006F.
    default: return kCustomerBit | static_cast<DWORD>(err);
  }
}

// Takes the errno value as an argument, so a caller can save it before cleanup calls overwrite
// errno.
void SetLastErrorFromErrno(int err) { SetLastError(ErrorFromErrno(err)); }

std::wstring GetSystemErrorMessage(DWORD code) {
  const wchar_t* text = nullptr;
  // Compared as LONG, the type of the constants. Codes such as NTE_BAD_KEY match no case and lack
  // the customer bit, so they end in the empty string.
  switch (static_cast<LONG>(code)) {
    case ERROR_SUCCESS: text = L"The operation completed successfully."; break;
    case ERROR_INVALID_FUNCTION: text = L"Incorrect function."; break;
    case ERROR_FILE_NOT_FOUND: text = L"The system cannot find the file specified."; break;
    case ERROR_PATH_NOT_FOUND: text = L"The system cannot find the path specified."; break;
    case ERROR_ACCESS_DENIED: text = L"Access is denied."; break;
    case ERROR_INVALID_HANDLE: text = L"The handle is invalid."; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = L"Not enough memory is available for this command."; break;
    case ERROR_INVALID_DATA: text = L"The data is invalid."; break;
    case ERROR_WRITE_FAULT: text = L"The system cannot write to the specified device."; break;
    case ERROR_READ_FAULT: text = L"The system cannot read from the specified device."; break;
    case ERROR_GEN_FAILURE: text = L"A device attached to the system is not functioning."; break;
    case ERROR_SHARING_VIOLATION: text = L"The file is in use by another process."; break;
    case ERROR_HANDLE_EOF: text = L"Reached the end of the file."; break;
    case ERROR_NOT_SUPPORTED: text = L"The request is not supported."; break;
    case ERROR_FILE_EXISTS: text = L"The file exists."; break;
    case ERROR_INVALID_PARAMETER: text = L"The parameter is incorrect."; break;
    case ERROR_DISK_FULL: text = L"There is not enough space on the disk."; break;
    case ERROR_INSUFFICIENT_BUFFER: text = L"The data area passed to a system call is too small."; break;
    case ERROR_DIR_NOT_EMPTY: text = L"The directory is not empty."; break;
    case ERROR_BAD_PATHNAME: text = L"The specified path is invalid."; break;
    case ERROR_ALREADY_EXISTS: text = L"Cannot create a file when that file already exists."; break;
    case ERROR_FILENAME_EXCED_RANGE: text = L"The filename or extension is too long."; break;
    case ERROR_MORE_DATA: text = L"More data is available."; break;
    case WAIT_TIMEOUT: text = L"The wait operation timed out."; break;
    case ERROR_NO_MORE_ITEMS: text = L"No more data is available."; break;
    case ERROR_DIRECTORY: text = L"The directory name is invalid."; break;
    case ERROR_BADDB: text = L"The configuration registry database is corrupt."; break;
    case ERROR_KEY_DELETED: text = L"The registry key has been marked for deletion."; break;
    case ERROR_TIMEOUT: text = L"This operation returned because the timeout period expired."; break;
    case ERROR_RESOURCE_TYPE_NOT_FOUND: text = L"The specified resource type cannot be found in the image file."; break;
    default: break;
  }
  if (text) return std::wstring(text) + L"\r\n";
  // Removing the bit restores the errno: 0x2000006F gives 111 again, and the text "Connection
  // refused" gets a full stop and CR LF to match the table's messages.
  if ((code & kCustomerBit) != 0) {
    const int err = static_cast<int>(code & ~kCustomerBit);
    // English, as the texts above, whatever the process locale.
    const char* msg = ::strerror_l(err, ClassicLocale());
    if (msg && *msg) return FromUtf8(msg) + L".\r\n";
  }
  return std::wstring();
}

}  // namespace plat
