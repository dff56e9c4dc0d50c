// The commands "LoadVolume" and "ConvertS2HuToV2HuCoeffitients".
#include <string>

#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

std::string CRavoDFunctions::LoadVolume(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd30| CRavoDFunctions::LoadVolume(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  // The path is read as wide text and stays wide up to the engine, so characters outside the
  // narrow code page are not lost on the way.
  const std::wstring wstrPath = request.Node().GetWideValue("strFullPathNameVolume", "value");
  log.LogFormatLineW(L"Rd31| wstrFullPathNameVolume = %ls", wstrPath.c_str());
  // Tested before the engine is looked up: a missing file is answered with its error text even
  // when the instance is unknown too. No job is started.
  if (!plat::PathExists(wstrPath)) {
    const std::string strError = "Rd32| wstrFullPathNameVolume not exist";
    log.PrintfToWide("%s", strError.c_str());
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, strError, "", ""), "Rd33| --\r\n");
  }
  struct IntParam {
    const char* name;
    int value;
  };
  // The first three entries belong to the slice volume, the last three to the rendering volume in
  // the same order, so entry i pairs with entry i - 3. The order is also that of the arguments to
  // the engine's LoadVolume.
  IntParam ints[] = {{"iFilterType", 0}, {"iBinning", 0}, {"iRadius", 0},
                     {"iFilterTypeForRavo", 0}, {"iBinningForRavo", 0}, {"iRadiusForRavo", 0}};
  // The order matters, since entries 3 to 5 take their defaults from values already read. With
  // iFilterType = 2 and no iFilterTypeForRavo, entry 3 defaults to "2"; with neither field present
  // both become 1.
  for (int i = 0; i < 6; ++i) {
    // The rendering volume's parameters default to the slice volume's as received.
    const std::string strDefault = i < 3 ? "1" : std::to_string(ints[i - 3].value);
    ints[i].value = request.IntValue(ints[i].name, strDefault);
    log.PrintfToWide("Rd34| %s = %d", ints[i].name, ints[i].value);
  }
  const std::string strComments = request.Value("strComments");
  log.PrintfToWide("Rd35| strComments = %s", strComments.c_str());
  std::string strInitialLut;
  // The lookup table is handed on as XML text; without the element the string stays empty.
  if (const CNode* pLut = request.Node().FindChild("InitialLUT")) strInitialLut = pLut->WriteXmlString();
  const std::string strMetaData = request.EncodedMetaData();

  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  // The same -1 as for a missing file, but with an empty error text.
  if (!pEngine) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rd33| --\r\n");
  std::string strThreadId;
  // Starts the load and fills strThreadId with the job's name. The volume's size and value range
  // aren't known to this reply; they come with the event that OnMessageLoadVolumeThreadEnd raises.
  const int iResult = pEngine->LoadVolume(wstrPath, ints[0].value, ints[1].value, ints[2].value, ints[3].value,
                                          ints[4].value, ints[5].value, strComments, strInitialLut, strThreadId,
                                          strMetaData);
  // The job name goes back to the caller, who needs it for CancelJob.
  return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "", strThreadId, ""), "Rd33| --\r\n");
}

std::string CRavoDFunctions::ConvertS2HuToV2HuCoeffitients(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd40| CRavoDFunctions::ConvertS2HuToV2HuCoeffitients(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  // Without the two fields the source conversion is the identity: slope 1 and intercept 0.
  const double dSlope = request.DoubleValue("dS2HuSlope", "1");
  const double dIntercept = request.DoubleValue("dS2HuIntercept", "0");
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rd41| --\r\n");
  // Both are outputs of the engine's call. They start at 0 and are sent along with any result, so
  // the caller must check the result first.
  double dV2HuSlope = 0, dV2HuIntercept = 0;
  const int iResult = pEngine->ConvertS2HuToV2HuCoeffitients(dSlope, dIntercept, dV2HuSlope, dV2HuIntercept);
  return FinishRavoDReplyWithNumbers(*this, log, CRavoReturnValue(iResult, "", "", ""),
                                     {{"dV2HuSlope", dV2HuSlope}, {"dV2HuIntercept", dV2HuIntercept}}, "Rd41| --\r\n");
}
