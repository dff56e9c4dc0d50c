/*
 * Fills the tables that turn voxel values and mark labels into colour and opacity, working from
 * the lists kept beside each table. BuildFromVOIs sums weight curves into an opacity and a mean
 * colour, lets ApplyColourPoints repaint the colours, then adds the label colours and the high
 * ramps; later passes read or overwrite what earlier ones wrote, so their order matters. Both
 * rebuild methods step the shared version before writing and work on the set that SelectSet made
 * current.
 */
#include "rendering/render/RavoLutBank.h"

#include <algorithm>
#include <cmath>

#include "platform/crt/MsvcRand.h"

namespace {

constexpr int kLastValueEntry = 29999;
constexpr int kLabelCount = 255;

// Weight of value i under one volume of interest.
double VoiWeight(const CRavoLutVoi& voi, int i) {
  const int c = voi.m_iLevel;
  const int d = voi.m_iWidth;
  const double e = voi.m_dOpacity;
  switch (voi.m_iCurveType) {
    case 0: {
      double h = static_cast<double>(c - i) / d + 0.5;
      if (h < 0.01) h = 0.0;
      if (h > 1.0) h = 1.0;
      return h * e;
    }
    case 2: {
      // The halved width is an integer and both ends count: level 1600 with width 200 covers
      // 1500..1700, and width 201 gives the same box.
      const int half = d / 2;
      const double w = (c - half <= i && i <= c + half) ? e : 0.0;
      return w < 0.01 ? 0.0 : w;
    }
    case 3: {
      const double t = static_cast<double>(i - c);
      const double dd = static_cast<double>(d);
      // One width from the level the weight is 0.37 of the opacity; with opacity 1 and width 200
      // it is cut to 0 from 430 entries away.
      const double w = std::exp(-(t * t) / (dd * dd)) * e;
      return w < 0.01 ? 0.0 : w;
    }
    default: {
      double h = static_cast<double>(i - c) / d + 0.5;
      // The cut-off acts before the opacity is applied. With level 1600 and width 200, entry 1501
      // gives 0.005 and becomes 0, 1600 gives 0.5, and 1700 gives 1.
      if (h < 0.01) h = 0.0;
      if (h > 1.0) h = 1.0;
      return h * e;
    }
  }
}

// The hue shuffle of the labels: 255 draws of 1..255, repeats allowed only for 1..31.
std::array<unsigned char, kLabelCount> MakeLabelHues() {
  std::array<unsigned char, kLabelCount> table{};
  std::array<bool, 256> drawn{};
  plat::MsvcRand generator(1);
  for (unsigned char& slot : table) {
    for (;;) {
      const int r = generator.rand();
      // A draw equal to kRandMax yields 257 before the minimum, so the top results fold into 255
      // and stay inside the drawn table.
      const int a = std::min(1 + r * 256 / plat::MsvcRand::kRandMax, 255);
      // The redraw loop can end because 1..31 are accepted again; a repeated low hue uses up a
      // slot, so some higher hue is then left out.
      if (drawn[a] && a > 31) continue;
      slot = static_cast<unsigned char>(a);
      drawn[a] = true;
      break;
    }
  }
  return table;
}

}  // namespace

void CRavoColourPointList::SortByValue() {
  // Points of equal value must keep their list order: ApplyColourPoints skips such a pair, which
  // makes a hard colour step from the first to the second.
  std::stable_sort(m_points.begin(), m_points.end(),
                   [](const CRavoColourPoint& a, const CRavoColourPoint& b) { return a.m_iValue < b.m_iValue; });
}

CRavoLutBank::CRavoLutBank() {
  SetDefaults();
  for (int s = 0; s < kSetCount; ++s) SelectSet(s, 0);
  // The loop above leaves set 7 current, so set 0 is selected last, before the build that writes
  // the current table.
  SelectSet(0, 1);
  StepVersion();
  StepVersion();
  BuildFromVOIs(CurrentVoiList(), CurrentRampList());
  ApplyColourPoints();
  // Stored without stamping: the last value handed to the tables is 14, and the next StepVersion
  // stamps 124.
  m_iVersion.store(123);
}

void CRavoLutBank::SelectSet(int iSet, int iShowFlag) {
  m_iCurrentSet = iSet;
  m_aiShowFlag[iSet] = iShowFlag;
  StepVersion();
}

