// The image window's drawing: display image (GDI blit or GL texture tiles), background, rulers,
// annotations, and the picture drawn into an image for saving and printing.
#include <GL/gl.h>
#include <GL/glu.h>

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/SmartLog.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/gl/GlLighting.h"
#include "platform/gl/GlShapeLists.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/windows/BitmapWnd.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {

// The one off-screen GL context of the process, its seven display lists (compiled once) and the
// lock under which windows draw. Each window draws into a framebuffer of its own on it.
struct CSharedGl {
  // Recursive because Draw holds it while it calls DrawOpenGLPart, which takes it again on the
  // same thread; a plain mutex would deadlock there.
  std::recursive_mutex drawLock;
  plat::GlOffscreenTarget target;
  // Set at the first attempt whether or not it works, so a machine without a usable GL context
  // pays for one failed creation and logs it once, not at each paint.
  bool bTried = false;
  int iMaxTextureSize = 0;
  // Zero means there are no lists, because glGenLists returns 0 on failure; code that uses the
  // lists has to test for it.
  GLuint uListBase = 0;
  bool bIndicatorCompiled = false;
};

CSharedGl& SharedGl() {
  // Constructed at the first call, which C++ makes thread-safe, so the lock inside can be used
  // without further setup.
  static CSharedGl gl;
  return gl;
}

// List 0: the orientation-indicator mesh, compiled the first time a document holds one.
void CompileIndicatorList(CSharedGl& gl, const CSellanDoc* pDoc) {
  // The shared context must be current here, since glNewList acts on the current context; both
  // callers make it current first. The flag is set only once a non-empty mesh turns up, so a call
  // without a document, or before its mesh is loaded, leaves a later call free to compile. After
  // that the list stays as it is for all windows.
  if (gl.bIndicatorCompiled || !gl.uListBase || !pDoc || pDoc->GetRavoHumanHead().Empty()) return;
  gl.bIndicatorCompiled = true;
  const CRavoHumanHead& head = pDoc->GetRavoHumanHead();
  glNewList(gl.uListBase, GL_COMPILE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  plat::GlSetGreyMaterial();
  glBegin(GL_TRIANGLES);
  for (const CRavoHumanHeadTriangle& t : head.Triangles()) {
    glNormal3fv(t.afNormal);
    for (const auto& v : t.afVertex) glVertex3fv(v);
  }
  glEnd();
  glDisable(GL_CULL_FACE);
  glEndList();
}

// Creates the shared context and its lists on first use; false without a context.
bool EnsureSharedGl(CSharedGl& gl, int iLogChannel) {
  if (!gl.bTried) {
    gl.bTried = true;
    if (!gl.target.Create(1, 1)) {
      CSmartLog_ log(iLogChannel, L"CBitmapWnd: shared GL context");
      log.LogFormatLineErrorW(L"CreateGLDib failed.");
    } else if (gl.target.MakeCurrent()) {
      GLint size = 0;
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
      gl.iMaxTextureSize = size;
      gl.uListBase = glGenLists(7);
      if (gl.uListBase) plat::GlCompileShapeLists(gl.uListBase);
      gl.target.ReleaseCurrent();
    }
  }
  // Tells only that the context exists, not that it is current: the lists are made under a short
  // MakeCurrent that is released again, so each caller has to make the context current itself
  // before it draws.
  return gl.target.IsCreated();
}

// GL coordinates of a volume point (x, y, z): (x, z, -y).
void GlVertex(const C3DVectorD& v) { glVertex3d(v.x, v.z, -v.y); }

// One display-image row (BGRA, alpha ignored) as opaque RGB32 pixels: an RGBQUAD's bytes (blue,
// green, red, reserved) are a little-endian RGB32 pixel.
static_assert(sizeof(RGBQUAD) == 4 && std::endian::native == std::endian::little);
void OpaqueRow(const RGBQUAD* row, int count, std::uint32_t* line) {
  for (int x = 0; x < count; ++x) {
    std::uint32_t p;
    // memcpy reads the four bytes as one integer without breaking the aliasing rules.
    std::memcpy(&p, row + x, sizeof p);
    line[x] = 0xFF000000u | p;
  }
}

// The display image (bottom-up) as a top-down RGB32 image, into an image kept between calls.
// False when the kept image held these pixels already.
bool DisplayImage(const CArray2D<RGBQUAD>& rgb, QImage& image) {
  const int w = rgb.XLen(), h = rgb.YLen();
  bool bChanged = false;
  if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB32) {
    image = QImage(w, h, QImage::Format_RGB32);
    // A fresh QImage has undefined pixels, so comparing rows with it would mean nothing; setting
    // the flag forces a copy of every row. The same flag, once the first differing row is found,
    // also spares the comparison for the rows after it.
    bChanged = true;
  }
  std::vector<std::uint32_t> line(static_cast<std::size_t>(w));
  const std::size_t bytes = line.size() * sizeof(std::uint32_t);
  for (int y = 0; y < h; ++y) {
    OpaqueRow(rgb.m_ptData + static_cast<long long>(y) * w, w, line.data());
    // Source row 0 is the lowest of the picture and lands in the last scan line.
    std::uint8_t* out = image.scanLine(h - 1 - y);
    if (bChanged || std::memcmp(out, line.data(), bytes) != 0) {
      std::memcpy(out, line.data(), bytes);
      bChanged = true;
    }
  }
  return bChanged;
}

