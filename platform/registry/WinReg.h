// File-backed registry store with the shape of the Windows registry functions.
//
// Two roots, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each kept in one ".reg" text file
// ("Windows Registry Editor Version 5.00"): HKLM.reg and HKCU.reg in $HALVEX_REGISTRY_DIR
// (default $XDG_CONFIG_HOME/halvex/registry, else ~/.config/halvex/registry). Files are written as
// UTF-8 with CR LF line ends and read as UTF-8 or UTF-16LE with a byte-order mark.
//
// The 32-bit view (KEY_WOW64_32KEY) of a key below SOFTWARE is the same path with "Wow6432Node"
// after SOFTWARE; the native view (and KEY_WOW64_64KEY) is the key itself. Key and value names are
// case-insensitive and keep the case they were created with. Values keep their raw bytes (strings
// as UTF-16LE with the terminating NUL); REG_EXPAND_SZ is returned unexpanded.
//
// Every change is a read-modify-write of the hive file under an exclusive lock and an atomic
// rename; reads take a shared lock and re-read the file only when it changed. All functions are
// safe to call from several threads and processes.
#pragma once
#include <string>
#include <string_view>

#include "platform/error/WinError.h"
#include "platform/wintypes.h"

namespace plat {

struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using REGSAM = DWORD;

// The predefined roots are fixed handle values, as on Windows.
inline HKEY PredefinedRegKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Creation options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Key functions. A null or empty subkey opens the key itself again. Results are Windows error
// codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key), ERROR_INVALID_HANDLE,
// ERROR_ACCESS_DENIED (the store cannot be written, or the key lacks the right),
// ERROR_BADDB (the hive file is not a registry file; it is never overwritten).
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM sam, HKEY* result);
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM sam, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Value functions (null or empty name: the key's unnamed default value). The query follows
// RegQueryValueEx: with data null, *cbData receives the size; a buffer smaller than the value
// gives ERROR_MORE_DATA with the needed size in *cbData (the type is still reported).
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* cbData);
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type,
                    const BYTE* data, DWORD cbData);

// Narrow twin: the name is in the ANSI code page (CP932); string data (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) are returned converted to the ANSI code page, sizes counted in those bytes.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData);

// Replaces %NAME% by the environment variable NAME (matched exactly, else ignoring case); the
// Windows names APPDATA, LOCALAPPDATA, PROGRAMDATA, ALLUSERSPROFILE, USERPROFILE, TEMP and TMP
// fall back to the matching special folders when the environment lacks them. An unknown name
// stays as written, percent signs included.
std::wstring ExpandEnvironmentStrings(std::wstring_view text);
// Windows shape: writes at most nSize characters including the NUL; returns the characters
// needed including the NUL (more than nSize when the buffer is too small), 0 on failure.
DWORD ExpandEnvironmentStringsW(const wchar_t* src, wchar_t* dst, DWORD nSize);

// The folder that holds HKLM.reg and HKCU.reg for the current environment.
std::string RegistryFolder();

}  // namespace plat

#define HKEY_CURRENT_USER (::plat::PredefinedRegKey(0x80000001u))
#define HKEY_LOCAL_MACHINE (::plat::PredefinedRegKey(0x80000002u))
