/*
 * Shows a width and a height as one property row with an editable child row for each. The children
 * are bound to the row's own m_dWidth and m_dHeight, and an edit comes back through
 * OnValueChanged, which updates the combined text and reports the change. SetSize takes the same
 * path without the report.
 */
#include "viewer/panels/controls/XTPPropertyGridItemSizeF.h"

#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"

namespace {

const plat::ui::NeutralTexts kSizeFTexts{{497, L"Dimensions"}, {482, L"Width"}, {484, L"Height"}};

std::wstring Caption(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

}  // namespace

// The child gets a pointer into its owner and a callback that captures the owner, so it must not
// be used after the row is gone.
CXTPPropertyGridItemSizeF::CCustomItemChildsPadDouble::CCustomItemChildsPadDouble(const std::wstring& caption,
                                                                                  CXTPPropertyGridItemSizeF* pOwner,
                                                                                  double* pValue)
    : CBoundNumberChild(caption, pValue, L"%0.2f", [pOwner] { pOwner->OnValueChanged(pOwner->FormatSize()); }) {}

CXTPPropertyGridItemSizeF::CXTPPropertyGridItemSizeF(UINT nCaptionID, double dWidth, double dHeight)
    : CXTPPropertyGridItem(Caption(nCaptionID)), m_dWidth(dWidth), m_dHeight(dHeight) {
  SetID(nCaptionID);
  m_pWidth = static_cast<CCustomItemChildsPadDouble*>(
      AddChildItem(new CCustomItemChildsPadDouble(Caption(IDS_WIDTH), this, &m_dWidth)));
  m_pWidth->SetID(ID_WIDTH);
  m_pHeight = static_cast<CCustomItemChildsPadDouble*>(
      AddChildItem(new CCustomItemChildsPadDouble(Caption(IDS_HEIGHT), this, &m_dHeight)));
  m_pHeight->SetID(ID_HEIGHT);
  // Sizes 10 and 2.5 give "10.00 x 2.50".
  m_strValue = FormatSize();
}

std::wstring CXTPPropertyGridItemSizeF::FormatSize() const {
  return plat::FormatText(L"%0.2f x %0.2f", m_dWidth, m_dHeight);
}

void CXTPPropertyGridItemSizeF::SetSize(double dWidth, double dHeight) {
  m_dWidth = dWidth;
  m_dHeight = dHeight;
  SetValue(FormatSize());
}

void CXTPPropertyGridItemSizeF::SetReadOnly(bool bReadOnly) {
  // The flag is passed on to both children, since each has its own editable number.
  CXTPPropertyGridItem::SetReadOnly(bReadOnly);
  for (CXTPPropertyGridItem* pChild : {static_cast<CXTPPropertyGridItem*>(m_pWidth), static_cast<CXTPPropertyGridItem*>(m_pHeight)})
    if (pChild) pChild->SetReadOnly(bReadOnly);
}

void CXTPPropertyGridItemSizeF::OnValueChanged(const std::wstring& value) {
  // The text is set before Changed, so whoever hears the report reads the new value.
  SetValue(value);
  Changed();
}
