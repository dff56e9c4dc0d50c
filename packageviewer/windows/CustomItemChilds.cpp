/*
 * Presents a position as one grid row of text with three editable millimetre values beneath it.
 * The parent's array of doubles is the master copy: each child points at its own element, and the
 * text is formatted from the whole array. A child's edit travels up through that pointer, while
 * SetPosition fills the array first and then pushes it down to the children.
 */
#include "packageviewer/windows/CustomItemChilds.h"

#include "platform/text/NumberText.h"

namespace pellar {

CCustomItemChilds::CCustomItemChildsPad::CCustomItemChildsPad(const std::wstring& caption, double* pValue,
                                                              CCustomItemChilds* pParent)
    : CXTPPropertyGridItemDouble(caption, *pValue, 3), m_pValue(pValue), m_pOwner(pParent) {}

void CCustomItemChilds::CCustomItemChildsPad::SetValue(const std::wstring& value) {
  // The parent's double and text first: the change is reported (to the grid's owner) as the
  // parent's new value.
  CXTPPropertyGridItemDouble parsed(L"", GetDouble(), 3);
  // The temporary item does the parsing, so the number is known before this item's own SetValue
  // runs.
  parsed.SetValue(value);
  *m_pValue = parsed.GetDouble();
  m_pOwner->m_strValue = FormatPosition(m_pOwner->m_dPosition);
  CXTPPropertyGridItemDouble::SetValue(value);
}

CCustomItemChilds::CCustomItemChilds(const std::wstring& caption, const double position[3])
    : CXTPPropertyGridItem(caption) {
  for (int i = 0; i < 3; ++i) m_dPosition[i] = position[i];
  m_strValue = FormatPosition(m_dPosition);
  const wchar_t* captions[3] = {L"Z (mm)", L"Y (mm)", L"X (mm)"};
  // Children run opposite to the array: i = 0, captioned Z, edits m_dPosition[2]. SyncChildren
  // relies on the same 2 - i mapping.
  for (int i = 0; i < 3; ++i)
    m_pPads[i] = static_cast<CCustomItemChildsPad*>(
        AddChildItem(new CCustomItemChildsPad(captions[i], &m_dPosition[2 - i], this)));
  SyncChildren();
}

std::wstring CCustomItemChilds::FormatPosition(const double p[3]) {
  // Array order, so X comes first. Width 7 includes the sign: 1.5 gives +01.500, while 123.4
  // widens to +123.400.
  return plat::FormatText(L"%+07.3f; %+07.3f; %+07.3f;", p[0], p[1], p[2]);
}

void CCustomItemChilds::SyncChildren() {
  for (int i = 0; i < 3; ++i) m_pPads[i]->SetDouble(m_dPosition[2 - i]);
}

void CCustomItemChilds::SetPosition(const double position[3]) {
  for (int i = 0; i < 3; ++i) m_dPosition[i] = position[i];
  m_strValue = FormatPosition(m_dPosition);
  SyncChildren();
}

void CCustomItemChilds::GetPosition(double position[3]) const {
  for (int i = 0; i < 3; ++i) position[i] = m_dPosition[i];
}

void CCustomItemChilds::SetValue(const std::wstring& value) {
  CXTPPropertyGridItem::SetValue(value);
  SyncChildren();
}

void CCustomItemChilds::SetReadOnlyAll(bool bReadOnly) {
  SetReadOnly(bReadOnly);
  for (CCustomItemChildsPad* p : m_pPads) p->SetReadOnly(bReadOnly);
}

}  // namespace pellar
