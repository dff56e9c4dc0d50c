// The collections of the 3D overlay objects: implants (IMPLANT_SERIES), nerve-canal tubes
// (NERVE_CANAL_SERIES) and partial-slice cubes (PARTIAL_SLICE_CUBE_SERIES). The objects are
// C3DObjectBase objects that also implement the overlay interface the collection calls (below);
// the readers create them by class name ("CImplantOverlay", "CTubeOverlay", "CPartialSliceCube")
// through the run-time class list, so a reader of an unregistered class reads nothing.
//   Implants: adding loads the implant into the rendering engine, removing unloads it and first
//   removes its linked labels from the document's first annotation collection (without
//   notification); writing first drops the linked-label uids that collection does not hold;
//   reading locks each implant when it was stored locked or the feature set lacks implant
//   planning (0x2), sets rendering method 1 when the document's 3D rendering mode is 1 (else 0)
//   and drops implants without model data.
//   Cubes are held in voxels and stored in millimetres: writing multiplies the twelve attitude
//   coordinates and the eye distance by the voxel size and divides them back afterwards; reading
//   copies the document's cube template, reads and divides.
//   UI thread only.
#pragma once
#include <string>
#include <vector>

#include "viewer/model/Attitude.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/VectorText.h"

class CRenderContext;

// What the implant collection calls of an implant.
class IImplantOverlayObject {
 public:
  virtual ~IImplantOverlayObject() = default;
  virtual bool HasModelData() const = 0;
  virtual std::vector<std::wstring>& GetLinkedLabelUids() = 0;
  virtual void Render(CRenderContext* pContext, COLORREF color, BOOL bFlag) = 0;
  virtual BOOL HitTestBodyAndHandle(const C3DVectorD& point, const C3DVectorD& direction) = 0;
  // Image-window drags: the part being dragged (0 none, 1 body, 2 handle) with the press point's
  // offset from the implant's position, the position and the main axis.
  virtual void SetDragState(int /*iPart*/, const C3DVectorD& /*offset*/) {}
  virtual int GetDragPart() const { return 0; }
  virtual C3DVectorD GetDragOffset() const { return C3DVectorD(0, 0, 0); }
  virtual C3DVectorD GetPlacement() const { return C3DVectorD(0, 0, 0); }
  virtual void MoveImplantTo(const C3DVectorD& /*point*/) {}
  virtual C3DVectorD GetMainAxis() const { return C3DVectorD(0, 0, 1); }
  virtual void SetMainAxis(const C3DVectorD& /*axis*/) {}
  // The label a "Show Text" box shows.
  virtual std::wstring GetLabelText() const { return std::wstring(); }
};

// What the tube collection calls of a nerve-canal tube.
class ITubeOverlayObject {
 public:
  virtual ~ITubeOverlayObject() = default;
  // Image-window drags: the selected part (2j control point j, 2j - 1 a segment, -1 none), the
  // press point kept for inserting a control point, and moving control point j.
  virtual void SetSelectedPart(int /*part*/) {}
  virtual void SetHitPoint(const C3DVectorD& /*point*/) {}
  virtual C3DVectorD GetHitPoint() const { return C3DVectorD(0, 0, 0); }
  virtual int MovePoint(int /*index*/, const C3DVectorD& /*point*/) { return -1; }
  virtual void SetDisplayValues(double dFirst, double dSecond) = 0;
  virtual void Render(CRenderContext* pContext, COLORREF color, BOOL bFlag) = 0;
  // The tube's hits at the point; empty when missed.
  virtual std::vector<int> GetHitList(const C3DVectorD& point) = 0;
  // Control-point editing of the nerve-canal tools: the index or -1 when refused.
  virtual int AddPoint(int, const C3DVectorD&, double) { return -1; }
  virtual int RemovePoint(int) { return -1; }
  virtual int GetControlPointCount() const { return 0; }
  virtual double GetRadiusAt(int) const { return 0.0; }
  virtual void SetRadiusAt(int, double) {}
  virtual int GetSelectedPart() const { return -1; }
};

