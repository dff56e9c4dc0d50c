// What the layout tab view asks of the viewer's document, as one interface: the document of the
// template implements it beside CDocument, and the tab view reaches it by a cast of its document
// (a document without it leaves every document step out). The settings panel hears the new layout
// through its own small interface.
#pragma once
#include <QImage>
#include <string>

#include "platform/wintypes.h"

class CView;
class CXTPCommandBars;
class CXTPControlGalleryItems;

// Indexes of the document's view attitudes.
enum : int {
  ATTITUDE_ORG = 0,
  ATTITUDE_MAIN = 1,
  ATTITUDE_RAVO = 2,
  ATTITUDE_SLNR = 3,
  ATTITUDE_TMJ = 4,
  ATTITUDE_MAIN_BK = 5,
  ATTITUDE_AIRWAY_XYZ_ORG = 6,
  ATTITUDE_AIRWAY_XYZ = 7,
  ATTITUDE_AIRWAY_RAVO = 8,
};

// Tool modes the shell sets.
enum : int {
  TOOL_MODE_NONE = 0,
  TOOL_MODE_SELECT = 1,
  TOOL_MODE_MEASURE_SPLINE = 5,
  TOOL_MODE_AIRWAY = 22,
};

class IMainTabDocument {
 public:
  virtual ~IMainTabDocument() = default;

  // The image-filter collection makes the named set current; with bNotify its views hear of it.
  virtual void SetCurrentImageFilters(const std::wstring& name, bool bNotify) = 0;

  virtual int GetToolMode() const = 0;
  virtual void SetToolMode(int nMode, int nOption) = 0;
  // SELECT with the option when the stored option differs; nothing otherwise.
  virtual void ChangeToolMode(int nOption) = 0;
  virtual bool GetToolModeOption() const = 0;

  // The airway analysis object and its applied flag (false without the object).
  virtual bool HasAirwayAnalysis() const = 0;
  virtual bool IsAirwayAnalysisApplied() const = 0;
  virtual void SetAirwayAnalysisApplied(bool bApplied) = 0;
  // Assigns one attitude to another and recomputes the target's right vector.
  virtual void CopyAttitude(int nFrom, int nTo) = 0;

  virtual bool IsVolumeAirwayReady() const = 0;
  virtual int ResetAirway() = 0;  // 1
  virtual void SetAirwayRedraw(bool bRedraw) = 0;
  // Of the marking collection's objects named "CAnnotationAirway": whether one is locked; removal.
  virtual bool IsAirwayMarkingLocked() const = 0;
  virtual void RemoveAirwayMarkings() = 0;
  // Asks to save a modified document (Yes, No, Cancel); false for Cancel.
  virtual BOOL SaveModified() = 0;
  // Every arch curve notifies its views with the code (NotifyAll of the spline collection).
  virtual void NotifyAllSplines(int nCode) = 0;

  // The application-settings view when it has a window, else null.
  virtual CView* GetApplicationSettingsView() const = 0;
  // The snapshot gallery's items (set by the main frame); null before.
  virtual CXTPControlGalleryItems* GetSnapshotGalleryItems() const = 0;
  virtual void InitCustomMenus(CXTPCommandBars* pCommandBars) = 0;
};

// The tab view's side, as the document reaches it among its views.
class IMainTabLayouts {
 public:
  virtual int GetCurrentLayout() const = 0;
  virtual void ShowLayout(int nLayout) = 0;
  virtual void LeaveAirwayLayout() = 0;
  virtual void ShowAirwayResultLayout() = 0;
  // The airway frame back to its first pane layout (a volume has loaded).
  virtual void ResetAirwayLayout() {}
  // The airway frame's four-view picture; null without an airway frame.
  virtual QImage GetAirwayViewHBITMAP() const { return {}; }

 protected:
  ~IMainTabLayouts() = default;
};

// The main window's side: a frame with command bars.
class ICommandBarsFrame {
 public:
  virtual ~ICommandBarsFrame() = default;
  virtual CXTPCommandBars* GetCommandBars() const = 0;
};

// The settings panel's side: told the layout after each tab change.
class ILayoutSettingsView {
 public:
  virtual ~ILayoutSettingsView() = default;
  virtual void SetLayout(int nLayout) = 0;
};