int CRavoLutBank::StepVersion() {
  const int iVersion = m_iVersion.fetch_add(1) + 1;
  for (Set& set : m_aSets) set.lut.Stamp(iVersion);
  return iVersion;
}

void CRavoLutBank::SetDefaults() {
  for (Set& set : m_aSets) {
    CRavoLutVoiList& voiList = set.voiList;
    voiList = CRavoLutVoiList{};
    for (int j = 0; j < CRavoLutVoiList::kCount; ++j) {
      CRavoLutVoi& voi = voiList.m_aVoi[j];
      voi.m_iLevel = 1600;
      voi.m_iWidth = 200;
      voi.m_iTag = 172;
      // Type 1 takes the default branch of VoiWeight, so the one enabled volume rises from 0 at
      // 1500 to full weight at 1700.
      voi.m_iCurveType = j == 0 ? 1 : 2;
      voi.m_dOpacity = 1.0;
      voi.m_iEnabled = j == 0 ? 1 : 0;
      voi.m_dRed = 1.0;
      voi.m_dGreen = 0.5;
      voi.m_dBlue = 0.4;
    }

    CRavoLutRampList& rampList = set.rampList;
    rampList = CRavoLutRampList{};
    const struct {
      int start, end;
      double a, b, red, green, blue;
    } builtIn[] = {{1400, 1600, 0.0, 0.8, 1.0, 0.5, 0.4},
                   {1600, 2150, 0.8, 0.8, 1.0, 0.5, 0.4},
                   {2150, 29999, 1.0, 1.0, 1.0, 1.0, 1.0}};
    for (int j = 1; j < CRavoLutRampList::kCount; ++j) {
      CRavoLutRamp& ramp = rampList.m_aRamp[j];
      if (j <= 3) {
        const auto& r = builtIn[j - 1];
        ramp.m_iStart = r.start;
        ramp.m_iEnd = r.end;
        ramp.m_dOpacityStart = r.a;
        ramp.m_dOpacityEnd = r.b;
        ramp.m_iEnabled = 1;
        ramp.m_dRed = r.red;
        ramp.m_dGreen = r.green;
        ramp.m_dBlue = r.blue;
      } else {
        ramp.m_iStart = ramp.m_iEnd = 10;
        ramp.m_dOpacityStart = 0.5;
        ramp.m_dOpacityEnd = 0.0;
        ramp.m_iTag = j;
      }
    }

    set.colourPoints.Clear();
    for (const CRavoColourPoint& p : {CRavoColourPoint{600, 1.0, 0.5, 0.4}, CRavoColourPoint{1500, 1.0, 0.5, 0.4},
                                      CRavoColourPoint{1900, 1.0, 0.5, 0.4}, CRavoColourPoint{2150, 1.0, 1.0, 1.0},
                                      CRavoColourPoint{29999, 1.0, 1.0, 1.0}})
      set.colourPoints.Add(p);
    set.colourPoints.SortByValue();
  }
}

