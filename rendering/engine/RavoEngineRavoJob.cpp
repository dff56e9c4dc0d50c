// The volume render job and its OpenGL composition: the ray cast (skipped when nothing changed
// since the last one), the scene objects mixed in at the ray-cast resolution, the mixture drawn as
// a texture filling the view with the ray-cast depth under it, the scene objects again at full
// size, the indicators and an optional debug stamp.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "foundation/BinaryStorage/StopWatch.h"
#include "foundation/SmartLog.h"
#include "platform/gl/Gl.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "rendering/engine/DepthNormalization.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SceneTransform.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/frame/RenderNumbers.h"
#include "rendering/volume/Bmp.h"

namespace {

// Far below any eye-space z a scene uses. In perspective WindowDepth clamps it to -farPlane, which
// becomes window depth 1, so a pixel no ray wrote hides no object.
constexpr float kUnrenderedDepth = -1e14f;
// MixMarking passes over marking pixels of exactly this value, opaque black, and leaves the plain
// colour there as it was.
constexpr std::uint32_t kNoRayColour = 0xFF000000u;

DWORD ReadRenderDebugValue(const char* name) {
  return ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, name, 0);
}

// fovy is in degrees. Times a distance it gives half the view's extent there: fovy 90 gives tan
// 45° = 1, so at distance 100 the view reaches 100 to either side of the axis.
double HalfFovTangent(const TeskRavoParam& p) { return std::tan(p.fovy * 0.5 * std::numbers::pi / 180.0); }

// The projection of both passes; false (identity kept, logged under the given tag) for an
// unknown projection method.
bool ApplyProjection(const TeskRavoParam& p, CSmartLog_& log, const char* unknownTag) {
  const double aspect = p.winSize.x != 0 ? static_cast<double>(p.winSize.y) / p.winSize.x : 1.0;
  if (p.ravoprojectionMethod == 0) {
    gluPerspective(p.fovy, aspect, p.nearPlane, p.farPlane);
  } else if (p.ravoprojectionMethod == 1) {
    // zoom takes the place of the viewing distance, since parallel rays have none. With fovy 90,
    // zoom 10 and an 800 x 400 window, h is 10: x runs from -10 to 10 and y from -5 to 5.
    const double h = HalfFovTangent(p) * p.zoom;
    glOrtho(-h, h, -h * aspect, h * aspect, p.nearPlane, p.farPlane);
  } else {
    log.PrintfToWide("%s| Unknown Projection Method: %d", unknownTag, p.ravoprojectionMethod);
    return false;
  }
  return true;
}

// The state at the start of each pass; leaves one attribute level pushed.
void BeginPass(const TeskRavoParam& p, const CSampleDataGeometry& viewpoint, int iWidth, int iHeight,
               CSmartLog_& log, const char* unknownTag) {
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_RESCALE_NORMAL);
  // The settings above come before the push, so they stay in the context when the pass ends; what
  // is changed from here on is undone by the caller's glPopAttrib. The matrices are not part of
  // the attributes and are loaded afresh for each pass.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  ApplyProjection(p, log, unknownTag);
  glViewport(0, 0, iWidth, iHeight);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ApplyViewLookAt(viewpoint);
}

// Eye-space depth (rows of iStride floats) to window depth, packed w per row, in place.
void WindowDepth(float* pfDepth, int w, int h, int iStride, const TeskRavoParam& p, CSmartLog_& log) {
  // Packing in place works only while a row is at least w floats long: value x of row y goes to y
  // * w + x, never beyond its source at y * iStride + x, so nothing is overwritten before it is
  // read.
  if (w <= 0 || h <= 0 || iStride < w) return;
  const double n = p.nearPlane, f = p.farPlane;
  if (p.ravoprojectionMethod == 0) {
    float* out = pfDepth;
    for (int y = 0; y < h; ++y) {
      const float* row = pfDepth + static_cast<std::size_t>(y) * static_cast<std::size_t>(iStride);
      for (int x = 0; x < w; ++x) {
        // Eye-space z is negative in front of the eye. The clamp keeps the divisor off zero and
        // the result within 0..1: with n = 1 and f = 3, z = -1 gives 0, z = -1.5 gives 0.5, and z
        // = -3 or anything farther gives 1.
        const double z = std::clamp(static_cast<double>(row[x]), -f, -n);
        *out++ = static_cast<float>(((f + n) * z + 2.0 * f * n) / ((f - n) * z) * 0.5 + 0.5);
      }
    }
  } else if (p.ravoprojectionMethod == 1) {
    NormalizePerspectiveDepth(pfDepth, w, h, iStride, n, f);
  } else {
    log.PrintfToWide("IBNN| Unknown Projection Method: %d", p.ravoprojectionMethod);
  }
}

