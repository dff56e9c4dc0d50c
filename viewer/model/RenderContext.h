// What an image window hands the 3D overlays when it draws them: its slice plane. The OpenGL
// context, the viewport and the display lists are the window's current ones.
#pragma once

class C3DSlicePlane;

class CRenderContext {
 public:
  explicit CRenderContext(const C3DSlicePlane* pPlane = nullptr) : m_pPlane(pPlane) {}
  const C3DSlicePlane* GetPlane() const { return m_pPlane; }

 private:
  const C3DSlicePlane* m_pPlane;
};
