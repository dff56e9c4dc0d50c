/*
 * Lays out the rows the value dialogs have in common: each control is created as a child of the
 * dialog, then its widget is put into a row that is appended to the caller's layout. The control
 * objects stay the caller's.
 */
#include "viewer/panels/controls/DialogRows.h"

#include <QBoxLayout>

#include "platform/ui/widgets/Button.h"
#include "viewer/panels/controls/CMEditDialogs.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/panels/controls/NumEdit.h"

void AddValueRow(CWnd* pDialog, CStatic& label, CNumEdit& edit, CStatic& unit, int iLabelWidth, QBoxLayout* pLayout) {
  // "Label:" and "mm" are starting texts; CCustomDoubleDialog overwrites both after this call.
  label.Create(L"Label:", SS_RIGHT, RECT{0, 0, iLabelWidth, 20}, pDialog, IDC_CM_LABEL);
  edit.Create(ES_AUTOHSCROLL, RECT{0, 0, 80, 20}, pDialog, IDC_CM_VALUE);
  unit.Create(L"mm", SS_LEFT, RECT{0, 0, 30, 20}, pDialog, IDC_CM_UNIT);
  auto* pRow = new QHBoxLayout;
  // Equal stretch on label and unit shares the spare width between them, while the field gets
  // none.
  pRow->addWidget(label.GetWidget(), 1);
  pRow->addWidget(edit.GetWidget());
  pRow->addWidget(unit.GetWidget(), 1);
  pLayout->addLayout(pRow);
}

void AddButtonRow(CWnd* pDialog, CButton& ok, CButton& cancel, QBoxLayout* pLayout, CButton* pEditMenu) {
  auto* pRow = new QHBoxLayout;
  if (pEditMenu) {
    pEditMenu->Create(L"...", BS_PUSHBUTTON, RECT{0, 0, 30, 23}, pDialog, IDC_CM_EDIT_MENU);
    pRow->addWidget(pEditMenu->GetWidget());
  }
  ok.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, pDialog, IDOK);
  cancel.Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, pDialog, IDCANCEL);
  // The stretch takes the spare width, pushing OK and Cancel to the right edge.
  pRow->addStretch(1);
  pRow->addWidget(ok.GetWidget());
  pRow->addWidget(cancel.GetWidget());
  pLayout->addLayout(pRow);
}
