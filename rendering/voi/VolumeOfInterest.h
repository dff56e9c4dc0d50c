// Volumes of interest: how one band of CT values is shown in the volume rendering (a window with
// an opacity curve, CT limits, an opacity, a colour ramp, a name), and ordered lists of them with
// their node form and their two 8000-entry tables. Colours travel as 0x00BBGGRR (red in the lowest
// byte). Shared by the rendering engine and the viewer's document; no rendering code.
//
//   CMultiVOI list;
//   list.InsertFront(CVOI2());                      // a new VOI: level 3999, width 199, type 3
//   std::vector<std::uint32_t> colours(8000);
//   std::vector<double> opacities(8000);
//   list.RebuildTables(colours.data(), opacities.data(), 8000);  // CT value i at index i
//   std::string text = list.ToXmlText();            // "<?xml ...?>\n<CMultiVOI>..." (Shift_JIS)
//
// Window widths: the full constructor, SetWindowWidth and ReadXML take a width of 0 or less as 1,
// so no ramp divides by zero; a width set directly on the field is used as it is (a ramp over a
// width of 0 then gives the start colour and opacity 0 at the level).
// Opacities are computed in single precision and multiplied by the factor in double precision.
// Not thread-safe; a list is read by one thread at a time.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "rendering/voi/VoiHitTest.h"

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
  // An enabled entry; colours as 0x00BBGGRR.
  CVOI2(int iLevel, int iWidth, float fSharpness, int iCurveType, float fOpacityValue, std::uint32_t crLeft,
        std::uint32_t crRight, std::wstring name, int iCtMin, int iCtMax);
  CVOI2(const CVOI2&) = default;
  CVOI2& operator=(const CVOI2&) = default;
  virtual ~CVOI2() = default;

  // A width of 0 or less becomes 1.
  void SetWindowWidth(int iWidth) { iWindowWidth = iWidth > 0 ? iWidth : 1; }

  Ranges GetRanges() const;
  // Opacity at CT value v; 0 outside the curve and for an unknown curve type.
  float OpacityAt(int v, int a, int b, int c, int d) const;
  // Colour at CT value v on the ramp from colour 0 to colour 1; false when v lies outside the
  // curve's colour range.
  bool ColourAt(int v, int a, int b, std::uint32_t& rColour) const;
  // Opacity of the values lo + i (hi - lo + 1) / count (truncated) times factor into values[i],
  // for the entries whose opacity is above 0; the others keep their content.
  void FillOpacity(double* values, int count, int lo, int hi, double factor) const;
  // Colours of this entry's CT range within lo..hi spread over the count entries (index i takes
  // value max(lo, cmin) + i (span / count), truncated); entries outside the curve keep theirs.
  void FillColours(std::uint32_t* colours, int count, int lo, int hi) const;

  // Colour pos (0 start of the ramp, 1 its end) as 0x00BBGGRR.
  std::uint32_t GetColour(int pos) const;
  void SetColour(int pos, std::uint32_t colour);

  // The opacity curve as a polyline in (data level, opacity), by curve type; empty for an unknown
  // type (VoiHitTest.cpp).
  std::vector<CVOIPointF> GetOpacityCurveOutline() const;

  // Adds the "CVOI2" children (each value in the attribute "value") to the node.
  void WriteXML(CNode& node) const;
  // The "CVOI2" node of WriteXML.
  CNode ToNode() const;
  // Reads a "CVOI2" node: numbers as base-10 integers and C-locale floats, an absent number as 0
  // (flag false), the name from strhexwstrName, else cstrName (CP932), else kept; colours of pos 0
  // and 1 (other positions ignored), absent ones kept.
  void ReadXML(const CNode& node);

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
  static constexpr int kTableSize = 8000;  // CT values 0..7999

  void InsertFront(const CVOI2& voi) { m_vois.push_front(voi); }
  void Add(const CVOI2& voi) { m_vois.push_back(voi); }
  std::size_t GetCount() const { return m_vois.size(); }
  const CVOI2& operator[](std::size_t i) const { return m_vois[i]; }
  CVOI2& operator[](std::size_t i) { return m_vois[i]; }
  // Every entry goes and the selection becomes -1; the factor stays.
  void Clear();
  // Removes the entry; removing the selected entry clears the selection, removing one before it
  // keeps the selection on its entry. False for an index outside the list.
  bool RemoveAt(int index);
  // Exchanges two entries (the selection stays at its index); false, nothing changed, when either
  // index lies outside the list.
  bool Exchange(int i, int j);

  int GetSelectedIndex() const { return m_iSelected; }
  void SetSelectedIndex(int index) { m_iSelected = index; }
  // The point, segment and area tests of the entry at the index against (x, y) with the
  // tolerances; all 0 for an index outside the list (VoiHitTest.cpp).
  CVOIHitRecord HitTest(int index, float x, float y, float tx, float ty) const;
  float GetOpacityFactor() const { return m_fOpacityFactor; }
  void SetOpacityFactor(float factor) { m_fOpacityFactor = factor; }

  // Colours of the enabled VOIs into the array, the last VOI first, so the first one wins where
  // they overlap. Each VOI spreads its CT range within lo..hi over the whole array.
  void FillColours(std::vector<std::uint32_t>& colours, int lo, int hi) const;
  // Opacities of the enabled VOIs, the last first (CVOI2::FillOpacity).
  void FillOpacities(double* values, int count, int lo, int hi, double factor) const;
  // Both tables from nothing: zeros, then the colours and the opacities (times the list's factor)
  // of CT values 0..count-1.
  void RebuildTables(std::uint32_t* colours, double* opacities, int count) const;

  // "CMultiVOI": the entries as "CVOI2" children with their "index", then "iVOICount".
  CNode WriteXML() const;
  CNode ToNode() const;
  // The node's XML document text (Shift_JIS), written under the node's lock.
  std::string ToXmlText() const;
  // Clear, then every child named "CVOI2" in order, read into one reused entry (level 3999, width
  // 199, type 3, opacity 1, white, enabled, unnamed at first), so an entry without colours or name
  // takes those of the one before. The first enabled entry read becomes the selected one.
  void ReadXML(const CNode& node);
  // Parses the XML text and reads its root; text that does not parse leaves the list empty.
  void ReadFromText(const std::string& text);

 private:
  std::deque<CVOI2> m_vois;
  int m_iSelected = -1;
  float m_fOpacityFactor = 1.0f;
};
