// The commands that create and end engines: "InitEngine", "ReleaseVolume", "FinalizeEngine".
#include <string>

#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "platform/fs/FileSystem.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/FileVersionInfo.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

// Adds a child element that holds its text in an attribute named "value", the form in which the
// commands here also send their other values.
void AddValue(CNode& parent, const std::string& strName, const std::string& strValue) {
  CNode child(strName);
  child.Attribute("value").AssignValue(strValue);
  parent.AddChild(child);
}

}  // namespace

// Creates an engine and answers with one XML node that has two added parts: the library's version
// information and its limits. The new instance identifier is placed among the limits, and later
// commands need it to find the engine.
std::string CRavoDFunctions::InitEngine(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd10| CRavoDFunctions::InitEngine(rstrParam)");
  const CRavoDRequest request(*this, log, rstrParam);

  std::string strInstanceId;
  // The :: selects the free function over this member. It fills strInstanceId; the version
  // information and the limits are sent whatever the result is.
  const std::int32_t iResult = ::InitEngine(strInstanceId);
  CRavoReturnValue reply(iResult, "", "", "");
  // A copy of the reply's node: the children added below reach the caller only because the node is
  // put back into the reply at the end.
  CNode node = reply.GetNode();

  // The address of a function in this library identifies the module, so the path is that of the
  // library and not of the program that loaded it.
  std::wstring strModulePath = plat::GetModuleFileNameOf(reinterpret_cast<const void*>(&FindRavoEngine));
  // The cut path is the one used from here on, for the version lookup as well as for the reply and
  // the log.
  if (strModulePath.size() > 260) strModulePath.resize(260);
  const CFileVersionInfo version(strModulePath);
  CNode versionInfo("VersionInfo");
  AddValue(versionInfo, "strhexwstrAppName", WStringToHexText(strModulePath));
  log.LogFormatLineW(L"Rd11| AppName          : %ls", strModulePath.c_str());
  // The element name sent to the caller and the key looked up in the version information are kept
  // apart because they can differ: strGetCompanyName is read from CompanyName.
  struct VersionField {
    const char* child;
    const char* key;
    const char* logPrefix;
  };
  static constexpr VersionField kFields[] = {
      {"strFileVersion", "FileVersion", "Rd12| FileVersion      : "},
      {"strProductVersion", "ProductVersion", "Rd13| ProductVersion   : "},
      {"strProductName", "ProductName", "Rd14| ProductName      : "},
      {"strPrivateBuild", "PrivateBuild", "Rd15| PrivateBuild     : "},
      {"strOriginalFilename", "OriginalFilename", "Rd16| OriginalFilename : "},
      {"strGetCompanyName", "CompanyName", "Rd17| GetCompanyName   : "},
  };
  // The same text goes to the reply and the log, so a new row in the table is enough to add a
  // field to both.
  for (const VersionField& field : kFields) {
    const std::string strValue = version.GetValue(field.key);
    AddValue(versionInfo, field.child, strValue);
    log.PrintfToWide("%s%s", field.logPrefix, strValue.c_str());
  }
  // The date and time are set when this source file is compiled, so a build that recompiles only
  // other files leaves them unchanged.
  AddValue(versionInfo, "strBuildDate", __DATE__);
  log.PrintfToWide("Rd18| BuildDate        : %s", __DATE__);
  AddValue(versionInfo, "strBuildTime", __TIME__);
  log.PrintfToWide("Rd19| BuildTime        : %s", __TIME__);
  node.AddChild(versionInfo);

  std::uint32_t uiMaxPlanes = 0, uiMaxResolution = 0, uiMinResolution = 0;
  // Three outputs of the same type, told apart by position only: the compiler would accept them in
  // a wrong order.
  GetConstants(uiMaxPlanes, uiMaxResolution, uiMinResolution);
  CNode constants("Constants");
  constants.GetOrCreatePath("uiMaxCuttingPlane").Attribute("value").SetUnsignedLong(uiMaxPlanes);
  constants.GetOrCreatePath("uiMaxRavoImageResolution").Attribute("value").SetUnsignedLong(uiMaxResolution);
  constants.GetOrCreatePath("uiMinRavoImageResolution").Attribute("value").SetUnsignedLong(uiMinResolution);
  constants.GetOrCreatePath("uiMaxTubeCount").Attribute("value").SetInt(static_cast<int>(uiMaxTubeCount));
  constants.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(strInstanceId);
  node.AddChild(constants);

  // Must follow the last AddChild; children added to the local node after this would be missing
  // from the reply.
  reply.SetNodeReplacing(node);
  return FinishRavoDReply(*this, log, reply, "Rd20| XML = \n");
}

std::string CRavoDFunctions::ReleaseVolume(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd21| CRavoDFunctions::ReleaseVolume(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  CRavoEngine* pEngine = FindRavoEngine(request.InstanceId());
  // Releases the volume data but does not delete the engine, which is left to FinalizeEngine. An
  // unknown instance gives -1.
  const std::int32_t iResult = pEngine ? pEngine->ReleaseVolumeData() : -1;
  return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "", "", ""), "Rd22| --\r\n");
}

std::string CRavoDFunctions::FinalizeEngine(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd23| CRavoDFunctions::FinalizeEngine(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  // The reply is 0 whether or not there was a library object or an engine with this identifier, so
  // finalizing an unknown instance is not reported as an error.
  if (CRavoEApp* pApp = GetRavoEApp()) pApp->DeleteEngine(strInstanceId);
  return FinishRavoDReply(*this, log, CRavoReturnValue(0, "", "", ""), "Rd24| --\r\n");
}
