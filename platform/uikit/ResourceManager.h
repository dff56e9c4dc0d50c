// CXTPResourceManager: the UI kit's own texts (the kit's string ids, from 9000 up). English texts
// are built in; the kit's language resource file, once the program hands it over, comes first.
// One manager per process (XTPResourceManager); safe from any thread.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/core/ResourceModule.h"
#include "platform/wintypes.h"

// Kit string ids of the command categories of the customisation sheet.
enum : UINT {
  XTP_IDS_NEWMENU = 9162,
  XTP_IDS_ALLCOMMANDS = 9169,
  XTP_IDS_BUILTINMENUS = 9174,
};

// The kit's own customisation commands; their texts are kit strings of the same ids.
enum : UINT {
  XTP_ID_CUSTOMIZE = 35001,
  XTP_ID_CUSTOMIZE_RESET = 9123,
  XTP_ID_CUSTOMIZE_ADDORREMOVE = 9122,
  XTP_ID_TOOLBAR_EXPAND = 9148,
  XTP_ID_TOOLBAR_HIDE = 9149,
};

class CXTPResourceManager {
 public:
  // Null goes back to the built-in texts.
  void SetResourceModule(std::shared_ptr<const plat::ui::ResourceModule> module);
  std::shared_ptr<const plat::ui::ResourceModule> GetResourceModule() const;
  // The text of a kit string id: the language file's, else the built-in one; empty when neither
  // has it.
  std::wstring LoadString(UINT nID) const;

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<const plat::ui::ResourceModule> m_module;
};

CXTPResourceManager* XTPResourceManager();
