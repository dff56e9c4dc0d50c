// The scene objects that an engine draws over its volume rendering: implants and tubes in
// concurrent hash maps keyed by their identifier text, and up to ten cuboids with the count of
// those in use.
//
// Entries are reached through the maps' accessors: a writer holds an entry's writer lock
// (accessor) while it changes the entry, the scene drawing holds its reader lock
// (const_accessor), so an entry is never drawn half-written. Finding, inserting and erasing entries
// may run on several threads at once; a walk over the keys (Keys) may not overlap an insertion or
// an erasure of another thread (the map's traversal is not safe against them), so the engine
// keeps those under its OpenGL mutex, which the drawing holds.
//
//   CImplantRegistry::accessor a;
//   if (registry.insert(a, id)) ...;            // new entry
//   a->second.pImplant = std::move(pImplant);   // the entry owns the implant
//   a->second.uiDisplayList = uiList;
#pragma once
#include <oneapi/tbb/concurrent_hash_map.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Implant/Implant.h"
#include "geometry/Solids.h"
#include "geometry/Tube.h"

// A concurrent hash map from identifier texts (compared byte for byte) to entries.
template <class Entry>
class CSceneRegistry : public tbb::concurrent_hash_map<std::string, Entry> {
 public:
  // The keys in the map's bucket order (see the header's note on concurrency).
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    keys.reserve(this->size());
    for (const auto& entry : *this) keys.push_back(entry.first);
    return keys;
  }
};

// One implant: the solid and the display list compiled from its facets (0: none).
struct CImplantEntry {
  std::unique_ptr<CImplant> pImplant;
  std::uint32_t uiDisplayList = 0;
};

// One nerve-canal tube, keyed "Tube_%d".
struct CTubeEntry {
  std::unique_ptr<CTube2> pTube;
};

class CImplantRegistry : public CSceneRegistry<CImplantEntry> {};
class CTubeRegistry : public CSceneRegistry<CTubeEntry> {};

// Ten cuboid slots; slots 0 to count - 1 are in use. The slots keep their contents when the
// count drops.
class CCuboidArray {
 public:
  static constexpr int kMaxCuboids = 10;

  int GetCount() const { return m_iCount; }
  // Count 0; the slots stay as they are.
  void ClearCount() { m_iCount = 0; }
  // Sets the count of slots in use; false, and nothing changes, outside 0 to 10.
  bool SetCount(int iCount) {
    if (iCount < 0 || iCount > kMaxCuboids) return false;
    m_iCount = iCount;
    return true;
  }
  // Counts one more cuboid and hands out slot uiIndex to be filled; null, and nothing changes,
  // for an index of 10 or more or when ten cuboids are counted already.
  CCuboid<double>* TakeSlot(std::uint32_t uiIndex) {
    if (uiIndex >= static_cast<std::uint32_t>(kMaxCuboids) || m_iCount >= kMaxCuboids) return nullptr;
    ++m_iCount;
    return &m_aCuboids[uiIndex];
  }
  // Slot i (0 to 9), in use or not.
  CCuboid<double>& Slot(int i) { return m_aCuboids[i]; }
  const CCuboid<double>& Slot(int i) const { return m_aCuboids[i]; }

 private:
  CCuboid<double> m_aCuboids[kMaxCuboids];
  int m_iCount = 0;
};
