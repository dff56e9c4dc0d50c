// CImageFilters: one image-filter chain, which turns a 16-bit slice image into the 32-bit display
// image (Apply16BitLUT): an optional spatial filter run by the filter library on a copy
// (CQVFilter16Bit), the contrast curve's 65536-entry table (CQVContrastFilter16Bit), the 16-bit
// value brought to the data range as v × 7999 / 65535 (truncated), the density conversion's grey
// level (low 8 bits) as blue, green and red with 0xFF in the fourth byte, and with the conversion's
// flags the overflow colour on white pixels and then the underflow colour on black ones (both
// process-wide, CDensityConversion::crOverflow / crUnderflow; their fourth byte stays 0xFF).
// With the filters disabled the chain allows neither filter nor curve. A chain made synchronous
// takes its own lock around ReadXML, ResetFilters and Apply16BitLUT, so that one thread can make
// images while another changes the chain; every chain of the viewer is made without it and used
// on the user-interface thread only. Views registered with the chain are told of changes through
// WMU_UPDATE.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"
#include "rendering/volume/Array2D.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/imagedata/QVContrastFilter16Bit.h"
#include "viewer/imagedata/QVFilter16Bit.h"

// A window that a filter chain or collection tells of changes (the filter, histogram and XYZ
// layout panels).
class IImageFilterView {
 public:
  virtual ~IImageFilterView() = default;
  virtual void SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
  virtual BOOL IsWindowVisible() const = 0;
};

// A window (anything with SendMessage and IsWindowVisible) as a listener of filter chains.
template <class TWindow>
class CImageFilterViewOf : public IImageFilterView {
 public:
  explicit CImageFilterViewOf(TWindow& window) : m_window(window) {}
  void SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) override { m_window.SendMessage(nMessage, wParam, lParam); }
  BOOL IsWindowVisible() const override { return m_window.IsWindowVisible(); }

 private:
  TWindow& m_window;
};

// Update hints the chains send: FILTER_IMAGES + UPDATE_CONTROLS, and with LOWQUALITY.
inline constexpr LPARAM kFilterUpdateAll = 0x40008000;
inline constexpr LPARAM kFilterUpdateVisible = 0x40018100;

class CImageFilters {
 public:
  explicit CImageFilters(BOOL bSynchronous = FALSE);
  CImageFilters(const CImageFilters& other);
  CImageFilters& operator=(const CImageFilters& other);
  ~CImageFilters();

  // Chain settings of the other chain (synchronous flag, conversion, filter, curve, enabled flag);
  // the views stay.
  void CopyFrom(const CImageFilters& other);
  // FALSE also resets the filter and the curve.
  void EnableFilters(BOOL bEnable);
  BOOL AreFiltersEnabled() const { return m_bFiltersEnabled; }
  // Conversion back to the full range, filter and curve reset; the enabled flag stays.
  void ResetFilters();
  // Makes the display image of the input; TRUE when it was made.
  BOOL Apply16BitLUT(const CArray2D<unsigned short>& input, CArray2D<RGBQUAD>& output, BOOL bSwapRedBlue = FALSE);
  // The input itself when nothing filters, else the filtered copy in the work image.
  const CArray2D<unsigned short>& ApplyFilters(const CArray2D<unsigned short>& input,
                                               CArray2D<unsigned short>& work) const;
  void ReadXML(const std::wstring& strText);
  std::wstring WriteXML() const;
  void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey);

  void AddView(IImageFilterView* pView) { m_views.push_back(pView); }
  void RemoveView(IImageFilterView* pView) { std::erase(m_views, pView); }
  const std::vector<IImageFilterView*>& GetViews() const { return m_views; }
  // WMU_UPDATE (0, kFilterUpdateAll) to every view, or (0, kFilterUpdateVisible) to visible ones.
  void NotifyViews(BOOL bAll) const;
  void SendUpdateToViews(LPARAM lHint, BOOL bAll) const;

  BOOL IsSynchronous() const { return m_bSynchronous; }
  // Whether the chain would run the library: its filters enabled, and a filter or a curve active
  // with its entry bound.
  bool HasFilterWork() const;

  CDensityConversion m_densityConversion{0, 255, 0, 7999};
  CQVFilter16Bit m_filter16;
  CQVContrastFilter16Bit m_contrast16;

 private:
  std::unique_lock<std::mutex> Lock() const;
  void ResetFilterRecords();

  int m_iLogChannel = -1;
  std::unique_ptr<std::mutex> m_pLock;
  BOOL m_bSynchronous = FALSE;
  std::vector<IImageFilterView*> m_views;
  BOOL m_bFiltersEnabled = TRUE;
  CArray2D<unsigned short> m_work;  // the filtered copy of Apply16BitLUT
};