// Where plain surface pixels lie nearer than the marked surface, 75 % plain and 25 % marking; else
// the marking colour.
void MixMarking(const TeskRavoParam& p) {
  // One index, built from the draw buffer's width, addresses all four buffers, so they must share
  // that row width and hold highResSize rows.
  const int size = p.highResSize, stride = p.drawBuffer->width;
  auto* colour = reinterpret_cast<std::uint32_t*>(p.drawBuffer->data);
  const auto* mark = reinterpret_cast<const std::uint32_t*>(p.markDrawBuffer->data);
  const auto* depth = reinterpret_cast<const float*>(p.depthBuffer->data);
  const auto* markDepth = reinterpret_cast<const float*>(p.markDepthBuffer->data);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x);
      const std::uint32_t m = mark[i];
      if (m == kNoRayColour) continue;
      std::uint32_t c = colour[i];
      // Both depths are still eye-space z here, where the larger value is the nearer one. The
      // comparison therefore has to run before WindowDepth, which turns the order round.
      if (depth[i] > markDepth[i]) {
        std::uint32_t mixed = c & 0xFF000000u;
        for (int k = 0; k < 24; k += 8) {
          const auto plain = static_cast<double>((c >> k) & 255u), marked = static_cast<double>((m >> k) & 255u);
          // Each colour byte is mixed by itself and cut to a whole number: plain 200 and marked
          // 100 give 150 + 25 = 175. The alpha byte is the plain pixel's in both branches.
          mixed |= static_cast<std::uint32_t>(0.75 * plain + 0.25 * marked) << k;
        }
        c = mixed;
      } else {
        c = (c & 0xFF000000u) | (m & 0x00FFFFFFu);
      }
      colour[i] = c;
    }
  }
}

}  // namespace

void CRavoEngine::SaveEngineOutput(const TeskRavoParam& p) {
  // Shared by all engines of the process, and atomic, so two engines saving at the same time get
  // different file numbers.
  static std::atomic<int> s_iCounter{0};
  const int w = p.actualDrawBufferSize.x, h = p.actualDrawBufferSize.y;
  if (!p.drawBuffer || !p.drawBuffer->data || w <= 0 || h <= 0) return;
  CBmp24_<0> bmp;
  bmp.Create(w, h);
  for (int y = 0; y < h; ++y) {
    // Source rows are as long as the buffer is wide, which may exceed the w pixels in use, and the
    // bitmap has its own stride; each side has to step by its own row length.
    const unsigned char* src = p.drawBuffer->data + static_cast<std::size_t>(y) * p.drawBuffer->width * 4;
    unsigned char* dst = bmp.Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bmp.m_iStride);
    for (int x = 0; x < w; ++x) {
      // The draw buffer holds red first and a 24-bit bitmap blue first, so bytes 0 and 2 change
      // places and alpha is dropped.
      dst[3 * x] = src[4 * x + 2];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x];
    }
  }
  const int n = s_iCounter.fetch_add(1);
  const std::string path =
      plat::WideToCodePage(GetRavoEDebugFilePath(plat::FormatText(L"EngineOutput%05d.bmp", n)), plat::CP_ACP);
  std::fprintf(stderr, "save to %s", path.c_str());
  bmp.Save(path);
  std::fprintf(stderr, " .. done\n");
}

