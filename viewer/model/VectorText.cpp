/*
 * Joins three numbers into one text and splits such a text again, with the wide and the narrow
 * reader sharing one template so that both follow the same rules.
 */
#include "viewer/model/VectorText.h"

#include "platform/text/NumberText.h"

namespace {

template <class Char>
C3DVectorD ParseVectorParts(const std::basic_string<Char>& text, const std::basic_string<Char>& separator) {
  double parts[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // An empty separator would be found at start each time without moving on, so it makes the
    // whole text the first part.
    const std::size_t end = separator.empty() ? std::basic_string<Char>::npos : text.find(separator, start);
    // npos as the count takes the rest of the text.
    parts[i] = plat::ParseDouble(text.substr(start, end == std::basic_string<Char>::npos ? end : end - start));
    if (end == std::basic_string<Char>::npos) break;  // the remaining parts are "0"
    start = end + separator.size();
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace

std::wstring FormatVectorText(const C3DVectorD& v, const std::wstring& separator, const std::wstring& numberFormat) {
  const wchar_t* format = numberFormat.c_str();
  return plat::FormatText(format, v.x) + separator + plat::FormatText(format, v.y) + separator +
         plat::FormatText(format, v.z);
}

C3DVectorD ParseVectorText(const std::wstring& text, const std::wstring& separator) {
  return ParseVectorParts(text, separator);
}

C3DVectorD ParseVectorTextA(const std::string& text, const std::string& separator) {
  return ParseVectorParts(text, separator);
}
