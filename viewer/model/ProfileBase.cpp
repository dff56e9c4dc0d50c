/*
 * Connects annotations to the profile window and maps 16-bit image values to profile bins. The
 * window handle is one global shared by all profile objects. InitBinWindow sets the scale that
 * GetBin uses; until it has run, GetBin returns 0 for every value.
 */
#include "viewer/model/ProfileBase.h"

#include "viewer/model/WinMath.h"

#include <algorithm>
#include <cmath>

#include "viewer/core/RegisteredMessages.h"

IMPLEMENT_SERIAL(CProfileBase, CAnnotationBase, 0)

namespace {

HWND g_hProfileWindow = nullptr;



}  // namespace

void SetProfileWindowHandle(HWND hWnd) { g_hProfileWindow = hWnd; }
HWND GetProfileWindowHandle() { return g_hProfileWindow; }

void CProfileBase::GetOutlinePoints(const C3DSlicePlane& plane, std::vector<CPoint>& points) {
  if (!IsComplete()) return;
  std::vector<C2DVectorD> image;
  GetImagePoints(plane, image);
  points.resize(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) points[i] = CPoint(model::RoundTo<int>(image[i].x), model::RoundTo<int>(image[i].y));
}

void CProfileBase::NotifyProfileWindow(BOOL bSend) {
  const HWND hWnd = g_hProfileWindow;
  if (!hWnd || !IsWindow(hWnd)) return;
  // The receiver must read wParam as a C3DObjectBase pointer, the type cast to here. A posted
  // message arrives later, so this object must still exist then.
  const auto wParam = reinterpret_cast<WPARAM>(static_cast<C3DObjectBase*>(this));
  if (bSend)
    SendMessageW(hWnd, WMU_NOTIFY_SELECTED, wParam, 0);
  else
    PostMessageW(hWnd, WMU_NOTIFY_SELECTED, wParam, 0);
}

void CProfileBase::InitBinWindow(int nBins, std::uint16_t usWidth, std::int16_t sLevel, BOOL bInverted) {
  CBinWindow& w = m_binWindow;
  w.nBins = nBins;
  w.dScale = nBins / 65535.0;
  w.usLowerBoundBin = 0;
  const auto half = static_cast<std::uint16_t>(usWidth >> 1);
  // Width 400, level 100 and 256 bins give bounds -100 and 300; the lower bin is then 100 · 256 /
  // 400 = 64 and the upper 300 · 256 / 400 = 192.
  w.sLowerBound = static_cast<std::int16_t>(static_cast<std::uint16_t>(sLevel) - half);
  w.sUpperBound = static_cast<std::int16_t>(static_cast<std::uint16_t>(sLevel) + half);
  if (w.sLowerBound < 0)
    w.usLowerBoundBin = static_cast<std::uint16_t>(std::clamp(model::MulDivTo<int>(-w.sLowerBound, nBins, usWidth), 0, nBins));
  w.usUpperBoundBin = static_cast<std::uint16_t>(nBins);
  if (w.sUpperBound > nBins)
    w.usUpperBoundBin = static_cast<std::uint16_t>(std::clamp(model::MulDivTo<int>(w.sUpperBound, nBins, usWidth), 0, nBins));
  w.bInverted = bInverted;
  w.usWidth = usWidth;
}

int CProfileBase::GetBin(std::uint16_t usValue) const {
  const double bin = std::trunc(usValue * m_binWindow.dScale);
  // The result can equal nBins, so an array indexed by it needs nBins + 1 entries. The max keeps
  // the limits of clamp in order while nBins is still -1.
  return static_cast<int>(std::clamp(bin, 0.0, double(std::max(0, m_binWindow.nBins))));
}
