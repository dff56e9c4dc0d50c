/*
 * Builds one row of the annotation list and formats the dates it shows. The constructor turns an
 * object's properties into cells and puts the uid behind the last column, where GetUid finds it.
 */
#include "viewer/model/widgets/AnnotationRecord.h"

#include "platform/text/NumberText.h"
#include "viewer/model/widgets/AnnotationRecordItems.h"

IMPLEMENT_SERIAL(CAnnotationRecord, CXTPReportRecord, VERSIONABLE_SCHEMA | 42)

std::wstring CAnnotationRecord::FormatDate(const COleDateTime& date, const std::wstring& strFormat) {
  std::wstring format;
  for (std::size_t i = 0; i < strFormat.size(); ++i) {
    const wchar_t next = i + 1 < strFormat.size() ? strFormat[i + 1] : L'\0';
    // Only the year is filled in here, as 2024 % 100 = 24; month and day stay as fields for
    // Format.
    if (strFormat[i] == L'%' && next == L'x') {
      format += L"%m/%d/" + plat::FormatText(L"%02d", date.GetYear() % 100);
      ++i;
    } else if (strFormat[i] == L'%' && next == L'X') {
      format += L"%H:%M:%S";
      ++i;
    } else {
      format += strFormat[i];
      // The character after a percent sign is copied along with it, so in "%%x" the x stays plain
      // text.
      if (strFormat[i] == L'%' && next) format += strFormat[++i];
    }
  }
  return date.Format(format.c_str());
}

CAnnotationRecord::CAnnotationRecord(int nIcon, bool bVisible, bool bLocked, const std::wstring& strComment,
                                     const COleDateTime& date, const std::wstring& strUid) {
  // The order must match the Column enum, because cells are fetched by index.
  AddItem(new CAnnotationRecordItemIcon(nIcon));
  AddItem(new CAnnotationRecordItemCheck(bVisible));
  AddItem(new CAnnotationRecordItemLock(bLocked));
  AddItem(new CAnnotationRecordItemTextEx(strComment));
  QDateTime when;
  // An invalid date leaves the cell's date null.
  if (date.GetStatus() == COleDateTime::valid)
    when = QDateTime(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
                     QTime(date.GetHour(), date.GetMinute(), date.GetSecond()));
  AddItem(new CXTPReportRecordItemDateTime(when));
  AddItem(new CXTPReportRecordItem(strUid));
}

std::wstring CAnnotationRecord::GetUid() const { return GetItem(kColumnCount)->GetCaption(); }