// Bilinear taps of a picture pixel: pixel centres map onto pixel centres, the edge pixels repeat.
// The source index and the next one's weight (0-255) of picture pixel i of `to` over `from` pixels.
struct STap {
  int index, weight;
};
STap Tap(int i, int from, int to) {
  // The position is kept in 1/256 source pixels: the centre (i + 0.5) * from / to, less half a
  // pixel (128). From 4 to 8 pixels, i = 1 gives 3 * 4 * 256 / 16 - 128 = 64, so index 0 with
  // weight 64, a quarter of the way to pixel 1. For i = 0 the result is -64 and is raised to 0, so
  // the first pixel repeats.
  const long long f = std::max(0LL, (2LL * i + 1) * from * 256 / (2LL * to) - 128);
  // At the far edge there is no next pixel to blend with. From 4 to 8 pixels, i = 7 gives 832,
  // whose index is 3, and the result is the last pixel with weight 0.
  if (f >> 8 >= from - 1) return {from - 1, 0};
  return {static_cast<int>(f >> 8), static_cast<int>(f & 255)};
}

// An opaque RGB32 image scaled bilinearly into `dest` of a 32-bit picture, clipped to the picture.
// A source row is first scaled across into 16-bit channels ((a (256 - w) + b w) / 2), two such
// rows kept, then each picture row blends two of them.
void ScaleOpaque(const QImage& source, QImage& target, const CRect& dest) {
  const int sw = source.width(), sh = source.height();
  const int x0 = std::max<int>(0, dest.left), x1 = std::min<int>(target.width(), dest.right);
  const int y0 = std::max<int>(0, dest.top), y1 = std::min<int>(target.height(), dest.bottom);
  // Past this test the destination has a positive width and height, which Tap needs because it
  // divides by them.
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  std::vector<STap> columns(static_cast<std::size_t>(n));
  // The tap is taken from the offset inside dest, not inside the clipped span, so clipping at the
  // left edge does not shift the picture. The taps are the same for every row and are worked out
  // once.
  for (int x = 0; x < n; ++x) columns[static_cast<std::size_t>(x)] = Tap(x0 - dest.left + x, sw, dest.Width());
  std::vector<std::int16_t> rows[2];
  // The source row held in each buffer; -1 marks an empty one and never equals a real row number.
  int rowOf[2] = {-1, -1};
  for (auto& row : rows) row.resize(4 * static_cast<std::size_t>(n));
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
#endif
  const auto pixel = [](const std::uint8_t* row, int i) {
    std::uint32_t p;
    std::memcpy(&p, row + 4 * i, sizeof p);
    return p;
  };
  const auto across = [&](int j) -> const std::int16_t* {
    for (int k = 0; k < 2; ++k)
      if (rowOf[k] == j) return rows[k].data();
    // Source rows are asked for in non-decreasing order as y goes down, so the smaller number is
    // the one no longer needed. This also keeps the pointer for the upper row valid while the
    // lower row is loaded: with rows 5 and 6 held and 6 and 7 wanted, row 5 is overwritten. Asking
    // for rows in another order would break that.
    const int k = rowOf[0] < rowOf[1] ? 0 : 1;  // the row further up goes
    rowOf[k] = j;
    const std::uint8_t* in = source.constScanLine(j);
    std::int16_t* out = rows[k].data();
    for (int x = 0; x < n; ++x) {
      const STap t = columns[static_cast<std::size_t>(x)];
      // The neighbour is clamped so that the last column reads no pixel beyond the row; its weight
      // is 0 there.
      const std::uint32_t a = pixel(in, t.index), b = pixel(in, std::min(t.index + 1, sw - 1));
#if defined(__SSE2__)
      const __m128i ab = _mm_unpacklo_epi8(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b))), zero);
      // Each channel of a and b lies side by side as 16-bit values, so one multiply-add gives a
      // (256 - w) + b w. That reaches 255 * 256 = 65280, too much for a signed 16-bit value;
      // halved it is at most 32640 and fits, so the pack does not saturate.
      const __m128i v = _mm_srli_epi32(_mm_madd_epi16(ab, _mm_set1_epi32((256 - t.weight) | t.weight << 16)), 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(v, v));
#else
      for (int c = 0; c < 4; ++c)
        out[4 * x + c] = static_cast<std::int16_t>(
            (((a >> 8 * c) & 255) * (256 - t.weight) + ((b >> 8 * c) & 255) * t.weight) >> 1);
#endif
    }
    return out;
  };
  for (int y = y0; y < y1; ++y) {
    const STap t = Tap(y - dest.top, sh, dest.Height());
    const std::int16_t* a = across(t.index);
    // Must come after the call for the upper row, as the buffers are recycled in that order. On
    // the last source row both calls return the same buffer.
    const std::int16_t* b = across(std::min(t.index + 1, sh - 1));
    auto* line = reinterpret_cast<std::uint32_t*>(target.scanLine(y)) + x0;
    int x = 0;
#if defined(__SSE2__)
    // The first pass scaled the values by 128 and this one scales by 256, together 2^15, which the
    // shift by 15 takes out; 1 << 14 is half of that, for rounding. Channel values 100 and 200
    // with weight 64 give 12800 * 192 + 25600 * 64 = 4096000, plus 16384, shifted by 15 = 125.
    const __m128i weights = _mm_set1_epi32((256 - t.weight) | t.weight << 16), half = _mm_set1_epi32(1 << 14);
    const auto blend = [&](const std::int16_t* pa, const std::int16_t* pb) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
      const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(va, vb), weights), half), 15);
      const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(va, vb), weights), half), 15);
      return _mm_packs_epi32(lo, hi);
    };
    for (; x + 4 <= n; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x),
                       _mm_or_si128(_mm_packus_epi16(blend(a + 4 * x, b + 4 * x), blend(a + 4 * x + 8, b + 4 * x + 8)),
                                    opaque));
