/*
 * Maps data values to opacity and colour through windowed curves, fills lookup tables from a
 * prioritised list of such curves, and converts the list to and from a node tree. GetRanges
 * reduces window and data limits to four corner values, which the per-value lookups and the table
 * fills share. A fill writes only the entries its curve reaches, and the list paints from its last
 * entry to its first, so the first one wins where several overlap. Tables must therefore hold
 * their background before a fill; RebuildTables zeroes them itself.
 */
#include "rendering/voi/VolumeOfInterest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// The low 8 bits of trunc(x), as the two's complement of the integer would hold them.
unsigned LowByte(double x) {
  // Casting a double outside the target's range is undefined, so only values that fit a byte are
  // cast directly. Others are reduced first: 300.7 becomes 44, and -1.5 becomes -1 and then 255.
  if (x >= 0.0 && x < 256.0) return static_cast<unsigned>(x);
  const double r = std::fmod(std::trunc(x), 256.0);  // -255 .. 255
  return static_cast<unsigned>(static_cast<int>(r)) & 0xFFu;
}

// Stores one field as a child element with its text in a "value" attribute, the shape ChildValue
// looks up.
void AddValue(CNode& node, const char* name, const std::string& text) {
  CNode child(name);
  child.Attribute("value").AssignValue(text);
  node.AddChild(child);
}

// The "value" of the named child; null when there is no such child.
const std::string* ChildValue(const CNode& node, const char* name) {
  const CNode* child = node.FindChild(name);
  if (!child) return nullptr;
  const CNameValue* value = child->FindAttribute("value");
  // Static, so the returned pointer outlives the call. A child without the attribute reads as
  // empty text, which callers can tell from a missing child.
  static const std::string kEmpty;
  return value ? &value->GetValue() : &kEmpty;
}

// Base-10 integer of the child's value, as strtol reads it; 0 when absent.
std::int32_t ChildInt(const CNode& node, const char* name) {
  const std::string* text = ChildValue(node, name);
  return text ? static_cast<std::int32_t>(std::strtol(text->c_str(), nullptr, 10)) : 0;
}

// The child's value narrowed to float; 0 when the child is absent.
float ChildFloat(const CNode& node, const char* name) {
  const std::string* text = ChildValue(node, name);
  return text ? static_cast<float>(plat::ParseDouble(*text)) : 0.0f;
}

// The colours of values v0.. at out[0..n) on the ramp from a over the width W > 0, t clamped as
// ClampT says (0 none, 1 at most 1, 2 at least 0). The callers pass only values whose t lies in
// 0..1 after the clamp (the curve's edges lie at most W apart).
template <int ClampT>
void RampColours(std::uint32_t* out, long long iFirst, long long iLast, int from, double step, int a, int W,
                 const unsigned char* c) {
  // Start and end bytes alternate per channel, as SetColour lays them out: even indexes belong to
  // the start colour, odd ones to the end colour.
  const double l0 = c[0], r0 = c[1], l1 = c[2], r1 = c[3], l2 = c[4], r2 = c[5];
  const double w = W;
  const bool bIdentity = step == 1.0;
  for (long long i = iFirst; i <= iLast; ++i) {
    // Must stay the same mapping as the value lambda in FillColours, which picked iFirst and iLast
    // by it. The identity case only saves the floating-point work.
    const long long v = bIdentity ? from + i : static_cast<long long>(std::trunc(static_cast<double>(i) * step + from));
    double t = static_cast<double>(v - a) / w;
    if constexpr (ClampT == 1) t = std::min(1.0, t);
    if constexpr (ClampT == 2) t = std::max(0.0, t);
    // t lies in 0..1 on every piece painted here, so each channel lies in 0..255: truncation alone.
    const double u = 1.0 - t;
    // Channels 255 and 0 at t = 0.5 give 127.5, stored as 127.
    const auto c0 = static_cast<std::int32_t>(l0 * u + r0 * t);
    const auto c1 = static_cast<std::int32_t>(l1 * u + r1 * t);
    const auto c2 = static_cast<std::int32_t>(l2 * u + r2 * t);
    out[i] = static_cast<std::uint32_t>(c0 | c1 << 8 | c2 << 16);
  }
}