// Runs one queued job: take the OpenGL mutex, render, copy the pixels, release the mutex, hand the
// copy to the main window. The return value is -1 only for a parameter of another job type; a
// stopped job, a missing lock and a failed render all return 0, so the delivered record is the
// only sign of an image.
int CRavoEngine::InsiderRenderRavo2(ThreadQueueParam* pvParam) {
  const std::uint32_t uiSerial = NextRavoRenderSerial();
  CSmartLog_ log(m_iLogChannel, L"s64Q| CRavoEngine::InsiderRenderRavo2(pvParam = 0x%08x), SerialRavo# = %d",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pvParam)), static_cast<int>(uiSerial));
  m_ulRenderStartTime = plat::timeGetTime();
  auto* job = dynamic_cast<CVolumeRendererThreadParams*>(pvParam);
  if (!job) return -1;
  // Stands in for a missing stop flag, so the later checks can load through the pointer without
  // testing it for null.
  static const std::atomic<std::int32_t> kNeverAborted{0};
  const std::atomic<std::int32_t>* piAbort = job->StopFlag();
  if (!piAbort) {
    log.PrintfToWide("9UoQ| piAbort == 0");
    piAbort = &kNeverAborted;
  }
  if (piAbort->load() != 0) return 0;

  const auto waitStart = std::chrono::steady_clock::now();
  // Held for the composition only: the finished event is raised after it is released, so a job
  // whose event waits for the viewer never holds up a release of the engine.
  std::optional<plat::NamedMutexLock> openGl;
  openGl.emplace(*m_pMutexOpenGL);
  const plat::WaitResult wait = openGl->Result();
  // The switch only logs. Whether the job goes on is decided by Holds() below.
  switch (wait) {
    case plat::WaitResult::Acquired:
      log.PrintfToWide("z4eq| OpenGL ready.");
      break;
    case plat::WaitResult::Abandoned:
      log.PrintfToWide("Luv9| OpenGL abandoned.");
      break;
    case plat::WaitResult::Timeout:
      log.PrintfToWide("X58V| OpenGL timeout.");
      break;
    case plat::WaitResult::Failed:
      log.PrintfToWide("x6Nf| OpenGL wait Failed: %s", "the lock could not be taken");
      break;
  }
  log.PrintfToWide("FlvV| WaitForSingleObject: %d msec.",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - waitStart)
                                        .count()));
  // Without the mutex the context may be another render's: nothing is drawn.
  if (!openGl->Holds()) return 0;

  int iWidth = 0, iHeight = 0;
  const unsigned char* pucPixels = nullptr;
  std::vector<unsigned char> placeholder;
  // With bit 0 set, a zero-filled image of the window size takes the place of the rendered one and
  // goes through the same copy and hand-over, without any drawing. Negative window sizes count as
  // 0.
  if ((ReadRenderDebugValue("dwNoRendering") & 1) != 0) {
    iWidth = std::max(0, job->m_ravoparam.winSize.x);
    iHeight = std::max(0, job->m_ravoparam.winSize.y);
    placeholder.assign(static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight) * 4, 0);
    pucPixels = placeholder.data();
    ++m_uiPlaceholderCounter;
  } else {
    // Stays null when InsiderRenderRavo3 fails, and the null then skips the hand-over below. A
    // failure is logged only if the job was not stopped, since a stop is an expected way to end
    // without an image.
    unsigned char* pucDrawn = nullptr;
    if (InsiderRenderRavo3(*job, iWidth, iHeight, pucDrawn, uiSerial) != 0 && piAbort->load() == 0)
      log.PrintfToWide("Rj01| No image was composed.");
    pucPixels = pucDrawn;
  }

  if (piAbort->load() == 0 && pucPixels) {
    log.PrintfToWide("wdlu| iImageWidth  = %d, iImageHeight = %d", iWidth, iHeight);
    const std::size_t bytes = static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight) * 4;
    // The drawn pixels belong to the off-screen target, which the next render may redraw or resize
    // once the mutex is free, so they are copied while it is still held.
    auto pucCopy = std::make_unique<unsigned char[]>(bytes);
    std::memcpy(pucCopy.get(), pucPixels, bytes);
    if ((ReadRenderDebugValue("dwSaveImage") & 1) != 0) {
      CBmp24_<0> bmp;
      bmp.Create(iWidth, iHeight);
      for (int y = 0; y < iHeight; ++y)
        for (int x = 0; x < iWidth; ++x)
          std::memcpy(bmp.Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bmp.m_iStride) + 3 * x,
                      pucCopy.get() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(iWidth) + x) * 4, 3);
      bmp.Save(plat::WideToCodePage(
          GetRavoEDebugFilePath(L"RavoDImages/" + plat::FormatText(L"RavoD_%03d", static_cast<int>(uiSerial)) + L".bmp"),
          plat::CP_ACP));
    }
    if (m_pwnd && piAbort->load() == 0) {
      auto pResult = std::make_unique<CRenderResult>();
      pResult->iWidth = iWidth;
      pResult->iHeight = iHeight;
      pResult->iBytePerPixel = 4;
      pResult->iBytePerPixel2 = 0;
      pResult->ulElapsedTime = plat::timeGetTime() - m_ulRenderStartTime;
      pResult->ulImageType = kImageTypeRavo;
      // From here the record carries the raw pointer. When no window is set or the job was
      // stopped, this line is not reached and the unique_ptr frees the copy.
      pResult->pucImage = pucCopy.release();
      pResult->pucImage2 = nullptr;
      pResult->strThreadId = job->m_strThreadId;
      pResult->strInstanceId = m_strInstanceId;
      pResult->strBinaryPart = job->m_strBinaryPart;
      // The main window takes the record and, with the event, the pixels.
      openGl.reset();
      m_pwnd->OnMessageRenderingThreadEnd(static_cast<WPARAM>(1), reinterpret_cast<LPARAM>(pResult.release()));
    } else {
      log.PrintfToWide("T1Jo| m_pwnd = 0. No message posted.");
    }
  }
  return 0;
}

