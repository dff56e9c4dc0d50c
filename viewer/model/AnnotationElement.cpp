/*
 * Turns a line-family annotation into an ANNOTATION XML element and fills an object back in from
 * such text. Writing adds the children in a fixed order; the readers first enter the element,
 * which settles uid and version, and then walk the children with finds that go only forward, so
 * both sides have to agree on the order. The document's cursor is the state the helpers share: a
 * begin or enter call leaves it inside the element, and the caller has to leave it again. Numbers,
 * booleans and dates pass through the Parse functions, which turn bad text into a defined result.
 */
#include "viewer/model/AnnotationElement.h"

#include <climits>
#include <cwctype>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/model/SlicePlane.h"

namespace {

// Narrowing to int lets a COLORREF pass through "%d": 0xFFFFFFFF is written as -1, and the
// reader's cast back to COLORREF restores it.
std::wstring ElementIntText(long long v) { return plat::FormatText(L"%d", static_cast<int>(v)); }

// Reads one "%d" of the date text from position i: blanks, a sign, at least one digit.
bool ScanDateInt(const std::wstring& text, std::size_t& i, int& value) {
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return false;
  long long v = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    // Accumulation stops once v has reached INT_MAX, so v cannot overflow, yet i still runs past
    // the remaining digits to where the next separator is expected.
    if (v < INT_MAX) v = v * 10 + (text[i] - L'0');
    ++i;
  }
  if (v > INT_MAX) v = INT_MAX;
  value = static_cast<int>(negative ? -v : v);
  return true;
}

}  // namespace

