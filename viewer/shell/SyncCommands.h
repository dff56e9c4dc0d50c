// The two commands that couple the volume rendering to the slices, as the main frame shows them:
// 33183 "Synchroni&ze to Slice Images" while decoupled, 33184 "&Decouple Volume Rendering" while
// synchronised, never both. The document reaches the frame through ISyncCommandsFrame (header only,
// so it links no widgets); ShowSyncCommands does the work on the frame's command bars.
// User-interface thread only.
#pragma once

#include "platform/wintypes.h"

class CXTPCommandBars;

constexpr UINT ID_TOOLS_SYNC_TO_SLICE = 33183;
constexpr UINT ID_TOOLS_SYNC_DECOUPLE = 33184;

class ISyncCommandsFrame {
 public:
  virtual ~ISyncCommandsFrame() = default;
  virtual void ShowSyncCommands(bool bSynchronised) = 0;
};

// Hides or shows the placed actions of the two commands; a command whose visibility does not change
// is left alone. Nothing without command bars or when either command has no action in them.
void ShowSyncCommands(CXTPCommandBars* pCommandBars, bool bSynchronised);
