/*
 * Allocates the record that a posted point carries and passes it on with its freeing function,
 * returning the result of the post.
 */
#include "packageviewer/windows/PellarMessages.h"

namespace pellar {

void FreePositionRecord(void* pRecord) { delete static_cast<POSITION_RECORD*>(pRecord); }

BOOL PostPositionRecord(HWND hWnd, UINT message, WPARAM wParam, double horizontalMm, double verticalMm,
                        double depthMm) {
  auto* pRecord = new POSITION_RECORD{horizontalMm, verticalMm, depthMm};
  return PostMessageOwned(hWnd, message, wParam, pRecord, &FreePositionRecord);
}

}  // namespace pellar
