// CXTPColorPopup: the popup of a colour command: a grid of swatches (the selector, with its own
// control id) and a "More Colors..." button (with its id) that asks a colour dialog. The popup's
// caption names it when torn off. Picking a colour (swatch or dialog) makes it the current colour,
// closes the popup and calls the colour handler with the command id and the colour.
// User-interface thread only.
#pragma once
#include <QMenu>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class QToolButton;
class QPushButton;

class CXTPColorPopup : public QMenu {
 public:
  // An empty caption gives a popup without a caption.
  CXTPColorPopup(UINT nCommandID, UINT nSelectorID, UINT nMoreColorsID, const std::wstring& caption,
                 UINT nPopupID, QWidget* pParent = nullptr);

  UINT GetCommandID() const { return m_nCommandID; }
  UINT GetSelectorID() const { return m_nSelectorID; }
  UINT GetMoreColorsID() const { return m_nMoreColorsID; }
  UINT GetPopupID() const { return m_nPopupID; }

  COLORREF GetColor() const { return m_color; }
  void SetColor(COLORREF color);  // marks the swatch of that colour, if any; no handler call

  void SetColorHandler(std::function<void(UINT nCommandID, COLORREF color)> handler) {
    m_onColor = std::move(handler);
  }
  // The dialog of "More Colors..." (the default is Qt's colour dialog); no value = cancelled.
  void SetMoreColorsDialog(std::function<std::optional<COLORREF>(COLORREF current)> dialog) {
    m_dialog = std::move(dialog);
  }

  // The swatch colours in grid order, and the swatch buttons (tests click them).
  static const std::vector<COLORREF>& StandardColors();
  QToolButton* GetSwatch(size_t nIndex) const;
  QPushButton* GetMoreColorsButton() const { return m_pMore; }

 private:
  void Pick(COLORREF color);

  UINT m_nCommandID;
  UINT m_nSelectorID;
  UINT m_nMoreColorsID;
  UINT m_nPopupID;
  COLORREF m_color = 0;
  std::vector<QToolButton*> m_swatches;
  QPushButton* m_pMore = nullptr;
  std::function<void(UINT, COLORREF)> m_onColor;
  std::function<std::optional<COLORREF>(COLORREF)> m_dialog;
};
