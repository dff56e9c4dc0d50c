/*
 * Reads a command's parameter record into a node tree once, in the constructor, and serves the
 * lookups by name from that tree. The text and number readers all go through Find, so a missing
 * node or a missing "value" ends in the caller's default text, which the number readers then parse
 * like a received one. The free functions after the class finish a reply: further values first,
 * then the optional XML log, then the saved text.
 */
#include "rendering/engine/RavoD/RavoDRequest.h"

#include "platform/text/NumberText.h"
#include "rendering/frame/RavoDFunctions.h"

CRavoDRequest::CRavoDRequest(const CRavoDFunctions& functions, CSmartLog_& log, const std::string& rstrParam)
    : CRavoDRequest(functions.m_bLogIncomingXml, log, rstrParam) {}

CRavoDRequest::CRavoDRequest(bool bLogXml, CSmartLog_& log, const std::string& rstrParam) : m_log(log) {
  m_param.LoadFromText(rstrParam);
  if (bLogXml) m_log.PrintfToWide("Rq01| XML = %s", m_param.m_strData0.c_str());
  m_node = m_param.GetNode();
}

std::string CRavoDRequest::Value(const std::string& strName) const { return ValueOr(strName, ""); }

const CNode* CRavoDRequest::Find(const std::string& strPath) const {
  const CNode* pNode = &m_node;
  for (std::size_t begin = 0; pNode;) {
    const std::size_t end = strPath.find('/', begin);
    // Takes the step up to the next slash: "Ravo/dZoom" gives "Ravo" (begin 0, end 4) and then
    // "dZoom" (begin 5, no further slash), after which the loop stops. A missing child sets pNode
    // to null, which also ends the loop and is what the caller gets.
    pNode = pNode->FindChild(strPath.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return pNode;
}

std::string CRavoDRequest::ValueOr(const std::string& strName, const std::string& strDefault) const {
  const CNode* pNode = Find(strName);
  // The null test covers a missing node, the test below a missing attribute; both lead to the
  // default text.
  const CNameValue* pValue = pNode ? pNode->FindAttribute("value") : nullptr;
  return pValue ? pValue->GetValue() : strDefault;
}

int CRavoDRequest::IntValue(const std::string& strName, const std::string& strDefault) const {
  return StringToInt(ValueOr(strName, strDefault));
}

double CRavoDRequest::DoubleValue(const std::string& strName, const std::string& strDefault) const {
  return plat::ParseDouble(ValueOr(strName, strDefault).c_str());
}

std::string CRavoDRequest::InstanceId() {
  std::string strInstanceId = Value("strInstanceId");
  m_log.PrintfToWide("Rq02| strInstanceId = %s", strInstanceId.c_str());
  return strInstanceId;
}

std::string FinishRavoDReply(const CRavoDFunctions& functions, CSmartLog_& log, const CXmlBin& reply,
                             const char* pszLogPrefix) {
  if (functions.m_bLogReplyXml) log.PrintfToWide("%s%s", pszLogPrefix, reply.m_strData0.c_str());
  return reply.SaveToString();
}

std::string FinishRavoDReplyWithNumbers(const CRavoDFunctions& functions, CSmartLog_& log, CXmlBin reply,
                                        std::initializer_list<std::pair<const char*, double>> values,
                                        const char* pszLogPrefix) {
  CNode node = reply.GetNode();
  for (const auto& [name, value] : values) node.GetOrCreatePath(name).Attribute("value").SetDouble(value);
  // Puts the edited node back into the reply, so it has to come before the reply is logged and
  // saved.
  reply.SetNodeReplacing(node);
  return FinishRavoDReply(functions, log, reply, pszLogPrefix);
}

bool HasViewBasis(CSmartLog_& log, const CVector3D<double>& v3ddPoi, const CVector3D<double>& v3ddEye,
                  const CVector3D<double>& v3ddUp) {
  if ((v3ddEye - v3ddPoi).Length() > 0 && v3ddUp.Length() > 0) return true;
  log.PrintfToWide("Rq03| The eye lies on the point of interest or the up vector has no length.");
  return false;
}
