// The cells of an annotation list row, as report-control items of their own classes so that rows
// and cells are created by their class names: the object's icon (type column), the visibility
// check box, the lock state (a checked item without a box) and the editable comment text.
#pragma once
#include <string>

#include "platform/uikit/ReportControl.h"

class CAnnotationRecordItemIcon : public CXTPReportRecordItem {
  DECLARE_SERIAL(CAnnotationRecordItemIcon)

 public:
  explicit CAnnotationRecordItemIcon(int nIcon = -1) { SetIconIndex(nIcon); }
};

class CAnnotationRecordItemCheck : public CXTPReportRecordItem {
  DECLARE_SERIAL(CAnnotationRecordItemCheck)

 public:
  explicit CAnnotationRecordItemCheck(bool bChecked = false, bool bCheckbox = true) {
    HasCheckbox(bCheckbox);
    SetChecked(bChecked);
  }
};

class CAnnotationRecordItemLock : public CAnnotationRecordItemCheck {
  DECLARE_SERIAL(CAnnotationRecordItemLock)

 public:
  // Image 4 of the list's images when locked, 3 when not.
  explicit CAnnotationRecordItemLock(bool bLocked = false) : CAnnotationRecordItemCheck(bLocked, false) {
    SetIconIndex(bLocked ? 4 : 3);
  }
};

class CAnnotationRecordItemTextEx : public CXTPReportRecordItemText {
  DECLARE_SERIAL(CAnnotationRecordItemTextEx)

 public:
  explicit CAnnotationRecordItemTextEx(const std::wstring& text = L"") : CXTPReportRecordItemText(text) {}
};
