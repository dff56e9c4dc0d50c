// The look-up-table bank of the ray caster: eight sets, each a table (CRavoLut) with the lists it
// can be rebuilt from (four volumes of interest, 25 value ramps, colour points), the current set
// (always 0), per-set show flags (1 for set 0 only), the lighting blend weight, a change flag and
// a version. Every change of a table steps the version and stamps the new value into all eight
// tables: the bank's own rebuilds do so themselves, any other writer calls StepVersion before it
// writes the current table through CRavoLut::SetRange. The version is atomic, so a background
// thread may read getVersion while the command thread steps it; everything else is left to the
// engine's render lock. After construction set 0 holds the table built from the built-in lists
// and the version is 123; the other seven tables stay zero.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>

#include "rendering/render/RavoLut.h"

// A volume of interest of a rebuild: a weight curve around a level, with an opacity and a colour.
// Curve type 0 falls linearly through 0.5 at the level, 2 is a box of the width, 3 a Gaussian of
// the width, any other type rises linearly through 0.5 at the level.
struct CRavoLutVoi {
  int m_iLevel = 0;
  int m_iWidth = 0;
  int m_iTag = 172;
  char m_szName[10] = {};
  int m_iCurveType = 0;
  double m_dOpacity = 0.0;
  int m_iEnabled = 0;
  double m_dRed = 0.0, m_dGreen = 0.0, m_dBlue = 0.0;  // 0..1
};

struct CRavoLutVoiList {
  static constexpr int kCount = 4;
  std::array<CRavoLutVoi, kCount> m_aVoi{};
  int m_iNoColourPoints = 0;  // non-zero: a rebuild leaves the colour points out
};

// A value ramp: entries start..end get a linear opacity from the start to the end value.
struct CRavoLutRamp {
  int m_iStart = 0;
  int m_iEnd = 0;
  int m_iTag = 0;
  char m_szName[64] = {};
  double m_dOpacityStart = 0.0;
  double m_dOpacityEnd = 0.0;
  int m_iEnabled = 0;
  double m_dRed = 0.0, m_dGreen = 0.0, m_dBlue = 0.0;
};

// Entries 1..24 are ramps; entry 0 is never used.
struct CRavoLutRampList {
  static constexpr int kCount = 25;
  std::array<CRavoLutRamp, kCount> m_aRamp{};
};

struct CRavoColourPoint {
  int m_iValue = 0;
  double m_dRed = 0.0, m_dGreen = 0.0, m_dBlue = 0.0;
};

// Colour points in list order; ApplyColourPoints pairs consecutive points.
class CRavoColourPointList {
 public:
  void Add(const CRavoColourPoint& point) { m_points.push_back(point); }
  void Clear() { m_points.clear(); }
  void SortByValue();  // stable
  const std::deque<CRavoColourPoint>& Points() const { return m_points; }

 private:
  std::deque<CRavoColourPoint> m_points;
};

class CRavoLutBank {
 public:
  static constexpr int kEntryCount = CRavoLut::kEntryCount;
  static constexpr int kSetCount = 8;
  static constexpr int kFirstLabelEntry = 30000;  // label b of marking set s at 30000 + 256 s + b

  CRavoLutBank();
  CRavoLutBank(const CRavoLutBank&) = delete;
  CRavoLutBank& operator=(const CRavoLutBank&) = delete;

  // The built-in lists for all eight sets (the tables are not touched).
  void SetDefaults();

  // Rebuilds the current table from the lists: steps the version, clears entries 0..29999, weighs
  // every value through the enabled volumes of interest (opacity = min(1, sum of the weights),
  // colour = weighted mean), applies the current colour points unless the list says not to, writes
  // the label colours of labels 1..255 with opacity 0.8 and the enabled ramps starting above 29999.
  void BuildFromVOIs(const CRavoLutVoiList& voiList, const CRavoLutRampList& rampList);
  // Steps the version, then for each pair of consecutive colour points p, q with p < q gives
  // entries p..q-1 of the current table the linear blend of their colours, keeping the opacity.
  void ApplyColourPoints();

  int getVersion() const { return m_iVersion.load(); }
  // Increments the version and stamps it into all eight tables; returns the new version.
  int StepVersion();

  int GetCurrentSet() const { return m_iCurrentSet; }
  int GetSetCount() const { return kSetCount; }
  int GetEntryCount() const { return kEntryCount; }
  int GetShowFlag(int iSet) const { return m_aiShowFlag[iSet]; }

  CRavoLut& CurrentLut() { return m_aSets[m_iCurrentSet].lut; }
  const CRavoLut& CurrentLut() const { return m_aSets[m_iCurrentSet].lut; }
  const CRavoLut& Lut(int iSet) const { return m_aSets[iSet].lut; }
  CRavoLutVoiList& CurrentVoiList() { return m_aSets[m_iCurrentSet].voiList; }
  CRavoLutRampList& CurrentRampList() { return m_aSets[m_iCurrentSet].rampList; }
  CRavoColourPointList& CurrentColourPointList() { return m_aSets[m_iCurrentSet].colourPoints; }
  const CRavoLutVoiList& VoiList(int iSet) const { return m_aSets[iSet].voiList; }
  const CRavoLutRampList& RampList(int iSet) const { return m_aSets[iSet].rampList; }
  const CRavoColourPointList& ColourPointList(int iSet) const { return m_aSets[iSet].colourPoints; }

  // Columns of the current table, kEntryCount values each.
  const float* CurrentOpacity() const { return CurrentLut().Opacity(); }
  const std::int32_t* CurrentVisible() const { return CurrentLut().Visible(); }
  const float* CurrentRedB() const { return CurrentLut().RedB(); }
  const float* CurrentGreenB() const { return CurrentLut().GreenB(); }
  const float* CurrentBlueB() const { return CurrentLut().BlueB(); }

  // Share of the light-dependent shading of the ray caster.
  double GetBlendingWeight() const { return blendingWeight.load(std::memory_order_relaxed); }
  void SetBlendingWeight(double w) { blendingWeight.store(w, std::memory_order_relaxed); }

  // Read and cleared by the ray-caster holder when it checks for a rebuild.
  int GetChangeFlag() const { return m_iChangeFlag; }
  void SetChangeFlag(int iFlag) { m_iChangeFlag = iFlag; }
  void ClearChangeFlag() { m_iChangeFlag = 0; }

 private:
  struct Set {
    CRavoLut lut;
    CRavoLutVoiList voiList;
    CRavoLutRampList rampList;
    CRavoColourPointList colourPoints;
  };

  void SelectSet(int iSet, int iShowFlag);

  std::array<Set, kSetCount> m_aSets;
  int m_iCurrentSet = 0;
  std::array<int, kSetCount> m_aiShowFlag{};
  std::atomic<double> blendingWeight{0.8};
  int m_iChangeFlag = 0;
  std::atomic<int> m_iVersion{0};
};

// The colour of mark label 1..255 (fully saturated, hue from a fixed shuffle of 1..255 scaled to
// 0..240 degrees); black for any other label. The shuffle is drawn once per process from the
// Microsoft runtime's generator seeded with 1, so the colours equal those of a Windows build.
void GetLabelColour(int iLabel, float& fRed, float& fGreen, float& fBlue);

// Red, green and blue (0..1) of a hue in degrees (0 red, 120 green, 240 blue) on the fully
// saturated, full-value colour wheel; 360 and anything outside 0..360 gives red.
void HueToRgb(float fHue, float& fRed, float& fGreen, float& fBlue);
