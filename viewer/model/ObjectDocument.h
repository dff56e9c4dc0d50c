// What the object collections use of the document that owns them: view updates with hint bits,
// the modified flag, the viewing-state text last loaded, the per-tool template objects, the loaded
// volume's voxel size, the 3D rendering mode, the first annotation collection, the engine's implant
// calls and the airway layout of the main tab view. The document implements it; tests record it.
// UI thread only.
#pragma once
#include <string>

#include "platform/wintypes.h"

class C3DObjectBase;
class CAnnotationCollection;

// Update-hint bits of the document, and the combinations it sends.
namespace UpdateHint {
constexpr LPARAM XSECTION = 0x1;
constexpr LPARAM PANORAMA = 0x2;
constexpr LPARAM AXIAL = 0x4;
constexpr LPARAM RAVO = 0x8;
constexpr LPARAM RENDER = 0x80;
constexpr LPARAM LOWQUALITY = 0x10100;  // two bits
constexpr LPARAM SELECTION = 0x2000;
constexpr LPARAM SET = 0x4000;
constexpr LPARAM UPDATE_CONTROLS = 0x8000;
constexpr LPARAM FOLDER = 0x100000;
constexpr LPARAM OBJECTS_3D = 0x800000;
constexpr LPARAM REMOVE = 0x8000000;
constexpr LPARAM VOLUME = 0x10000000;
constexpr LPARAM SAME_VOLUME_RELOADED = 0x008280FF;
constexpr LPARAM VOLUME_FILE_MISSING = 0x1880807F;
constexpr LPARAM NEW_VOLUME = 0x18008000;
constexpr LPARAM OBJECT_CHANGED = 0x00800088;
constexpr LPARAM HISTOGRAM_LOADED = 0x1082C0FF;
}  // namespace UpdateHint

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
