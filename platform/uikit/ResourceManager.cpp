/*
 * Answers text lookups from two layers: a replaceable resource module first, then a constant table
 * of English texts. The mutex guards just the module pointer, so a search through the module's
 * strings runs without the lock.
 */
#include "platform/uikit/ResourceManager.h"

#include <map>

namespace {

const std::map<UINT, const wchar_t*> kKitTexts{
    {XTP_IDS_NEWMENU, L"New Menu"},
    {XTP_IDS_ALLCOMMANDS, L"All Commands"},
    {XTP_IDS_BUILTINMENUS, L"Built-in Menus"},
    {XTP_ID_CUSTOMIZE, L"&Customize..."},
    {XTP_ID_CUSTOMIZE_RESET, L"&Reset Toolbar"},
    {XTP_ID_CUSTOMIZE_ADDORREMOVE, L"&Add or Remove Buttons"},
    {XTP_ID_TOOLBAR_EXPAND, L"Toolbar Options"},
    {XTP_ID_TOOLBAR_HIDE, L"&Close"},
};

}  // namespace

void CXTPResourceManager::SetResourceModule(std::shared_ptr<const plat::ui::ResourceModule> module) {
  std::lock_guard lock(m_mutex);
  m_module = std::move(module);
}

std::shared_ptr<const plat::ui::ResourceModule> CXTPResourceManager::GetResourceModule() const {
  std::lock_guard lock(m_mutex);
  return m_module;
}

std::wstring CXTPResourceManager::LoadString(UINT nID) const {
  // The local shared_ptr keeps the module, and so pText, alive until the text is copied into the
  // result, even if SetResourceModule replaces it meanwhile.
  if (const auto module = GetResourceModule())
    if (const std::wstring* pText = module->FindString(nID)) return *pText;
  const auto it = kKitTexts.find(nID);
  return it != kKitTexts.end() ? it->second : L"";
}

CXTPResourceManager* XTPResourceManager() {
  static CXTPResourceManager manager;
  return &manager;
}