// The caller must hold the OpenGL mutex and keep it until it has copied the pixels: rpucPixels
// points into the off-screen target, not to memory of its own. The early failures return -1 with
// the output arguments untouched. The job's parameters are changed on the way, among them the stop
// flag and the drawn size.
int CRavoEngine::InsiderRenderRavo3(CVolumeRendererThreadParams& job, int& riWidth, int& riHeight,
                                    unsigned char*& rpucPixels, std::uint32_t uiSerial) {
  CSmartLog_ log(m_iLogChannel, L"YkhX| CRavoEngine::InsiderRenderRavo3 ()");
  static const std::atomic<std::int32_t> kNeverAborted{0};
  const std::atomic<std::int32_t>* piAbort = job.StopFlag();
  if (!piAbort) {
    log.PrintfToWide("4SF7| piAbort = 0");
    piAbort = &kNeverAborted;
  }
  if (piAbort->load() != 0) return -1;
  TeskRavoParam& P = job.m_ravoparam;
  const CSampleDataGeometry& V = job.m_viewpoint;
  if (!P.drawBuffer || !P.drawBuffer->data || !P.depthBuffer || !P.depthBuffer->data) {
    log.PrintfToWide("Rj02| The render has no image buffers.");
    return -1;
  }

  P.stopFlag = job.StopFlag();
  // When the cast is skipped, the draw and depth buffers still hold the last one. That depth is
  // already window depth, so the conversion at the end of RayStage must not run on it again.
  if (IsNecessaryRavoImageUpdated(P)) {
    RayStage(P, log);
  } else {
    log.PrintfToWide("EzLj| Same parameter!. Skip Rendering...");
    // The kept depth belongs to the size of the last cast, which the new parameters do not carry;
    // the depth drawing below scales by it.
    P.actualDrawBufferSize = m_ravoRedrawParam.actualDrawBufferSize;
  }

  log.PrintfToWide("h4qk| OpenGL Interpolation");
  if (!m_oglDib.IsCreated() || !m_oglDib.MakeCurrent()) {
    log.PrintfToWide("Rj03| The off-screen OpenGL target is not available.");
    return -1;
  }
  const int hr = P.highResSize;
  const int stride = P.drawBuffer->width;
  double adM[16];
  ViewRotationMatrix(V, adM);

  // First pass: the scene objects at the ray-cast resolution, mixed into the ray-cast image.
  // Without objects the pass would read back the cleared buffer, zeros (nothing changes the
  // engine's context's clear colour), which the pixels hold already.
  std::vector<unsigned char> objects(static_cast<std::size_t>(hr) * static_cast<std::size_t>(hr) * 4, 0);
  // Each container may be null or empty; one with content is enough to need the pass.
  const bool bObjects = (job.m_pImplants && !job.m_pImplants->empty()) ||
                        (job.m_pCuboids && job.m_pCuboids->GetCount() > 0) || (job.m_pTubes && !job.m_pTubes->empty());
  if (bObjects) {
    m_oglDib.Resize(hr, hr);
    BeginPass(P, V, hr, hr, log, "QNoI");
    // A second attribute level on top of the one BeginPass leaves; the two glPopAttrib calls below
    // take both off.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    Draw3DObjects(job.m_pImplants, job.m_pCuboids, job.m_pTubes, adM, V);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, hr, hr, GL_RGBA, GL_UNSIGNED_BYTE, objects.data());
    glPopAttrib();
    glPopAttrib();
  }
  for (int y = 0; y < hr; ++y) {
    const unsigned char* ray = P.drawBuffer->data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) * 4;
    unsigned char* obj = objects.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(hr) * 4;
    // The target stands for one without alpha planes: alpha reads as 255, so the mixture is opaque.
    // Three quarters of the ray and a quarter of the object, rounded down: (3 r + o) / 4 exactly.
    for (int i = 0; i < hr * 4; ++i) {
      // Ray 100 and object 50 give 350 >> 2 = 87. The loop runs without objects as well: ray 200
      // over zero becomes 150, the same brightness as the empty background around objects when
      // there are some.
      const unsigned char mixed = static_cast<unsigned char>((3 * ray[i] + obj[i]) >> 2);
      obj[i] = (i & 3) == 3 ? 255 : mixed;
    }
  }

  // Second pass, at the output size.
  if (piAbort->load() == 0) m_oglDib.Resize(P.winSize.x, P.winSize.y);
  BeginPass(P, V, P.winSize.x, P.winSize.y, log, "i3EE");
  // The mixture as a texture filling the view at the far plane.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // With the depth test off OpenGL writes no depth either, so the textured polygon leaves the
  // cleared depth of 1 for the ray-cast depth to go over.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelStorei(GL_UNPACK_ROW_LENGTH, hr);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, hr, hr, 0, GL_RGBA, GL_UNSIGNED_BYTE, objects.data());
  // Half the polygon's side. In perspective the view widens with distance, so the size is taken at
  // the far plane: fovy 90 and farPlane 100 give 100. In the orthographic case distance has no
  // effect and zoom replaces it. An unknown method leaves 0, and the polygon shrinks to a point.
  double q = 0.0;
  if (P.ravoprojectionMethod == 0)
    q = HalfFovTangent(P) * P.farPlane;
  else if (P.ravoprojectionMethod == 1)
    q = HalfFovTangent(P) * P.zoom;
  else
    log.PrintfToWide("qxkz| Unknown Projection Method: %d", P.ravoprojectionMethod);
  const double z = -P.farPlane;
  glBegin(GL_POLYGON);
  // Texture row 0 goes to the bottom edge, matching glReadPixels, which delivers the bottom row
  // first.
  glTexCoord2d(0, 0);
  glVertex3d(-q, -q, z);
  glTexCoord2d(1, 0);
  glVertex3d(q, -q, z);
  glTexCoord2d(1, 1);
  glVertex3d(q, q, z);
  glTexCoord2d(0, 1);
  glVertex3d(-q, q, z);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  glPopMatrix();
  // Has to be on again before glDrawPixels, which would otherwise store no depth. Ray-cast values
  // below the cleared 1 pass the test; those equal to 1 fail it and change nothing.
  glEnable(GL_DEPTH_TEST);
  // The ray-cast depth under it.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // With both matrices at identity, (-1, -1) is the lower left corner of the viewport. Under the
  // camera matrices the point could be clipped, and glDrawPixels draws nothing from an invalid
  // raster position.
  glRasterPos2d(-1, -1);
  // Depth pixels also produce fragments in the current colour; masking the colour keeps the
  // picture drawn above.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_TRUE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, hr);
  const CIntPair a = P.actualDrawBufferSize;
  if (a.x > 0 && a.y > 0) {
    // Stretches the cast's depth over the window: a 256-pixel cast in a 512-pixel window makes
    // each depth value cover 2 x 2 pixels. The check above keeps the division off zero.
    glPixelZoom(static_cast<float>(P.winSize.x) / static_cast<float>(a.x),
                static_cast<float>(P.winSize.y) / static_cast<float>(a.y));
    glDrawPixels(a.x, a.y, GL_DEPTH_COMPONENT, GL_FLOAT, P.depthBuffer->data);
    glPixelZoom(1.0f, 1.0f);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
  // Pixel-store settings are client state that glPopAttrib does not restore, so the row length is
  // put back by hand.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Also brings back the depth mask as it was before the background. The objects drawn next need
  // it to hide one another, and glClear needs it to clear the depth in the next pass.
  glPopAttrib();

  // Now tested against the ray-cast depth, so only the parts in front of the volume's surface are
  // drawn at full strength. Parts behind it show just as the one-quarter share from the first
  // pass, which knew no volume depth.
  Draw3DObjects(job.m_pImplants, job.m_pCuboids, job.m_pTubes, adM, V);
  glPushMatrix();
  ApplySceneTransform(V, adM);
  if (job.m_overlay.iShowXyzPlanes != 0) DrawXyzPlanes(job.m_overlay, V);
  glPopMatrix();
  if (job.m_overlay.iOrientationIndicator != 0) DrawOrientationIndicator(job.m_overlay, adM);
  // Must stay the last drawing: the stamp clears the depth buffer, and anything drawn later would
  // no longer be hidden by the volume.
  if (ReadRenderDebugValue("dwShowInfoOnImage") != 0) StampRenderInfo(uiSerial, hr);

  // The pixels are read through plain memory afterwards, so all drawing has to be complete first.
  glFinish();
  glPopAttrib();
  rpucPixels = m_oglDib.Pixels();
  riWidth = m_oglDib.Width();
  riHeight = m_oglDib.Height();
  // A context can be current in one thread at a time, and the next render may run on another.
  m_oglDib.ReleaseCurrent();
  return rpucPixels ? 0 : -1;
}