#endif
    // Finishes the last one to three pixels after the vector loop, or the whole row where SSE2 is
    // not compiled in. Its arithmetic must match the vector code, or the right edge would differ
    // from the rest. Alpha is not blended but set to opaque.
    for (; x < n; ++x) {
      std::uint32_t p = 0xFF000000u;
      for (int c = 0; c < 3; ++c)
        p |= static_cast<std::uint32_t>((a[4 * x + c] * (256 - t.weight) + b[4 * x + c] * t.weight + (1 << 14)) >> 15)
             << 8 * c;
      line[x] = p;
    }
  }
}

// Formats on which an opaque RGB32 pixel copied unscaled is stored as it stands.
bool OpaqueCopyTarget(const QImage& image) {
  const QImage::Format f = image.format();
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

int CBitmapWnd::OnCreate() {
  CSmartLog_ log(m_iLogChannel, L"YwDh| CBitmapWnd::OnCreate() WindowName=%ls", m_strWindowName.c_str());
  CSharedGl& gl = SharedGl();
  std::lock_guard<std::recursive_mutex> lock(gl.drawLock);
  // The lists are compiled early so that the first paint need not do it. Failure does not stop the
  // window: the texture size stays 0, and BindOpenGLTarget picks it up later if the context can be
  // had.
  if (EnsureSharedGl(gl, m_iLogChannel) && gl.target.MakeCurrent()) {
    CompileIndicatorList(gl, m_pDoc);
    gl.target.ReleaseCurrent();
  }
  m_iMaxTextureSize = gl.iMaxTextureSize;
  log.LogFormatLineW(L"GL_MAX_TEXTURE_SIZE = %d", m_iMaxTextureSize);
  return 0;
}

void CBitmapWnd::ReleaseGlFramebuffer() {
  if (!m_pGlFramebuffer) return;
  // The framebuffer belongs to the shared context, so it must not be destroyed while another
  // window is drawing on that context.
  std::lock_guard<std::recursive_mutex> lock(SharedGl().drawLock);
  m_pGlFramebuffer.reset();
}

BOOL CBitmapWnd::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  // The window's backing image is the off-screen buffer: drawn into directly.
  if (HasImage())
    Draw(pDC, client);
  else
    pDC->FillSolidRect(client, m_crBackground);
  // TRUE says that the background is done; the whole client area has been painted by then, in
  // either branch.
  return TRUE;
}

void CBitmapWnd::Draw(CDC* pDC, const RECT& rect) {
  CSmartLog_ log(m_iLogChannel, L"XCSj| CBitmapWnd::Draw()=%ls", m_strWindowName.c_str());
  CSharedGl& gl = SharedGl();
  // Held for the whole paint, so that the GL scene begun below, the pixels kept between calls and
  // the shared context are not touched by another window halfway.
  std::lock_guard<std::recursive_mutex> lock(gl.drawLock);
  const CRect r(rect);
  if (HasImage()) {
    const BOOL b3DOnSlices = DrawSettings().bEnable3DDrawingOnPlanes;
    const bool bInteracting = m_pDoc && m_pDoc->m_bInteracting;
    // Two ways to show the image. While interacting, or without high resolution, the image is
    // copied by the CPU and GL adds only the 3D objects on top. Otherwise GL draws the image as a
    // texture together with the objects, and the finished scene is painted as one opaque picture.
    if (bInteracting || !m_slicePlane.bHighResolution) {
      const bool b3DObjects = m_pDoc && (!m_pDoc->m_cubes.IsEmpty() || !m_pDoc->m_tubes.IsEmpty() ||
                                         !m_pDoc->m_implants.IsEmpty());
      bool bScene = false;
      if (b3DObjects) {
        SetRenderingModes(4, 4, b3DOnSlices ? 0 : 4, b3DOnSlices ? 0 : 4);
        // A window whose flags draw none of the 3D collections would get a black scene: no GL pass.
        if (m_dwFlags & (WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS))
          bScene = BeginOpenGLScene(rect, m_slicePlane, FALSE);
      }
      try {
        BlitImage(pDC);  // while the driver rasterises the scene
      } catch (...) {
        // A scene that was begun leaves the context current and the framebuffer bound, so it has
        // to be ended before the exception leaves, or the next user of the context would inherit
        // both.
        if (bScene) EndOpenGLScene();
        throw;
      }
      // After the blit, since black scene pixels leave the target as it is and the image has to be
      // there to show through.
      if (bScene) CompositeOpenGLScene(*pDC->GetImage());
    } else {
      if (b3DOnSlices)
        SetRenderingModes(1, 1, 3, 3);
      else
        SetRenderingModes(4, 4, 1, 1);
      const QImage scene = DrawOpenGLPart(rect, m_slicePlane, TRUE);
      if (!scene.isNull()) {
        QPainter painter(pDC->GetImage());
        painter.drawImage(QPoint((scene.width() - r.Width()) / 2, (scene.height() - r.Height()) / 2), scene);
      } else {
        BlitImage(pDC);  // without a GL context the image is still shown
      }
    }
  }
  // Comes after the image because the GL scene covers the whole rectangle, black outside the
  // image; the bands painted here replace that black with the background colour, and rulers and
  // annotations end up on top.
  DrawBackground(pDC, rect);
  DrawAreaLabel(pDC, rect);
  if (m_pDoc && m_pDoc->GetToolMode() == 9) m_ptLastMouse = CPoint(-1, -1);
}

