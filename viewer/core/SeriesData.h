// Series records: one stack of parallel slices cut from the volume (interval, thickness, count,
// target folder, comments, pitch and the position text of a host request), with where the slices
// lie. CZRKDResliceData is the record of a reslice request: it keeps the interval and thickness
// values the host allows and accepts only those (within 1e-6). No operation reports an error.
// The folder default is HKCU SOFTWARE\Halvex\Orvella\Settings strSliceFolder with its environment
// references expanded (no length limit); a missing value gives an empty folder.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CSeriesData {
 public:
  CSeriesData();
  virtual ~CSeriesData() = default;
  CSeriesData(const CSeriesData&) = default;
  CSeriesData& operator=(const CSeriesData&) = default;

  // LoadDefaults, then interval and thickness -1.0, pitch 1.0, series text empty.
  virtual void Reset();
  // Folder from the registry, comments empty, count 0, series text empty; interval, thickness and
  // pitch stay.
  virtual void LoadDefaults();
  // Interval > 0 and thickness >= 0.
  virtual BOOL IsValid() const;
  virtual BOOL SetInterval(double dInterval);
  virtual BOOL SetThickness(double dThickness);
  virtual void SetFolder(const std::wstring& strFolder);
  virtual void SetComments(const std::wstring& strComments);
  virtual void SetCount(int iCount);
  virtual void SetPitch(double dPitch);
  virtual void SetSeries(const std::wstring& strSeries);
  // Places the series inside an extent of dExtent mm whose centre is offset by dCenterOffset
  // (in/out): unless bAllowOutside, the series is moved inside. Returns the span of the series
  // ((count - 1) x interval), or the extent with the offset set to 0 when the count is 0.
  virtual double FitRange(double& dCenterOffset, double dExtent, BOOL bAllowOutside);
  // Slice i at (i - count / 2) x interval + centre, mm.
  virtual void GetPositions(std::vector<double>& positions, double dCenter) const;
  // The positions times the scale, rounded half away from zero; returns their number.
  virtual int GetPixelPositions(std::vector<std::int32_t>& positions, double dCenter, double dScale) const;

  // TRUE when a value of the set lies within 1e-6 of x.
  static BOOL HasValue(const std::set<double>& values, double x);
  // The value of the set nearest to x (a tie goes to the larger one); -1.0 for an empty set.
  static double FindNearestValue(const std::set<double>& values, double x);

  double m_dInterval = -1.0;
  double m_dThickness = -1.0;
  std::wstring m_strFolder;
  std::wstring m_strComments;
  double m_dPitch = 1.0;
  std::int32_t m_iCount = 0;
  std::wstring m_strSeries;
};

class CZRKDResliceData : public CSeriesData {
 public:
  CZRKDResliceData() = default;

  // Both value sets, interval, thickness, folder, comments and count; pitch and series text stay.
  void CopyFrom(const CZRKDResliceData& other);

  void Reset() override;
  // Both value sets non-empty.
  BOOL IsValid() const override;
  // Stored only when the value is an allowed one; returns whether it was.
  BOOL SetInterval(double dInterval) override;
  BOOL SetThickness(double dThickness) override;

  std::set<double> m_setIntervals;
  std::set<double> m_setThicknesses;
};
