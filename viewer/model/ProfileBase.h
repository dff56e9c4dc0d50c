// CProfileBase: the annotations whose image values the profile window shows (the line shapes and
// the rectangle family). It adds the profile data (32-bit values, so a histogram bin never wraps),
// the bin window that maps raw 16-bit image values to data values (InitBinWindow, GetBin), the mean
// and deviation of the last computation (data-value units), and the operations through which the
// image window asks for the outline in image pixels, has the profile computed and lets the profile
// window know. Run-time class "CProfileBase" (schema 0); its type name stays "CAnnotationBase".
//   GetOutlinePoints: nothing for an unfinished shape; otherwise GetImagePoints rounded half away
//   from zero.
//   NotifyProfileWindow: sends (bSend) or posts WMU_NOTIFY_SELECTED with wParam = this object to the
//   registered profile window when its handle names a living window; otherwise nothing.
//   UI thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui/core/CmdTarget.h"
#include "viewer/model/AnnotationBase.h"

// A 16-bit image of an image window: pixel (x, y) is pBuffer[y × iRowLength + x] for x in
// [iFirstColumn, iLastColumn] and y in [iFirstRow, iLastRow].
struct CImage16View {
  const std::uint16_t* pBuffer = nullptr;
  int iRowLength = 0;
  int iFirstColumn = 0;
  int iLastColumn = -1;
  int iFirstRow = 0;
  int iLastRow = -1;
};

// The same for a 32-bit colour image.
struct CImage32View {
  const std::uint32_t* pBuffer = nullptr;
  int iRowLength = 0;
  int iFirstColumn = 0;
  int iLastColumn = -1;
  int iFirstRow = 0;
  int iLastRow = -1;
};

// The bin window of a profile.
struct CBinWindow {
  std::int32_t nBins = -1;
  std::int16_t sLowerBound = -1;
  std::int16_t sUpperBound = -1;
  std::uint16_t usLowerBoundBin = 0;
  std::uint16_t usUpperBoundBin = 0;
  double dScale = 0;
  std::int32_t bInverted = 0;
  std::uint16_t usWidth = 0;
};

// The profile window registers its handle while it exists (null when none).
void SetProfileWindowHandle(HWND hWnd);
HWND GetProfileWindowHandle();

class CProfileBase : public CAnnotationBase {
  DECLARE_SERIAL(CProfileBase)

 public:
  CProfileBase() = default;
  CProfileBase(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
               const std::wstring& strMeta)
      : CAnnotationBase(normal, point, strVolumeState, strMeta) {}
  ~CProfileBase() override = default;

  virtual void GetOutlinePoints(const C3DSlicePlane& plane, std::vector<CPoint>& points);
  virtual void GetImagePoints(const C3DSlicePlane&, std::vector<C2DVectorD>&) {}
  virtual void ComputeColorProfile(const C3DSlicePlane&, const CImage32View&, BOOL) {}
  virtual void ComputeProfile(const C3DSlicePlane&, const CImage16View&, std::uint16_t, std::int16_t, BOOL, BOOL) {}
  virtual void NotifyProfileWindow(BOOL bSend);
  virtual BOOL HasProfile() const { return FALSE; }

  void InitBinWindow(int nBins, std::uint16_t usWidth, std::int16_t sLevel, BOOL bInverted);
  // trunc(value × scale), limited to [0, bin count].
  int GetBin(std::uint16_t usValue) const;

  const std::vector<std::uint32_t>& GetProfileData() const { return m_profileData; }
  const CBinWindow& GetBinWindow() const { return m_binWindow; }
  double GetMean() const { return m_dMean; }
  double GetDeviation() const { return m_dDeviation; }

 protected:
  std::vector<std::uint32_t> m_profileData;
  CBinWindow m_binWindow;
  double m_dMean = 0;
  double m_dDeviation = 0;
};
