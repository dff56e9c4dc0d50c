// What every command handler shares: the parameter record read into a node tree (with the
// incoming XML logged when asked), the parameters by name, and the reply saved with its XML
// logged when asked.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "foundation/SmartLog.h"
#include "geometry/Vector3D.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"

class CRavoDFunctions;

class CRavoDRequest {
 public:
  // A text that is not a binary record reads as the empty node: every parameter is then empty.
  CRavoDRequest(const CRavoDFunctions& functions, CSmartLog_& log, const std::string& rstrParam);
  // bLogXml: whether the incoming XML is logged.
  CRavoDRequest(bool bLogXml, CSmartLog_& log, const std::string& rstrParam);

  const CNode& Node() const { return m_node; }
  // The node at a name or "/"-separated path below the root; null when a step is missing.
  const CNode* Find(const std::string& strPath) const;
  // The "value" attribute of the node at a name or "/"-separated path below the root; empty when
  // either is missing.
  std::string Value(const std::string& strName) const;
  // The same, or the default text when the node or its "value" is missing.
  std::string ValueOr(const std::string& strName, const std::string& strDefault) const;
  // "strInstanceId", logged.
  std::string InstanceId();
  // The request's second and third strings as received.
  const std::string& Data1() const { return m_param.m_strData1; }
  const std::string& Data2() const { return m_param.m_strData2; }
  // The request's metadata (third string) in its saved form, carried unread into the job's event.
  std::string EncodedMetaData() const { return m_param.SaveData2ToString(); }
  // The value of a parameter read as a decimal integer; the default text when it is absent.
  int IntValue(const std::string& strName, const std::string& strDefault) const;
  // The value of a parameter read as a number with "." as the decimal point (0 without one); the
  // default text when it is absent.
  double DoubleValue(const std::string& strName, const std::string& strDefault) const;

 private:
  CSmartLog_& m_log;
  CXmlBin m_param;
  CNode m_node;
};

// Whether a camera has a direction and an up vector: the eye away from the point of interest
// (any distance above 0) and an up vector of non-zero length; a component that is not a number
// fails. Logs the refusal.
bool HasViewBasis(CSmartLog_& log, const CVector3D<double>& v3ddPoi, const CVector3D<double>& v3ddEye,
                  const CVector3D<double>& v3ddUp);

// The volume-render values below "Ravo" written onto the engine in the order of "RenderImage":
// image resolution, rendering method, projection, lighting, grey window, cutting planes,
// background and the indicators, each with its default when missing; the orientation indicator's
// show value and colour default to the texts given. Scene objects are not touched.
void WriteRavoVolumeValues(const CRavoDRequest& request, const std::string& strInstanceId, CSmartLog_& log,
                           const char* pszOrientationShow, const char* pszOrientationColor);

// The reply's binary text with further values on its node ("%g" of each number, as named); its
// XML is logged after the prefix when the reply switch is on.
std::string FinishRavoDReplyWithNumbers(const CRavoDFunctions& functions, CSmartLog_& log, CXmlBin reply,
                                        std::initializer_list<std::pair<const char*, double>> values,
                                        const char* pszLogPrefix);
// The reply's binary text; its XML is logged after the prefix when the reply switch is on.
std::string FinishRavoDReply(const CRavoDFunctions& functions, CSmartLog_& log, const CXmlBin& reply,
                             const char* pszLogPrefix);