// Opacities of the values lo..hi (clipped to the table lo0..lo0 + count - 1) as
// (Up ? v - from : from - v) / run x O, written x factor where above 0.
template <bool Up>
void RampOpacities(double* table, int lo0, int count, long long lo, long long hi, int from, int run, float O, double factor) {
  // Clipping in long long keeps lo0 + count - 1 from overflowing. A range outside the table ends
  // up with lo > hi, and the loop does nothing.
  lo = std::max<long long>(lo, lo0);
  hi = std::min<long long>(hi, static_cast<long long>(lo0) + count - 1);
  const float fRun = static_cast<float>(run);
  for (long long v = lo; v <= hi; ++v) {
    // Float arithmetic in the same order as share in OpacityAt, so both ways of filling a table
    // agree. A run of 0 is harmless only while the caller's range is empty.
    const float o = static_cast<float>(Up ? v - from : from - v) / fRun * O;
    // An opacity of 0 is not stored, so what an entry painted earlier left here shows through.
    if (o > 0) table[v - lo0] = o * factor;
  }
}

void ConstantOpacities(double* table, int lo0, int count, long long lo, long long hi, float O, double factor) {
  // Written as a negation so that a NaN opacity is rejected too.
  if (!(O > 0)) return;
  lo = std::max<long long>(lo, lo0);
  hi = std::min<long long>(hi, static_cast<long long>(lo0) + count - 1);
  const double value = O * factor;
  for (long long v = lo; v <= hi; ++v) table[v - lo0] = value;
}

}  // namespace

CVOI2::CVOI2(int iLevel, int iWidth, float fSharpness, int iCurveType, float fOpacityValue, std::uint32_t crLeft,
             std::uint32_t crRight, std::wstring name, int iCtMin, int iCtMax)
    : iWindowLevel(iLevel),
      fWindowSharpness(fSharpness),
      iCtValueMin(iCtMin),
      iCtValueMax(iCtMax),
      iOpacityCurveType(iCurveType),
      fOpacity(fOpacityValue),
      strName(std::move(name)) {
  SetWindowWidth(iWidth);
  SetColour(0, crLeft);
  SetColour(1, crRight);
}

// Returns the outer range a..b and the plateau c..d, clipped to the data limits. Level 1000, width
// 200 and sharpness 0.5 make a trapezoid with a 900, b 1100, c 950 and d 1050. When the window
// lies wholly outside the limits, a can exceed b; the callers' range checks and loops then find
// nothing between them.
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
      const int iFlat = static_cast<int>(static_cast<float>(W) * fWindowSharpness);
      r.c = std::max(L - iFlat / 2, r.a);
      r.d = std::min(L + iFlat / 2, r.b);
      return r;
    }
    default:
      break;
  }
  // Curves without a plateau of their own repeat the outer range; an unknown type gets here with
  // the defaults of Ranges.
  r.c = r.a;
  r.d = r.b;
  return r;
}

