/*
 * Keeps a linear calibration usable and carries it through XML text. The constructors,
 * SetReliability and ReadXML end in DropUnusableSlope, which replaces a zero or non-finite slope
 * by the neutral calibration. Since the fields are public and can be set directly, the conversions
 * back from densities still go through UsableSlope.
 */
#include "viewer/model/HounsfieldUnits.h"

#include <cmath>
#include <cstdlib>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"

namespace {

bool IsUsableSlope(double slope) { return slope != 0.0 && std::isfinite(slope); }

}  // namespace

CHounsfieldUnits::CHounsfieldUnits(double slope, double intercept) : dSlope(slope), dIntercept(intercept) {
  DropUnusableSlope();
}

CHounsfieldUnits::CHounsfieldUnits(const std::wstring& strXML) { ReadXML(strXML); }

double CHounsfieldUnits::UsableSlope() const { return IsUsableSlope(dSlope) ? dSlope : 1.0; }

void CHounsfieldUnits::DropUnusableSlope() {
  if (IsUsableSlope(dSlope)) return;
  iReliability = 0;
  dSlope = 1.0;
  dIntercept = 0.0;
}

// The intercept cancels out and the sign is dropped: with slope 2 and intercept -1000, width 50
// gives |-900 - (-1000)| = 100.
double CHounsfieldUnits::ToHUWidth(double rawWidth) const {
  return std::fabs((dSlope * rawWidth + dIntercept) - (dSlope * 0 + dIntercept));
}

double CHounsfieldUnits::FromHUWidth(double densityWidth) const {
  const double slope = UsableSlope();
  return std::fabs((densityWidth - dIntercept) / slope - (0 - dIntercept) / slope);
}

BOOL CHounsfieldUnits::Recalibrate(double current, double wanted) {
  if (std::fabs(current - wanted) < 0.000001) return FALSE;
  iReliability = 1;
  // Shifts all densities by the same amount and leaves the slope: current 40, wanted 60 and
  // intercept -1000 give -980.
  dIntercept += wanted - current;
  return TRUE;
}

void CHounsfieldUnits::ResetCalibration() {
  dSlope = 1.0;
  dIntercept = 0.0;
  bPendingResetRequest = FALSE;
}

void CHounsfieldUnits::SetEnabled(BOOL bEnable) {
  bEnabled = bEnable;
  if (!bEnable) {
    iReliability = 0;
    ResetCalibration();
  }
}

void CHounsfieldUnits::SetReliability(int iValue) {
  iReliability = iValue;
  // Runs before the slope check, so the value 0 ends with the neutral slope whatever it was.
  if (iValue == 0) ResetCalibration();
  DropUnusableSlope();
}

std::wstring CHounsfieldUnits::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"CHounsfieldUnits");
  doc.SetAttribute(doc.GetCurrentPos(), L"version", L"1");
  // %g keeps six significant digits, so 1.23456789 is written as 1.23457 and reads back as that.
  // The comparison operator compares this text, so the order and format of the children count
  // there too.
  doc.AddElement(L"dSlope", plat::FormatText(L"%g", dSlope).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"dIntercept", plat::FormatText(L"%g", dIntercept).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"iReliability", plat::FormatText(L"%d", iReliability).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"bEnabled", bEnabled ? L"TRUE" : L"FALSE", XML_ADD_AS_CHILD);
  doc.AddElement(L"bPendingResetRequest", bPendingResetRequest ? L"TRUE" : L"FALSE", XML_ADD_AS_CHILD);
  return doc.GetText();
}

void CHounsfieldUnits::ReadXML(const std::wstring& strText) {
  // Reliability and the enabled flag are not reset here, so they keep their earlier values when
  // the text is rejected or lacks them.
  dSlope = 1.0;
  dIntercept = 0.0;
  bPendingResetRequest = FALSE;
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.IsValidDocument() || !doc.FindElement(L"CHounsfieldUnits")) return;
  if (std::wcstol(doc.GetAttribute(doc.GetCurrentPos(), L"version").c_str(), nullptr, 10) <= 0) return;
  doc.IntoElement();
  // Each child is looked up after the one found before; a missing one leaves its field.
  const auto child = [&doc](const wchar_t* name, std::wstring& text) {
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    if (doc.FindElement(name)) {
      text = doc.GetNodeText(doc.GetCurrentPos());
      return true;
    }
    // Puts the position back after a failed search, so the next child is looked for from the last
    // one found.
    doc.SetPosition(parent, current, 0);
    return false;
  };
  // Accepts "TRUE" in either letter case; other text, such as "1", counts as false.
  const auto isTrue = [](const std::wstring& text) {
    if (text.size() != 4) return false;
    const wchar_t* t = L"TRUE";
    for (std::size_t i = 0; i < 4; ++i) {
      const wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? static_cast<wchar_t>(text[i] - 32) : text[i];
      if (c != t[i]) return false;
    }
    return true;
  };
  std::wstring text;
  if (child(L"dSlope", text)) dSlope = plat::ParseDouble(text);
  if (child(L"dIntercept", text)) dIntercept = plat::ParseDouble(text);
  if (child(L"iReliability", text)) iReliability = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
  if (child(L"bEnabled", text)) bEnabled = isTrue(text) ? TRUE : FALSE;
  if (child(L"bPendingResetRequest", text)) bPendingResetRequest = isTrue(text) ? TRUE : FALSE;
  // Has to come last, because slope and reliability are read separately: slope 0 with reliability
  // 2 ends as slope 1, intercept 0, reliability 0.
  DropUnusableSlope();
}
