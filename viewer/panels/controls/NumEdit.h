// CNumEdit: an edit control holding one number between a minimum and a maximum. It shows values
// with a fixed number of decimals, or (negative decimal places, the start) with as many as the most
// precise value it has shown so far, bounds included: with the default range (the largest finite
// floats) the first validation raises that to 9. Typed characters that would leave the text neither
// a number in range nor a lone sign are refused: the previous value comes back selected and the
// characters typed ahead are dropped. A typed blank is swallowed. Text set by the program or pasted
// is not checked until the next typed character or IsValid.
// Numbers are printed and read in the C locale whatever the process locale. With show messages on,
// every failed validation shows "Given value is out of range.\n" or "Characters must be a
// number.\n" with an error icon through the message-box service.
#pragma once
#include <cfloat>
#include <string>

#include "platform/ui/widgets/Edit.h"

class CNumEdit : public CEdit {
 public:
  // CheckValue results.
  enum { VALID = 0, OUT_OF_RANGE = 1, INVALID_CHAR = 2, MINUS_PLUS = 3 };

  CNumEdit() = default;

  virtual void SetDecimalPlaces(int nPlaces);
  // Adds steps x step to the value, kept in the range, and shows it.
  virtual void ChangeValue(int nSteps);
  virtual float GetDelta();
  virtual void SetDelta(float fDelta);
  virtual void GetRange(float& fMin, float& fMax);
  virtual void SetRange(float fMin, float fMax);
  virtual float GetMin();
  virtual float GetMax();
  virtual void SetMin(float fMin);
  virtual void SetMax(float fMax);
  virtual BOOL GetShowMessages();
  virtual void SetShowMessages(BOOL bShow);
  virtual int CheckValue(const std::wstring& text);
  virtual int IsValid();
  // FALSE (text unchanged) for a value outside the range.
  virtual BOOL SetValue(float fValue);
  // The minimum when the text is not a valid number in range, else the value kept in the range.
  virtual float GetValue();
  // The printf format that shows the value ("%.3f").
  virtual std::wstring GetFormatString(float fValue);

  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;

  int GetDecimalPlaces() const { return m_iDecimalPlaces; }
  int GetLargestDecimalsSeen() const { return m_nLargestDecimals; }

 protected:
  // The value printed with its display format.
  std::wstring FormatValue(float fValue);

  BYTE m_nLargestDecimals = 0;
  BOOL m_bShowMessages = FALSE;
  float m_fDelta = 1.0f;
  float m_fMinValue = -FLT_MAX;
  float m_fMaxValue = FLT_MAX;
  int m_iDecimalPlaces = -1;
};