// Copies the scene over the target at the same top-left corner, except for pure black pixels,
// which count as empty. An object pixel shaded to exactly black therefore shows the image below,
// while 0x000001 is copied.
void CBitmapWnd::CompositeTransparentBlack(const QImage& scene, QImage& target) {
  const int w = std::min(scene.width(), target.width()), h = std::min(scene.height(), target.height());
  const QImage source = scene.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
    auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
    for (int x = 0; x < w; ++x)
      if ((in[x] & 0x00FFFFFFu) != 0) out[x] = in[x] | 0xFF000000u;
  }
}

void CBitmapWnd::BlitImage(CDC* pDC) {
  const CRect image = GetImageRect();
  // A 1 by 1 array counts as no image.
  if (image.IsRectEmpty() || m_a2dRGBImage.XLen() * m_a2dRGBImage.YLen() <= 1) return;
  QImage& target = *pDC->GetImage();
  const int w = m_a2dRGBImage.XLen(), h = m_a2dRGBImage.YLen();
  if (image.Width() == w && image.Height() == h && OpaqueCopyTarget(target)) {
    // Unscaled: the rows go straight into the picture.
    const int x0 = std::max(0, -image.left), x1 = std::min(w, target.width() - image.left);
    // Rows and columns outside the target are cut off in image coordinates. With image.left = -10,
    // a 100 pixel wide image and a 50 pixel wide target, x0 is 10 and x1 is 60: 50 pixels are
    // copied to target columns 0 to 49. Row y counts from the top, so it is read from array row h
    // - 1 - y.
    const int y0 = std::max(0, -image.top), y1 = std::min(h, target.height() - image.top);
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
      OpaqueRow(m_a2dRGBImage.m_ptData + static_cast<long long>(h - 1 - y) * w + x0, x1 - x0,
                reinterpret_cast<std::uint32_t*>(target.scanLine(image.top + y)) + image.left + x0);
    return;
  }
  const bool bNewPixels = DisplayImage(m_a2dRGBImage, m_displayImage);
  if (!OpaqueCopyTarget(target)) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(image.left, image.top, image.Width(), image.Height()), m_displayImage);
    return;
  }
  // New pixels are scaled straight into the picture. Pixels painted again (lines or overlays
  // moved) are scaled once more into a kept picture of the target's size, and copied from there
  // while they and their place stay.
  if (bNewPixels) {
    // The empty rectangle marks the kept scaled picture as out of date. No image to be painted has
    // an empty rectangle, so the next paint of the same pixels fails the comparison below and
    // scales them afresh.
    m_scaledRect = CRect();
    ScaleOpaque(m_displayImage, target, image);
    return;
  }
  if (m_scaledRect != image || m_scaledImage.size() != target.size()) {
    if (m_scaledImage.size() != target.size()) m_scaledImage = QImage(target.size(), QImage::Format_RGB32);
    ScaleOpaque(m_displayImage, m_scaledImage, image);
    m_scaledRect = image;
  }
  // Only the image's rectangle, clipped to the target, is copied: outside it the kept picture has
  // no meaningful pixels. Four bytes per pixel holds because OpaqueCopyTarget has admitted 32-bit
  // formats alone.
  const int x0 = std::max<int>(0, image.left), x1 = std::min<int>(target.width(), image.right);
  const int y0 = std::max<int>(0, image.top), y1 = std::min<int>(target.height(), image.bottom);
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(target.scanLine(y) + x0 * 4, m_scaledImage.constScanLine(y) + x0 * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
}

void CBitmapWnd::DrawBackground(CDC* pDC, const RECT& rect) {
  const CRect r(rect), image = GetImageRect();
  if (image.IsRectEmpty() || !HasImage()) {
    pDC->FillSolidRect(r, m_crBackground);
  } else {
    // The rectangle without the image: the bands above, below, left and right of it.
    pDC->FillSolidRect(CRect(r.left, r.top, r.right, std::min(r.bottom, image.top)), m_crBackground);
    pDC->FillSolidRect(CRect(r.left, std::max(r.top, image.bottom), r.right, r.bottom), m_crBackground);
    // The side bands span only the image's height, as the corners belong to the bands above and
    // below. For a rectangle of 800 by 600 with the image at (100, 50) to (700, 550), the left
    // band is (0, 50) to (100, 550) and the right one (700, 50) to (800, 550).
    pDC->FillSolidRect(CRect(r.left, image.top, std::min(r.right, image.left), image.bottom), m_crBackground);
    pDC->FillSolidRect(CRect(std::max(r.left, image.right), image.top, r.right, image.bottom), m_crBackground);
  }
  if (!HasImage()) return;
  if (m_bShowRulers) DrawRulers(pDC, rect, m_crRuler, m_iRulerPosition);
  // The annotations draw under the mapping that PrepareDC sets, so the caller's mapping is saved
  // here and put back afterwards. The rulers come before this because they use plain client
  // pixels.
  const int mapMode = pDC->GetMapMode();
  const CPoint windowOrg = pDC->GetWindowOrg(), viewportOrg = pDC->GetViewportOrg();
  const CSize windowExt = pDC->GetWindowExt(), viewportExt = pDC->GetViewportExt();
  PrepareDC(pDC);
  if (!image.IsRectEmpty() && (m_dwFlags & (WF_ANNOTATIONS | WF_PANORAMA_ANNOTATIONS))) {
    const C2DVectorD scale = GetPixelsPerMM();
    if (CAnnotationCollection* pCollection = GetAnnotationCollection())
      pCollection->DrawAll(m_slicePlane, scale, pDC, static_cast<DWORD>(m_iDrawAllArgument));
    // The object being edited is drawn after the collection and so lies over it, with the same
    // plane and scale.
    if (m_pEditObject) m_pEditObject->Draw2D(m_slicePlane, scale, pDC, static_cast<DWORD>(m_iDrawAllArgument));
  }
  pDC->SetMapMode(mapMode);
  pDC->SetWindowOrg(windowOrg.x, windowOrg.y);
  pDC->SetViewportOrg(viewportOrg.x, viewportOrg.y);
  // GDI ignores extents in MM_TEXT, so they are restored only for other modes, and after the mode
  // itself, since the mode decides whether they are accepted.
  if (mapMode != MM_TEXT) {
    pDC->SetWindowExt(windowExt.cx, windowExt.cy);
    pDC->SetViewportExt(viewportExt.cx, viewportExt.cy);
  }
}

