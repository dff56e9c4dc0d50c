/*
 * Stores and loads object graphs, replacing repeated classes and objects with entry numbers.
 * Writer and reader never exchange a table: each builds its own by counting in the same order,
 * class before object and object before its contents. WriteObject looks entries up in m_stored,
 * while ReadObject, through ReadClass, looks them up in m_loaded. Any change to when one side
 * assigns a number must be matched on the other, or later references point to the wrong entry.
 */
#include "viewer/model/ObjectArchive.h"

#include <algorithm>
#include <cstring>
#include <string>

using plat::CArchiveException;

namespace {

constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;

[[noreturn]] void ArchiveFail(CArchiveException::Cause cause, const char* what) { throw CArchiveException(cause, what); }

}  // namespace

// A list can hold the same pointer twice through a back reference, so A, B, A must be deleted as A
// and B. Sorting brings equal pointers together for unique.
void CObjectArchive::DeleteDistinct(std::vector<CObject*> objects) {
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  for (CObject* p : objects) delete p;
}

void CObjectArchive::WriteTag(std::uint32_t entry, bool bClass) {
  // Entry 5 is written as 0x8005 for a class and 0x0005 for an object. Entry 0x7FFF cannot use the
  // short form: it is the marker for the long form, and with the class bit it would read as
  // kNewClassTag.
  if (entry < kBigObjectTag) {
    m_ar << static_cast<std::uint16_t>(bClass ? (kClassTag | entry) : entry);
  } else {
    m_ar << kBigObjectTag << static_cast<std::uint32_t>(bClass ? (kBigClassTag | entry) : entry);
  }
}

// For two plain objects of one class, the first takes entry 1 for the class and 2 for itself; the
// second is written with tag 0x8001 and becomes entry 3. Writing the first again gives only the
// tag 2. Objects are recognised by address, so they must stay alive while the archive is storing.
void CObjectArchive::WriteObject(const CObject* pObject) {
  if (!pObject) {
    m_ar << kNullTag;
    return;
  }
  if (auto it = m_stored.find(pObject); it != m_stored.end()) {
    WriteTag(it->second, false);
    return;
  }
  auto* pSerializable = dynamic_cast<const IArchiveSerializable*>(pObject);
  const CRuntimeClass* pClass = pObject->GetRuntimeClass();
  if (!pSerializable || pClass->m_wSchema == NO_SCHEMA)
    ArchiveFail(CArchiveException::badMode, "object is not serialisable");
  if (auto it = m_stored.find(pClass); it != m_stored.end()) {
    WriteTag(it->second, true);
  } else {
    const std::size_t length = std::strlen(pClass->m_lpszClassName);
    m_ar << kNewClassTag << static_cast<std::uint16_t>(pClass->m_wSchema) << static_cast<std::uint16_t>(length);
    m_ar.Write(pClass->m_lpszClassName, length);
    m_stored[pClass] = m_nMapCount++;
  }
  // Numbered before its contents are written, so an object that refers back to itself yields a
  // reference instead of endless recursion.
  m_stored[pObject] = m_nMapCount++;
  const_cast<IArchiveSerializable*>(pSerializable)->Serialize(m_ar);
}

// Returns the class when a new object's contents follow. Otherwise it returns null and objectEntry
// tells the cases apart: 0 for a null object, any other number for an object read earlier.
const CRuntimeClass* CObjectArchive::ReadClass(const CRuntimeClass* pExpected, std::uint32_t& objectEntry) {
  objectEntry = 0;
  std::uint16_t tag = 0;
  m_ar >> tag;
  std::uint32_t entry = 0;
  bool bClass = false;
  if (tag == kBigObjectTag) {
    std::uint32_t big = 0;
    m_ar >> big;
    bClass = (big & kBigClassTag) != 0;
    entry = big & ~kBigClassTag;
  } else if (tag != kNewClassTag) {
    bClass = (tag & kClassTag) != 0;
    entry = tag & ~kClassTag;
  }
  const CRuntimeClass* pClass = nullptr;
  if (tag == kNewClassTag) {
    std::uint16_t schema = 0, length = 0;
    m_ar >> schema >> length;
    if (length > m_ar.Remaining()) ArchiveFail(CArchiveException::endOfFile, "class name exceeds the data");
    std::string name(length, '\0');
    m_ar.Read(name.data(), length);
    pClass = CRuntimeClass::FromName(name);
    if (!pClass || !pClass->m_pfnCreateObject) ArchiveFail(CArchiveException::badMode, "unknown class");
    const UINT own = pClass->m_wSchema;
    if (own == NO_SCHEMA) ArchiveFail(CArchiveException::badMode, "class is not serialisable");
    // A versionable class accepts a differing schema, and its Serialize can learn the stored one
    // from GetObjectSchema.
    if (!(own & VERSIONABLE_SCHEMA) && (own & 0xFFFFu) != schema)
      ArchiveFail(CArchiveException::badMode, "schema differs");
    // Reading a nested object can replace this value, so Serialize has to fetch it before reading
    // any members that are objects.
    m_nObjectSchema = schema;
    m_loaded.push_back(pClass);
    m_loadedIsClass.push_back(true);
    ++m_nMapCount;
  } else if (bClass) {
    // Entry 0 is the placeholder that makes numbering start at 1. The flag keeps an object's entry
    // from being cast to a class.
    if (entry == 0 || entry >= m_loaded.size() || !m_loadedIsClass[entry])
      ArchiveFail(CArchiveException::badMode, "unknown class reference");
    pClass = static_cast<const CRuntimeClass*>(m_loaded[entry]);
    m_nObjectSchema = pClass->m_wSchema & 0xFFFFu;
  } else {
    objectEntry = entry;
    return nullptr;
  }
  if (pExpected && !pClass->IsDerivedFrom(pExpected)) ArchiveFail(CArchiveException::badMode, "unexpected class");
  return pClass;
}

CObject* CObjectArchive::ReadObject(const CRuntimeClass* pExpected) {
  std::uint32_t objectEntry = 0;
  const CRuntimeClass* pClass = ReadClass(pExpected, objectEntry);
  if (!pClass) {
    if (objectEntry == 0) return nullptr;
    if (objectEntry >= m_loaded.size() || m_loadedIsClass[objectEntry])
      ArchiveFail(CArchiveException::badMode, "unknown object reference");
    CObject* p = const_cast<CObject*>(static_cast<const CObject*>(m_loaded[objectEntry]));
    if (!p) ArchiveFail(CArchiveException::badMode, "unknown object reference");
    if (pExpected && !p->IsKindOf(pExpected)) ArchiveFail(CArchiveException::badMode, "unexpected class");
    return p;
  }
  CObject* pObject = pClass->CreateObject();
  auto* pSerializable = dynamic_cast<IArchiveSerializable*>(pObject);
  // Also reached when CreateObject returned null, in which case the delete does nothing.
  if (!pSerializable) {
    delete pObject;
    ArchiveFail(CArchiveException::badMode, "class is not serialisable");
  }
  // Stored as the CObject pointer because back references cast it to that type; the
  // IArchiveSerializable pointer may be a different address. It is entered before Serialize so
  // that the contents can refer to it.
  m_loaded.push_back(pObject);
  m_loadedIsClass.push_back(false);
  ++m_nMapCount;
  try {
    pSerializable->Serialize(m_ar);
  } catch (...) {
    m_loaded.back() = nullptr;
    delete pObject;
    throw;
  }
  return pObject;
}
