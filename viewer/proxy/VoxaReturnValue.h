// The viewer's reply record: a CXmlBin whose node "VoxaReturnValue" holds "ulReturnValue" (the
// code written as an unsigned 32-bit decimal, so -1 is 4294967295) and "strErrorString" (the text
// in the thread's code page, empty when none), each in the attribute "value". Callers may add
// children to Node() and store it again with SetNode.
//
//   std::string answer = VoxaReturnValue(212, L"Unsaved data exists.").SaveToString();
#pragma once
#include <cstdint>
#include <string>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"

class VoxaReturnValue : public CXmlBin {
 public:
  VoxaReturnValue(std::int32_t iCode, const wchar_t* pszError);
  ~VoxaReturnValue() override = default;

  // The node as built (SetNode has stored it).
  CNode& Node() { return m_node; }

 private:
  CNode m_node;
};
