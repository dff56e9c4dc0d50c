// The command "MakeCumulativeFrequencyTable".
#include <string>

#include "foundation/SmartLog.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

std::string CRavoDFunctions::MakeCumulativeFrequencyTable(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd60| CRavoDFunctions::MakeCumulativeFrequencyTable(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  if (request.Node().GetName() != "MakeCumulativeFrequencyTable") log.PrintfToWide("Rd61| Invalid XML.");
  const std::string strInstanceId = request.InstanceId();
  const std::string strMetaData = request.Data2().empty() ? std::string() : request.EncodedMetaData();
  std::string strJobName;
  const std::int32_t iResult = ::MakeCumulativeFrequencyTable(strInstanceId, strJobName, strMetaData);
  log.PrintfToWide("Rd62| metadata of %d bytes, job %s", static_cast<int>(strMetaData.size()), strJobName.c_str());
  if (iResult == -1) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rd63| --\r\n");
  return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "OK", strJobName, ""), "Rd63| --\r\n");
}
