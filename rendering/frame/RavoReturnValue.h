// The reply of every command: a node "CRavoReturnValue" with the children "ulReturnValue",
// "strErrorString", "strThreadId" and "strInstanceId" (each value in the attribute "value"),
// written as XML into the first string of a triple whose binary form is the reply text.
//
//   std::string reply = CRavoReturnValue(-1, "", "", "").SaveToString();  // "4294967295"
//   CRavoReturnValue back;
//   back.Parse(reply);                                                      // back.ulReturnValue
#pragma once
#include <cstdint>
#include <string>

#include "nodetree/TripleData.h"

class CRavoReturnValue : public CXmlBin {
 public:
  // An empty reply record (for Parse).
  CRavoReturnValue() = default;
  // Builds the node (the result written as an unsigned 32-bit decimal) into m_strData0. The
  // members below are left as they are.
  CRavoReturnValue(std::int32_t iResult, const std::string& strError, const std::string& strThreadId,
                   const std::string& strInstanceId);
  ~CRavoReturnValue() override = default;

  // Loads a reply text and reads the four children into the members. The result goes through
  // a signed 32-bit conversion that saturates ("4294967295" reads as 2147483647); a missing
  // child reads as empty text and an empty result as 0.
  virtual void Parse(const std::string& strReply);

  std::int32_t ulReturnValue = 0;
  std::string strErrorString;
  std::string strThreadId;
  std::string strInstanceId;
};
