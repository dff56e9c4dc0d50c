/*
 * Computes the angle between two segments and writes it, with its complement to 360, into the
 * label; drawing is passed on to DrawChain.
 */
#include "viewer/model/Angle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"

IMPLEMENT_SERIAL(CAngle, CLine2D, 0)

namespace {

const plat::ui::NeutralTexts kAngleTexts{{IDS_ANGLE_UNIT, L"deg. "}};

constexpr double kAnglePi = 3.141592653589793;

// Narrows the format character by character, so it has to be plain ASCII.
std::wstring AngleNumber(const std::wstring& format, double value) {
  const std::string text = plat::FormatDouble(std::string(format.begin(), format.end()).c_str(), value);
  return std::wstring(text.begin(), text.end());
}

}  // namespace

void CAngle::UpdateLabel() {
  if (!IsComplete()) return;
  const C3DVectorD u = m_vertices[1] - m_vertices[0];
  const C3DVectorD v = m_vertices[3] - m_vertices[2];
  const double lengths = u.Length() * v.Length();
  // The negated test also catches a NaN length, and it keeps the division below from dividing by
  // zero.
  if (!(lengths > 0)) {
    m_dValue = 0;
    m_strLabel.clear();
    return;
  }
  // Rounding can carry the cosine of parallel segments just past ±1.
  const double cosine = std::clamp(u.Dot(v) / lengths, -1.0, 1.0);
  // Directions (1,0,0) and (-1,1,0) have cosine -0.707, so acos gives 135 degrees, the value is 45
  // and the label's second number is 315.
  const double value = 180.0 - std::acos(cosine) * 180.0 / kAnglePi;
  m_dValue = value;
  std::wstring unit;
  if (!plat::ui::LoadString(IDS_ANGLE_UNIT, unit)) unit = L"deg. ";
  const std::wstring format = GetValueFormat();
  m_strLabel = L" " + AngleNumber(format, value) + unit + AngleNumber(format, 360.0 - value) + unit;
}

void CAngle::DrawShape(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale,
                       CDC* pDC, BOOL bHandles, const C2DVectorD* pOffset) {
  DrawChain(nFirst, nLast, rop2, plane, scale, pDC, bHandles, pOffset, 1);
}
