// CXTPTaskbarManager: the task-bar button's progress and overlay icon of the main window. Linux
// desktops have no such button, so the manager only keeps what it was told (state, range, value,
// overlay), which the tab view's tests read.
#pragma once
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

enum : int {
  TBPF_NOPROGRESS = 0x0,
  TBPF_INDETERMINATE = 0x1,
  TBPF_NORMAL = 0x2,
  TBPF_ERROR = 0x4,
  TBPF_PAUSED = 0x8,
};

class CXTPTaskbarManager {
 public:
  void SetProgressState(int nState) { m_nState = nState; }
  void SetProgressValue(std::uint64_t nValue, std::uint64_t nTotal) {
    m_nValue = nValue;
    m_nTotal = nTotal;
  }
  // nIconId 0: no overlay icon.
  void SetOverlayIcon(UINT nIconId, const std::wstring& description) {
    m_nOverlayIcon = nIconId;
    m_strOverlayDescription = description;
  }

  int m_nState = TBPF_NOPROGRESS;
  std::uint64_t m_nValue = 0;
  std::uint64_t m_nTotal = 0;
  UINT m_nOverlayIcon = 0;
  std::wstring m_strOverlayDescription;
};