// Expects a..d from GetRanges on the same object; passing them in lets a loop compute them once.
// Ramps divide by the full window width even where a limit has cut the window: with window
// 1000..1200, iCtValueMin 1050 and opacity 0.5, value 1100 gives 50 / 200 x 0.5 = 0.125.
float CVOI2::OpacityAt(int v, int a, int b, int c, int d) const {
  const float O = fOpacity;
  // rise / run of O; no rise is 0 also on a window of width 0.
  auto share = [O](int rise, int run) { return rise == 0 ? 0.0f : static_cast<float>(rise) / static_cast<float>(run) * O; };
  const int W = iWindowWidth;
  switch (iOpacityCurveType) {
    case RightUp:
      return a <= v && v <= b ? share(v - a, W) : 0.0f;
    case LeftUp:
      return a <= v && v < b ? share(b - v, W) : 0.0f;
    case Trapezoid:
      if (v < a || v > b) return 0.0f;
      // Here a <= v < c, so c - a cannot be 0.
      if (v < c) return share(v - a, c - a);
      if (v <= d) return O;
      // Both differences are negative and their ratio positive: with b 1100 and d 1050, value 1075
      // gives -25 / -50 = 0.5 of the opacity.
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

// Blends the two colours at v and returns false, with rColour untouched, when v is outside the
// curve. The open-ended types have a single bound: RIGHT_UP_FAULT has no upper one and
// LEFT_UP_FAULT no lower one.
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
      // Beyond the window the end colour holds. With width 0, a value above the level gives
      // infinity, which this also brings to 1.
      t = std::min(1.0, ramp());
      break;
    case LEFT_UP_FAULT:
      bInRange = v <= b;
      t = std::max(0.0, ramp());
      break;
    // An unknown type counts as in range everywhere with t = 0, so it yields the start colour.
    default:
      break;
  }
  if (!bInRange) return false;
  unsigned channel[3];
  for (int k = 0; k < 3; ++k) channel[k] = LowByte(aucColor[2 * k] * (1.0 - t) + aucColor[2 * k + 1] * t);
  rColour = channel[0] | channel[1] << 8 | channel[2] << 16;
  return true;
}

// Spreads lo..hi, both inclusive, over count entries and writes opacity x factor where it is above
// 0. Four entries over 1000..1199 have step 50 and take the values 1000, 1050, 1100 and 1150.
void CVOI2::FillOpacity(double* values, int count, int lo, int hi, double factor) const {
  if (count <= 0) return;
  const Ranges r = GetRanges();
  // The values whose opacity can be above 0.
  long long vFirst = 0, vLast = -1;
  switch (iOpacityCurveType) {
    case RightUp:
    case Trapezoid:
      vFirst = r.a, vLast = r.b;
      break;
    case LeftUp:
      // The falling ramp is already 0 at b, so the range stops one value earlier.
      vFirst = r.a, vLast = static_cast<long long>(r.b) - 1;
      break;
    case RIGHT_UP_FAULT:
      vFirst = r.a, vLast = iCtValueMax;
      break;
    case LEFT_UP_FAULT:
      vFirst = iCtValueMin, vLast = static_cast<long long>(r.b) - 1;
      break;
    default:
      return;
  }
  // The cast to double comes first, so hi - lo + 1 cannot overflow an int.
  const double step = (static_cast<double>(hi) - lo + 1) / count;
  const int W = iWindowWidth;
  // Needs W > 0 because RampOpacities divides by the run without the zero check that share makes.
  if (step == 1.0 && W > 0) {  // value lo + i at index i: the curve piece by piece
    const float O = fOpacity;
    switch (iOpacityCurveType) {
      case RightUp:
        RampOpacities<true>(values, lo, count, r.a, r.b, r.a, W, O, factor);
        break;
      case LeftUp:
        RampOpacities<false>(values, lo, count, r.a, r.b - 1LL, r.b, W, O, factor);
        break;
      case Trapezoid:
        // With sharpness 1, c equals a and this range is empty, so the zero run is never divided
        // by. The falling side is protected likewise when d equals b.
        RampOpacities<true>(values, lo, count, r.a, r.c - 1LL, r.a, r.c - r.a, O, factor);
        ConstantOpacities(values, lo, count, r.c, r.d, O, factor);
        // (v - b) / (d - b): both negative on the falling side.
        RampOpacities<false>(values, lo, count, std::max<long long>(r.d + 1LL, r.a), r.b, r.b, r.b - r.d, O, factor);
        break;
      case RIGHT_UP_FAULT:
        RampOpacities<true>(values, lo, count, r.a, r.b, r.a, W, O, factor);
        // If iCtValueMin lies above the window, b is below a, and the plateau must start at a:
        // level 1000, width 200 and minimum 1300 give b 1200 and a plateau from 1300.
        ConstantOpacities(values, lo, count, std::max<long long>(r.b + 1LL, r.a), iCtValueMax, O, factor);
        break;
      case LEFT_UP_FAULT:
        ConstantOpacities(values, lo, count, iCtValueMin, r.a - 1LL, O, factor);
        RampOpacities<false>(values, lo, count, std::max(r.a, iCtValueMin), r.b - 1LL, r.b, W, O, factor);
        break;
      default:
        break;
    }
    return;
  }
  // Reached by tables with another step or a window of width 0. With other steps the whole table
  // is visited, and OpacityAt returns 0 outside the curve.
  long long iFirst = 0, iLast = count - 1;
  if (step == 1.0) {  // value lo + i at index i
    iFirst = std::max(iFirst, vFirst - lo);
    iLast = std::min(iLast, vLast - lo);
  }
  for (long long i = iFirst; i <= iLast; ++i) {
    const int v = static_cast<int>(std::trunc(static_cast<double>(i) * step + lo));
    const float o = OpacityAt(v, r.a, r.b, r.c, r.d);
    if (o > 0) values[i] = o * factor;
  }
}

