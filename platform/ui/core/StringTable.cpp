/*
 * Looks up texts by id and fills in their numbered markers. One table holds the built-in texts and
 * the current resource module under a single mutex, and LoadString asks the module before the
 * built-in texts. The id forms of AfxFormatStrings get their format from LoadString and pass it to
 * the form that does the replacing.
 */
#include "platform/ui/core/StringTable.h"

#include <map>
#include <mutex>

namespace plat::ui {
namespace {

struct Table {
  std::mutex mutex;
  std::map<UINT, std::wstring> neutral;
  std::shared_ptr<const ResourceModule> module;
};

Table& TheTable() {
  // A function-local static, so that static initialisers of any file may add texts.
  static Table table;
  return table;
}

}  // namespace

void AddNeutralTexts(std::initializer_list<NeutralText> texts) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  // A null text is stored as an empty one, so LoadString still reports the id as found.
  for (const NeutralText& t : texts) table.neutral[t.id] = t.text ? t.text : L"";
}

void SetResourceModule(std::shared_ptr<const ResourceModule> module) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  table.module = std::move(module);
}

std::shared_ptr<const ResourceModule> GetResourceModule() {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  // The returned copy shares ownership, so the module outlives a later SetResourceModule for as
  // long as the caller holds it.
  return table.module;
}

bool LoadString(UINT nID, std::wstring& text) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  if (table.module) {
    if (const std::wstring* found = table.module->FindString(nID)) {
      // Copied while the lock is held, because the string belongs to the module, which another
      // thread could replace and free afterwards.
      text = *found;
      return true;
    }
  }
  auto it = table.neutral.find(nID);
  if (it == table.neutral.end()) {
    text.clear();
    return false;
  }
  text = it->second;
  return true;
}

}  // namespace plat::ui

void AfxFormatStrings(std::wstring& rString, const wchar_t* lpszFormat, const wchar_t* const* rglpsz,
                      int nString) {
  // Built apart from rString, so the format or a given string may point into rString itself.
  std::wstring out;
  for (const wchar_t* p = lpszFormat ? lpszFormat : L""; *p; ++p) {
    // Takes a single digit: "%1 of %2" with the one string "3" gives "3 of ?", and "%10" is marker
    // 1 followed by a "0".
    if (p[0] == L'%' && p[1] >= L'1' && p[1] <= L'9') {
      const int index = p[1] - L'1';
      if (index >= nString) {
        out += L'?';
      } else if (rglpsz && rglpsz[index]) {
        out += rglpsz[index];
      }
      ++p;
    } else {
      out += *p;
    }
  }
  rString = std::move(out);
}

void AfxFormatStrings(std::wstring& rString, UINT nIDS, const wchar_t* const* rglpsz, int nString) {
  std::wstring format;
  if (!plat::ui::LoadString(nIDS, format)) {
    rString.clear();
    return;
  }
  AfxFormatStrings(rString, format.c_str(), rglpsz, nString);
}

void AfxFormatString1(std::wstring& rString, UINT nIDS, const wchar_t* lpsz1) {
  AfxFormatStrings(rString, nIDS, &lpsz1, 1);
}

void AfxFormatString2(std::wstring& rString, UINT nIDS, const wchar_t* lpsz1, const wchar_t* lpsz2) {
  const wchar_t* strings[2] = {lpsz1, lpsz2};
  AfxFormatStrings(rString, nIDS, strings, 2);
}
