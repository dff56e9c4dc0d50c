// Test doubles of the XYZ tests: a proxy that records every call (and answers picks and renders
// as told) and a view that records the document's update hints.
#pragma once
#include <string>
#include <vector>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/Document.h"
#include "viewer/imagedata/RavoImageData.h"
#include "viewer/xyz/RavoProxy.h"

namespace xyztest {

// Each request leaves a text line in calls, in order of arrival. Renders and picks also keep a
// copy of their plane, so a test can check both sequence and geometry.
class CRecordingProxy : public IRavoProxy {
 public:
  CRecordingProxy() { SetRavoProxyOverride(this); }
  // Clears the override rather than restoring an earlier one, so the lifetimes of two such proxies
  // must not overlap.
  ~CRecordingProxy() override { SetRavoProxyOverride(nullptr); }
  CRecordingProxy(const CRecordingProxy&) = delete;
  CRecordingProxy& operator=(const CRecordingProxy&) = delete;

  BOOL RenderSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    slices.push_back(plane);
    // A high-resolution plane with UID a.ViewU and binning 1 gives "slice a.ViewU full 1"; with
    // the binning last, a test can cut it off at the last space.
    calls.push_back("slice " + plat::ToUtf8(plane.szUID) + (plane.bHighResolution ? " full " : " low ") +
                    std::to_string(plane.iBinning));
    (void)lpszSender;
    // The request is recorded before this answer, so one answered with FALSE still appears in the
    // lists.
    return bSendResult;
  }
  BOOL RenderRavo(int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage) override {
    ravos.push_back(plane);
    calls.push_back("ravo " + std::to_string(iViewMode) + (plane.bHighResolution ? " full " : " low ") +
                    std::to_string(plane.iBinning));
    (void)ravoImage;
    return bSendResult;
  }
  C3DVectorD PickPoint(double dNormX, double dNormY, int iViewMode, const C3DSlicePlane& plane,
                       const CRavoImageData& ravoImage, short* psVoxelValue) override {
    picks.push_back(plane);
    pickModes.push_back(iViewMode);
    calls.push_back(plat::FormatText("pick %.3f %.3f", dNormX, dNormY));
    (void)ravoImage;
    // The voxel value is filled in even when pickResult is a miss.
    if (psVoxelValue) *psVoxelValue = 1234;
    return pickResult;
  }
  int SculptVolume(const C3DVectorD& c, double r, int type) override {
    calls.push_back(plat::FormatText("sculpt %.6f,%.6f,%.6f r=%.6f t=%d", c.x, c.y, c.z, r, type));
    return 1;
  }
  BOOL UndoSculptVolume(BOOL bUndoAll) override {
    calls.push_back(bUndoAll ? "undo all" : "undo last");
    return TRUE;
  }
  // Empties calls by the swap, so the next check sees only newer lines; slices, ravos, picks and
  // pickModes keep growing until the test clears them.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;
  std::vector<C3DSlicePlane> slices, ravos, picks;
  // Entry i is the view mode of picks[i].
  std::vector<int> pickModes;
  C3DVectorD pickResult{kPickMiss, kPickMiss, kPickMiss};
  BOOL bSendResult = TRUE;
};

class CHintRecorder : public plat::ui::IDocumentView {
 public:
  virtual ~CHintRecorder() = default;
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, ::CObject*) override { hints.push_back(lHint); }
  void OnDocumentAttached(CDocument*) override {}
  std::vector<LPARAM> hints;
};

}  // namespace xyztest
