/*
 * Copies a movie request out of its node tree, one named child per field, with MovieValue fetching
 * the text and a converter suited to the field's type parsing it.
 */
#include "rendering/frame/MovieInfo.h"

#include "nodetree/NameValue.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"

namespace {

// The "value" of the child, or the empty text.
std::string MovieValue(const CNode& node, const char* pszName) {
  const CNode* pChild = node.FindChild(pszName);
  return pChild ? pChild->GetAttribute("value").GetValue() : std::string();
}

}  // namespace

CMovieInfo& CMovieInfo::FromNode(const CNode& node) {
  // Each field is assigned even when its child is absent, so a reused record keeps nothing from an
  // earlier request.
  m_wstrFilePath = DecodeHexWide(MovieValue(node, "strhexwstrFilePath"));
  iFramesPerSecond = StringToInt(MovieValue(node, "iFramesPerSecond"));
  isecMovieLength = StringToInt(MovieValue(node, "isecMovieLength"));
  iFrameSize = StringToInt(MovieValue(node, "iFrameSize"));
  iMovieType = StringToInt(MovieValue(node, "iMovieType"));
  ddegreeAngleStart = plat::ParseDouble(MovieValue(node, "ddegreeAngleStart"));
  ddegreeAngleEnd = plat::ParseDouble(MovieValue(node, "ddegreeAngleEnd"));
  uiDynamicCut = StringToUnsigned(MovieValue(node, "uiDynamicCut"));
  return *this;
}
