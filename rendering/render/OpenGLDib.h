// The off-screen OpenGL target of an engine: a rendering context with a colour buffer, created at
// 1 x 1 pixels. The context is current on one thread at a time; the engine makes it current for
// its OpenGL work and releases it afterwards.
#pragma once
#include "platform/gl/GlOffscreen.h"

class COpenGLDib {
 public:
  COpenGLDib() = default;
  ~COpenGLDib() { Release(); }
  COpenGLDib(const COpenGLDib&) = delete;
  COpenGLDib& operator=(const COpenGLDib&) = delete;

  // Creates the target at 1 x 1 pixels; a target that exists is released first. False when no
  // context can be made (the reason is logged on the target's channel).
  bool Create();
  // Frees the context and its buffer; leaves the calling thread without it when it was current.
  void Release();
  bool MakeCurrent() { return m_target.MakeCurrent(); }
  void ReleaseCurrent() { m_target.ReleaseCurrent(); }
  bool IsCreated() const { return m_target.IsCreated(); }

  plat::GlOffscreenTarget& Target() { return m_target; }

  int m_iLogChannel = -1;

 private:
  plat::GlOffscreenTarget m_target;
};
