/*
 * Builds colour tables for marked voxels and writes them as node trees. The hue spectrum
 * constructor fixes the level count and hue range, then Rebuild computes each level's hue and
 * turns it into RGB. Both WriteXML forms write their own header values and share WriteClut for the
 * table. Changing the public level count does not recolour anything until Rebuild runs.
 */
#include "viewer/proxy/LutForMarking.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nodetree/Node.h"
#include "platform/text/NumberText.h"

namespace {

void AddValue(CNode& node, const char* name, const std::string& text) {
  CNode child(name);
  child.Attribute("value").AssignValue(text);
  node.AddChild(child);
}

// 0x00RRGGBB to red-low order.
std::uint32_t ToColorRef(std::uint32_t rgb) {
  // Swaps the red and blue bytes and keeps green: 0x00FF8000 becomes 0x000080FF.
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

}  // namespace

void CLutForMarking::Assign(const CLutForMarking& other) {
  if (this == &other) return;
  iLevelCountMarked = other.iLevelCountMarked;
  m_rgb = other.m_rgb;
  m_dAlpha = other.m_dAlpha;
}

CNode CLutForMarking::WriteClut() const {
  CNode clut("CLUT");
  AddValue(clut, "iLevelCountMax", plat::FormatText("%d", kEntries));
  // The level count is a public field, so it is clamped here to keep the loop inside the arrays:
  // 300 writes levels 0 to 255.
  const int last = std::clamp(iLevelCountMarked, 0, kEntries - 1);
  for (int k = 0; k <= last; ++k) {
    CNode item("ITEM");
    item.Attribute("crColor").AssignValue(plat::FormatText("0X%08X", ToColorRef(m_rgb[k])));
    item.Attribute("fAlpha").AssignValue(plat::FormatText("%g", m_dAlpha[k]));
    item.Attribute("iLevel").AssignValue(plat::FormatText("%d", k));
    clut.AddChild(item);
  }
  return clut;
}

CNode CLutForMarking::WriteXML() const {
  CNode root("CLutForMarking");
  AddValue(root, "iVersion", "1");
  AddValue(root, "strName", "CLutForMarking");
  AddValue(root, "iLevelCountMarked", plat::FormatText("%d", iLevelCountMarked));
  root.AddChild(WriteClut());
  return root;
}

CLutForMarkingHueSpectrum::CLutForMarkingHueSpectrum(int nLevels, float fHueStart, float fHueEnd)
    : m_fHueStart(fHueStart), m_fHueEnd(fHueEnd) {
  // 255 is the top because level 0 is kept for unmarked voxels. With 0 levels Rebuild's loop does
  // not run, so HueOfLevel never divides by zero from there.
  iLevelCountMarked = std::clamp(nLevels, 0, kEntries - 1);
  Rebuild();
}

void CLutForMarkingHueSpectrum::Assign(const CLutForMarking& other) {
  CLutForMarking::Assign(other);
  // From a table that is no hue spectrum only levels and colours are taken; the own hues stay, and
  // a later Rebuild would replace the copied colours with them.
  if (const auto* pHue = dynamic_cast<const CLutForMarkingHueSpectrum*>(&other)) {
    m_fHueStart = pHue->m_fHueStart;
    m_fHueEnd = pHue->m_fHueEnd;
  }
}

float CLutForMarkingHueSpectrum::HueOfLevel(int k) const {
  // Needs a level count other than 0. The ramp may fall: 300 to 180 over 4 levels steps by -30, so
  // level 1 is 270 and level 4 is 180.
  const float step = (m_fHueEnd - m_fHueStart) / static_cast<float>(iLevelCountMarked);
  return m_fHueStart + static_cast<float>(k) * step;
}

void CLutForMarkingHueSpectrum::Rebuild() {
  // Entries above the level count keep their old values, which matters if the count was lowered.
  for (int k = 1; k <= iLevelCountMarked; ++k) {
    float hue = HueOfLevel(k);
    // Unfolded, 360 would give sector 6 and fall into the default case with q = 1, making magenta
    // instead of red.
    if (hue == 360.0f) hue = 0.0f;
    const float h = hue / 60.0f;
    const int sector = static_cast<int>(h);
    const float f = h - static_cast<float>(sector);
    const float q = 1.0f - f;
    float r = 0, g = 0, b = 0;
    // Each sector spans 60 degrees, with one channel full, one zero and one moving by f or q. Hue
    // 90 gives sector 1 and q = 0.5, hence red 127, green 255, blue 0: 0x7FFF00.
    switch (sector) {
      case 0: r = 1, g = f, b = 0; break;
      case 1: r = q, g = 1, b = 0; break;
      case 2: r = 0, g = 1, b = f; break;
      case 3: r = 0, g = q, b = 1; break;
      case 4: r = f, g = 0, b = 1; break;
      default: r = 1, g = 0, b = q; break;
    }
    auto channel = [](float x) { return static_cast<std::uint32_t>(x * 255.0f) & 0xFFu; };
    m_rgb[k] = channel(r) << 16 | channel(g) << 8 | channel(b);
    m_dAlpha[k] = 1.0;
  }
}

// The Rgb, Cool and Rainbow variants inherit this form, so their output carries the same names and
// differs by hues and colours.
CNode CLutForMarkingHueSpectrum::WriteXML() const {
  CNode root("CLutForMarkingHueSpectrum");
  AddValue(root, "iVersion", "1");
  AddValue(root, "strName", "CLutForAirway");
  AddValue(root, "iLevelCountMarked", plat::FormatText("%d", iLevelCountMarked));
  AddValue(root, "fAS", plat::FormatText("%g", static_cast<double>(m_fHueStart)));
  AddValue(root, "fAE", plat::FormatText("%g", static_cast<double>(m_fHueEnd)));
  root.AddChild(WriteClut());
  return root;
}
