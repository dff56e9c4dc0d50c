// CHistogram: the cumulative frequency table of the loaded volume's data levels as the rendering
// engine computes it (entry i counts the voxels with a data level up to i), with the level range
// it covers and the plot ratios of a histogram drawing (the vertical scale spans 0.0 .. 0.95 of
// its height). Empty (two zero entries, levels 0) after construction, Initialize and Reset; valid
// once it holds at least two entries and sMaxLevel is above 0. SetCounts copies a byte length of
// table into a table one entry longer than those bytes, so the entry just behind the data reads 0.
// Assignment copies the levels and the table and keeps the log channel and the plot ratios.
// VolumeHistogram() is the viewer's one instance, on the product's log channel. User-interface
// thread only.
#pragma once
#include <cstdint>

#include "rendering/volume/Array1D.h"

class CHistogram {
 public:
  // The log channel registered under the name (none when the name is not registered).
  explicit CHistogram(const char* szLogChannelName);
  CHistogram(const CHistogram&) = delete;
  CHistogram& operator=(const CHistogram& other);

  void Assign(const CHistogram& other);
  // Logged; levels 0, table 0 .. 1 of zeros.
  void Initialize();
  // Initialize without the log line.
  void Reset();
  // Table 0 .. nLength of zeros, then nLength bytes of pCounts copied to its start. A negative
  // length counts as 0; a null table copies nothing.
  void SetCounts(const void* pCounts, int nLength, short sMin, short sMax);
  bool IsValid() const;

  const CArray1D<std::uint64_t>& GetCounts() const { return m_arrCounts; }
  double GetUpperPlotRatio() const { return m_dUpperPlotRatio; }
  double GetLowerPlotRatio() const { return m_dLowerPlotRatio; }

  short sMinLevel = 0;
  short sMaxLevel = 0;

 private:
  int m_iLogChannel = -1;
  double m_dUpperPlotRatio = 0.95;
  double m_dLowerPlotRatio = 0.0;
  CArray1D<std::uint64_t> m_arrCounts;
};

// The process-wide histogram of the loaded volume.
CHistogram& VolumeHistogram();
