// What the object collections use of the document that owns them: view updates with hint bits,
// the modified flag, the viewing-state text last loaded, the per-tool template objects, the loaded
// volume's voxel size, the 3D rendering mode, the first annotation collection, the engine's implant
// calls and the airway layout of the main tab view. The document implements it; tests record it.
// UI thread only.
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "viewer/model/UpdateHints.h"

class C3DObjectBase;
class CAnnotationCollection;

class IObjectDocument {
 public:
  virtual ~IObjectDocument() = default;

  // Every view but the sender (none here) gets the hint and the hint object.
  virtual void UpdateAllViews(LPARAM lHint, C3DObjectBase* pHint) = 0;
  virtual void SetModifiedFlag(BOOL bModified) = 0;
  // Empties the viewing-state text last loaded.
  virtual void ClearViewingState() = 0;
  // The template object of the tool that draws objects of the class (null when none).
  virtual const C3DObjectBase* GetToolTemplate(const std::wstring& strClassName) const = 0;
  // Millimetres per voxel of the loaded volume.
  virtual double GetVoxelSizeMM() const = 0;
  virtual int Get3DRenderingMode() const = 0;
  // The document's first annotation collection (null while it has none).
  virtual CAnnotationCollection* GetFirstAnnotationCollection() = 0;
  // The rendering engine's implant calls (replies ignored).
  virtual void LoadImplant(C3DObjectBase* pImplant) = 0;
  virtual void UnloadImplant(const std::wstring& uid) = 0;
  // The main tab view leaves the airway layout (clearing the airway analysis).
  virtual void LeaveAirwayLayout() = 0;
  // The viewer's feature set (bit 0x2: implant planning).
  virtual DWORD GetFeatureSet() const = 0;
};
