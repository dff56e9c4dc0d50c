// Implant model files of the implant library: the whole file as bytes, unchanged; a file whose
// extension is ".dat" in any case is an enciphered model, deciphered with the data cipher keyed by
// the data pass phrase setting (app::GetDataPassPhrase, read on every call). A path that names no
// regular file, an unreadable file, or an enciphered file that does not decipher to a non-empty byte
// array gives "" (enciphered bytes are never handed out as they are).
#pragma once
#include <string>

std::string ReadImplantModelFile(const std::wstring& strPath);
