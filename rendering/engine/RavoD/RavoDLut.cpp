// The commands "SetLut" and "SetLUTForMarking": colour and opacity tables of the ray caster, the
// tables in the request's second string.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

constexpr std::int32_t kUnsupportedVersion = 14;
constexpr std::int32_t kTableTooShort = 15;
constexpr int kMainEntries = 8000;
constexpr int kMarkingEntries = 256;

// The colours and opacities of n entries starting at the table's colour and opacity offsets,
// copied out of the request (which need not be aligned).
struct CLutTables {
  std::vector<std::uint32_t> colours;
  std::vector<double> opacities;
  CLutTables(const std::string& bytes, std::size_t colourOffset, std::size_t opacityOffset, int n)
      : colours(static_cast<std::size_t>(n)), opacities(static_cast<std::size_t>(n)) {
    std::memcpy(colours.data(), bytes.data() + colourOffset, colours.size() * 4);
    std::memcpy(opacities.data(), bytes.data() + opacityOffset, opacities.size() * 8);
  }
};

std::string Reply(const CRavoDFunctions& functions, CSmartLog_& log, std::int32_t iResult, const char* pszError,
                  const std::string& strMetaData) {
  CRavoReturnValue reply(iResult, pszError, "", "");
  if (!strMetaData.empty()) reply.m_strData2 = strMetaData;
  return FinishRavoDReply(functions, log, reply, "Rd52| --\r\n");
}

// The steps both commands share: the root's name, the engine and the table version; load(engine,
// request, table) gives the result of a version-1 request.
template <class Load>
std::string RunLutCommand(const CRavoDFunctions& functions, CSmartLog_& log, const std::string& rstrParam,
                          const char* pszRoot, Load load) {
  CRavoDRequest request(functions, log, rstrParam);
  if (request.Node().GetName() != pszRoot) return Reply(functions, log, -1, "NG", "");
  CRavoEngine* pEngine = FindRavoEngine(request.InstanceId());
  std::int32_t iResult = -1;
  if (pEngine) {
    if (request.IntValue("iVersion", "0") != 1) {
      log.PrintfToWide("Rd51| Unsupported version.");
      iResult = kUnsupportedVersion;
    } else {
      iResult = load(*pEngine, request, request.Data1());
    }
  }
  return Reply(functions, log, iResult, "", request.Data2());
}

}  // namespace

std::string CRavoDFunctions::SetLut(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd50| CRavoDFunctions::SetLut(rstrParam)");
  return RunLutCommand(*this, log, rstrParam, "SetLut",
                       [](CRavoEngine& engine, const CRavoDRequest& request, const std::string& table) -> std::int32_t {
                         const long long n = request.IntValue("iTableSize", "8000");
                         // The engine reads 8000 entries: a smaller table is refused, never read past.
                         if (n < kMainEntries || static_cast<long long>(table.size()) < 12 * n) return kTableTooShort;
                         const CLutTables lut(table, 0, static_cast<std::size_t>(4 * n), kMainEntries);
                         return engine.SetLut(lut.colours.data(), lut.opacities.data());
                       });
}

std::string CRavoDFunctions::SetLUTForMarking(const std::string& rstrParam) {
  std::printf("CRavoDFunctions::SetLUTForMarking()\n");
  CSmartLog_ log(m_iLogChannel, L"Rd53| CRavoDFunctions::SetLUTForMarking(rstrParam)");
  return RunLutCommand(*this, log, rstrParam, "SetLUTForMarking",
                       [&log](CRavoEngine& engine, const CRavoDRequest& request, const std::string& table) -> std::int32_t {
                         const int iSegment = request.IntValue("iSegment", "");
                         const int iLevels = request.IntValue("iLevelCountMarked", "255");
                         log.PrintfToWide("Rd54| iSegment = %d, iLevelCountMarked = %d", iSegment, iLevels);
                         if (table.size() < 12u * kMarkingEntries) return kTableTooShort;
                         const CLutTables lut(table, 0, 4 * kMarkingEntries, kMarkingEntries);
                         return engine.SetLUTForMarking(iSegment, lut.colours.data(), lut.opacities.data());
                       });
}
