// CXTPColorPicker: a push button that shows its colour as a swatch beside its caption; a click
// reaches the owner as BN_CLICKED, which picks the colour and hands it back with SetColor.
// User-interface thread only.
#pragma once
#include "platform/ui/widgets/Button.h"

class CXTPColorPicker : public CButton {
 public:
  CXTPColorPicker() = default;

  COLORREF GetColor() const { return m_color; }
  void SetColor(COLORREF color);

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void ShowSwatch();

  COLORREF m_color = 0;
};
