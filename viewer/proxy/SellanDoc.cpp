/*
 * Sets a new document's starting state from one registry value and the default attitude.
 */
#include "viewer/proxy/SellanDoc.h"

#include "foundation/Registry/RegistryEx.h"

CEngineDocument::CEngineDocument() {
  const CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug");
  m_dwNoCNode = key.ReadDWord(L"dwNoCNode", 15);
  m_attitudes.fill(EngineDefaultAttitude());
}
