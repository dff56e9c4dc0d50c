/*
 * Builds and searches a tree in which a parent owns its children and each child keeps a plain
 * pointer back, so a returned pointer lasts only as long as its parent keeps the item.
 */
#include "viewer/model/PropertyItem.h"

#include "platform/ui/core/StringTable.h"

CPropertyGridItem::CPropertyGridItem(Kind kind, UINT nID) : m_kind(kind), m_nID(nID) {
  plat::ui::LoadString(nID, m_caption);
}

CPropertyGridItem::CPropertyGridItem(Kind kind, UINT nID, std::wstring caption)
    : m_kind(kind), m_nID(nID), m_caption(std::move(caption)) {}

CPropertyGridItem* CPropertyGridItem::AddChildItem(std::unique_ptr<CPropertyGridItem> item) {
  if (!item) return nullptr;
  item->m_pParent = this;
  m_children.push_back(std::move(item));
  return m_children.back().get();
}

CPropertyGridItem* CPropertyGridItem::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[std::size_t(index)].get();
}

CPropertyGridItem* CPropertyGridItem::FindItem(UINT nID) {
  // A category is never the result but its children are still searched, so one sharing its number
  // with an item inside yields that item.
  if (m_nID == nID && m_kind != Kind::Category) return this;
  for (const auto& child : m_children)
    if (CPropertyGridItem* found = child->FindItem(nID)) return found;
  return nullptr;
}