void CBitmapWnd::DrawRulers(CDC* pDC, const RECT& rect, COLORREF, int iPosition) {
  // Positions 1 and 2 put the horizontal ruler at the bottom, 3 and 4 at the top; odd ones put the
  // vertical ruler on the left, even ones on the right. Any other value draws none.
  switch (iPosition) {
    case 1:
      DrawHorizontalRuler(pDC, rect, m_crRuler, FALSE, FALSE);
      DrawVerticalRuler(pDC, rect, m_crRuler, TRUE);
      break;
    case 2:
      DrawHorizontalRuler(pDC, rect, m_crRuler, FALSE, FALSE);
      DrawVerticalRuler(pDC, rect, m_crRuler, FALSE);
      break;
    case 3:
      DrawHorizontalRuler(pDC, rect, m_crRuler, TRUE, FALSE);
      DrawVerticalRuler(pDC, rect, m_crRuler, TRUE);
      break;
    case 4:
      DrawHorizontalRuler(pDC, rect, m_crRuler, TRUE, FALSE);
      DrawVerticalRuler(pDC, rect, m_crRuler, FALSE);
      break;
    default:
      break;
  }
}

void CBitmapWnd::DrawHorizontalRuler(CDC* pDC, const RECT& rect, COLORREF colour, BOOL bTop, BOOL bUnit) {
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, colour);
  pDC->SelectFont(m_rulerFont);
  pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldText = pDC->SetTextColor(colour);
  const int labelHeight = pDC->GetTextExtent(L"0123456789").cy;
  const CRect image = GetImageRect();
  const int x0 = image.left + image.Width() / 2;
  const double widthVx = m_slicePlane.fWidthVx == 0 ? 1.0 : m_slicePlane.fWidthVx;
  // Display pixels per millimetre. An image 600 pixels wide that shows 300 voxels of 0.4 mm covers
  // 120 mm, so f is 5: a tick each 5 pixels and a label each 50. A width of 0 voxels is replaced
  // by 1 above to avoid dividing by zero.
  const double f = image.Width() / (widthVx * m_slicePlane.fMMPerVoxel);
  const long sx = m_slicePlane.bReverseHorizontal ? -1 : 1;
  auto tick = [&](int x, int kind) {  // kind 0 long, 1 medium, 2 short
    static constexpr int kLength[3] = {13, 10, 6};
    if (bTop) {
      pDC->MoveTo(x, rect.top + 2);
      pDC->LineTo(x, rect.top + kLength[kind]);
    } else {
      pDC->MoveTo(x, rect.bottom - kLength[kind]);
      pDC->LineTo(x, rect.bottom - 2);
    }
  };
  auto label = [&](long value, int left, int right, bool bUnitText) {
    std::wstring text = std::to_wstring(value);
    if (bUnitText) text += L"mm";
    RECT box = bTop ? RECT{left, rect.top + 15, right, rect.top + 15 + labelHeight}
                    : RECT{left, rect.bottom - 15 - labelHeight, right, rect.bottom - 15};
    pDC->DrawText(text, box, bTop ? DT_CENTER | DT_SINGLELINE : DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  };
  tick(x0, 0);
  for (long n = 0; f > 0; ++n) {
    // Computed from n each time rather than by adding a rounded step, so the error does not build
    // up: at 3.7 pixels per millimetre the third tick is at 11, where three steps of 3 would put
    // it at 9.
    const int offset = static_cast<int>(n * f);
    const int xr = x0 + offset, xl = x0 - offset;
    const bool bRight = xr < image.right, bLeft = xl > image.left;
    // The two sides run out separately; ticks go on until both have passed the image's edges.
    if (!bRight && !bLeft) break;
    const int kind = n % 10 == 0 ? 0 : n % 10 == 5 ? 1 : 2;
    if (bRight) {
      tick(xr, kind);
      if (kind == 0) label(n * sx, xr - 20, xr + 22, bUnit && n == 0);
    }
    // At n = 0 both sides meet at the centre, which the right-hand branch has already drawn.
    if (bLeft && n > 0) {
      tick(xl, kind);
      if (kind == 0) label(-(n * sx), xl - 22, xl + 20, false);
    }
  }
  pDC->SetTextColor(oldText);
}

