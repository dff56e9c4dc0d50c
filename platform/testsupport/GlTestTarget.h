// Off-screen GL targets for drawing tests on Mesa (llvmpipe, EGL surfaceless).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"

namespace orvtest {

// Creates a size x size target in software, makes it current and sets an orthographic projection
// of -half ... half on x and y (depth -100 ... 100) over the whole viewport, the model view the
// identity. The matrix mode is left at GL_MODELVIEW.
inline ::testing::AssertionResult OpenOrthoGlTarget(plat::GlOffscreenTarget& target, int size, double half) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (!target.Create(size, size)) return ::testing::AssertionFailure() << target.LastError();
  if (!target.MakeCurrent()) return ::testing::AssertionFailure() << "MakeCurrent: " << target.LastError();
  glViewport(0, 0, size, size);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-half, half, -half, half, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return ::testing::AssertionSuccess();
}

// The whole target, bottom row first, each pixel R, G, B, A from the low byte up.
inline ::testing::AssertionResult ReadRgbaPixels(plat::GlOffscreenTarget& target, std::vector<std::uint32_t>& pixels) {
  pixels.assign(static_cast<std::size_t>(target.Width()) * static_cast<std::size_t>(target.Height()), 0);
  if (!target.ReadPixels(pixels.data(), plat::GlOffscreenTarget::PixelOrder::Rgba))
    return ::testing::AssertionFailure() << "ReadPixels: " << target.LastError();
  return ::testing::AssertionSuccess();
}

}  // namespace orvtest