// Accumulates in 64 bits and clamps at the end: "12px" gives 12, "abc" gives 0 and "3000000000"
// gives INT_MAX.
int ParseElementInt(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // One past INT_MAX is still let through, because "-2147483648" needs that magnitude before the
    // sign is applied. Anything larger is clamped below, so further digits no longer matter.
    if (v > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

BOOL ParseElementBool(const std::wstring& text) {
  // The length is compared first, so "1", or "TRUE" with a trailing blank, reads as FALSE.
  if (text.size() != 4) return FALSE;
  const wchar_t* kTrue = L"TRUE";
  for (std::size_t i = 0; i < 4; ++i)
    if (std::towupper(static_cast<wint_t>(text[i])) != static_cast<wint_t>(kTrue[i])) return FALSE;
  return TRUE;
}

void ParseElementDate(const std::wstring& text, COleDateTime& date) {
  int f[6] = {0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (int k = 0; k < 6; ++k) {
    if (k > 0) {
      // A dot has to follow the previous number directly, while blanks after the dot are skipped
      // by ScanDateInt. Text behind the sixth number is not looked at.
      if (i >= text.size() || text[i] != L'.') {
        date.SetStatus(COleDateTime::invalid);
        return;
      }
      ++i;
    }
    if (!ScanDateInt(text, i, f[k])) {
      date.SetStatus(COleDateTime::invalid);
      return;
    }
  }
  // Converting in a copy preserves the old value when the check fails. Comparing field by field
  // rejects dates that do not exist: 2023.02.30.0.0.0 cannot come back as day 30 of month 2.
  COleDateTime converted = date;
  if (converted.SetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]) != 0 || converted.GetYear() != f[0] ||
      converted.GetMonth() != f[1] || converted.GetDay() != f[2] || converted.GetHour() != f[3] ||
      converted.GetMinute() != f[4] || converted.GetSecond() != f[5]) {
    date.SetStatus(COleDateTime::invalid);
    return;
  }
  date = converted;
}

std::wstring WriteAnnotationElement(const CAnnotationBase& object, const std::vector<C3DVectorD>& vertices,
                                    int iLogPixelsY) {
  CXmlDocument doc;
  BeginAnnotationElement(doc, object);
  doc.AddElement(L"POINTS");
  for (const C3DVectorD& v : vertices) doc.AddElement(L"Vector", FormatVectorText(v).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"TextBox", FormatVectorText(object.m_v3DLabelAnchor).c_str());
  WriteElementState(doc, object);
  doc.AddElement(L"crLine", ElementIntText(object.GetLineColor()).c_str());
  doc.AddElement(L"iLineThickness", ElementIntText(object.GetLineThickness()).c_str());
  doc.AddElement(L"crPoints", ElementIntText(object.GetPointColor()).c_str());
  // The font has to stay directly behind crPoints: an element inserted between them would be taken
  // for the font by ReadAnnotationElement.
  doc.AddSubDocument(CAnnotationBase::WriteLogFontXML(object.logFont, TRUE, iLogPixelsY).c_str());
  doc.AddElement(L"v3DdPlaneNormal", FormatVectorText(object.v3DdPlaneNormal).c_str());
  doc.AddElement(L"v3DdPlanePoint", FormatVectorText(object.v3DdPlanePoint).c_str());
  doc.AddElement(L"strVolumeState");
  // The state is markup already, so it is nested as an element instead of being written as text.
  // An empty state leaves strVolumeState without a child, and the reader then keeps the object's
  // current value.
  if (!object.strVolumeState.empty()) doc.AddSubDocument(object.strVolumeState.c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"strMetaData", object.strMetaData.c_str());
  doc.AddElement(L"bShowTextOutline", ElementBoolText(object.IsShowTextOutline()));
  doc.AddElement(L"bShowText", ElementBoolText(object.IsShowText()));
  doc.LeaveElement();
  return doc.GetText();
}

namespace {

// The ANNOTATION element's uid and version; false (version 1) without the element. The cursor is
// left inside the element.
bool EnterAnnotation(CXmlDocument& doc, const std::wstring& text, CAnnotationBase& object) {
  doc.SetText(text);
  if (EnterAnnotationElement(doc, object.uid, object.version)) return true;
  object.version = 1;
  return false;
}

// The Vector children of POINTS, in order.
template <class Apply>
void ReadElementPoints(CXmlDocument& doc, Apply apply) {
  if (!doc.FindElement(L"POINTS")) return;
  doc.IntoElement();
  while (doc.FindElement(L"Vector")) apply(ParseVectorText(doc.GetNodeText(doc.GetCurrentPos())));
  // Back to the ANNOTATION level; otherwise the finds for TextBox and the later children would
  // search among the Vector elements.
  doc.LeaveElement();
}

}  // namespace

void ReadAnnotationElement(CAnnotationBase& object, const std::wstring& text, const AnnotationPointSink& addPoint,
                           int iLogPixelsY) {
  CXmlDocument doc;
  // This has to precede the font, because it sets object.version, which decides how ReadLogFontXML
  // treats the height. Without the element no vertex is added and the other fields stay as they
  // are.
  if (!EnterAnnotation(doc, text, object)) return;
  ReadElementPoints(doc, [&](const C3DVectorD& v) {
    if (addPoint) addPoint(v);
  });
  std::wstring value;
  if (FindElementText(doc, L"TextBox", value)) object.m_v3DLabelAnchor = ParseVectorText(value);
  ReadElementState(doc, object);
  if (FindElementText(doc, L"crLine", value)) object.SetLineColor(static_cast<COLORREF>(ParseElementInt(value)));
  if (FindElementText(doc, L"iLineThickness", value)) object.SetLineThickness(ParseElementInt(value));
  if (FindElementText(doc, L"crPoints", value)) object.SetPointColor(static_cast<COLORREF>(ParseElementInt(value)));
  // Whatever element comes next holds the font.
  if (doc.FindElement(nullptr))
    CAnnotationBase::ReadLogFontXML(doc.GetElementMarkup(doc.GetCurrentPos()), object.logFont,
                                    object.version > 1 ? TRUE : FALSE, iLogPixelsY);
  if (FindElementText(doc, L"v3DdPlaneNormal", value)) object.v3DdPlaneNormal = ParseVectorText(value);
  if (FindElementText(doc, L"v3DdPlanePoint", value)) object.v3DdPlanePoint = ParseVectorText(value);
  // The first child is taken as markup, whatever its name, which mirrors the nesting done by
  // WriteAnnotationElement.
  if (doc.FindElement(L"strVolumeState") && doc.FindChildElement(nullptr))
    object.strVolumeState = doc.GetElementMarkup(doc.GetChildPos());
  if (FindElementText(doc, L"strMetaData", value)) object.strMetaData = value;
  if (FindElementText(doc, L"bShowTextOutline", value)) object.SetShowTextOutline(ParseElementBool(value));
  doc.LeaveElement();
}

void ReadAnnotationPlaneElement(CAnnotationBase& object, const std::wstring& text, const C3DSlicePlane& plane,
                                const AnnotationPointSink& addPoint) {
  CXmlDocument doc;
  if (!EnterAnnotation(doc, text, object)) return;
  ReadElementPoints(doc, [&](const C3DVectorD& v) {
    // Only vertices have y negated: a vertex (3, 4, 0) goes to PlaneToVolume as (3, -4, 0),
    // whereas a TextBox of (3, 4, 0) goes in unchanged.
    if (addPoint) addPoint(plane.PlaneToVolume(C3DVectorD(v.x, -v.y, v.z)));
  });
  std::wstring value;
  if (FindElementText(doc, L"TextBox", value)) object.m_v3DLabelAnchor = plane.PlaneToVolume(ParseVectorText(value));
  if (FindElementText(doc, L"strMetaData", value)) object.strMetaData = value;
  if (FindElementText(doc, L"bShowTextOutline", value)) object.SetShowTextOutline(ParseElementBool(value));
  if (FindElementText(doc, L"bShowText", value)) object.SetShowText(ParseElementBool(value));
  doc.LeaveElement();
}

const wchar_t* ElementBoolText(BOOL b) { return b ? L"TRUE" : L"FALSE"; }

bool FindElementText(CXmlDocument& doc, const wchar_t* name, std::wstring& text) {
  // On failure text keeps its old content, so a caller that reuses one buffer for several finds
  // may use it only after a true result.
  if (!doc.FindElement(name)) return false;
  text = doc.GetNodeText(doc.GetCurrentPos());
  return true;
}

bool EnterAnnotationElement(CXmlDocument& doc, std::wstring& uid, int& version) {
  return EnterObjectElement(doc, L"ANNOTATION", uid, version);
}

bool EnterObjectElement(CXmlDocument& doc, const wchar_t* name, std::wstring& uid, int& version) {
  if (!doc.FindElement(name)) return false;
  const int pos = doc.GetCurrentPos();
  const std::wstring id = doc.GetAttribute(pos, L"uid");
  if (!id.empty()) uid = id;
  const std::wstring ver = doc.GetAttribute(pos, L"version");
  // Only an absent or empty version counts as 1; text without a leading number goes through
  // ParseElementInt and gives 0.
  version = ver.empty() ? 1 : ParseElementInt(ver);
  doc.IntoElement();
  return true;
}

void BeginAnnotationElement(CXmlDocument& doc, const C3DObjectBase& object) {
  BeginObjectElement(doc, L"ANNOTATION", object);
}

void BeginObjectElement(CXmlDocument& doc, const wchar_t* name, const C3DObjectBase& object) {
  doc.AddElement(name);
  // The attributes are set through this position before IntoElement makes the new element the
  // parent of whatever is added next. The caller closes it with LeaveElement.
  const int pos = doc.GetCurrentPos();
  doc.SetAttribute(pos, L"value", object.GetTypeName().c_str());
  doc.SetAttribute(pos, L"uid", object.uid.c_str());
  doc.SetAttribute(pos, L"version", plat::FormatText(L"%d", object.version).c_str());
  doc.IntoElement();
}

void WriteElementState(CXmlDocument& doc, const C3DObjectBase& object) {
  doc.AddElement(L"bVisible", ElementBoolText(object.IsVisible()));
  doc.AddElement(L"bLocked", ElementBoolText(object.IsLocked()));
  doc.AddElement(L"szComments", object.szComments.c_str());
  // The format is tied to ParseElementDate, which expects six numbers joined by dots in this
  // order.
  doc.AddElement(L"dtDate", object.dtDate.Format(L"%Y.%m.%d.%H.%M.%S").c_str());
}

void ReadElementState(CXmlDocument& doc, C3DObjectBase& object) {
  std::wstring value;
  if (FindElementText(doc, L"bVisible", value)) object.SetVisible(ParseElementBool(value));
  if (FindElementText(doc, L"bLocked", value)) object.bLocked = ParseElementBool(value);
  if (FindElementText(doc, L"szComments", value)) object.szComments = value;
  // Marking a missing date invalid prevents a date the object held before from passing as the
  // stored one.
  if (FindElementText(doc, L"dtDate", value))
    ParseElementDate(value, object.dtDate);
  else
    object.dtDate.SetStatus(COleDateTime::invalid);
}
