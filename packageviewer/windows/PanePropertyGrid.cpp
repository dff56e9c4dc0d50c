/*
 * Puts a two-button toolbar above a property grid and keeps the buttons' check marks in step with
 * the grid's sort order. A click or a direct call sets the order in the grid and then reads it
 * back for the marks, so the order is kept in the grid and not here. Creation makes the grid
 * before the toolbar, and sizing copes with either one not being there yet.
 */
#include "packageviewer/windows/PanePropertyGrid.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>

#include "platform/uikit/ResourceArt.h"

namespace pellar {

int CPanePropertyGrid::OnCreate() {
  if (CWnd::OnCreate() == -1) return -1;
  if (!m_wndPropertyGrid.Create(this, RECT{0, 0, 0, 0}, IDC_PROPERTY_GRID)) return -1;
  m_pToolBar = new QToolBar(GetWidget());
  m_pToolBar->setObjectName(QString::number(IDW_TOOLBAR));
  // The bar's bitmap: one 16 by 16 image per button, green transparent; the names are tool tips.
  m_pToolBar->setIconSize(QSize(16, 16));
  m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  const QImage strip = uikit::LoadResourceBitmap(IDR_PANE_TOOLBAR);
  int nImage = 0;
  for (const auto& [nID, text] : {std::pair<UINT, const char*>{ID_CATEGORIZED, "Categorized"}, {ID_ALPHABETIC, "Alphabetic"}}) {
    QAction* pAction = m_pToolBar->addAction(QString::fromUtf8(text));
    // The index steps on even when the strip is missing or too short, so each button keeps its own
    // tile: the second takes x 16 to 31. A button without a tile gets no icon.
    if (const QRect tile(16 * nImage++, 0, 16, 16); !strip.isNull() && strip.rect().contains(tile)) {
      QPixmap image = QPixmap::fromImage(strip.copy(tile));
      image.setMask(image.createMaskFromColor(QColor(0, 255, 0)));
      pAction->setIcon(QIcon(image));
    }
    pAction->setToolTip(QString::fromUtf8(text));
    pAction->setData(nID);
    // Qt flips a checkable action on every click, so a click on the order already shown would
    // clear its mark; UpdateChecks sets it again. setChecked does not emit triggered, so this
    // cannot loop.
    pAction->setCheckable(true);
    QObject::connect(pAction, &QAction::triggered, GetWidget(), [this, id = nID] {
      if (id == ID_CATEGORIZED)
        OnCategorized();
      else
        OnAlphabetic();
    });
  }
  m_pToolBar->adjustSize();
  UpdateChecks();
  return 0;
}

QAction* CPanePropertyGrid::GetAction(UINT nID) const {
  if (!m_pToolBar) return nullptr;
  for (QAction* pAction : m_pToolBar->actions())
    if (pAction->data().toUInt() == nID) return pAction;
  return nullptr;
}

void CPanePropertyGrid::UpdateChecks() {
  const bool bCategorized = m_wndPropertyGrid.GetPropertySort() == xtpGridSortCategorized;
  if (QAction* p = GetAction(ID_CATEGORIZED)) p->setChecked(bCategorized);
  if (QAction* p = GetAction(ID_ALPHABETIC)) p->setChecked(!bCategorized);
}

void CPanePropertyGrid::OnCategorized() {
  m_wndPropertyGrid.SetPropertySort(xtpGridSortCategorized);
  UpdateChecks();
}

void CPanePropertyGrid::OnAlphabetic() {
  m_wndPropertyGrid.SetPropertySort(xtpGridSortAlphabetical);
  UpdateChecks();
}

void CPanePropertyGrid::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  if (!m_wndPropertyGrid.GetWidget()) return;
  // The toolbar keeps its size at the top; the grid takes the rest.
  const int top = m_pToolBar ? m_pToolBar->sizeHint().height() : 0;
  if (m_pToolBar) m_pToolBar->setGeometry(0, 0, cx, top);
  m_wndPropertyGrid.MoveWindow(RECT{0, top, cx, cy});
  m_wndPropertyGrid.Invalidate(FALSE);
}

}  // namespace pellar