// Unlike FillOpacity, this first cuts lo..hi to the data limits and then stretches what is left
// over the whole table. Limits 100..355 over 512 entries give step 0.5, so entry 100 takes value
// 150.
void CVOI2::FillColours(std::uint32_t* colours, int count, int lo, int hi) const {
  if (count <= 0) return;
  const int from = std::max(lo, iCtValueMin);
  const int to = std::min(hi, iCtValueMax);
  const double step = (static_cast<double>(to) - from + 1) / count;
  const Ranges r = GetRanges();
  const int type = iOpacityCurveType;
  // The searches below need a mapping that never falls, hence step > 0, and RampColours needs a
  // positive width. Everything else takes the loop at the end.
  if (iWindowWidth > 0 && step > 0 && type >= RightUp && type <= LEFT_UP_FAULT) {
    // The values painted, then the indexes that map to them (the mapping never falls).
    long long vFirst = std::numeric_limits<long long>::min(), vLast = std::numeric_limits<long long>::max();
    // The open side of a fault type keeps the extreme limit, matching the one-sided checks in
    // ColourAt.
    if (type != LEFT_UP_FAULT) vFirst = r.a;
    if (type != RIGHT_UP_FAULT) vLast = r.b;
    auto value = [&](long long i) { return static_cast<long long>(std::trunc(static_cast<double>(i) * step + from)); };
    long long first = 0, last = count;  // first index with a value >= vFirst
    while (first < last) {
      const long long mid = (first + last) / 2;
      (value(mid) < vFirst ? first = mid + 1 : last = mid);
    }
    // Starting at first keeps end >= first, so an empty range paints nothing. For window 100..200,
    // limits 100..355 and 512 entries, first is 0 and end is 202: entry 201 still maps to 200,
    // entry 202 to 201.
    long long end = first, stop = count;  // first index with a value > vLast
    while (end < stop) {
      const long long mid = (end + stop) / 2;
      (value(mid) <= vLast ? end = mid + 1 : stop = mid);
    }
    // Past its window a RIGHT_UP_FAULT curve has t above 1, and before it a LEFT_UP_FAULT curve
    // has t below 0; each needs only its own clamp.
    if (type == RIGHT_UP_FAULT)
      RampColours<1>(colours, first, end - 1, from, step, r.a, iWindowWidth, aucColor);
    else if (type == LEFT_UP_FAULT)
      RampColours<2>(colours, first, end - 1, from, step, r.a, iWindowWidth, aucColor);
    else
      RampColours<0>(colours, first, end - 1, from, step, r.a, iWindowWidth, aucColor);
    return;
  }
  // Handles width 0, unknown types and limits that leave no values, one entry at a time through
  // ColourAt.
  for (long long i = 0; i < count; ++i) {
    const int v = static_cast<int>(std::trunc(static_cast<double>(i) * step + from));
    std::uint32_t colour = 0;
    if (ColourAt(v, r.a, r.b, colour)) colours[i] = colour;
  }
}

