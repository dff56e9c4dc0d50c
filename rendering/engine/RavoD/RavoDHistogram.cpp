// The command "MakeCumulativeFrequencyTable".
#include <string>

#include "foundation/SmartLog.h"
#include "rendering/engine/EngineAccess.h"
#include "nodetree/Node.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

std::string CRavoDFunctions::MakeCumulativeFrequencyTable(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd60| CRavoDFunctions::MakeCumulativeFrequencyTable(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  // The name is checked for the log only; the command goes on whatever the root node is called.
  if (request.Node().GetName() != "MakeCumulativeFrequencyTable") log.PrintfToWide("Rd61| Invalid XML.");
  const std::string strInstanceId = request.InstanceId();
  // A request without a third data string gives the job empty metadata rather than an encoded form
  // of nothing.
  const std::string strMetaData = request.Data2().empty() ? std::string() : request.EncodedMetaData();
  std::string strJobName;
  // The leading :: is needed because the member function of the same name hides the free one
  // inside this class. strJobName is filled by the call.
  const std::int32_t iResult = ::MakeCumulativeFrequencyTable(strInstanceId, strJobName, strMetaData);
  log.PrintfToWide("Rd62| metadata of %d bytes, job %s", static_cast<int>(strMetaData.size()), strJobName.c_str());
  // Only -1 is answered without "OK" and without a job name. Other results carry the name, and the
  // table itself comes later with the event of OnMessageMakeCumulativeFrequencyTableThreadEnd.
  if (iResult == -1) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rd63| --\r\n");
  return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "OK", strJobName, ""), "Rd63| --\r\n");
}

std::string CRavoDFunctions::AutomaticGrayscaleAdjust(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd64| CRavoDFunctions::AutomaticGrayscaleAdjust(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  if (request.Node().GetName() != "AutomaticGrayscaleAdjust")
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "NG", "", ""), "Rd65| --\r\n");
  const std::string strInstanceId = request.InstanceId();
  const int iMethod = request.IntValue("iMethod", "2");
  // Request numbers are parsed as double and narrowed here, since the ratios are handed over as
  // float.
  auto real = [&](const char* name, const char* strDefault) {
    return static_cast<float>(request.DoubleValue(name, strDefault));
  };
  float afRatios[2] = {0, 0};
  // Stays null for methods other than 3 and 4, the default method 2 included, so their ratio
  // fields are never read from the request.
  const float* pfRatios = nullptr;
  if (iMethod == 3 || iMethod == 4) {
    afRatios[0] = real("fAutoGsPivotRatio", "0.4");
    // The second slot changes its meaning with the method: a width ratio for 3, a lower boundary
    // threshold for 4. A method 4 request without these fields sends 0.4 and 0.005, a method 3
    // request 0.4 and 3.
    afRatios[1] = iMethod == 3 ? real("fAutoGsWidthRatio", "3") : real("fAutoGsWindowLowerBoundaryThreshold", "0.005");
    pfRatios = afRatios;
  }
  float fCenter = 0, fWidth = 0;
  // The centre and width are filled by the call and start at 0. Both go into the reply whatever
  // iResult is, so a caller has to look at the result before using them.
  const std::int32_t iResult = ::AutomaticGrayscaleAdjust(strInstanceId, fCenter, fWidth, iMethod, pfRatios);
  return FinishRavoDReplyWithNumbers(*this, log, CRavoReturnValue(iResult, "OK", "", ""),
                                     {{"fWindowCenter", fCenter}, {"fWindowWidth", fWidth}}, "Rd65| --\r\n");
}
