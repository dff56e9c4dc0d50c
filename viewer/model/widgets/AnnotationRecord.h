// CAnnotationRecord: one row of the annotation list, bound to one overlay object by its uid. Its
// cells, in column order: type (the object's icon index), visibility (a check box, ticked when
// visible), lock (checked when locked), comment (the text) and date (the user's locale's short date,
// " - " and its time; sorted by time). Only the comment is editable. The uid rides in a
// sixth item after the columns, which the report control never shows; the list finds the object
// again through GetUid.
// The row keeps everything in its items (AnnotationRecordItems.h); a row made by its class name
// has the cells of a visible, unlocked object without comment, date or uid. UI thread only.
#pragma once
#include <string>

#include "platform/uikit/ReportControl.h"
#include "viewer/model/OleDateTime.h"

class CAnnotationRecord : public CXTPReportRecord {
  DECLARE_SERIAL(CAnnotationRecord)

 public:
  enum Column { kTypeColumn = 0, kVisibleColumn, kLockColumn, kCommentColumn, kDateColumn, kColumnCount };

  CAnnotationRecord(int nIcon, bool bVisible, bool bLocked, const std::wstring& strComment, const COleDateTime& date,
                    const std::wstring& strUid);
  CAnnotationRecord() : CAnnotationRecord(-1, true, false, L"", COleDateTime(), L"") {}

  static bool IsEditable(int nColumn) { return nColumn == kCommentColumn; }
  // A date as the date cell shows it: COleDateTime's format fields plus %x (MM/DD/YY) and %X
  // (HH:MM:SS).
  static std::wstring FormatDate(const COleDateTime& date, const std::wstring& strFormat);

  std::wstring GetUid() const;
  bool IsVisibleChecked() const { return GetItem(kVisibleColumn)->IsChecked(); }
  bool IsLocked() const { return GetItem(kLockColumn)->IsChecked(); }
};
