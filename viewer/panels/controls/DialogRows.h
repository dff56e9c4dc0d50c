// Rows the small value dialogs share: a "Label: [value] mm" row and the button row at the bottom
// (an optional "..." menu button on the left, OK and Cancel on the right).
#pragma once

class CButton;
class CNumEdit;
class CStatic;
class CWnd;
class QBoxLayout;

void AddValueRow(CWnd* pDialog, CStatic& label, CNumEdit& edit, CStatic& unit, int iLabelWidth, QBoxLayout* pLayout);
void AddButtonRow(CWnd* pDialog, CButton& ok, CButton& cancel, QBoxLayout* pLayout, CButton* pEditMenu = nullptr);