void CBitmapWnd::DrawVerticalRuler(CDC* pDC, const RECT& rect, COLORREF colour, BOOL bLeft) {
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, colour);
  pDC->SelectFont(m_rulerFont);
  pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldText = pDC->SetTextColor(colour);
  const int half = pDC->GetTextExtent(L"1").cy / 2;
  const int labelWidth = GetRulerTextWidth();
  const CRect image = GetImageRect();
  const int y0 = image.top + image.Height() / 2;
  const double heightVx = m_slicePlane.fHeightVx == 0 ? 1.0 : m_slicePlane.fHeightVx;
  const double g = image.Height() / (heightVx * m_slicePlane.fMMPerVoxel);
  // Normally values grow upwards: at n = 10 the label below the centre is -10 and the one above is
  // 10. A reversed plane swaps the signs.
  const long sv = m_slicePlane.bReverseVertical ? 1 : -1;
  auto tick = [&](int y, int kind) {
    static constexpr int kLeft[3] = {13, 10, 6};
    static constexpr int kRight[3] = {15, 12, 8};
    if (bLeft) {
      pDC->MoveTo(rect.left + 2, y);
      pDC->LineTo(rect.left + kLeft[kind], y);
    } else {
      pDC->MoveTo(rect.right - 2, y);
      pDC->LineTo(rect.right - kRight[kind], y);
    }
  };
  auto label = [&](long value, int y) {
    RECT box = bLeft ? RECT{rect.left + 15, y - half, rect.left + 15 + labelWidth, y + half}
                     : RECT{rect.right - 17 - labelWidth, y - half, rect.right - 17, y + half};
    // Edit-control, expanded-tab, word-break layout (not single-line): the label starts at the
    // box's top and is clipped to the box.
    constexpr UINT kExpandTabs = 0x40, kEditControl = 0x2000;
    pDC->DrawText(std::to_wstring(value), box,
                  kEditControl | kExpandTabs | DT_WORDBREAK | DT_VCENTER | (bLeft ? DT_LEFT : DT_RIGHT));
  };
  tick(y0, 0);
  for (long n = 0; g > 0; ++n) {
    const int offset = static_cast<int>(n * g);
    const int yb = y0 + offset, ya = y0 - offset;
    const bool bBelow = yb < image.bottom, bAbove = ya > image.top;
    if (!bBelow && !bAbove) break;
    const int kind = n % 10 == 0 ? 0 : n % 10 == 5 ? 1 : 2;
    if (bBelow) {
      tick(yb, kind);
      if (kind == 0) label(n * sv, yb);
    }
    if (bAbove && n > 0) {
      tick(ya, kind);
      if (kind == 0) label(-(n * sv), ya);
    }
  }
  pDC->SetTextColor(oldText);
}

void CBitmapWnd::DrawOutlinedText(CDC* pDC, const std::wstring& text, const RECT& rect, COLORREF textColour,
                                  COLORREF outlineColour, const LOGFONTW& logFont) {
  const LOGFONTW oldFont = pDC->GetFont();
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  // The outline passes come first, so that the last pass in the text colour covers them where they
  // overlap. Mode, colour and font are put back at the end.
  const COLORREF oldColour = pDC->SetTextColor(outlineColour);
  pDC->SelectFont(logFont);
  constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  const int shifts[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& s : shifts) {
    RECT box{rect.left + s[0], rect.top + s[1], rect.right, rect.bottom};
    pDC->DrawText(text, box, kFormat);
  }
  pDC->SetTextColor(textColour);
  RECT box = rect;
  pDC->DrawText(text, box, kFormat);
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(oldColour);
  pDC->SelectFont(oldFont);
}

int CBitmapWnd::PrepareTextureImage() {
  const int w = m_a2dRGBImage.XLen(), h = m_a2dRGBImage.YLen();
  // Texture sides are powers of two, at least 64: an image of 500 by 300 gets a texture of 512 by
  // 512. The image fills the corner at row 0, column 0, and DrawOpenGLPart_PatchTexture stretches
  // its quads to allow for the padding.
  int W = 64, H = 64;
  while (W < w) W *= 2;
  while (H < h) H *= 2;
  m_a2dRGBTexture.SetBoundsWithMode(0, W - 1, 0, H - 1, 0);
  for (int y = 0; y < h; ++y)
    std::copy_n(m_a2dRGBImage.m_ptData + static_cast<long long>(y) * w, w,
                m_a2dRGBTexture.m_ptData + static_cast<long long>(y) * W);
  m_bTextureStale = FALSE;
  return h;
}

QImage CBitmapWnd::DrawOpenGLPart(const RECT& rect, const C3DSlicePlane& plane, BOOL bTexture) {
  std::lock_guard<std::recursive_mutex> lock(SharedGl().drawLock);
  if (!BeginOpenGLScene(rect, plane, bTexture)) return QImage();
  return ReadOpenGLScene(rect);
}

// The scene read back top row first into the kept picture; the scene ends.
QImage CBitmapWnd::ReadOpenGLScene(const RECT& rect) {
  const CRect r(rect);
  if (m_glScene.width() != r.Width() || m_glScene.height() != r.Height())
    m_glScene = QImage(r.Width(), r.Height(), QImage::Format_RGB32);
  // The pixels must be read while the framebuffer is still bound, before the scene ends. They
  // arrive bottom row first, as GL stores them.
  m_pGlFramebuffer->ReadPixels(reinterpret_cast<std::uint32_t*>(m_glScene.bits()));
  EndOpenGLScene();
  m_glScene.mirror(false, true);  // rows top first
  // The returned QImage shares its pixels with the kept one. If a caller still holds it at the
  // next read, bits() makes the kept image detach, so the caller's picture does not change.
  return m_glScene;
}

