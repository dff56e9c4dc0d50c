/*
 * Runs Qt's colour dialog modally from the stored new colour and overwrites that colour only when
 * the user accepts, so a cancelled run changes nothing and a later run starts from the last
 * accepted colour.
 */
#include "platform/uikit/ColorDialog.h"

#include <QColorDialog>

#include "platform/ui/core/MessageBox.h"

CXTPColorDialog::CXTPColorDialog(COLORREF clrNew, COLORREF clrCurrent, DWORD dwFlags, CWnd* pWndParent)
    : m_clrNew(clrNew), m_clrCurrent(clrCurrent), m_dwFlags(dwFlags), m_pParent(pWndParent) {}

int CXTPColorDialog::DoModal() {
  QColorDialog dialog(QColor(static_cast<int>(GetRValue(m_clrNew)), static_cast<int>(GetGValue(m_clrNew)),
                             static_cast<int>(GetBValue(m_clrNew))),
                      m_pParent ? m_pParent->GetWidget() : nullptr);
  // Rules out the platform's native dialog in favour of Qt's own.
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QStringLiteral("Colors"));
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  const QColor c = dialog.currentColor();
  m_clrNew = RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
  return IDOK;
}
