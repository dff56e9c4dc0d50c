/*
 * Gives a process OpenGL contexts without a window and lets it draw into buffers of chosen sizes
 * and read the pixels back. Every target takes its context from one display, set up on first use,
 * and draws either into a pbuffer or into a framebuffer object when no pbuffer configuration is
 * found or the caller asks for one. Extra framebuffers borrow a target's context, so their names
 * can be made, used and deleted only while it is current. Replacement buffers are built before the
 * old ones are given up, and a scope guard puts the calling thread's earlier binding back.
 */
#include "platform/gl/GlOffscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gl/Gl.h"

namespace plat {
namespace {

// eglGetError reports on the latest EGL call of this thread and resets the code, so this has to
// run straight after the failing call and before any clean-up.
std::string EglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what,
                static_cast<unsigned>(eglGetError()));
  return text;
}

// Matches whole space-separated names, so a longer extension name that merely contains the wanted
// one does not count. A null list, which eglQueryString returns on failure, counts as not offered.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t len = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[len] == ' ' || p[len] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

// The surfaceless display is shared by every target of the process and stays initialised: EGL
// counts no references, so terminating it would pull it from under other targets.
struct SharedDisplay {
  std::once_flag once;
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// The first caller does the set-up while other threads wait in call_once. The outcome is final for
// the process: after a failure the display stays EGL_NO_DISPLAY and each later caller gets the
// same error text.
SharedDisplay& Display() {
  static SharedDisplay shared;
  std::call_once(shared.once, [] {
    // Client extensions are asked for without a display, because the platform must be known before
    // a display can be had from it.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      shared.error = "EGL_MESA_platform_surfaceless is not offered";
      return;
    }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                               EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
      shared.error = EglErrorText("eglGetPlatformDisplay");
      return;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
      shared.error = EglErrorText("eglInitialize");
      return;
    }
    // Published only after eglInitialize succeeds, so a display other than EGL_NO_DISPLAY is an
    // initialised one.
    shared.display = display;
  });
  return shared;
}

// Picks a configuration with exactly RGBA 8, depth 24 and stencil 8 when there is one.
EGLConfig ChooseConfig(EGLDisplay display, bool pbuffer) {
  // The sizes are minimums to eglChooseConfig, not exact demands. A surface type of 0 is an empty
  // mask and so puts no condition on the surfaces a configuration supports.
  const EGLint attributes[] = {EGL_SURFACE_TYPE, pbuffer ? EGL_PBUFFER_BIT : 0,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                               EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
                               EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLint count = 0;
  // With a null array the call only reports how many configurations match, which sizes the vector
  // for the second call.
  if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0) return nullptr;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (!eglChooseConfig(display, attributes, configs.data(), count, &count) || count <= 0)
    return nullptr;
  // EGL sorts deeper colour first, so a configuration with 10 bits a channel can come before the
  // 8-bit one; the exact match is therefore searched for. Without one, the first entry still meets
  // the minimums.
  for (EGLint i = 0; i < count; ++i) {
    EGLint r = 0, g = 0, b = 0, a = 0, d = 0, s = 0;
    eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
    eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &d);
    eglGetConfigAttrib(display, configs[i], EGL_STENCIL_SIZE, &s);
    if (r == 8 && g == 8 && b == 8 && a == 8 && d == 24 && s == 8) return configs[i];
  }
  return configs[0];
}

// Framebuffer-object entry points, fetched once from the driver.
struct FramebufferApi {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  // True only when every pointer above was found. A non-zero framebuffer name in either class
  // implies it, since names are made only after this check; that is why the freeing code calls the
  // pointers unchecked.
  bool complete = false;
};

const FramebufferApi& Fbo() {
  static FramebufferApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    auto get = [](const char* name) { return eglGetProcAddress(name); };
    api.genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    api.deleteFramebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    api.bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    api.genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    api.deleteRenderbuffers =
        reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    api.bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    api.renderbufferStorage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    api.framebufferRenderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    api.checkFramebufferStatus =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    api.complete = api.genFramebuffers && api.deleteFramebuffers && api.bindFramebuffer &&
                   api.genRenderbuffers && api.deleteRenderbuffers && api.bindRenderbuffer &&
                   api.renderbufferStorage && api.framebufferRenderbuffer &&
                   api.checkFramebufferStatus;
  });
  return api;
}