// Casts the rays and leaves the colours in the draw buffer and window depth in the depth buffer.
// The order is fixed: clear the depth, cast, mix the marking while depths are still eye-space,
// note what was cast, then convert the depth.
void CRavoEngine::RayStage(TeskRavoParam& P, CSmartLog_& log) {
  auto* depth = reinterpret_cast<float*>(P.depthBuffer->data);
  // Only the rows this render's cast, depth conversion and drawing read are cleared: the square
  // of the cast's size (or the one kept) at the buffer's stride, and the image read back at the
  // high-resolution row length.
  const int iExtent = std::max({P.resolFlag ? P.highResSize : P.lowResSize, P.highResSize, P.actualDrawBufferSize.x,
                                P.actualDrawBufferSize.y, 0});
  const std::size_t total = static_cast<std::size_t>(P.depthBuffer->width) * static_cast<std::size_t>(P.depthBuffer->height);
  // Rows are counted at the longer of the two row lengths. Extent 512 in a buffer 1024 wide clears
  // 512 * 1024 floats; the minimum below keeps the fill within the buffer.
  const std::size_t read = static_cast<std::size_t>(iExtent) *
                           static_cast<std::size_t>(std::max({P.depthBuffer->width, P.highResSize, 0}));
  std::fill(depth, depth + std::min(total, read), kUnrenderedDepth);
  log.PrintfToWide("dd7Y| Calling TeskRavo");
  // Without both marking buffers, or while picking, method 6 is cast once like any other method.
  const bool bMarkingPasses = P.ravoctValInterpMethod == 6 && P.pickingFlag == 0 && P.markDrawBuffer &&
                              P.markDrawBuffer->data && P.markDepthBuffer && P.markDepthBuffer->data;
  {
    // Sculpting, undoing and picking take the same lock, so the voxels do not change during a cast
    // or between the two marking passes.
    std::lock_guard<std::shared_mutex> lock(m_lockRender);
    if (bMarkingPasses) {
      // The job's own planes are set aside for the first pass, which uses the engine's airway
      // planes, and come back before the second.
      std::vector<CRayCutPlane> planes = std::move(P.vecArbPlates);
      P.vecArbPlates = m_vecAirwayPlanes;
      P.ravoctValInterpMethod = 9;
      CastRays(P);
      // Both passes write to the same draw and depth buffers, so the first result must be moved to
      // the marking buffers before the second cast replaces it.
      std::memcpy(P.markDrawBuffer->data, P.drawBuffer->data,
                  static_cast<std::size_t>(std::min(P.markDrawBuffer->size, P.drawBuffer->size)));
      std::memcpy(P.markDepthBuffer->data, P.depthBuffer->data,
                  static_cast<std::size_t>(std::min(P.markDepthBuffer->size, P.depthBuffer->size)));
      P.vecArbPlates = std::move(planes);
      P.ravoctValInterpMethod = 0;
      CastRays(P);
      MixMarking(P);
      // Restores the requested method before the parameters are kept below, so the copy holds what
      // the job asked for and not the method of the last pass.
      P.ravoctValInterpMethod = 6;
    } else {
      CastRays(P);
    }
    // Under the lock: a sculpt that comes after this cast forces the next one. A cast its job
    // stopped left part of the picture as it was: the next render casts anew.
    const bool bCut = P.stopFlag && P.stopFlag->load() != 0;
    // The kept copy also supplies actualDrawBufferSize to a later render that skips its cast.
    m_ravoRedrawParam = bCut ? TeskRavoParam() : P;
    m_dBlendingWeightLast = m_rgbSetting.GetBlendingWeight();
    m_bMaskModified = false;
  }
  log.PrintfToWide("3FdN| Returned from TeskRavo");
  if (ReadRenderDebugValue("dwSaveEngineImage") != 0) SaveEngineOutput(P);
  WindowDepth(depth, P.actualDrawBufferSize.x, P.actualDrawBufferSize.y, P.depthBuffer->width, P, log);
}