// What the cube collection, the image windows and the XYZ view call of a partial-slice cube.
class IPartialSliceCubeObject {
 public:
  virtual ~IPartialSliceCubeObject() = default;
  // The attitude of the cube's partial-slice display, in voxels.
  virtual CAttitude& GetCubeAttitude() = 0;
  // Places the cube at the attitude's point of interest: side in voxels, millimetres per voxel.
  virtual void SetFromAttitude(const CAttitude& attitude, double dSizeVx, double dMMPerVoxel) = 0;
  virtual void SetDisplayListNames(int first, int second) = 0;
  // The outline of the cube's cross-section with the plane, in the current OpenGL context.
  virtual void RenderSection(const C3DSlicePlane* pPlane, int mode) = 0;
  // Image-window drags: dragged or not, with the press point's offset from the centre (mm), and the
  // centre set in voxels and in millimetres.
  virtual void SetDragState(bool /*bDragged*/, const C3DVectorD& /*offset*/) {}
  virtual bool IsDragged() const { return false; }
  virtual C3DVectorD GetDragOffset() const { return C3DVectorD(0, 0, 0); }
  virtual void SetCentre(const C3DVectorD& /*voxels*/, const C3DVectorD& /*millimetres*/) {}
  // The larger of the cube's two line thicknesses.
  virtual float GetLargerLineThickness() const { return 1.0f; }
};

class CImplantOverlayCollection : public C3DObjectCollection {
 public:
  BOOL AddObject(C3DObjectBase* pObject, BOOL bAtTail, BOOL bNotify) override;
  void RemoveByUID(const std::wstring& uid, BOOL bNotify) override;
  void RemoveAll() override;
  std::wstring GetSeriesXML() override;
  void SetSeriesFromXML(const std::wstring& text) override;

  void ReplaceImplant(C3DObjectBase* pOld, C3DObjectBase* pNew, BOOL bNotify);
  void RenderAll(CRenderContext* pContext, BYTE renderingMethod, COLORREF color, COLORREF selectedColor, BOOL bFlag);
  // The first implant whose body or handle the ray from the point along the direction meets.
  C3DObjectBase* HitTest3D(const C3DVectorD& point, const C3DVectorD& direction);

 protected:
  // The class the reader creates.
  virtual const char* GetObjectClassName() const { return "CImplantOverlay"; }
  LPARAM GetSelectionHint() const override {
    return UpdateHint::OBJECTS_3D | UpdateHint::SELECTION | UpdateHint::RENDER | UpdateHint::RAVO;
  }

 private:
  void RemoveLinkedLabels(C3DObjectBase* pImplant);
};

class CTubeOverlayCollection : public C3DObjectCollection {
 public:
  std::wstring GetSeriesXML() override { return WriteSeries(L"NERVE_CANAL_SERIES"); }
  void SetSeriesFromXML(const std::wstring& text) override;

  void RenderAll(CRenderContext* pContext, double dFirst, double dSecond, COLORREF color, COLORREF selectedColor,
                 BOOL bFlag);
  C3DObjectBase* HitTest3D(const C3DVectorD& point);

 protected:
  virtual const char* GetObjectClassName() const { return "CTubeOverlay"; }
};

class CPartialSliceCubeCollection : public C3DObjectCollection {
 public:
  std::wstring GetSeriesXML() override;
  void SetSeriesFromXML(const std::wstring& text) override;

  // Every cube's cross-section outline with the context's plane (display lists base + 4, + 5).
  void RenderAll(CRenderContext* pContext);
  // A new cube (not added): the volume state, the document's template, then placed from the
  // attitude with the side (voxels) and the millimetres per voxel. Null when the class is unknown.
  C3DObjectBase* CreateFromSlicePlane(const CAttitude& attitude, double dSizeVx, double dMMPerVoxel,
                                      const std::wstring& strVolumeState);

 protected:
  virtual const char* GetObjectClassName() const { return "CPartialSliceCube"; }
};
