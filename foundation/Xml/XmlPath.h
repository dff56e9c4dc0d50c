// Parsed form of the small path language used by the find, get and set operations.
#pragma once
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"

struct CXmlDocument::Path {
  enum Prefix { kRelative, kAbsolute, kDescendant };
  enum Predicate { kNone, kIndex, kHasAttribute, kAttributeEquals, kHasChild };
  struct Step {
    std::wstring strName;  // "*" matches any name
    bool bAny = false;
    Predicate nPredicate = kNone;
    long long nIndex = 0;
    std::wstring strPredName;  // attribute or child name
    std::wstring strPredValue;
  };

  bool bValid = false;
  bool bNull = false;  // a null path: one step matching any element
  Prefix nPrefix = kRelative;
  std::vector<Step> steps;
  bool bAttribute = false;
  std::wstring strAttribute;

  explicit Path(const wchar_t* path);
};
