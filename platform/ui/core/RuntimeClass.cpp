/*
 * Answers questions of class descent and creates objects from class names. Descent follows the
 * m_pBaseClass links from one descriptor to the next, while names go through a process-wide list
 * guarded by its mutex. CClassInit fills that list, and FromName and the static CreateObject read
 * it.
 */
#include "platform/ui/core/RuntimeClass.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ClassList {
  std::mutex mutex;
  std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

ClassList& Classes() {
  // A function-local static, so that static initialisers of any file may register.
  static ClassList list;
  return list;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), NO_SCHEMA, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
  // The virtual call starts the walk at the object's own class, not at the static type.
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return false;
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    // Descriptors are compared by address, so each class needs exactly one; a class also counts as
    // derived from itself.
    if (c == pBaseClass) return true;
  }
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view className) {
  ClassList& list = Classes();
  std::lock_guard lock(list.mutex);
  auto it = list.byName.find(className);
  return it == list.byName.end() ? nullptr : it->second;
}

CObject* CRuntimeClass::CreateObject(std::string_view className) {
  const CRuntimeClass* c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

CClassInit::CClassInit(const CRuntimeClass* pClass) {
  ClassList& list = Classes();
  std::lock_guard lock(list.mutex);
  // emplace leaves an existing entry alone, so the first class of a name stays.
  list.byName.emplace(pClass->m_lpszClassName, pClass);
}