// The window's framebuffer bound at the rectangle's size on the shared context, cleared; false with
// nothing current when it cannot be had.
bool CBitmapWnd::BindOpenGLTarget(const RECT& rect) {
  // On true the context is current and the framebuffer bound, and the caller has to finish with
  // EndOpenGLScene, directly or through ReadOpenGLScene. The draw lock must be held from here
  // until then.
  CSharedGl& gl = SharedGl();
  const CRect r(rect);
  if (r.IsRectEmpty() || !EnsureSharedGl(gl, m_iLogChannel) || !gl.target.MakeCurrent()) return false;
  if (m_iMaxTextureSize <= 0) m_iMaxTextureSize = gl.iMaxTextureSize;
  CompileIndicatorList(gl, m_pDoc);
  if (!m_pGlFramebuffer) m_pGlFramebuffer = std::make_unique<plat::GlFramebuffer>(gl.target);
  if (!m_pGlFramebuffer->Bind(r.Width(), r.Height())) {
    gl.target.ReleaseCurrent();
    return false;
  }
  // Black is what CompositeOpenGLScene takes as empty, so another clear colour would cover the
  // image.
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return true;
}

// A measurement window draws the document's active non-annotation object unselected: the object
// to select again after drawing, or null.
C3DObjectBase* CBitmapWnd::DeselectForMeasurement() {
  if (m_bEnablePopups || !m_pDoc) return nullptr;
  C3DObjectBase* pActive = m_pDoc->GetActiveObject();
  if (!pActive || dynamic_cast<CAnnotationBase*>(pActive) || !pActive->IsSelected()) return nullptr;
  pActive->SetSelected(FALSE);
  return pActive;
}

bool CBitmapWnd::BeginOpenGLScene(const RECT& rect, const C3DSlicePlane& plane, BOOL bTexture) {
  if (!BindOpenGLTarget(rect)) return false;
  const CRect r(rect), image = GetImageRect();
  // The texture is rebuilt only when the display image has changed since the last textured scene.
  if (bTexture && m_bTextureStale) PrepareTextureImage();
  C3DObjectBase* pDeselected = DeselectForMeasurement();
  const double wMM = plane.fMMPerVoxel * plane.fWidthVx, hMM = plane.fMMPerVoxel * plane.fHeightVx;
  // GL counts rows from the bottom, so the viewport's lower edge is the gap below the image: in a
  // rectangle 600 high from 0, an image at top 20 with height 500 gives 80. It is set before
  // glPushAttrib, so the matching pop leaves it in force.
  glViewport(image.left, r.bottom - image.top - image.Height() - r.top, image.Width(), image.Height());
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One GL unit is one millimetre, and the view is exactly the size of the plane; whatever lies
  // outside it is clipped.
  glOrtho(-wMM / 2, wMM / 2, -hMM / 2, hMM / 2, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const double s = ViewerGlobals().GetVoxelSizeMM();
  const C3DVectorD centre = plane.vectCenter * plane.fMMPerVoxel;
  const C3DVectorD eye = (plane.vectCenter + plane.vectNormal * plane.dDistanceFromEye) * s;
  const C3DVectorD& up = plane.vectVertical;
  gluLookAt(eye.x, eye.z, -eye.y, centre.x, centre.z, -centre.y, up.x, up.z, -up.y);
  if (bTexture)
    DrawOpenGLPart_PatchTexture(centre, plane.vectVertical.Cross(plane.vectNormal).Normalized(), plane.vectVertical,
                                wMM, hMM);
  if (m_dwFlags & (WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS)) DrawOpenGLPart_Render3DObjects(plane);
  // The mode is chosen anew before each pop so that each matrix comes off the stack it was pushed
  // on, whatever mode the drawing left behind.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  const bool bIndicator = bTexture && m_bDrawOrientationIndicator && m_pDoc &&
                          m_pDoc->m_ravoImageData.uiOrientationIndicatorPos != 0;
  if (bIndicator) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    DrawOpenGLPart_RenderOrientationIndicator(plane);
    glPopAttrib();
  }
  // Hands the commands to the driver without waiting, so Draw can blit the image in the meantime;
  // the later ReadPixels waits for the result.
  glFlush();
  if (pDeselected) pDeselected->SetSelected(TRUE);
  return true;
}

void CBitmapWnd::EndOpenGLScene() {
  // Unbinding needs the context, so it comes before the release.
  m_pGlFramebuffer->Unbind();
  SharedGl().target.ReleaseCurrent();
}

void CBitmapWnd::CompositeOpenGLScene(QImage& target) {
  const int sw = m_pGlFramebuffer->Width(), sh = m_pGlFramebuffer->Height();
  m_glPixels.resize(static_cast<std::size_t>(sw) * sh);
  // In the framebuffer's own byte order (R, G, B, A), the cheapest read; swapped while compositing.
  const bool bRead = m_pGlFramebuffer->ReadPixels(m_glPixels.data(), plat::GlOffscreenTarget::PixelOrder::Rgba);
  // Ended before the result is tested, so that a failed read also frees the context. The
  // compositing below works on the copied pixels alone.
  EndOpenGLScene();
  if (!bRead) return;
  const int w = std::min(sw, target.width()), h = std::min(sh, target.height());
  // A scene is mostly black: blocks without colour are skipped whole, tested two pixels at a time.
  constexpr int kBlock = 32;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* in = m_glPixels.data() + static_cast<std::size_t>(sh - 1 - y) * sw;
    auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
    for (int x0 = 0; x0 < w; x0 += kBlock) {
      const int x1 = std::min(w, x0 + kBlock);
      std::uint64_t any = 0;
      int x = x0;
      for (; x + 2 <= x1; x += 2) {
        std::uint64_t two;
        std::memcpy(&two, in + x, sizeof two);
        any |= two;
      }
      if (x < x1) any |= in[x];
      // The mask drops the alpha byte of both pixels. The scene is cleared with alpha 1, so
      // without the mask no block would ever test as empty.
      if ((any & 0x00FFFFFF00FFFFFFull) == 0) continue;
      // Red and blue change places: a red pixel reads as 0xFF0000FF and is written as 0xFFFF0000.
      for (x = x0; x < x1; ++x) {
        const std::uint32_t p = in[x];
        if ((p & 0x00FFFFFFu) != 0)
          out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      }
    }
  }
}

