// The volume-of-interest set as the airway analysis changes it: read from the initial VOI text,
// the first entry made the airway VOI, and the marking tables rebuilt and sent to the engine.
// UI thread only.
#pragma once
#include <cstddef>
#include <string>

class IAirwayVoiSet {
 public:
  virtual ~IAirwayVoiSet() = default;
  // Empties the set, reads the VOI-set text (ANSI) into it and answers the number of entries.
  virtual std::size_t ReadFromText(const std::string& strText) = 0;
  // Entry 0 takes the window, opacity and name (its other fields as read) and becomes the
  // selected entry.
  virtual void SetFirstEntry(int iWindowLevel, int iWindowWidth, float fOpacity, const std::wstring& strName) = 0;
  // RebuildMarkingLUT, then SendMarkingLUTToEngine.
  virtual void RebuildAndSendMarkingLUT() = 0;
};