void CRavoEngine::StampRenderInfo(std::uint32_t uiSerial, int iHighResolution) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Without this the volume's depth could hide the text.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  PushOverlayView();
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glColor4d(1, 1, 1, 1);
  // Counts from the start of the render to this point, so the final glFinish and the hand-over are
  // not included. 40 ms is shown as 25.00fps.
  const std::uint32_t ms = plat::timeGetTime() - m_ulRenderStartTime;
  const std::string lines[3] = {
      plat::FormatText("SN: %d", static_cast<int>(uiSerial)),
      plat::FormatText("%d ms (%.2ffps)", static_cast<int>(ms), static_cast<double>(1000.0f / static_cast<float>(ms))),
      plat::FormatText("Res. %d", iHighResolution)};
  const double ys[3] = {0.9, 0.8, 0.7};
  for (int i = 0; i < 3; ++i) {
    glPushMatrix();
    // One line of text per step of 0.1 downwards from 0.9; the push and pop around it keep the
    // shifts and scales from adding up.
    glTranslated(0, ys[i], 0);
    glScaled(0.1, 0.1, 0.1);
    m_oglDib.PrintText(m_ogllistId_Letters, lines[i]);
    glPopMatrix();
  }
  PopOverlayView();
  glPopAttrib();
}

// Renders on the calling thread, with a job of its own that is not queued. The returned image lies
// in m_vecSyncRavoImage: the engine owns it, and it holds only until the next call that renders an
// image.
std::uint32_t CRavoEngine::RenderRavo_Sync(unsigned char*& rpucImage, int& riWidth, int& riHeight, int& riBytePerPixel,
                                          std::uint32_t& rulElapsedTime) {
  CSmartLog_ log(m_iLogChannel, L"xA3c| CRavoEngine::RenderRavo_Sync()");
  const CStopWatch stopWatch;
  CVolumeRendererThreadParams job;
  SetupRavoParams();
  FillVolumeJob(job);
  // Works on the job's copy of the parameters, so it has to follow FillVolumeJob.
  NarrowAverageIntensityWindow(job.m_ravoparam);
  const std::uint32_t uiSerial = NextRavoRenderSerial();
  m_ulRenderStartTime = plat::timeGetTime();
  // Cleared beforehand, so a lock that cannot be taken or a render that fails early gives the
  // caller a null image of size 0.
  rpucImage = nullptr;
  riWidth = riHeight = 0;
  int iResult = -1;
  {
    // The braces limit the lock to the render and the copy; it is free again before the time is
    // taken and the results are logged.
    const plat::NamedMutexLock openGl(*m_pMutexOpenGL);
    unsigned char* pucDrawn = nullptr;
    if (openGl.Holds())
      iResult = InsiderRenderRavo3(job, riWidth, riHeight, pucDrawn, uiSerial);
    else
      log.PrintfToWide("Rj04| The OpenGL lock could not be taken; nothing rendered.");
    // The off-screen target is the next render's (a queued job may redraw or resize it as soon as
    // the lock is free): the caller gets a copy made under the lock.
    if (iResult == 0 && pucDrawn) {
      const std::size_t bytes = static_cast<std::size_t>(riWidth) * static_cast<std::size_t>(riHeight) * 4;
      m_vecSyncRavoImage.assign(pucDrawn, pucDrawn + bytes);
      rpucImage = m_vecSyncRavoImage.data();
    }
  }
  riBytePerPixel = 4;
  rulElapsedTime = stopWatch.GetElapsedMilliseconds();
  log.PrintfToWide("nzmB| riWidth   = %d", riWidth);
  log.PrintfToWide("rIPY| riHeight  = %d", riHeight);
  log.PrintfToWide("p1p1| rpucImage = %X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(rpucImage)));
  // Failure comes back as -1 in an unsigned type, that is 0xFFFFFFFF, so callers should compare
  // with 0 and not test for a negative value.
  return iResult == 0 ? 0 : static_cast<std::uint32_t>(-1);
}
