// Partners of the document's attitude, zoom and reconstruction operations whose classes live with
// other subsystems, as interfaces, so that the program binds them and tests put fakes in place:
// - IImplantAxes: the implant a volume is aligned to: position (mm), main and second axis, and the
//   volume state recorded with it.
// - IVolumeStateLink: the viewing-state services the alignment uses: comparing a recorded volume
//   state with the current one (0 the same, 1 only the slice attitude differs, 2 more) and applying
//   a recorded state (TRUE when applied to the end). The document is its own link unless one is set.
// UI thread only.
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "viewer/model/VectorText.h"

class IImplantAxes {
 public:
  virtual ~IImplantAxes() = default;
  virtual C3DVectorD GetPositionMM() const = 0;
  virtual C3DVectorD GetMainAxis() const = 0;
  virtual C3DVectorD GetSecondAxis() const = 0;
  virtual std::wstring GetVolumeState() const = 0;
};

class IVolumeStateLink {
 public:
  virtual ~IVolumeStateLink() = default;
  virtual int CompareVolumeState(const std::wstring& strState) = 0;
  virtual BOOL SetStateFromString(const std::wstring& strState) = 0;
};
