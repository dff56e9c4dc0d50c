// The engine map of the application object and the human-head model that its engines share.
#include <string_view>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoEResources.h"
#include "rendering/frame/RavoESettings.h"

void CRavoEApp::DeleteEngine(const std::string& rstrId) {
  CSmartLog_ log(0, L"Ra01| CRavoEApp::DeleteEngine()");
  log.PrintfToWide("Ra02| rstrId = %s", rstrId.c_str());
  CRavoEngine* pEngine = nullptr;
  {
    // The lock covers only the look-up and the erase. The deleter runs after this block, so slow
    // engine teardown does not hold up other users of the map. Of two threads deleting the same
    // id, only one finds the entry, so the engine is deleted once.
    std::lock_guard<std::mutex> lock(m_lockEngines);
    const auto it = m_mapEngine.find(rstrId);
    if (it == m_mapEngine.end()) return;
    pEngine = it->second;
    m_mapEngine.erase(it);
  }
  if (pEngine) m_pfnDeleteEngine(pEngine);
}

// The lock ends with the return and does not keep the engine alive; a caller must not use the
// pointer once DeleteEngine has run for that id.
CRavoEngine* CRavoEApp::FindEngine(const std::string& rstrId) const {
  std::lock_guard<std::mutex> lock(m_lockEngines);
  const auto it = m_mapEngine.find(rstrId);
  return it == m_mapEngine.end() ? nullptr : it->second;
}

// Prefers the file named in the settings; an unset path, a missing file or one that does not parse
// falls through to the resource. False comes back only when that resource is empty.
bool CRavoEApp::LoadRavoHumanHead(CRavoHumanHead& model) {
  CSmartLog_ log(m_iLogChannel, L"Ra03| CRavoEApp::LoadRavoHumanHead()");
  const std::wstring path =
      ReadRavoESettingString(HKEY_CURRENT_USER, kRavoEDebugKey, "strFullPathRavoHumanHeadStl", L"", 0);
  if (!path.empty() && plat::IsRegularFile(path)) {
    log.PrintfToWide("Ra04| wstrFullPathRavoHumanHeadStl = %s", WString2String(path).c_str());
    std::string bytes;
    plat::ReadWholeFile(path, bytes);
    if (ReadBinaryStl(bytes, model)) return true;
    log.PrintfToWide("Ra05| Not a binary STL file; the built-in model is used.");
  }
  log.PrintfToWide("Ra06| Read From Resource.");
  const std::string_view resource = FindRavoEResource("STL", 1000);
  if (resource.empty()) {
    log.PrintfToWide("Ra07| FindResource failed. %s", "The library holds no such resource.");
    return false;
  }
  log.PrintfToWide("Ra08| SizeofResource is %d.", static_cast<int>(resource.size()));
  ReadBinaryStl(resource, model);
  return true;
}
