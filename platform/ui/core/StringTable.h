// String table: string ids to texts. The neutral English texts are built into the program; the
// resource module of the chosen language (a language resource file) comes first when one is set.
//
//   static const plat::ui::NeutralTexts kTexts{{620, L"Failed to reconstruct the volume."}};
#pragma once
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/ui/core/ResourceModule.h"
#include "platform/wintypes.h"

namespace plat::ui {

struct NeutralText {
  UINT id;
  const wchar_t* text;
};

// Adds built-in texts; a later text of the same id replaces the earlier one. Safe from static
// initialisers of any file and from any thread.
void AddNeutralTexts(std::initializer_list<NeutralText> texts);

// Adds its texts when constructed (a file-level object in the file that owns the texts).
struct NeutralTexts {
  NeutralTexts(std::initializer_list<NeutralText> texts) { AddNeutralTexts(texts); }
};

// The resource module whose texts are looked up first; null for the built-in texts only.
void SetResourceModule(std::shared_ptr<const ResourceModule> module);
std::shared_ptr<const ResourceModule> GetResourceModule();

// The text of a string id: from the resource module, else the built-in text. False (and the text
// emptied) when neither has it.
bool LoadString(UINT nID, std::wstring& text);
// The same as a value: empty when there is none.
inline std::wstring Text(UINT nID) {
  std::wstring text;
  LoadString(nID, text);
  return text;
}

}  // namespace plat::ui

// Replaces %1 to %9 in the format by the given strings (a null string by nothing); a marker whose
// number is beyond the strings given becomes "?". Any other "%" is copied as it is.
void AfxFormatStrings(std::wstring& rString, const wchar_t* lpszFormat, const wchar_t* const* rglpsz,
                      int nString);
// The same with the format of a string id; the result is empty when the id has no text.
void AfxFormatStrings(std::wstring& rString, UINT nIDS, const wchar_t* const* rglpsz, int nString);
void AfxFormatString1(std::wstring& rString, UINT nIDS, const wchar_t* lpsz1);
void AfxFormatString2(std::wstring& rString, UINT nIDS, const wchar_t* lpsz1, const wchar_t* lpsz2);
