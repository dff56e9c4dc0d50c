/*
 * Turns CT values into opacities and colours for lookup tables, and writes the same settings out
 * as nodes. GetRanges first cuts the window to the CT limits, and its result must be handed to
 * OpacityAt and ColourAt, which judge one value at a time. The fill methods compute the ranges
 * once per VOI and then step through the table. Entries a VOI does not reach keep their content,
 * so the caller has to initialise the table, and a list is applied back to front on top of it.
 */
#include "rendering/render/VolumeOfInterest.h"

#include <algorithm>
#include <cmath>

#include "nodetree/Node.h"
#include "platform/text/NumberText.h"

namespace {

// The low 8 bits of trunc(x), as the two's complement of the integer would hold them.
unsigned LowByte(double x) {
  // The remainder is taken first because converting a double beyond the range of int is undefined.
  // 300.7 gives 300, then 44; -1.5 gives -1, then 255.
  const double r = std::fmod(std::trunc(x), 256.0);  // -255 .. 255
  return static_cast<unsigned>(static_cast<int>(r)) & 0xFFu;
}

void AddValue(CNode& node, const char* name, const std::string& text) {
  CNode child(name);
  child.Attribute("value").AssignValue(text);
  node.AddChild(child);
}

}  // namespace

// A window wholly outside the CT limits yields a > b, an empty ramp. An unknown curve type leaves
// all four values 0.
CVOI2::Ranges CVOI2::GetRanges() const {
  const int L = iWindowLevel;
  const int W = iWindowWidth;
  Ranges r;
  switch (iOpacityCurveType) {
    case RightUp:
    case RIGHT_UP_FAULT:
      r.a = std::max(L, iCtValueMin);
      r.b = std::min(L + W, iCtValueMax);
      break;
    case LeftUp:
    case LEFT_UP_FAULT:
      r.a = std::max(L - W, iCtValueMin);
      r.b = std::min(L, iCtValueMax);
      break;
    case Trapezoid: {
      r.a = std::max(L - W / 2, iCtValueMin);
      r.b = std::min(L + W / 2, iCtValueMax);
      // With L = 3999, W = 199 and sharpness 0.5, a..b is 3900..4098, iFlat is 99 and c..d becomes
      // 3950..4048. Sharpness 0 shrinks the flat part to the single value L.
      const int iFlat = static_cast<int>(static_cast<float>(W) * fWindowSharpness);
      r.c = std::max(L - iFlat / 2, r.a);
      r.d = std::min(L + iFlat / 2, r.b);
      return r;
    }
    default:
      break;
  }
  r.c = r.a;
  r.d = r.b;
  return r;
}

float CVOI2::OpacityAt(int v, int a, int b, int c, int d) const {
  const float O = fOpacity;
  // rise / run of O; no rise is 0 also on a window of width 0.
  auto share = [O](int rise, int run) { return rise == 0 ? 0.0f : static_cast<float>(rise) / static_cast<float>(run) * O; };
  const int W = iWindowWidth;
  switch (iOpacityCurveType) {
    case RightUp:
      // The divisor is the full width, not b - a, so a window cut by the CT limits keeps its
      // slope.
      return a <= v && v <= b ? share(v - a, W) : 0.0f;
    case LeftUp:
      return a <= v && v < b ? share(b - v, W) : 0.0f;
    case Trapezoid:
      if (v < a || v > b) return 0.0f;
      // Neither slope can divide by zero: v >= a and v < c imply c > a, and below, v > d and v <=
      // b imply d < b.
      if (v < c) return share(v - a, c - a);
      if (v <= d) return O;
      return share(v - b, d - b);
    case RIGHT_UP_FAULT:
      if (a <= v && v <= b) return share(v - a, W);
      return b < v && v <= iCtValueMax ? O : 0.0f;
    case LEFT_UP_FAULT:
      if (iCtValueMin <= v && v < a) return O;
      return a <= v && v < b ? share(b - v, W) : 0.0f;
    default:
      return 0.0f;
  }
}

bool CVOI2::ColourAt(int v, int a, int b, std::uint32_t& rColour) const {
  // A window of width 0 makes t = 0 / 0 at its one value: the start colour.
  auto ramp = [&] {
    const double t = static_cast<double>(v - a) / iWindowWidth;
    return std::isnan(t) ? 0.0 : t;
  };
  bool bInRange = true;
  double t = 0.0;
  switch (iOpacityCurveType) {
    case RightUp:
    case LeftUp:
    case Trapezoid:
      bInRange = a <= v && v <= b;
      t = ramp();
      break;
    case RIGHT_UP_FAULT:
      bInRange = v >= a;
      // v >= a already keeps t from going negative for a positive width, so only the top is
      // clamped: values past the window hold the end colour. LEFT_UP_FAULT mirrors this with the
      // start colour below a.
      t = std::min(1.0, ramp());
      break;
    case LEFT_UP_FAULT:
      bInRange = v <= b;
      t = std::max(0.0, ramp());
      break;
    default:
      // An unknown type counts as in range with t = 0, so every value gets the start colour
      // although its opacity is 0.
      break;
  }
  if (!bInRange) return false;
  unsigned channel[3];
  // Start and end of a channel sit side by side in aucColor. A blend from 0 to 255 at t = 0.5
  // gives 127.5, stored as 127.
  for (int k = 0; k < 3; ++k) channel[k] = LowByte(aucColor[2 * k] * (1.0 - t) + aucColor[2 * k + 1] * t);
  rColour = channel[0] | channel[1] << 8 | channel[2] << 16;
  return true;
}