// pos must be 0 for the start or 1 for the end colour; it is not checked.
std::uint32_t CVOI2::GetColour(int pos) const {
  return aucColor[pos] | static_cast<std::uint32_t>(aucColor[2 + pos]) << 8 |
         static_cast<std::uint32_t>(aucColor[4 + pos]) << 16;
}

// Splits the colour with its lowest byte first and drops bits 24 and up: 0x0054E0 at pos 0 stores
// 0xE0, 0x54 and 0 at indexes 0, 2 and 4.
void CVOI2::SetColour(int pos, std::uint32_t colour) {
  aucColor[pos] = static_cast<unsigned char>(colour & 0xFF);
  aucColor[2 + pos] = static_cast<unsigned char>(colour >> 8 & 0xFF);
  aucColor[4 + pos] = static_cast<unsigned char>(colour >> 16 & 0xFF);
}

void CVOI2::WriteXML(CNode& node) const {
  AddValue(node, "iWindowLevel", plat::FormatText("%d", iWindowLevel));
  AddValue(node, "iWindowWidth", plat::FormatText("%d", iWindowWidth));
  AddValue(node, "fWindowSharpness", plat::FormatText("%.15f", static_cast<double>(fWindowSharpness)));
  AddValue(node, "iCtValueMin", plat::FormatText("%d", iCtValueMin));
  AddValue(node, "iCtValueMax", plat::FormatText("%d", iCtValueMax));
  AddValue(node, "iOpacityCurveType", plat::FormatText("%d", iOpacityCurveType));
  AddValue(node, "fOpacity", plat::FormatText("%g", static_cast<double>(fOpacity)));
  AddValue(node, "bIsEnabled", bIsEnabled ? "1" : "0");
  // A fixed text; the real name travels as hex in the next child, which ReadXML prefers.
  AddValue(node, "cstrName", "New VOI");
  AddValue(node, "strhexwstrName", WStringToHexText(strName));
  for (int pos = 0; pos < 2; ++pos) {
    CNode colour("dwColor");
    colour.Attribute("value").AssignValue(plat::FormatText("0X%06X", GetColour(pos)));
    colour.Attribute("pos").SetInt(pos);
    node.AddChild(colour);
  }
}

CNode CVOI2::ToNode() const {
  CNode node("CVOI2");
  WriteXML(node);
  return node;
}

// Absent numeric fields and the enabled flag become 0, while an absent name or colour keeps its
// present value.
void CVOI2::ReadXML(const CNode& node) {
  iWindowLevel = ChildInt(node, "iWindowLevel");
  SetWindowWidth(ChildInt(node, "iWindowWidth"));
  fWindowSharpness = ChildFloat(node, "fWindowSharpness");
  iCtValueMin = ChildInt(node, "iCtValueMin");
  iCtValueMax = ChildInt(node, "iCtValueMax");
  iOpacityCurveType = ChildInt(node, "iOpacityCurveType");
  fOpacity = ChildFloat(node, "fOpacity");
  bIsEnabled = ChildInt(node, "bIsEnabled") != 0;
  // An empty hex name still counts as present; cstrName is used only when the hex child is
  // missing.
  if (const std::string* hex = ChildValue(node, "strhexwstrName"))
    strName = DecodeHexWide(*hex);
  else if (const std::string* name = ChildValue(node, "cstrName"))
    strName = plat::CodePageToWide(*name, plat::CP_ACP);
  // The colours are told apart by their pos attribute, not by their order; positions other than 0
  // and 1 are ignored.
  for (const CNode& child : node.Children()) {
    if (child.GetName() != "dwColor") continue;
    const std::string pos = child.GetAttribute("pos").GetValue();
    const long lPos = std::strtol(pos.c_str(), nullptr, 10);
    const std::string value = child.GetAttribute("value").GetValue();
    // The start colour reads with automatic base ("0X..." is hexadecimal), the end colour as hex.
    if (lPos == 0)
      SetColour(0, static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 0)));
    else if (lPos == 1)
      SetColour(1, static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16)));
  }
}

