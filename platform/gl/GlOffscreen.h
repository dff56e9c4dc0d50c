// Off-screen OpenGL target without any window system: EGL on Mesa's surfaceless platform with a
// compatibility-profile context (RGBA 8, depth 24, stencil 8), so display lists, GLU quadrics and the
// fixed-function pipeline work headless (llvmpipe included). The colour buffer is a pbuffer, or a
// framebuffer object on a surfaceless context when the driver offers no pbuffer configuration.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

class GlOffscreenTarget {
 public:
  enum class Backing { Automatic, Pbuffer, Framebuffer };
  // Byte order of each 32-bit pixel in memory: Bgra as in a 32-bit DIB section, Rgba as OpenGL's.
  enum class PixelOrder { Bgra, Rgba };

  GlOffscreenTarget() = default;
  ~GlOffscreenTarget();
  GlOffscreenTarget(const GlOffscreenTarget&) = delete;
  GlOffscreenTarget& operator=(const GlOffscreenTarget&) = delete;

  // Creates context and colour buffer of width x height pixels; a target that exists is released
  // first. False (with LastError) when EGL, the configuration, the context or the buffer fails.
  bool Create(int width, int height, Backing backing = Backing::Automatic);
  // New colour buffer size; the context and its display lists stay. Same size: nothing happens.
  // On failure the previous buffer and size stay.
  bool Resize(int width, int height);
  // Binds the context and the buffer to the calling thread (one thread at a time).
  bool MakeCurrent();
  // Leaves the calling thread without a current context when this target's context is current.
  void ReleaseCurrent();
  bool IsCurrent() const;
  // Frees buffer and context; the destructor calls it.
  void Release();

  bool IsCreated() const { return m_context != nullptr; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  Backing UsedBacking() const { return m_backing; }
  const std::string& LastError() const { return m_error; }
  // GL_RENDERER of the context (for example "llvmpipe (...)"); empty before Create.
  const std::string& Renderer() const { return m_renderer; }

  // Reads the colour buffer into width x height 32-bit pixels, rows bottom-up as OpenGL stores
  // them. The target must be current on the calling thread. Finishes drawing first.
  bool ReadPixels(std::uint32_t* destination, PixelOrder order = PixelOrder::Bgra);

  // Binds the target's own colour buffer again (after a GlFramebuffer); the target must be current.
  void BindOwnBuffer();

 private:
  friend class GlFramebuffer;
  bool Fail(const std::string& text);
  bool MakeBuffer(int width, int height);
  void FreeBuffer();

  void* m_display = nullptr;  // EGLDisplay (process-wide, never terminated)
  void* m_config = nullptr;   // EGLConfig
  void* m_context = nullptr;  // EGLContext
  void* m_surface = nullptr;  // EGLSurface of the pbuffer, or null with a framebuffer object
  unsigned m_framebuffer = 0;
  unsigned m_colourBuffer = 0;
  unsigned m_depthStencilBuffer = 0;
  int m_width = 0;
  int m_height = 0;
  Backing m_backing = Backing::Automatic;
  std::string m_error;
  std::string m_renderer;
};

// A framebuffer object of its own size on a target's context, so several clients (the image
// windows of a process) draw on the one context, and share its display lists, without resizing
// each other's buffers. Colour RGBA 8, depth 24, stencil 8. Bind needs the target current on the
// calling thread; it (re)allocates the storage only when the size changes and leaves the buffer
// bound for drawing and reading until Unbind or the target's MakeCurrent. The destructor frees the
// names in the target's context (briefly made current, the caller's binding kept). The target
// must outlive the framebuffer.
class GlFramebuffer {
 public:
  explicit GlFramebuffer(GlOffscreenTarget& target) : m_target(target) {}
  ~GlFramebuffer();
  GlFramebuffer(const GlFramebuffer&) = delete;
  GlFramebuffer& operator=(const GlFramebuffer&) = delete;

  // False (with LastError) for a size below 1 x 1, a target that is not current or an incomplete
  // framebuffer; the previous storage then stays.
  bool Bind(int width, int height);
  // Back to the target's own buffer.
  void Unbind();
  // Reads the bound framebuffer as GlOffscreenTarget::ReadPixels does, Width() x Height() pixels.
  bool ReadPixels(std::uint32_t* destination,
                  GlOffscreenTarget::PixelOrder order = GlOffscreenTarget::PixelOrder::Bgra);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const std::string& LastError() const { return m_error; }

 private:
  bool Fail(const std::string& text);
  void Free();

  GlOffscreenTarget& m_target;
  unsigned m_framebuffer = 0;
  unsigned m_colourBuffer = 0;
  unsigned m_depthStencilBuffer = 0;
  int m_width = 0;
  int m_height = 0;
  std::string m_error;
};

}  // namespace plat