unsigned CBitmapWnd::GetSharedListBase() { return SharedGl().uListBase; }

QImage CBitmapWnd::DrawOpenGLScene(const RECT& rect, const std::function<void()>& fnDraw) {
  std::lock_guard<std::recursive_mutex> lock(SharedGl().drawLock);
  // A null image means that no target could be had, and fnDraw has not been called. When it is
  // called, the context is current and the lock held. This method sets no viewport or matrix, and
  // glPushAttrib does not save the matrices, so both are left to fnDraw.
  if (!BindOpenGLTarget(rect)) return QImage();
  C3DObjectBase* pDeselected = DeselectForMeasurement();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  fnDraw();
  glPopAttrib();
  glFlush();
  if (pDeselected) pDeselected->SetSelected(TRUE);
  return ReadOpenGLScene(rect);
}

void CBitmapWnd::DrawOpenGLPart_PatchTexture(const C3DVectorD& centreMM, const C3DVectorD& horizontal,
                                             const C3DVectorD& vertical, double wMM, double hMM) {
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::DrawOpenGLPart_PatchTexture(ra2drgbTextureData)");
  const int W = m_a2dRGBTexture.XLen(), H = m_a2dRGBTexture.YLen();
  const int w = m_a2dRGBImage.XLen(), h = m_a2dRGBImage.YLen();
  const int M = m_iMaxTextureSize > 0 ? m_iMaxTextureSize : std::max(W, H);
  // With the row length set to the full texture, the skip values below pick a tile out of the
  // array without copying it.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, W);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  // Clamped to the edge texels: a tile never samples the border colour, so tiles need no inset
  // and each texel lies where it lies in a single texture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const int tw = std::min(W, M), th = std::min(H, M);
  // Tiles are counted over the image, not the padded texture: an image 5000 wide with a limit of
  // 4096 has a texture 8192 wide and needs two tiles, the second starting at column 4096.
  const int nx = (w + M - 1) / M, ny = (h + M - 1) / M;
  // A tile's size in millimetres includes the padding. For 500 pixels over 100 mm in a 512 wide
  // texture it is 102.4 mm, and the quad runs from -50 to 52.4; the padded 2.4 mm lie outside the
  // projection and are clipped, so the image fills the view exactly.
  const double twMM = wMM / w * tw, thMM = hMM / h * th;
  for (int i = 0; i < ny; ++i) {
    for (int j = 0; j < nx; ++j) {
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, j * tw);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, i * th);
      glTexImage2D(GL_TEXTURE_2D, 0, 4, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, m_a2dRGBTexture.m_ptData);
      const C3DVectorD T = centreMM + horizontal * (-wMM / 2 + (j + 0.5) * twMM) + vertical * (-hMM / 2 + (i + 0.5) * thMM);
      const C3DVectorD Q = horizontal * (twMM / 2), R = vertical * (thMM / 2);
      glBegin(GL_POLYGON);
      glTexCoord2d(0, 0);
      GlVertex(T - Q - R);
      glTexCoord2d(1, 0);
      GlVertex(T + Q - R);
      glTexCoord2d(1, 1);
      GlVertex(T + Q + R);
      glTexCoord2d(0, 1);
      GlVertex(T - Q + R);
      glEnd();
    }
  }
  // glPushAttrib does not save pixel-store settings, so they are reset by hand; otherwise later
  // uploads on the shared context would read from the wrong place.
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
}

QImage CBitmapWnd::RenderToBitmap(const RECT& rect, BOOL bShowRulers) {
  if (!HasImage()) return QImage();
  const CRect r(rect);
  const BOOL bHighResolution = m_bHighResolution;
  m_bHighResolution = FALSE;
  // The layout for the bitmap overwrites the window's own origin, display size and flags, so they
  // are kept here and put back after drawing. Nothing may return between the two.
  const CPoint origin = m_ptImageOrigin;
  const int displayW = m_slicePlane.iWidthPx, displayH = m_slicePlane.iHeightPx;
  LayoutImage(r.Width(), r.Height(), TRUE);
  const BOOL bRulers = m_bShowRulers;
  m_bShowRulers = bShowRulers;
  // At least one pixel each way, since a QImage of zero size is null and could not be drawn into.
  QImage bitmap(std::max(r.Width(), 1), std::max(r.Height(), 1), QImage::Format_RGB32);
  bitmap.fill(Qt::black);
  {
    // The inner block destroys the device context before the bitmap is returned.
    CDC memoryDC(&bitmap);
    Draw(&memoryDC, CRect(0, 0, r.Width(), r.Height()));
  }
  m_bShowRulers = bRulers;
  m_ptImageOrigin = origin;
  m_slicePlane.iWidthPx = std::abs(displayW);
  m_slicePlane.iHeightPx = std::abs(displayH);
  m_bHighResolution = bHighResolution;
  return bitmap;
}
