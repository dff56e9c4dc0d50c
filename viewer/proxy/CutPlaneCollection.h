// CCutPlaneCollection: the planes that cut the volume rendering, in the order they were added. A
// plane is a point on it and its normal (not normalised), in voxels of the loaded volume; the
// viewing state stores them in millimetres (times the voxel size along z of the owner).
//   g_nMaxCutPlanes, shared by every list, limits AddCutPlane and ReadXML (0 until the engine has
//   reported its maximum); AddTail and SetLast ignore it. AddCutPlane and RemoveLast mark the owner
//   modified and notify its views (hint 0x8088); SetLast only marks; RemoveAll, AddTail and ReadXML
//   do neither. Writing leaves the planes in memory as they are. UI thread only.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "viewer/model/SlicePlane.h"

struct CCutPlane {
  C3DVectorD vPosition;
  C3DVectorD vNormal;
};

// What the list needs of the document that owns it.
class ICutPlaneOwner {
 public:
  virtual ~ICutPlaneOwner() = default;
  virtual double GetCutPlaneVoxelSize() const = 0;  // mm per voxel along z
  virtual void SetModifiedFlag(BOOL bModified = TRUE) = 0;
  virtual void UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) = 0;
  // The volume rendering's cut mode goes back to 0 (the last plane was removed).
  virtual void ResetCutMode() = 0;
};

extern unsigned g_nMaxCutPlanes;

class CCutPlaneCollection {
 public:
  static constexpr LPARAM kUpdateHint = 0x8088;

  CCutPlaneCollection() { g_nMaxCutPlanes = 0; }
  explicit CCutPlaneCollection(BOOL bResetMaximum) {
    if (bResetMaximum) g_nMaxCutPlanes = 0;
  }
  void SetOwner(ICutPlaneOwner* pOwner) { m_pOwner = pOwner; }

  void AddCutPlane(const CCutPlane& plane);
  void SetLast(const CCutPlane& plane);
  void RemoveLast();
  void RemoveAll() { m_planes.clear(); }
  void AddTail(const CCutPlane& plane) { m_planes.push_back(plane); }
  // CUT_PLANES_SERIES with one CUT_PLANE (vNormal, vPosition) per plane; empty without planes.
  std::wstring WriteXML() const;
  void ReadXML(const std::wstring& strText);

  std::size_t size() const { return m_planes.size(); }
  bool empty() const { return m_planes.empty(); }
  const CCutPlane& operator[](std::size_t i) const { return m_planes[i]; }
  std::vector<CCutPlane>::const_iterator begin() const { return m_planes.begin(); }
  std::vector<CCutPlane>::const_iterator end() const { return m_planes.end(); }

 private:
  double Scale() const;
  ICutPlaneOwner* m_pOwner = nullptr;
  std::vector<CCutPlane> m_planes;
};
