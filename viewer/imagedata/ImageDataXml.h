// Element text of the image-data records: the writer of one element with value children and the
// reader that enters the first element and takes its children in order. Numbers go through the
// C locale. Internal to the image data.
#pragma once
#include <string>

#include "foundation/Xml/XmlDocument.h"

namespace imagedataxml {

class CElementWriter {
 public:
  explicit CElementWriter(const std::wstring& strElement) { m_doc.AddElement(strElement.c_str()); }
  void Add(const wchar_t* name, const std::wstring& value) { m_doc.AddElement(name, value.c_str(), XML_ADD_AS_CHILD); }
  void AddDouble(const wchar_t* name, double value);  // "%g"
  void AddInt(const wchar_t* name, long long value);  // decimal
  void AddBool(const wchar_t* name, bool value) { Add(name, value ? L"TRUE" : L"FALSE"); }
  std::wstring Text() const { return m_doc.GetText(); }

 private:
  CXmlDocument m_doc;
};

class CChildReader {
 public:
  // Parses the text and enters its first element; text that does not parse has no children.
  explicit CChildReader(const std::wstring& strText);
  // The child's text, looked up after the child found before; empty when missing.
  std::wstring Next(const wchar_t* name, bool* pFound = nullptr);
  double NextDouble(const wchar_t* name, bool* pFound = nullptr);
  long long NextInt(const wchar_t* name, bool* pFound = nullptr);
  // TRUE when the upper-cased text is "TRUE".
  bool NextBool(const wchar_t* name, bool* pFound = nullptr);

 private:
  CXmlDocument m_doc;
  bool m_bEntered = false;
};

bool IsTrueText(const std::wstring& text);

}  // namespace imagedataxml