// Makes a framebuffer with an RGBA8 colour and a depth-stencil renderbuffer of the given size and
// leaves it bound. When it is incomplete, it and its renderbuffers are deleted (the framebuffer
// binding is then 0) and false is returned.
bool MakeFramebuffer(const FramebufferApi& api, int width, int height, GLuint& framebuffer, GLuint buffers[2]) {
  framebuffer = 0;
  buffers[0] = buffers[1] = 0;
  api.genFramebuffers(1, &framebuffer);
  api.genRenderbuffers(2, buffers);
  // A generated name becomes a framebuffer object only once it is bound, and the attachments below
  // go to whichever one is bound.
  api.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  api.bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  api.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  api.bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  api.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  // One packed renderbuffer serves both depth and stencil through the combined attachment point.
  api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  api.bindRenderbuffer(GL_RENDERBUFFER, 0);
  if (api.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  api.deleteFramebuffers(1, &framebuffer);
  api.deleteRenderbuffers(2, buffers);
  return false;
}

// Binds the framebuffer and draws into and reads from its colour attachment.
void DrawInto(const FramebufferApi& api, GLuint framebuffer) {
  // The draw and read buffer choices are stored in the framebuffer object bound at the time, so
  // the binding comes first. The name must not be 0, as the default framebuffer has no colour
  // attachments.
  api.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Reads width x height pixels of the bound colour buffer.
bool ReadBound(int width, int height, std::uint32_t* destination, GlOffscreenTarget::PixelOrder order) {
  glFinish();
  // Errors left by earlier drawing are discarded here; otherwise the check after glReadPixels
  // would blame the read for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Rows are packed without gaps: a pixel is 4 bytes, so a width of 3 gives 12 bytes, already a
  // multiple of the alignment. These settings stay changed in the context afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, width, height, order == GlOffscreenTarget::PixelOrder::Bgra ? GL_BGRA : GL_RGBA,
               GL_UNSIGNED_BYTE, destination);
  return glGetError() == GL_NO_ERROR;
}

// Restores the calling thread's previous binding when it leaves scope.
class CurrentBindingKeeper {
 public:
  // Records the binding at construction, so it must be declared before the first eglMakeCurrent of
  // the scope.
  CurrentBindingKeeper()
      : m_display(eglGetCurrentDisplay()),
        m_draw(eglGetCurrentSurface(EGL_DRAW)),
        m_read(eglGetCurrentSurface(EGL_READ)),
        m_context(eglGetCurrentContext()) {}
  ~CurrentBindingKeeper() {
    if (m_keep) return;
    if (m_context != EGL_NO_CONTEXT)
      eglMakeCurrent(m_display, m_draw, m_read, m_context);
    else if (EGLDisplay d = eglGetCurrentDisplay(); d != EGL_NO_DISPLAY)
      eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  CurrentBindingKeeper(const CurrentBindingKeeper&) = delete;
  CurrentBindingKeeper& operator=(const CurrentBindingKeeper&) = delete;
  EGLContext Context() const { return m_context; }
  // The caller rebinds itself; nothing is restored.
  void Keep() { m_keep = true; }

 private:
  EGLDisplay m_display;
  EGLSurface m_draw;
  EGLSurface m_read;
  EGLContext m_context;
  bool m_keep = false;
};

}  // namespace

GlOffscreenTarget::~GlOffscreenTarget() { Release(); }

// Returns false so that a caller can record the reason and leave in one statement.
bool GlOffscreenTarget::Fail(const std::string& text) {
  m_error = text;
  return false;
}

bool GlOffscreenTarget::Create(int width, int height, Backing backing) {
  // The old target goes before the arguments are checked, so even a call with a bad size leaves no
  // target behind.
  Release();
  m_error.clear();
  if (width <= 0 || height <= 0) return Fail("the size must be at least 1 x 1");
  SharedDisplay& shared = Display();
  if (shared.display == EGL_NO_DISPLAY) return Fail(shared.error);
  m_display = shared.display;
  // The bound API is a per-thread setting that starts as OpenGL ES, so it must be switched before
  // a desktop OpenGL context is made.
  if (!eglBindAPI(EGL_OPENGL_API)) return Fail(EglErrorText("eglBindAPI"));

  EGLConfig config = nullptr;
  // Automatic tries a pbuffer first and falls through to a framebuffer object, Framebuffer skips
  // the attempt, and Pbuffer fails below if the attempt finds nothing.
  if (backing != Backing::Framebuffer) config = ChooseConfig(m_display, true);
  if (config) {
    m_backing = Backing::Pbuffer;
  } else {
    if (backing == Backing::Pbuffer) return Fail("no pbuffer configuration with RGBA 8, depth 24");
    // The framebuffer path makes the context current with no surface at all, which EGL permits
    // only with this extension.
    if (!HasExtension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
      return Fail("neither pbuffers nor surfaceless contexts are offered");
    config = ChooseConfig(m_display, false);
    if (!config) return Fail("no configuration with RGBA 8, depth 24 and stencil 8");
    m_backing = Backing::Framebuffer;
  }
  m_config = config;

  const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // No share context is passed, so display lists made in one target are not visible in another.
  m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, contextAttributes);
  if (m_context == EGL_NO_CONTEXT) {
    m_context = nullptr;
    // The error text is taken before Release, whose own EGL calls could replace the error code.
    const std::string text = EglErrorText("eglCreateContext");
    Release();
    return Fail(text);
  }
  if (!MakeBuffer(width, height)) {
    const std::string text = m_error;
    Release();
    return Fail(text);
  }
  return true;
}

// Makes a colour buffer of the given size and binds it to the context (leaving the calling
// thread's binding as it was, unless this target was current, which it then stays).
bool GlOffscreenTarget::MakeBuffer(int width, int height) {
  // Declared first, so each early return below also puts the caller's binding back.
  CurrentBindingKeeper keeper;
  const bool wasCurrent = keeper.Context() == m_context;
  if (m_backing == Backing::Pbuffer) {
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(m_display, m_config, attributes);
    if (surface == EGL_NO_SURFACE) return Fail(EglErrorText("eglCreatePbufferSurface"));
    if (!eglMakeCurrent(m_display, surface, surface, m_context)) {
      const std::string text = EglErrorText("eglMakeCurrent");
      eglDestroySurface(m_display, surface);
      return Fail(text);
    }
    // The new surface is already current here, so destroying the old one cannot leave the context
    // without a buffer, and a failure above leaves the old one untouched.
    if (m_surface) eglDestroySurface(m_display, m_surface);
    m_surface = surface;
  } else {
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
      return Fail(EglErrorText("eglMakeCurrent"));
    const FramebufferApi& api = Fbo();
    if (!api.complete) return Fail("the driver offers no framebuffer objects");
    GLuint framebuffer = 0, buffers[2] = {0, 0};
    if (!MakeFramebuffer(api, width, height, framebuffer, buffers)) {
      // The failed attempt left binding 0, so the previous framebuffer is bound again; during
      // Create there is none and the name is 0.
      api.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
      return Fail("the framebuffer object is incomplete");
    }
    // Freed only now that the replacement is complete. FreeBuffer binds framebuffer 0, so DrawInto
    // has to follow it to bind the new one.
    FreeBuffer();
    DrawInto(api, framebuffer);
    m_framebuffer = framebuffer;
    m_colourBuffer = buffers[0];
    m_depthStencilBuffer = buffers[1];
  }
  // A fresh buffer gets a viewport over all of it, as the first binding of a window does.
  glViewport(0, 0, width, height);
  // glGetString needs a current context, which is certain at this point; later resizes keep the
  // stored text.
  if (m_renderer.empty()) {
    const GLubyte* renderer = glGetString(GL_RENDERER);
    m_renderer = renderer ? reinterpret_cast<const char*>(renderer) : "";
  }
  // The size changes only after success, so after a failed resize it still describes the old
  // buffer and a retry is not mistaken for the same size.
  m_width = width;
  m_height = height;
  // The saved binding may name the pbuffer just destroyed, so it must not be restored when this
  // context was the current one; the thread stays on the new buffer.
  if (wasCurrent) keeper.Keep();
  return true;
}

// Frees the framebuffer object's names; the context must be current.
void GlOffscreenTarget::FreeBuffer() {
  // The name is 0 with a pbuffer, so this does nothing there.
  if (!m_framebuffer) return;
  const FramebufferApi& api = Fbo();
  api.bindFramebuffer(GL_FRAMEBUFFER, 0);
  api.deleteFramebuffers(1, &m_framebuffer);
  const GLuint buffers[2] = {m_colourBuffer, m_depthStencilBuffer};
  api.deleteRenderbuffers(2, buffers);
  m_framebuffer = m_colourBuffer = m_depthStencilBuffer = 0;
}

bool GlOffscreenTarget::Resize(int width, int height) {
  if (!m_context) return Fail("the target is not created");
  if (width <= 0 || height <= 0) return Fail("the size must be at least 1 x 1");
  if (width == m_width && height == m_height) return true;
  return MakeBuffer(width, height);
}

bool GlOffscreenTarget::MakeCurrent() {
  if (!m_context) return Fail("the target is not created");
  // Needed again here because the calling thread may differ from the one that ran Create.
  if (!eglBindAPI(EGL_OPENGL_API)) return Fail(EglErrorText("eglBindAPI"));
  EGLSurface surface = m_surface ? static_cast<EGLSurface>(m_surface) : EGL_NO_SURFACE;
  if (!eglMakeCurrent(m_display, surface, surface, m_context))
    return Fail(EglErrorText("eglMakeCurrent"));
  if (m_framebuffer) Fbo().bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  return true;
}

bool GlOffscreenTarget::IsCurrent() const {
  // EGL answers for the calling thread, so a target that is current on another thread gives false
  // here.
  return m_context && eglGetCurrentContext() == m_context;
}

void GlOffscreenTarget::ReleaseCurrent() {
  // The check keeps another target's binding on this thread from being dropped.
  if (IsCurrent()) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GlOffscreenTarget::Release() {
  if (m_context) {
    if (m_framebuffer) {
      CurrentBindingKeeper keeper;
      // The framebuffer names can be deleted only with their context current. If the thread was
      // using another context, the keeper brings that one back at the end of this block.
      if (eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) FreeBuffer();
      // This context is about to be destroyed, so the keeper must not bind it again.
      if (keeper.Context() == m_context) keeper.Keep();
    }
    // EGL puts off destroying a context while it is current, so it is unbound first.
    if (IsCurrent()) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
  }
  if (m_surface) eglDestroySurface(m_display, m_surface);
  // The error text is left alone, so the reason for a failed Create outlives this clean-up.
  // Clearing the handles makes a second call harmless.
  m_context = m_surface = m_config = nullptr;
  m_framebuffer = m_colourBuffer = m_depthStencilBuffer = 0;
  m_width = m_height = 0;
  m_renderer.clear();
}

void GlOffscreenTarget::BindOwnBuffer() {
  if (!IsCurrent() || !Fbo().complete) return;
  Fbo().bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  // Attachment names are valid only for a framebuffer object; the default framebuffer, bound as 0,
  // takes GL_BACK.
  const GLenum buffer = m_framebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK;
  glDrawBuffer(buffer);
  glReadBuffer(buffer);
}

bool GlOffscreenTarget::ReadPixels(std::uint32_t* destination, PixelOrder order) {
  if (!destination) return Fail("no destination buffer");
  if (!IsCurrent()) return Fail("the target is not current on this thread");
  return ReadBound(m_width, m_height, destination, order) || Fail("glReadPixels failed");
}

GlFramebuffer::~GlFramebuffer() {
  // After the target is released its context is gone and its framebuffers with it, so there is
  // nothing to delete.
  if (!m_framebuffer || !m_target.IsCreated()) return;
  CurrentBindingKeeper keeper;
  EGLDisplay display = static_cast<EGLDisplay>(m_target.m_display);
  EGLSurface surface = m_target.m_surface ? static_cast<EGLSurface>(m_target.m_surface) : EGL_NO_SURFACE;
  if (!eglMakeCurrent(display, surface, surface, static_cast<EGLContext>(m_target.m_context))) return;
  Free();
  // Deleting a bound framebuffer drops the binding to 0, which is not the target's buffer when the
  // target itself draws into a framebuffer object.
  m_target.BindOwnBuffer();
  // If the caller was already on this context, it stays there with the target's own buffer bound.
  if (keeper.Context() == m_target.m_context) keeper.Keep();
}

bool GlFramebuffer::Fail(const std::string& text) {
  m_error = text;
  return false;
}

// The target's context must be current; the destructor sees to that before calling.
void GlFramebuffer::Free() {
  if (!m_framebuffer) return;
  const FramebufferApi& api = Fbo();
  api.deleteFramebuffers(1, &m_framebuffer);
  const GLuint buffers[2] = {m_colourBuffer, m_depthStencilBuffer};
  api.deleteRenderbuffers(2, buffers);
  m_framebuffer = m_colourBuffer = m_depthStencilBuffer = 0;
  m_width = m_height = 0;
}

bool GlFramebuffer::Bind(int width, int height) {
  if (width <= 0 || height <= 0) return Fail("the size must be at least 1 x 1");
  if (!m_target.IsCurrent()) return Fail("the target is not current on this thread");
  const FramebufferApi& api = Fbo();
  if (!api.complete) return Fail("the driver offers no framebuffer objects");
  // Same size: the storage and its contents are kept, but it is bound again because the target or
  // another framebuffer may have been bound since. The viewport belongs to the shared context and
  // is not set here, so callers set their own.
  if (m_framebuffer && width == m_width && height == m_height) {
    DrawInto(api, m_framebuffer);
    return true;
  }
  // New storage starts with undefined contents, so it has to be cleared or fully drawn before it
  // is read.
  GLuint framebuffer = 0, buffers[2] = {0, 0};
  if (!MakeFramebuffer(api, width, height, framebuffer, buffers)) {
    // The failed attempt left binding 0, so drawing goes back to the old storage, or to the
    // target's buffer when there was none.
    if (m_framebuffer)
      api.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    else
      m_target.BindOwnBuffer();
    return Fail("the framebuffer object is incomplete");
  }
  if (m_framebuffer) {
    const GLuint old[2] = {m_colourBuffer, m_depthStencilBuffer};
    // The new framebuffer is the bound one by now, so deleting the old one does not disturb the
    // binding.
    api.deleteFramebuffers(1, &m_framebuffer);
    api.deleteRenderbuffers(2, old);
  }
  DrawInto(api, framebuffer);
  m_framebuffer = framebuffer;
  m_colourBuffer = buffers[0];
  m_depthStencilBuffer = buffers[1];
  m_width = width;
  m_height = height;
  return true;
}

// Has no effect when the target is not current on this thread.
void GlFramebuffer::Unbind() { m_target.BindOwnBuffer(); }

bool GlFramebuffer::ReadPixels(std::uint32_t* destination, GlOffscreenTarget::PixelOrder order) {
  if (!destination) return Fail("no destination buffer");
  if (!m_framebuffer || !m_target.IsCurrent()) return Fail("the framebuffer is not bound");
  // Pixels come from whichever framebuffer is bound, so this belongs between Bind and Unbind. The
  // destination must hold width times height values: 640 x 480 needs 307200.
  return ReadBound(m_width, m_height, destination, order) || Fail("glReadPixels failed");
}

}  // namespace plat
