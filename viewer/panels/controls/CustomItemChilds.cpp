/*
 * Keeps three numbers, their child rows and the text of the parent row in step. Each child holds a
 * pointer to one of the parent's numbers, so an edit writes straight into the parent. The child's
 * callback then formats all three numbers and passes the text to OnValueChanged, which updates the
 * row and reports the change.
 */
#include "viewer/panels/controls/CustomItemChilds.h"

#include <QLineEdit>

#include "platform/text/NumberText.h"

CBoundNumberChild::CBoundNumberChild(const std::wstring& caption, double* pValue, std::wstring format,
                                     std::function<void()> onChanged)
    : CXTPPropertyGridItemDouble(caption, *pValue),
      m_pValue(pValue),
      m_strFormat(std::move(format)),
      m_onChanged(std::move(onChanged)) {}

std::wstring CBoundNumberChild::GetValue() const { return plat::FormatText(m_strFormat.c_str(), *m_pValue); }

void CBoundNumberChild::SetValue(const std::wstring& value) {
  wchar_t* end = nullptr;
  const double v = plat::ParseDouble(value.c_str(), &end);
  // An end pointer still at the start means no number was read: the old number stays and the
  // callback is not run.
  if (end == value.c_str()) return;
  *m_pValue = v;
  if (m_onChanged) m_onChanged();
}

bool CBoundNumberChild::CommitEditor(QWidget* pEditor) {
  if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) SetValue(pLine->text().toStdWString());
  return false;  // the parent has reported
}

CCustomItemChilds::CCustomItemChildsPad::CCustomItemChildsPad(const std::wstring& caption, CCustomItemChilds* pOwner,
                                                              double* pValue, std::wstring format)
    : CBoundNumberChild(caption, pValue, std::move(format), [pOwner] { pOwner->OnValueChanged(pOwner->FormatValues()); }) {}

CCustomItemChilds::CCustomItemChilds(const std::wstring& caption, double x, double y, double z,
                                     std::wstring valueFormat, std::wstring childFormat,
                                     const std::vector<std::wstring>& childCaptions)
    : CXTPPropertyGridItem(caption),
      m_strFormat(std::move(valueFormat)),
      m_strChildFormat(std::move(childFormat)),
      m_captions{L"X [mm]", L"Y [mm]", L"Z [mm]"},
      m_x(x),
      m_y(y),
      m_z(z) {
  // A list of any length other than three is ignored and the default captions stay.
  if (childCaptions.size() == 3) std::copy(childCaptions.begin(), childCaptions.end(), m_captions.begin());
  // The order must match m_captions. The numbers are already initialised here, which matters
  // because each child's constructor reads through its pointer.
  double* values[3] = {&m_x, &m_y, &m_z};
  for (std::size_t i = 0; i < 3; ++i)
    m_pads[i] = static_cast<CCustomItemChildsPad*>(
        AddChildItem(new CCustomItemChildsPad(m_captions[i], this, values[i], m_strChildFormat)));
  m_strValue = FormatValues();
}

std::wstring CCustomItemChilds::FormatValues() const { return plat::FormatText(m_strFormat.c_str(), m_x, m_y, m_z); }

void CCustomItemChilds::SetValues(double x, double y, double z) {
  m_x = x;
  m_y = y;
  m_z = z;
  // The qualified call goes to the base directly, past any override of SetValue, and Changed() is
  // not called.
  CXTPPropertyGridItem::SetValue(FormatValues());
}

void CCustomItemChilds::SetValue(const std::wstring& value) { CXTPPropertyGridItem::SetValue(value); }

void CCustomItemChilds::SetReadOnly(bool bReadOnly) {
  CXTPPropertyGridItem::SetReadOnly(bReadOnly);
  for (CCustomItemChildsPad* pPad : m_pads)
    if (pPad) pPad->SetReadOnly(bReadOnly);
}

void CCustomItemChilds::OnValueChanged(const std::wstring& value) {
  // The text is set before Changed(), so whoever is told already finds the new text.
  SetValue(value);
  Changed();
}
