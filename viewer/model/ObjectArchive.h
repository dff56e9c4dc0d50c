// The archive's object protocol: objects of run-time classes written with their class and read
// back by creating the class by name. Each object is preceded by a 16-bit tag: 0 for none; 0xFFFF
// for a class seen for the first time, followed by its schema (16 bits), the length of its name
// (16 bits) and the name's bytes; 0x8000 | n for a class seen before as entry n; n alone for an
// object written before. Entries are numbered from 1 in the order classes and objects first
// appear; an entry number of 0x7FFF or more is written as the tag 0x7FFF and a 32-bit number
// (with bit 31 set for a class). A list is its element count, then its objects.
//   Reading refuses (CArchiveException, badClass or badSchema) an unknown class name, a class
//   that is not serialisable through this protocol or not of the expected class, a schema that
//   differs from the class's when the class is not marked VERSIONABLE_SCHEMA, and a reference to
//   an entry not yet read; truncated data throws endOfFile. Counts are checked against the bytes
//   that remain before anything is allocated. The caller owns the objects read (a reference to an
//   object read before returns the same pointer); a failed list read deletes what it had read.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/ui/core/RuntimeClass.h"

// Implemented by the classes that store themselves through the protocol.
class IArchiveSerializable {
 public:
  virtual ~IArchiveSerializable() = default;
  virtual void Serialize(plat::CArchive& ar) = 0;
};

class CObjectArchive {
 public:
  explicit CObjectArchive(plat::CArchive& ar) : m_ar(ar) {}

  plat::CArchive& GetArchive() { return m_ar; }
  void WriteObject(const CObject* pObject);
  // pExpected null accepts any class.
  CObject* ReadObject(const CRuntimeClass* pExpected);
  // The schema number read with the class of the object being read.
  UINT GetObjectSchema() const { return m_nObjectSchema; }

  // A list of objects: count, then each object.
  template <class T>
  void WriteList(const std::vector<T*>& objects) {
    m_ar.WriteCount(objects.size());
    for (const T* p : objects) WriteObject(p);
  }
  // Reads a list of objects of class pExpected; on failure deletes what was read and rethrows.
  template <class T>
  std::vector<T*> ReadList(const CRuntimeClass* pExpected) {
    std::vector<T*> out;
    const std::uint64_t count = m_ar.ReadCount();
    if (count > m_ar.Remaining() / 2)
      throw plat::CArchiveException(plat::CArchiveException::badLength, "list count exceeds the data");
    try {
      for (std::uint64_t i = 0; i < count; ++i) out.push_back(static_cast<T*>(ReadObject(pExpected)));
    } catch (...) {
      DeleteDistinct(std::vector<CObject*>(out.begin(), out.end()));
      throw;
    }
    return out;
  }

 private:
  static void DeleteDistinct(std::vector<CObject*> objects);
  void WriteTag(std::uint32_t entry, bool bClass);
  const CRuntimeClass* ReadClass(const CRuntimeClass* pExpected, std::uint32_t& objectEntry);

  plat::CArchive& m_ar;
  std::uint32_t m_nMapCount = 1;
  std::map<const void*, std::uint32_t> m_stored;      // storing: class or object → entry
  std::vector<const void*> m_loaded{nullptr};          // loading: entry → class or object
  std::vector<bool> m_loadedIsClass{false};
  UINT m_nObjectSchema = 0xFFFFFFFFu;
};
