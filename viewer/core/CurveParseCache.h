// The arch curve's parse cache: the CARDINAL_SPLINE text read last and its parsed document, shared
// by the process so that reading the same text again skips the parser. User-interface thread
// only; not locked. ResetCurveParseCache empties it (tests).
#pragma once
#include <string>

#include "foundation/Xml/XmlDocument.h"

struct CCurveParseCache {
  std::wstring strText;
  CXmlDocument document;
  bool bParsed = false;
};

inline CCurveParseCache& GetCurveParseCache() {
  static CCurveParseCache cache;
  return cache;
}

inline void ResetCurveParseCache() {
  CCurveParseCache& cache = GetCurveParseCache();
  cache.strText.clear();
  cache.document.SetText(L"");
  cache.bParsed = false;
}
