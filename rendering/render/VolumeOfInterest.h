// Volumes of interest: how one band of CT values is shown in the volume rendering (a window with
// an opacity curve, CT limits, an opacity, a colour ramp, a name), and ordered lists of them with
// their node form. Colours travel as 0x00BBGGRR (red in the lowest byte).
//
//   CMultiVOI list;
//   list.InsertFront(CVOI2());                      // a new VOI: level 3999, width 199, type 3
//   std::vector<std::uint32_t> colours(8000, 0);
//   list.FillColours(colours, 0, 7999);             // colour of CT value i at index i
//   std::string text = list.ToXmlText();            // "<?xml ...?>\n<CMultiVOI>..."
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CNode;

class CVOI2 {
 public:
  // Opacity curve types.
  enum : std::int32_t { RightUp = 0, LeftUp = 1, Trapezoid = 2, RIGHT_UP_FAULT = 3, LEFT_UP_FAULT = 4 };

  // The window a..b of the curve and, for the trapezoid, its flat part c..d (a and b elsewhere).
  struct Ranges {
    int a = 0, b = 0, c = 0, d = 0;
  };

  CVOI2() = default;
  CVOI2(const CVOI2&) = default;
  CVOI2& operator=(const CVOI2&) = default;
  virtual ~CVOI2() = default;

  Ranges GetRanges() const;
  // Opacity at CT value v; 0 outside the curve and for an unknown curve type.
  float OpacityAt(int v, int a, int b, int c, int d) const;
  // Colour at CT value v on the ramp from colour 0 to colour 1; false when v lies outside the
  // curve's colour range.
  bool ColourAt(int v, int a, int b, std::uint32_t& rColour) const;
  // Opacity of the values lo + i (hi - lo + 1) / count (truncated) times factor into values[i],
  // for the entries whose opacity is above 0; the others keep their content.
  void FillOpacity(double* values, int count, int lo, int hi, double factor) const;

  // Colour pos (0 start of the ramp, 1 its end) as 0x00BBGGRR.
  std::uint32_t GetColour(int pos) const;
  void SetColour(int pos, std::uint32_t colour);

  // The "CVOI2" node: one child per value, each value in the attribute "value".
  CNode ToNode() const;

  std::int32_t iWindowLevel = 3999;
  std::int32_t iWindowWidth = 199;
  float fWindowSharpness = 0.0f;
  std::int32_t iCtValueMin = 0;
  std::int32_t iCtValueMax = 7999;
  std::int32_t iOpacityCurveType = RIGHT_UP_FAULT;
  float fOpacity = 1.0f;
  unsigned char aucColor[6] = {255, 255, 255, 255, 255, 255};  // red0, red1, green0, green1, blue0, blue1
  bool bIsEnabled = true;
  std::wstring strName;
};

class CMultiVOI {
 public:
  void InsertFront(const CVOI2& voi) { m_vois.push_front(voi); }
  std::size_t GetCount() const { return m_vois.size(); }
  const CVOI2& operator[](std::size_t i) const { return m_vois[i]; }

  // Colours of the enabled VOIs into the array, the last VOI first, so the first one wins where
  // they overlap. Each VOI spreads its CT range within lo..hi over the whole array.
  void FillColours(std::vector<std::uint32_t>& colours, int lo, int hi) const;
  // Opacities of the enabled VOIs, the last first (CVOI2::FillOpacity).
  void FillOpacities(double* values, int count, int lo, int hi, double factor) const;

  // "CMultiVOI": the entries as "CVOI2" children with their "index", then "iVOICount".
  CNode ToNode() const;
  // The node's XML document text, written under the node's lock.
  std::string ToXmlText() const;

 private:
  std::deque<CVOI2> m_vois;
};
