// The off-screen OpenGL target of an engine: a rendering context with a colour buffer, created at
// 1 x 1 pixels, and a pixel memory that the target owns: width x height pixels of 4 bytes in the
// order blue, green, red, alpha, rows bottom-up (the first row in memory is the bottom row),
// without gaps. Pixels() fills the memory from the colour buffer. The memory only grows: it keeps
// its address until a larger size needs more, and Release frees it. Alpha always reads back as 255.
//
// The context is current on one thread at a time; the engine makes it current for its OpenGL
// work and releases it afterwards (the target never does so itself, except that Release leaves the
// calling thread without it).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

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
  // A colour buffer of w x h pixels, and pixel memory for at least as many (it only grows, so a
  // size seen before keeps the memory's address). Same size: nothing changes (true). On failure
  // the previous buffer, memory and size stay (false).
  bool Resize(int w, int h);
  // Frees the context, its buffer and the pixel memory; leaves the calling thread without the
  // context when it was current.
  void Release();
  // Draws the text through character display lists: list base + n for each byte n of the text,
  // placed by the current model-view. Logs its call; with base 0 or an empty text it only logs
  // "Can do nothing.".
  void PrintText(unsigned uiDisplayListIdBase, const std::string& rstrString);

  // Finishes drawing and reads the colour buffer into the pixel memory (alpha forced to 255);
  // returns the memory. The context must be current on the calling thread: null otherwise, and
  // the memory keeps what it held.
  unsigned char* Pixels();
  // The pixel memory as last read (null before Create). A buffer resized through Target()
  // directly gets memory of its size at the next Pixels() when it needs more.
  unsigned char* PixelMemory() { return m_pucPixels.get(); }

  bool MakeCurrent() { return m_target.MakeCurrent(); }
  void ReleaseCurrent() { m_target.ReleaseCurrent(); }
  bool IsCreated() const { return m_target.IsCreated(); }
  int Width() const { return m_target.Width(); }
  int Height() const { return m_target.Height(); }

  plat::GlOffscreenTarget& Target() { return m_target; }

  int m_iLogChannel = -1;

 private:
  plat::GlOffscreenTarget m_target;
  std::unique_ptr<unsigned char[]> m_pucPixels;
  std::size_t m_pixelBytes = 0;  // size of the pixel memory

  // Pixel memory for w x h pixels: the present one when it is large enough.
  bool Reserve(int w, int h);
};
