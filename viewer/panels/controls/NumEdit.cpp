/*
 * Keeps an edit control's text a number within a range. CheckValue classifies the text, and
 * GetValue and OnChar rely on it through IsValid; SetValue and the bounds check both print through
 * FormatValue, so values and limits share one format. In automatic precision that formatting also
 * changes state, as GetFormatString raises the largest decimal count seen.
 */
#include "viewer/panels/controls/NumEdit.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"

namespace {

// As sscanf(text, "%f%s") == 1: one number, white space around it, nothing else.
bool ReadOneNumber(const std::wstring& text, float& fValue) {
  const std::string narrow = plat::ToUtf8(text);
  const char* p = narrow.c_str();
  char* end = nullptr;
  const float f = strtof_l(p, &end, plat::ClassicLocale());
  // No digits were consumed, as with empty text or a lone sign; fValue keeps its old content on
  // any failure.
  if (end == p) return false;
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return false;
  fValue = f;
  return true;
}

}  // namespace

void CNumEdit::SetDecimalPlaces(int nPlaces) { m_iDecimalPlaces = nPlaces; }

void CNumEdit::ChangeValue(int nSteps) {
  // Clamped first because SetValue refuses values outside the range: 9.5 plus two steps of 1 with
  // a maximum of 10 shows 10.
  const float fValue = std::clamp(GetValue() + static_cast<float>(nSteps) * m_fDelta, m_fMinValue, m_fMaxValue);
  SetValue(fValue);
}

float CNumEdit::GetDelta() { return m_fDelta; }
void CNumEdit::SetDelta(float fDelta) { m_fDelta = fDelta; }

void CNumEdit::GetRange(float& fMin, float& fMax) {
  fMin = m_fMinValue;
  fMax = m_fMaxValue;
}

void CNumEdit::SetRange(float fMin, float fMax) {
  m_fMinValue = fMin;
  m_fMaxValue = fMax;
}

float CNumEdit::GetMin() { return m_fMinValue; }
float CNumEdit::GetMax() { return m_fMaxValue; }
void CNumEdit::SetMin(float fMin) { m_fMinValue = fMin; }
void CNumEdit::SetMax(float fMax) { m_fMaxValue = fMax; }
BOOL CNumEdit::GetShowMessages() { return m_bShowMessages; }
void CNumEdit::SetShowMessages(BOOL bShow) { m_bShowMessages = bShow; }

std::wstring CNumEdit::GetFormatString(float fValue) {
  // The percent sign goes in as a character, so 3 places yield "%.3f".
  if (m_iDecimalPlaces >= 0) return plat::FromUtf8(plat::FormatText("%c.%df", '%', m_iDecimalPlaces));
  const std::string shown = plat::FormatText("%G", static_cast<double>(fValue));
  if (const auto dot = shown.find('.'); dot != std::string::npos) {
    const auto decimals = shown.size() - dot - 1;  // an exponent part counts too
    // The count grows and is not lowered here: after 0.125 has raised it to 3, the value 2 shows
    // as "2.000". The default maximum prints as "3.40282E+38", whose 9 characters after the dot
    // make it 9.
    if (decimals > m_nLargestDecimals) m_nLargestDecimals = static_cast<BYTE>(decimals);
  }
  return plat::FromUtf8(plat::FormatText("%%.%df", static_cast<int>(m_nLargestDecimals)));
}

std::wstring CNumEdit::FormatValue(float fValue) {
  const std::string format = plat::ToUtf8(GetFormatString(fValue));
  return plat::FromUtf8(plat::FormatDouble(format.c_str(), static_cast<double>(fValue)));
}

int CNumEdit::CheckValue(const std::wstring& text) {
  // The bounds as the user sees them.
  int nResult = VALID;
  float fMax = m_fMaxValue;
  float fMin = m_fMinValue;
  // Limits are compared as printed: with 3 decimals a minimum of 0.1234 shows as 0.123, so typing
  // 0.123 is accepted.
  if (!ReadOneNumber(FormatValue(m_fMaxValue), fMax)) nResult = INVALID_CHAR;
  if (!ReadOneNumber(FormatValue(m_fMinValue), fMin)) nResult = INVALID_CHAR;

  float fValue = 0;
  if (text.size() == 1 && (text[0] == L'+' || text[0] == L'-'))
    nResult = MINUS_PLUS;
  else if (!ReadOneNumber(text, fValue))
    nResult = INVALID_CHAR;
  else if (fValue > fMax || fValue < fMin)
    nResult = OUT_OF_RANGE;

  if (m_bShowMessages && (nResult == OUT_OF_RANGE || nResult == INVALID_CHAR))
    AfxMessageBox(nResult == OUT_OF_RANGE ? L"Given value is out of range.\n" : L"Characters must be a number.\n",
                  MB_OK | MB_ICONERROR);
  return nResult;
}

int CNumEdit::IsValid() { return CheckValue(GetWindowText()); }

BOOL CNumEdit::SetValue(float fValue) {
  if (fValue < m_fMinValue || fValue > m_fMaxValue) return FALSE;
  SetWindowText(FormatValue(fValue));
  return TRUE;
}

float CNumEdit::GetValue() {
  // A lone sign also counts as not valid here and reads as the minimum. With messages on, this
  // check can open a message box.
  if (IsValid() != VALID) return m_fMinValue;
  float fValue = 0;
  ReadOneNumber(GetWindowText(), fValue);
  // Needed because the check used rounded limits: 0.123 passes against a minimum of 0.1234 and is
  // raised to it here.
  return std::clamp(fValue, m_fMinValue, m_fMaxValue);
}

void CNumEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == L' ') return;
  // Must be read before the base class inserts the character, since it is what a refused key
  // restores.
  const float fOld = GetValue();
  CEdit::OnChar(nChar, nRepCnt, nFlags);
  switch (IsValid()) {
    case VALID: {
      float fNew = 0;
      ReadOneNumber(GetWindowText(), fNew);
      GetFormatString(fNew);  // in automatic precision the typed value counts
      break;
    }
    case MINUS_PLUS: break;  // a sign waiting for its digits
    default:
      SetValue(fOld);
      // With everything selected, the next key replaces the restored value; dropping the queued
      // characters keeps typing ahead from doing that at once.
      SetSel(0, -1);
      ScrollCaret();
      DiscardQueuedCharacters();
      break;
  }
}