void CRavoLutBank::BuildFromVOIs(const CRavoLutVoiList& voiList, const CRavoLutRampList& rampList) {
  StepVersion();
  CRavoLut& lut = CurrentLut();
  const double black[3] = {0.0, 0.0, 0.0};
  // Entries that get no weight below are not written again, so old contents must be cleared first.
  lut.SetRange(0, kLastValueEntry, black, black, 0.0);

  for (int i = 0; i <= kLastValueEntry; ++i) {
    double sum = 0.0;
    double weighted[3] = {0.0, 0.0, 0.0};
    for (const CRavoLutVoi& voi : voiList.m_aVoi) {
      if (!voi.m_iEnabled) continue;
      const double w = VoiWeight(voi, i);
      sum += w;
      weighted[0] += w * voi.m_dRed;
      weighted[1] += w * voi.m_dGreen;
      weighted[2] += w * voi.m_dBlue;
    }
    if (sum > 0.0) {
      const double colour[3] = {std::min(weighted[0] / sum, 1.0), std::min(weighted[1] / sum, 1.0),
                                std::min(weighted[2] / sum, 1.0)};
      lut.SetRange(i, i, colour, colour, std::min(1.0, sum));
    }
  }

  // Has to follow the weighting, because it keeps the opacities found in the table and replaces
  // only colours. It reads the points of the current set, not of the lists passed in.
  if (voiList.m_iNoColourPoints == 0) ApplyColourPoints();

  for (int j = 1; j <= kLabelCount; ++j) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    GetLabelColour(j, r, g, b);
    const double colour[3] = {r, g, b};
    lut.SetRange(kFirstLabelEntry + j, kFirstLabelEntry + j, colour, colour, 0.8);
  }

  for (int j = 1; j < CRavoLutRampList::kCount; ++j) {
    const CRavoLutRamp& ramp = rampList.m_aRamp[j];
    // The built-in ramps start at 1400, 1600 and 2150 and are therefore skipped here.
    if (!ramp.m_iEnabled || ramp.m_iStart <= kLastValueEntry) continue;
    const int k = ramp.m_iStart;
    const int m = ramp.m_iEnd;
    const double a = ramp.m_dOpacityStart;
    const double b = ramp.m_dOpacityEnd;
    const double colour[3] = {ramp.m_dRed, ramp.m_dGreen, ramp.m_dBlue};
    // A single-entry ramp must take this branch, as the slope below divides by m - k.
    if (a == b || k == m) {
      lut.SetRange(k, m, colour, colour, a);
    } else {
      // Only the loop is cut at the table end; the slope still uses the full ramp, so 30000..30010
      // from 0 to 1 gives entry 30005 an opacity of 0.5.
      for (int v = k; v <= std::min(m, kEntryCount - 1); ++v)
        lut.SetRange(v, v, colour, colour, (b - a) * (v - k) / (m - k) + a);
    }
  }
}

void CRavoLutBank::ApplyColourPoints() {
  StepVersion();
  CRavoLut& lut = CurrentLut();
  const std::deque<CRavoColourPoint>& points = CurrentColourPointList().Points();
  for (std::size_t n = 0; n + 1 < points.size(); ++n) {
    const CRavoColourPoint& p = points[n];
    const CRavoColourPoint& q = points[n + 1];
    if (p.m_iValue >= q.m_iValue) continue;
    const double span = static_cast<double>(q.m_iValue) - p.m_iValue;
    const int first = std::max(p.m_iValue, 0);
    const int last = std::min(q.m_iValue - 1, kEntryCount - 1);
    for (int v = first; v <= last; ++v) {
      // The blend is measured from the unclipped point. Between the built-in points 1900 and 2150,
      // entry 2025 has t = 0.5 and green 0.75.
      const double t = (static_cast<double>(v) - p.m_iValue) / span;
      const double colour[3] = {(1.0 - t) * p.m_dRed + t * q.m_dRed, (1.0 - t) * p.m_dGreen + t * q.m_dGreen,
                                (1.0 - t) * p.m_dBlue + t * q.m_dBlue};
      lut.SetRange(v, v, colour, colour, lut.Opacity()[v]);
    }
  }
}

void HueToRgb(float fHue, float& fRed, float& fGreen, float& fBlue) {
  // The negated test also catches a hue that is not a number.
  if (!(fHue >= 0.0f && fHue < 360.0f)) fHue = 0.0f;
  const float x = fHue / 60.0f;
  int b = static_cast<int>(x);
  float f = x - static_cast<float>(b);
  if (b > 5) {  // a hue so close to 360 that x rounds to 6
    b = 0;
    f = 0.0f;
  }
  const float q = 1.0f - f;
  // Each row is a 60 degree sector: hue 90 gives sector 1 with f = 0.5, hence (0.5, 1, 0).
  const float rgb[6][3] = {{1.0f, f, 0.0f}, {q, 1.0f, 0.0f}, {0.0f, 1.0f, f},
                           {0.0f, q, 1.0f}, {f, 0.0f, 1.0f}, {1.0f, 0.0f, q}};
  fRed = rgb[b][0];
  fGreen = rgb[b][1];
  fBlue = rgb[b][2];
}

void GetLabelColour(int iLabel, float& fRed, float& fGreen, float& fBlue) {
  static const std::array<unsigned char, kLabelCount> hues = MakeLabelHues();
  if (iLabel < 1 || iLabel > kLabelCount) {
    fRed = fGreen = fBlue = 0.0f;
    return;
  }
  HueToRgb(static_cast<float>(hues[iLabel - 1]) * 240.0f / 255.0f, fRed, fGreen, fBlue);
}
