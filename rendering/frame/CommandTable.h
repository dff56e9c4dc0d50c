// The command table of the call protocol: command names (exact, case-sensitive, byte order) to
// handlers that run on the handler object. The table is filled once while the library starts
// and only read afterwards, so look-ups need no lock.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

class CRavoDFunctions;

// A handler: normally a member function of CRavoDFunctions, &CRavoDFunctions::Name.
using RavoCommandHandler = std::function<std::string(CRavoDFunctions&, const std::string&)>;

class CRavoCommandTable {
 public:
  void SetTarget(CRavoDFunctions* pTarget) { m_pTarget = pTarget; }
  CRavoDFunctions* GetTarget() const { return m_pTarget; }

  // Enters (or replaces) a command.
  void Add(const std::string& strName, RavoCommandHandler handler);
  // The handler of the name; null for an unknown name. Allocates nothing.
  const RavoCommandHandler* Find(std::string_view name) const;
  std::size_t Size() const { return m_map.size(); }

 private:
  std::map<std::string, RavoCommandHandler, std::less<>> m_map;
  CRavoDFunctions* m_pTarget = nullptr;
};

// Enters the library's commands, in the protocol's order. The shared library defines it with
// the handlers it holds; a program that links the frame alone gets an empty table.
void FillRavoCommandTable(CRavoCommandTable& table);
