// IHistogramDocument: what the histogram control and the histogram panes use of the document: the
// current filter chain (its density conversion, contrast curve and views), the density calibration,
// the histogram axis, the volume-rendering colour and opacity tables with the VOI set, the step
// settings, the interactive-adjustment flag and the main window that takes the deferred
// WMU_UPDATE_HISTOGRAM. CSellanDocHistogramLink answers from a CSellanDoc; tests use a fake.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "rendering/voi/VolumeOfInterest.h"

#include "platform/wintypes.h"

class CCmdTarget;
class CDensityConversion;
class CHounsfieldUnits;
class CImageFilters;
class CMultiVOI;
class CVOI2;
class CWnd;
class IImageFilterView;

class IHistogramDocument {
 public:
  virtual ~IHistogramDocument() = default;
  // The current filter chain; null when the document has none.
  virtual CImageFilters* GetCurrentImageFilters() = 0;
  virtual const CHounsfieldUnits& GetHounsfieldUnits() const = 0;
  // 0 linear, 1 logarithmic.
  virtual int GetHistogramAxis() const = 0;
  virtual void SetHistogramAxis(int iAxis) = 0;
  virtual BOOL IsVolumeLoaded() const = 0;
  // 8000 entries each (COLORREF, red in the low byte; opacity 0 .. 1).
  virtual const std::vector<std::uint32_t>& GetVOIColors() const = 0;
  virtual const std::vector<double>& GetVOIOpacities() const = 0;
  virtual CMultiVOI& GetVOIs() = 0;
  // The step settings "Window Width [voxel]" and "Window Level [voxel]".
  virtual double GetWindowWidthStep() const = 0;
  virtual double GetWindowLevelStep() const = 0;
  // The step of the VOI sharpness spin.
  virtual double GetSharpnessStep() const { return 0.1; }
  // Image windows draw quickly while set.
  virtual void SetInteractiveAdjustment(BOOL bSet) = 0;
  // The number by which the document selects its volume-rendering filter series.
  virtual int GetVolumeDisplayType() const = 0;
  // Rebuilds the two VOI tables, sends them to the engine and tells the views (COLOR | VOI, with
  // LOWQUALITY unless bModified, which also marks the document modified; bRefresh re-renders the
  // volume rendering).
  virtual void ApplyVOILut(BOOL bModified, BOOL bRefresh) = 0;
  virtual void UpdateAllViews(LPARAM lHint) = 0;
  virtual void SetModifiedFlag(BOOL bModified = TRUE) = 0;
  // The engine's automatic window on the conversion.
  virtual void AutoAdjustContrast(CDensityConversion* pConversion) = 0;
  // The main window, target of the deferred WMU_UPDATE_HISTOGRAM; null when there is none.
  virtual CCmdTarget* GetMainWnd() const = 0;
  // A new VOI from the document's default template (its XML form read back into a fresh entry).
  virtual CVOI2 MakeDefaultVOI() const = 0;
  // The document's preset dialog for the slice settings (bSlice) or the volume-rendering ones (bRavo).
  virtual void AddFilterPreset(BOOL bSlice, BOOL bRavo, CWnd* pParent) = 0;
  // The pane hears of every filter chain's changes (bObserve) or no longer.
  virtual void ObserveFilterChains(IImageFilterView* pView, bool bObserve) { (void)pView, (void)bObserve; }
};
