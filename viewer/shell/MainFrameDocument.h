// What the main frame asks of the viewer's document, its engine proxy and its host link, as
// interfaces: the document of the template implements IMainFrameDocument beside CDocument, and the
// frame reaches it by a cast of its active document (a document without it counts as no viewer
// document: the steps that need one are left out).
#pragma once
#include <QDateTime>
#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CObject;
class QWidget;
class CXTPControlGalleryItems;

// The rendering-engine proxy's local shutdown.
class IFrameEngineProxy {
 public:
  virtual ~IFrameEngineProxy() = default;
  virtual void Shutdown() = 0;
};

// The host link: stand-alone operation and its shutdown.
class IFrameHostLink {
 public:
  virtual ~IFrameHostLink() = default;
  virtual bool IsStandAlone() const = 0;
  virtual void Shutdown() = 0;
  // The window the host gave the frame has gone: the link ends as when the host ends.
  virtual void EndWithHostWindow() = 0;
};

// One saved viewing state of a volume.
struct DataSetEntry {
  QDateTime date;
  std::wstring strLabel;
  std::wstring strStatusID;
};
// Keyed and sorted by date.
using DataSetEntries = std::map<QDateTime, DataSetEntry>;

// One of the user's implant favourites: the model's identifier and its list text.
struct ImplantFavourite {
  std::wstring strModelUID;
  std::wstring strCaption;
};

// The selection of the SLNR arch curve's cross sections.
struct CrossSectionSelection {
  int nSelected = 0;              // selected cross sections
  bool bSingleSelection = false;  // the curve's single-selection flag
};

class IMainFrameDocument {
 public:
  virtual ~IMainFrameDocument() = default;

  // Yes saves, No clears the modified flag, Cancel answers false; without changes true.
  virtual BOOL SaveModified() = 0;
  virtual void DeleteContents() = 0;
  // Null when the document has none.
  virtual IFrameEngineProxy* GetEngineProxy() = 0;
  virtual IFrameHostLink* GetHostLink() = 0;

  virtual int GetToolMode() const = 0;
  virtual void SetToolMode(int nMode, int nOption) = 0;
  // Both reconstruction texts are non-empty.
  virtual bool HasReconstructionData() const = 0;

  // Cursor display flags (bit 4 tested) and the device-settings switch.
  virtual int GetCursorFlags() const = 0;
  virtual void SetCursorFlags(int nFlags) = 0;
  virtual bool GetDeviceSettingsSwitch() const = 0;

  // Selects the object (null deselects all) and updates the views.
  virtual void UpdateViewsForObject(CObject* pObject) = 0;
  // The image-filter collection notifies every view (0x40008000) or only the visible ones
  // (0x40018100).
  virtual void NotifyImageFilterViews(bool bAllViews) = 0;

  virtual std::wstring GetVolumeFolder() const = 0;
  virtual std::wstring GetVolumeID() const = 0;
  // Opens a data set with the document's CT task unchanged.
  virtual BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                        const std::wstring& strStatusID) = 0;
  // The saved states of the volume in the folder.
  virtual void CollectDataSetEntries(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                                     DataSetEntries& entries) = 0;

  // The snapshot gallery's items, handed over on every gallery refresh.
  virtual void SetSnapshotGalleryItems(CXTPControlGalleryItems* pItems) = 0;
  virtual CrossSectionSelection GetCrossSectionSelection(const std::wstring& strCurveKey) = 0;
  // A gallery of the custom value menu bound to the command, or null; the caller owns it.
  virtual QWidget* CreateCustomMenuGallery(UINT nID) = 0;
  // The user's implant favourites, in their order.
  virtual std::vector<ImplantFavourite> GetImplantFavourites() = 0;
  // A colour popup's choice for its selector command; false when the document did not take it.
  virtual bool OnColorSelected(UINT /*nSelectorID*/, COLORREF /*color*/) { return false; }
  // The command of the item a tool gallery shows selected (the gallery's update rule ran first);
  // -1 for none.
  virtual int GetGallerySelection(UINT /*nGalleryID*/) const { return -1; }
};