void CVOI2::FillOpacity(double* values, int count, int lo, int hi, double factor) const {
  if (count <= 0) return;
  const Ranges r = GetRanges();
  // Counts hi as part of the range: 0..7999 over 512 entries gives 15.625, so entry 1 stands for
  // CT value 15 and entry 511 for 7984.
  const double step = (static_cast<double>(hi) - lo + 1) / count;
  for (int i = 0; i < count; ++i) {
    const int v = static_cast<int>(std::trunc(i * step + lo));
    const float o = OpacityAt(v, r.a, r.b, r.c, r.d);
    // Skipping zeros lets a VOI applied earlier show through where this one is transparent.
    if (o > 0) values[i] = o * factor;
  }
}

// pos must be 0 or 1; it is not checked, and 2 would already index past the end of aucColor.
std::uint32_t CVOI2::GetColour(int pos) const {
  return aucColor[pos] | static_cast<std::uint32_t>(aucColor[2 + pos]) << 8 |
         static_cast<std::uint32_t>(aucColor[4 + pos]) << 16;
}

void CVOI2::SetColour(int pos, std::uint32_t colour) {
  aucColor[pos] = static_cast<unsigned char>(colour & 0xFF);
  aucColor[2 + pos] = static_cast<unsigned char>(colour >> 8 & 0xFF);
  aucColor[4 + pos] = static_cast<unsigned char>(colour >> 16 & 0xFF);
}

CNode CVOI2::ToNode() const {
  CNode node("CVOI2");
  AddValue(node, "iWindowLevel", plat::FormatText("%d", iWindowLevel));
  AddValue(node, "iWindowWidth", plat::FormatText("%d", iWindowWidth));
  AddValue(node, "fWindowSharpness", plat::FormatText("%.15f", static_cast<double>(fWindowSharpness)));
  AddValue(node, "iCtValueMin", plat::FormatText("%d", iCtValueMin));
  AddValue(node, "iCtValueMax", plat::FormatText("%d", iCtValueMax));
  AddValue(node, "iOpacityCurveType", plat::FormatText("%d", iOpacityCurveType));
  AddValue(node, "fOpacity", plat::FormatText("%g", static_cast<double>(fOpacity)));
  AddValue(node, "bIsEnabled", bIsEnabled ? "1" : "0");
  // This text is fixed; the VOI's own name travels in strhexwstrName as hex text.
  AddValue(node, "cstrName", "New VOI");
  AddValue(node, "strhexwstrName", WStringToHexText(strName));
  for (int pos = 0; pos < 2; ++pos) {
    CNode colour("dwColor");
    colour.Attribute("value").AssignValue(plat::FormatText("0X%06X", GetColour(pos)));
    colour.Attribute("pos").SetInt(pos);
    node.AddChild(colour);
  }
  return node;
}

void CMultiVOI::FillColours(std::vector<std::uint32_t>& colours, int lo, int hi) const {
  const auto n = static_cast<long long>(colours.size());
  if (n == 0) return;
  for (auto it = m_vois.rbegin(); it != m_vois.rend(); ++it) {
    const CVOI2& voi = *it;
    if (!voi.bIsEnabled) continue;
    const int from = std::max(lo, voi.iCtValueMin);
    const int to = std::min(hi, voi.iCtValueMax);
    // The step comes from this VOI's own clipped range: limits 1000..1999 over 8000 entries give
    // 0.125, so entry 4000 takes the colour of CT value 1500.
    const double step = (static_cast<double>(to) - from + 1) / static_cast<double>(n);
    const CVOI2::Ranges r = voi.GetRanges();
    for (long long i = 0; i < n; ++i) {
      const int v = static_cast<int>(std::trunc(static_cast<double>(i) * step + from));
      std::uint32_t colour = 0;
      if (voi.ColourAt(v, r.a, r.b, colour)) colours[static_cast<std::size_t>(i)] = colour;
    }
  }
}

void CMultiVOI::FillOpacities(double* values, int count, int lo, int hi, double factor) const {
  // Back to front as in FillColours, but every VOI here samples the same lo..hi, so an entry means
  // the same CT value for all of them.
  for (auto it = m_vois.rbegin(); it != m_vois.rend(); ++it)
    if (it->bIsEnabled) it->FillOpacity(values, count, lo, hi, factor);
}

CNode CMultiVOI::ToNode() const {
  CNode node("CMultiVOI");
  int index = 0;
  for (const CVOI2& voi : m_vois) {
    CNode child = voi.ToNode();
    child.Attribute("index").SetInt(index++);
    node.AddChild(child);
  }
  AddValue(node, "iVOICount", plat::FormatText("%d", index));
  return node;
}

std::string CMultiVOI::ToXmlText() const { return ToNode().WriteXmlString(); }
