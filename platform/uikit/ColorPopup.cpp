/*
 * Builds a menu whose one added action holds a grid of colour swatches and a button for more
 * colours. A swatch click and a colour chosen in the dialog both end in Pick, which marks the
 * colour, closes the menu and reports it with the command identifier. SetColor marks a colour
 * without reporting it. Swatch i stands for entry i of StandardColors, and the code relies on that
 * match.
 */
#include "platform/uikit/ColorPopup.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

constexpr int kSwatchColumns = 8;

}  // namespace

// The list is read in rows of kSwatchColumns, each starting with its grey: entry 10 lands in row
// 10 / 8 = 1, column 10 % 8 = 2. It is built on the first call and shared afterwards.
const std::vector<COLORREF>& CXTPColorPopup::StandardColors() {
  // Eight hues in five shades, darkest row first, then greys.
  static const std::vector<COLORREF> colors = {
      RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(128, 64, 0),    RGB(96, 96, 0),
      RGB(0, 96, 0),      RGB(0, 96, 96),     RGB(0, 0, 128),     RGB(64, 0, 96),
      RGB(96, 96, 96),    RGB(192, 0, 0),     RGB(224, 112, 0),   RGB(160, 160, 0),
      RGB(0, 160, 0),     RGB(0, 160, 160),   RGB(0, 0, 224),     RGB(128, 0, 160),
      RGB(144, 144, 144), RGB(255, 0, 0),     RGB(255, 160, 0),   RGB(255, 255, 0),
      RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(0, 128, 255),   RGB(192, 0, 255),
      RGB(192, 192, 192), RGB(255, 128, 128), RGB(255, 208, 128), RGB(255, 255, 128),
      RGB(128, 255, 128), RGB(128, 255, 255), RGB(128, 192, 255), RGB(224, 128, 255),
      RGB(255, 255, 255), RGB(255, 208, 208), RGB(255, 236, 208), RGB(255, 255, 208),
      RGB(208, 255, 208), RGB(208, 255, 255), RGB(208, 232, 255), RGB(240, 208, 255),
  };
  return colors;
}

CXTPColorPopup::CXTPColorPopup(UINT nCommandID, UINT nSelectorID, UINT nMoreColorsID,
                               const std::wstring& caption, UINT nPopupID, QWidget* pParent)
    : QMenu(pParent),
      m_nCommandID(nCommandID),
      m_nSelectorID(nSelectorID),
      m_nMoreColorsID(nMoreColorsID),
      m_nPopupID(nPopupID) {
  // Only a popup with a caption can be torn off; the caption is then the title of the torn-off
  // window.
  if (!caption.empty()) {
    setTitle(QString::fromStdWString(caption));
    setTearOffEnabled(true);
  }
  auto* pBody = new QWidget(this);
  auto* pColumn = new QVBoxLayout(pBody);
  pColumn->setContentsMargins(4, 4, 4, 4);
  auto* pSelector = new QWidget(pBody);
  pSelector->setProperty("controlId", nSelectorID);
  auto* pGrid = new QGridLayout(pSelector);
  pGrid->setContentsMargins(0, 0, 0, 0);
  pGrid->setSpacing(2);
  const std::vector<COLORREF>& colors = StandardColors();
  for (size_t i = 0; i < colors.size(); ++i) {
    auto* swatch = new QToolButton(pSelector);
    swatch->setCheckable(true);
    swatch->setAutoRaise(true);
    swatch->setFixedSize(18, 18);
    QPixmap fill(12, 12);
    fill.fill(ToQColor(colors[i]));
    swatch->setIcon(QIcon(fill));
    // Each click handler captures its own copy, because it runs long after the loop has ended.
    const COLORREF color = colors[i];
    QObject::connect(swatch, &QToolButton::clicked, this, [this, color]() { Pick(color); });
    pGrid->addWidget(swatch, static_cast<int>(i) / kSwatchColumns, static_cast<int>(i) % kSwatchColumns);
    m_swatches.push_back(swatch);
  }
  pColumn->addWidget(pSelector);
  m_pMore = new QPushButton(QStringLiteral("More Colors..."), pBody);
  m_pMore->setProperty("controlId", nMoreColorsID);
  QObject::connect(m_pMore, &QPushButton::clicked, this, [this]() {
    // Stays empty when the dialog gives no colour, and then neither the colour nor the handler is
    // touched. Qt's dialog reports a cancel as an invalid QColor.
    std::optional<COLORREF> chosen;
    if (m_dialog) {
      chosen = m_dialog(m_color);
    } else {
      const QColor c = QColorDialog::getColor(ToQColor(m_color), this);
      if (c.isValid()) chosen = RGB(c.red(), c.green(), c.blue());
    }
    if (chosen) Pick(*chosen);
  });
  pColumn->addWidget(m_pMore);
  auto* pAction = new QWidgetAction(this);
  // The action takes ownership of the body and, with it, of the swatches and the button.
  pAction->setDefaultWidget(pBody);
  addAction(pAction);
}

void CXTPColorPopup::SetColor(COLORREF color) {
  m_color = color;
  const std::vector<COLORREF>& colors = StandardColors();
  // A colour outside the list leaves every swatch unchecked. setChecked does not emit clicked, so
  // this cannot lead back into Pick.
  for (size_t i = 0; i < m_swatches.size(); ++i) m_swatches[i]->setChecked(colors[i] == color);
}

QToolButton* CXTPColorPopup::GetSwatch(size_t nIndex) const {
  return nIndex < m_swatches.size() ? m_swatches[nIndex] : nullptr;
}

// SetColor also restores the check mark that Qt toggles off when the current swatch is clicked
// again. The handler runs last, when the colour is stored and the menu has been closed.
void CXTPColorPopup::Pick(COLORREF color) {
  SetColor(color);
  close();
  if (m_onColor) m_onColor(m_nCommandID, color);
}
