#include "rendering/frame/CommandTable.h"

#include <utility>

void CRavoCommandTable::Add(const std::string& strName, RavoCommandHandler handler) {
  m_map.insert_or_assign(strName, std::move(handler));
}

const RavoCommandHandler* CRavoCommandTable::Find(std::string_view name) const {
  const auto it = m_map.find(name);
  return it == m_map.end() ? nullptr : &it->second;
}

// A program that links the frame without the shared library's command list.
__attribute__((weak)) void FillRavoCommandTable(CRavoCommandTable& /*table*/) {}
