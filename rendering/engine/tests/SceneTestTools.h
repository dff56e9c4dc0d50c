// What the scene-drawing tests share: a known volume and camera, and a size x size view cleared to
// grey (0x40) with depth, an orthographic box of 64 units across and the viewpoint's look-at, as
// the render passes set them.
#pragma once
#include "platform/gl/Gl.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/SceneTransform.h"

namespace enginetest {

// The engine's loaded volume made 64 voxels on each axis of 0.5 x 0.25 x 1 mm at angle 0, and a
// camera 100 voxels above voxel (32, 32, 32) looking down the volume's z axis, volume x to the
// right and y up: under BeginSceneView one voxel is one pixel, so a voxel offset (dx, dy) from the
// centre lands in pixel (32 + dx, 32 + dy). False when the viewpoint refuses the volume.
inline bool SetUpSceneVolume(CRavoEngine& engine, CSampleDataGeometry& viewpoint, double adM[16]) {
  CVolumeShort<>& volume = *engine.m_pvssVolumeForSlice;
  volume.SetBounds(0, 63, 0, 63, 0, 63);
  volume.m_tfXGridSize = 0.5f;
  volume.m_tfYGridSize = 0.25f;
  volume.m_tfZGridSize = 1.0f;
  volume.m_tfAntiAliasAngleInDegree = 0.0f;
  volume.m_tfInitialAngleInRadian = 0.0f;
  if (!viewpoint.SetLoadedVolume(&volume, CRavoHolderScales{}, 0.5)) return false;
  viewpoint.SetCamera({32, 32, 32}, {32, 32, 132}, {0, 1, 0});
  ViewRotationMatrix(viewpoint, adM);
  return true;
}

inline void BeginSceneView(const CSampleDataGeometry& viewpoint, int size) {
  glViewport(0, 0, size, size);
  glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-32, 32, -32, 32, 1, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ApplyViewLookAt(viewpoint);
}

}  // namespace enginetest
