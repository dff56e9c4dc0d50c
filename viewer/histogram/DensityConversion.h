// CDensityConversion: the mapping of a data level (a voxel value) to a grey level. A straight line
// through the pivot (iDataLevel, iGrayLevel) with slope fSlope, clipped to the window
// iMinDataLevel .. iMaxDataLevel (below it 0, above it 65535) and then clamped to the grey range;
// eConvertMode 1 replaces the line by a logarithmic curve, 2 by the identity, any other value gives 0
// before the clamp. Results truncate toward zero (the line adds 0.5 first); a result that does not
// fit an int becomes INT_MIN, as the processor converts, and so clamps to the lowest grey level.
// The logarithmic mode gives 0 while iMaxDataLevel is 1 or less, or the window is empty.
// Window getters report data levels: the Limited/Unlimited forms use where the line leaves the grey
// range, the plain forms also the window; a slope below 1e-6 in size uses the window alone.
// Setters clamp or ignore out-of-range arguments and never fail. The overflow and underflow colours
// are shared by every instance. WriteXML / ReadXML give and take the "DensityConversion" element
// with its children in a fixed order; ReadXML starts from the full range, keeps the last parsed
// text and document process-wide (parsing an equal text once) and leaves a colour alone when its
// child is missing. User-interface thread only.
#pragma once
#include <string>

#include "platform/ui/core/WinGeometry.h"
#include "platform/wintypes.h"

class CDensityConversion {
 public:
  CDensityConversion(int nMinGrayLevel, int nMaxGrayLevel, int nLowerDataLimit, int nUpperDataLimit);
  CDensityConversion(const CDensityConversion& newDenConv);
  CDensityConversion& operator=(const CDensityConversion& other);
  virtual ~CDensityConversion() = default;

  // Every field but the log channel.
  void Assign(const CDensityConversion& other);

  int DataToGray(int iData) const;

  int GetWindowLevel() const;
  int GetWindowLevelUnlimited() const;
  int GetWindowWidth() const;
  int GetWindowWidthLimited() const;

  void ResetToFullRange();
  // x a data level, y a grey level; a point on the pivot's data level changes nothing.
  void SetSlopeThroughPoint(const POINT& pt);
  void SetPivot(int iData, int iGray);
  void SetMinDataLevel(int iValue);
  void SetMaxDataLevel(int iValue);
  void SetWindowLevel(int iLevel);
  void SetWindowWidth(int iWidth);

  void ReadXML(const std::wstring& strText);
  std::wstring WriteXML() const;

  int iDataLevel = 0;  // pivot
  int iGrayLevel = 0;
  double fSlope = 0;   // grey levels per data level; negative for a falling line
  int iMinDataLevel = 0;  // window
  int iMaxDataLevel = 0;
  int iLowerDataLimit = 0;  // what the volume can hold
  int iUpperDataLimit = 0;
  int iMinGrayLevel = 0;
  int iMaxGrayLevel = 0;
  int eConvertMode = 0;  // 0 linear, 1 logarithmic, 2 identity
  bool bShowUnderflow = false;
  bool bShowOverflow = false;

  static COLORREF crOverflow;   // initially RGB(255, 170, 255)
  static COLORREF crUnderflow;  // initially RGB(170, 255, 255)

 private:
  void UpdateLogFactor();

  int m_iLogChannel = -1;
  double m_dLogFactor = 0;  // iMaxGrayLevel / ln(max(1, iMinDataLevel) / iMaxDataLevel), or 0
};