void CMultiVOI::FillColours(std::vector<std::uint32_t>& colours, int lo, int hi) const {
  const int n = static_cast<int>(colours.size());
  for (auto it = m_vois.rbegin(); it != m_vois.rend(); ++it)
    if (it->bIsEnabled) it->FillColours(colours.data(), n, lo, hi);
}

// Paints in the same order as the colours, but an entry hides those behind it only where its own
// opacity is above 0. Its colour covers its whole range, even where its opacity is 0.
void CMultiVOI::FillOpacities(double* values, int count, int lo, int hi, double factor) const {
  for (auto it = m_vois.rbegin(); it != m_vois.rend(); ++it)
    if (it->bIsEnabled) it->FillOpacity(values, count, lo, hi, factor);
}

bool CMultiVOI::RemoveAt(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_vois.size()) return false;
  m_vois.erase(m_vois.begin() + index);
  // Keeps the selection on the same entry: with 3 selected, removing 1 makes it 2. Removing the
  // selected entry leaves none, which is -1.
  if (index == m_iSelected)
    m_iSelected = -1;
  else if (index < m_iSelected)
    --m_iSelected;
  return true;
}

// Changes which of the two entries wins where they overlap, since position is priority. An index
// out of range changes nothing and returns false.
bool CMultiVOI::Exchange(int i, int j) {
  const auto n = static_cast<int>(m_vois.size());
  if (i < 0 || j < 0 || i >= n || j >= n) return false;
  std::swap(m_vois[static_cast<std::size_t>(i)], m_vois[static_cast<std::size_t>(j)]);
  return true;
}

void CMultiVOI::Clear() {
  m_vois.clear();
  m_iSelected = -1;
}

// Both arrays must hold count elements, and opacity entry i stands for value i. The zeroing is
// needed because the fills leave unreached entries alone.
void CMultiVOI::RebuildTables(std::uint32_t* colours, double* opacities, int count) const {
  if (count <= 0) return;
  std::fill(colours, colours + count, 0u);
  std::fill(opacities, opacities + count, 0.0);
  for (auto it = m_vois.rbegin(); it != m_vois.rend(); ++it)
    if (it->bIsEnabled) it->FillColours(colours, count, 0, count - 1);
  FillOpacities(opacities, count, 0, count - 1, m_fOpacityFactor);
}

CNode CMultiVOI::WriteXML() const {
  CNode node("CMultiVOI");
  int index = 0;
  for (const CVOI2& voi : m_vois) {
    CNode child = voi.ToNode();
    child.Attribute("index").SetInt(index++);
    node.AddChild(child);
  }
  // After the loop, index equals the number of entries written.
  AddValue(node, "iVOICount", plat::FormatText("%d", index));
  return node;
}

CNode CMultiVOI::ToNode() const { return WriteXML(); }

std::string CMultiVOI::ToXmlText() const { return ToNode().WriteXmlString(); }

void CMultiVOI::ReadXML(const CNode& node) {
  Clear();
  (void)ChildInt(node, "iVOICount");  // the children are counted as they come
  // Reused for all children, so an entry without a name or colour takes over that of the entry
  // before it.
  CVOI2 entry;
  for (const CNode& child : node.Children()) {
    if (child.GetName() != "CVOI2") continue;
    entry.ReadXML(child);
    m_vois.push_back(entry);
    // Selects the first enabled entry; with none enabled, the selection stays at -1.
    if (m_iSelected < 0 && entry.bIsEnabled) m_iSelected = static_cast<int>(m_vois.size()) - 1;
  }
}

void CMultiVOI::ReadFromText(const std::string& text) {
  std::istringstream in(text);
  const CNode root(in);
  // Text that fails to parse empties the list instead of keeping the old entries.
  if (root.GetParseResult() != 0) {
    Clear();
    return;
  }
  ReadXML(root);
}
