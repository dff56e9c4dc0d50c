// How the document asks for a new filter preset's name and parts, without the widgets: the program
// installs the dialog (CFilterPresetPrompt), tests install fakes. UI thread only; modal.
#pragma once
#include <string>

#include "platform/wintypes.h"

class CWnd;

class IFilterPresetPrompt {
 public:
  virtual ~IFilterPresetPrompt() = default;
  // The label and the two flags (slice settings, volume-rendering settings) in and out; false on
  // Cancel.
  virtual bool AskFilterPreset(std::wstring& strLabel, BOOL& bSlice, BOOL& bRavo, CWnd* pParent) = 0;
};
