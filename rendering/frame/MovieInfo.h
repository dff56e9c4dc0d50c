// The movie request of "CreateMovie": the element "CMovieInfo" of the request's node tree read
// into a record. Each value is the attribute "value" of a child of that element; a missing child
// or attribute reads as the empty text, so as 0 (or the empty path). Nothing is checked here: a
// negative rate, a zero length or equal angles pass through to the movie job.
//
//   CMovieInfo info;
//   info.FromNode(tree.GetCopyByPath("CMovieInfo"));
#pragma once
#include <cstdint>
#include <string>

class CNode;

class CMovieInfo {
 public:
  // Fills every field from the element: the path from its "strhexw" form (four hexadecimal digits
  // per UTF-16 unit, a shorter last group one unit too), the integers as strtol base 10, the
  // angles as reals with "." whatever the process locale, uiDynamicCut as strtoul base 10.
  CMovieInfo& FromNode(const CNode& node);

  std::wstring m_wstrFilePath;        // strhexwstrFilePath
  std::int32_t iFramesPerSecond = 0;  // frames per second
  std::int32_t isecMovieLength = 0;   // seconds; frames per second x length frames
  std::int32_t iFrameSize = 0;        // width and height of a frame in pixels
  std::int32_t iMovieType = 0;        // 0 rotation, 1 cut sweep, other values no frames
  double ddegreeAngleStart = 0.0;
  double ddegreeAngleEnd = 0.0;
  std::uint32_t uiDynamicCut = 0;  // 4: the rotation carries a cutting plane turning with the camera
};
