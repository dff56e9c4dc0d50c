// The panorama jobs of an engine: the volume resampled along the arch, one image column per
// equal arc-length step, each column a slab of planes across the arch (the engine's panorama
// section). Columns are independent and are rendered in parallel, each worker on a copy of the
// section with a one-column work image of its own, so the image does not depend on the worker
// count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <shared_mutex>
#include <string>

#include "foundation/SmartLog.h"
#include "geometry/CardinalSpline.h"
#include "platform/process/Process.h"
#include "platform/text/NumberText.h"
#include "platform/time/Time.h"
#include "rendering/engine/PanoramaParams.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/RenderJobs.h"
#include "rendering/engine/RenderedImageInfo.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/frame/RenderParams.h"
#include "rendering/volume/Bmp.h"

namespace {

// Used for the arch as it is read from text and again when CommonInsiderRenderPanorama rebuilds it
// in voxels.
constexpr double kArchAccuracy = 0.1;
constexpr double kArchTension = 0.5;
// Largest image the job makes (pixels); a larger request renders nothing.
constexpr double kMaxPanoramaPixels = 1 << 28;

std::string PanoramaVectorText(const CVector3D<double>& v) { return v.ToText(", ", "%f"); }

// Whether the arch has the two control points a curve needs.
bool ArchHasTwoPoints(const CCardinalSpline3D& arch) { return arch.m_vecv3ddControlPoints.size() >= 2; }

// What one column samples: the arch point, its unit tangent and the unit slab direction; bValid
// false when the slab direction cannot be formed (the column stays 0).
struct CPanoramaColumn {
  CVector3D<double> v3ddPoint;
  CVector3D<double> v3ddTangent;
  CVector3D<double> v3ddNormal;
  bool bValid = false;
};

// Finds the place at the given arc length through the spline's length table. On an early return
// the point is set but the normal is not, so callers have to look at bValid before using the
// column for a slab.
CPanoramaColumn ColumnAt(const CCardinalSpline3D& arch, double dArcLength, const CVector3D<double>& up) {
  CPanoramaColumn column;
  double t = arch.GetParameterAtLength(dArcLength);
  if (t < 0) t = arch.m_tfParamMax;  // beyond the table: clamped to the arch's end (no tangent there)
  column.v3ddPoint = arch.GetPoint(t);
  const CVector3D<double> tangent = arch.GetTangent(t);
  const double dTangentLength = tangent.Length();
  column.v3ddTangent = tangent;
  // Written as a negated comparison so that NaN is caught along with 0.
  if (!(dTangentLength > 0) || !std::isfinite(dTangentLength)) return column;
  column.v3ddTangent = tangent / dTangentLength;
  // A tangent (1, 0, 0) with up (0, 0, 1) gives (0, -1, 0), across the arch. The length falls
  // below 1 when the two are not perpendicular, hence the scaling below; it is 0 when they are
  // parallel or up is zero, and then there is no slab direction.
  const CVector3D<double> cross = column.v3ddTangent.Cross(up);
  const double dCrossLength = cross.Length();
  if (!(dCrossLength > 0) || !std::isfinite(dCrossLength)) return column;
  column.v3ddNormal = cross / dCrossLength;
  column.bValid = true;
  return column;
}

// The 16-bit image as an 8-bit bitmap in the debug folder, scaled from its smallest to its
// largest value. Failures are not reported.
void SavePanoramaBitmap(CSmartLog_& log, const CArray2D<unsigned short>& image, const std::string& strThreadId) {
  // Without samples there is no smallest or largest value to stretch between.
  if (image.m_llCount <= 0) return;
  int usMin = 0, usMax = 0;
  const CArray2D<unsigned char> bytes = StretchedGreyImage(image, usMin, usMax);
  log.PrintfToWide("tUne| (usMin = %d, usMax = %d)", usMin, usMax);
  const plat::LocalTime now = plat::GetLocalTime();
  // Job name, thread id and the time down to the millisecond keep the images of different runs
  // apart. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  const std::string strName =
      plat::FormatText("Pan_%s_%08X_%04d%02d%02d_%02d%02d%02d_%03d.bmp", strThreadId.c_str(),
                       static_cast<unsigned>(plat::GetCurrentThreadId()), now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday,
                       now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, now.millisecond);
  const std::wstring wstrPath =
      GetRavoEDebugFilePath(L"RavoD_Panorama/" + std::wstring(strName.begin(), strName.end()));
  log.PrintfToWide("I9pj| Save Image to %ls", wstrPath.c_str());
  // The bitmap is a debugging aid, so an error while saving it must not cost the caller the
  // finished panorama.
  try {
    CBmp_<0> bmp;
    bmp.Create(bytes);
    bmp.Save(wstrPath);
  } catch (...) {
  }
  log.PrintfToWide("1YqG| Save Image done.");
}

}  // namespace

// Reads the arch here only to refuse one that is too short before anything is queued; the job gets
// the text and reads it again. On refusal it returns -1 with an empty thread id, otherwise 0 with
// the name under which the image event will arrive.
int CRavoEngine::RenderPanorama(const std::string& rstrEncodedArch, double dUpX, double dUpY, double dUpZ,
                                double dmmImageHeight, double dmmThickness, int ipixelImageWidth,
                                std::string& rstrThreadId, const std::string& strBinaryPart) {
  CSmartLog_ log(
      m_iLogChannel,
      L"4ccI| CRavoEngine::RenderPanorama(rstrEncodedArch, dUpX = %f, dUpY = %f, dUpZ = %f, dmmImageHeight = "
      L"%f, dmmThickness = %f, ipixelImageWidth = %d)",
      dUpX, dUpY, dUpZ, dmmImageHeight, dmmThickness, ipixelImageWidth);
  log.PrintfToWide("ikFF| rstrEncodedArch = %s", rstrEncodedArch.c_str());
  rstrThreadId.clear();
  CCardinalSpline3D arch;
  if (!ArchHasTwoPoints(arch.ReadFromNodeText(rstrEncodedArch))) {
    log.PrintfToWide("Pn01| %s Nothing queued.", kPanoramaShortArchError);
    return -1;
  }
  auto pParams = std::make_unique<CRenderPanoramaThreadParams>();
  pParams->m_dmmImageHeight = dmmImageHeight;
  pParams->m_dmmThickness = dmmThickness;
  pParams->m_ipixelImageWidth = ipixelImageWidth;
  pParams->m_v3ddUp = CVector3D<double>(dUpX, dUpY, dUpZ);
  pParams->m_CrossSection = m_aCrossSection[3];
  pParams->m_strEncodedArch = rstrEncodedArch;
  pParams->m_strThreadId = RenderJobName("RenderPanorama_");
  pParams->m_strBinaryPart = strBinaryPart;
  // Taken before the record is moved into the queue, after which pParams is null.
  rstrThreadId = pParams->m_strThreadId;
  Enqueue(rstrThreadId, &CRavoEngine::InsiderRenderPanorama, std::move(pParams));
  return 0;
}

// The same request with the arch as a spline object instead of text, and with metadata in place of
// a ready binary part. Job names have the same prefix as those of RenderPanorama.
int CRavoEngine::RenderPanorama2(const CRenderPanoramaParams& rParams, std::string& rstrThreadId) {
  CSmartLog_ log(m_iLogChannel, L"qdVK| CRavoEngine::RenderPanorama2(pvRenderPanoramaParams = 0X%llX)",
                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&rParams)));
  rstrThreadId.clear();
  if (!ArchHasTwoPoints(rParams.m_arch)) {
    log.PrintfToWide("Pn02| %s Nothing queued.", kPanoramaShortArchError);
    return -1;
  }
  auto pParams = std::make_unique<CRenderPanorama2ThreadParams>();
  // The job runs after this call has returned, so the request is assigned into the record rather
  // than referred to.
  pParams->m_renderpanoramaparams = rParams;
  pParams->m_CrossSection = m_aCrossSection[3];
  pParams->m_strThreadId = RenderJobName("RenderPanorama_");
  rstrThreadId = pParams->m_strThreadId;
  Enqueue(rstrThreadId, &CRavoEngine::InsiderRenderPanorama2, std::move(pParams));
  return 0;
}

// Unpacks the text form of the request for CommonInsiderRenderPanorama. That method takes only the
// control points from the arch and rebuilds the curve itself, so the curve made here does not
// decide the image.
int CRavoEngine::InsiderRenderPanorama(ThreadQueueParam* pvParam) {
  CSmartLog_ log(m_iLogChannel, L"VxZ0| CRavoEngine::InsiderRenderPanorama(pvParam = 0X%llX)",
                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pvParam)));
  // Set before any work, because the elapsed time sent with the image is counted from here.
  m_ulRenderStartTime = plat::timeGetTime();
  auto* pParams = dynamic_cast<CRenderPanoramaThreadParams*>(pvParam);
  if (!pParams) return -1;
  CCardinalSpline3D arch;
  arch.m_tfAccuracy = kArchAccuracy;
  arch.m_tfTension = kArchTension;
  arch.ReadFromNodeText(pParams->m_strEncodedArch);
  CVector3D<double>& up = pParams->m_v3ddUp;
  const double dUpLength = up.Length();
  // A zero vector is left as it is to avoid dividing by 0. No column can then form a slab
  // direction, and the image comes out all 0.
  if (dUpLength > 0) up = up / dUpLength;
  log.PrintfToWide("FU4y| v3ddUp           = %s", PanoramaVectorText(up).c_str());
  log.PrintfToWide("DY7J| dmmImageHeight   = %f", pParams->m_dmmImageHeight);
  log.PrintfToWide("Pf6P| dmmThickness     = %f", pParams->m_dmmThickness);
  log.PrintfToWide("jSvY| ipixelImageWidth = %d", pParams->m_ipixelImageWidth);
  log.PrintfToWide("j8xN| strThreadId      = %s", pParams->m_strThreadId.c_str());
  log.PrintfToWide("CKX3| piStopFlag       = 0X%llX",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pParams->m_piAbort)));
  return CommonInsiderRenderPanorama(arch, up, pParams->m_dmmImageHeight, pParams->m_dmmThickness,
                                     pParams->m_ipixelImageWidth, pParams->m_strThreadId, pParams->m_strBinaryPart,
                                     pParams->m_piAbort);
}

// The counterpart for RenderPanorama2: it takes the arch from the request and otherwise goes the
// same way as InsiderRenderPanorama.
int CRavoEngine::InsiderRenderPanorama2(ThreadQueueParam* pvParam) {
  CSmartLog_ log(m_iLogChannel, L"7r5Z| CRavoEngine::InsiderRenderPanorama2(pvParam = 0X%llX)",
                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pvParam)));
  m_ulRenderStartTime = plat::timeGetTime();
  auto* pParams = dynamic_cast<CRenderPanorama2ThreadParams*>(pvParam);
  if (!pParams) return -1;
  CRenderPanoramaParams& request = pParams->m_renderpanoramaparams;
  const CCardinalSpline3D arch = request.m_arch;
  CVector3D<double>& up = request.m_v3dUp;
  const double dUpLength = up.Length();
  if (dUpLength > 0) up = up / dUpLength;
  log.PrintfToWide("0AdE| v3ddUp           = %s", PanoramaVectorText(up).c_str());
  log.PrintfToWide("iAyT| dmmImageHeight   = %f", request.m_dmmImageHeight);
  log.PrintfToWide("pTZl| dmmThickness     = %f", request.m_dmmThickness);
  log.PrintfToWide("ZCO6| ipixelImageWidth = %d", request.m_ipixelImageWidth);
  log.PrintfToWide("qUPq| strThreadId      = %s", pParams->m_strThreadId.c_str());
  log.PrintfToWide("uqII| piStopFlag       = 0X%llX",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pParams->m_piAbort)));
  // The event's binary part carries the metadata in saver form.
  CXmlBin metaData;
  metaData.m_strData2 = request.m_strMetaData;
  return CommonInsiderRenderPanorama(arch, up, request.m_dmmImageHeight, request.m_dmmThickness,
                                     request.m_ipixelImageWidth, pParams->m_strThreadId, metaData.SaveData2ToString(),
                                     pParams->m_piAbort);
}

// Converts the arch to voxels, derives the image size, renders the columns in parallel, turns them
// into rows and hands the image to the window. It returns -1 when it refuses before rendering.
// After that it returns 0, even if the job was stopped on the way and no image was sent.
int CRavoEngine::CommonInsiderRenderPanorama(const CCardinalSpline3D& rArch, CVector3D<double> v3ddUp,
                                             double dmmImageHeight, double dmmThickness, int ipixelImageWidth,
                                             const std::string& strThreadId, const std::string& strBinaryPart,
                                             const std::atomic<std::int32_t>* piStopFlag) {
  CSmartLog_ log(m_iLogChannel, L"GdoF| CRavoEngine::CommonInsiderRenderPanorama()");
  if (!piStopFlag) {
    log.PrintfToWide("DspF| Unknown thread id: %s", strThreadId.c_str());
    return -1;
  }
  // A job stopped while it was still waiting in the queue ends here, before any buffer is
  // allocated.
  if (piStopFlag->load() != 0) return -1;
  if (!m_bVolumeLoaded || !m_pvssVolumeForSlice) {
    log.PrintfToWide("Pn03| No volume is loaded.");
    return -1;
  }
  if (!ArchHasTwoPoints(rArch)) {
    log.PrintfToWide("Pn04| %s", kPanoramaShortArchError);
    return -1;
  }
  const CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  const double dTheta = VolumeRotationAngle(volume);
  const CVector3D<double> minimum = VolumeMinimumIndices(volume);
  const double gx = static_cast<double>(volume.m_tfXGridSize);

  // The arch in the volume's index frame (world units = X voxel steps).
  CCardinalSpline3D arch;
  // Dividing by the X grid size turns world lengths into voxel steps: at 0.25 per voxel a
  // coordinate of 10 becomes 40. The rotation and the minimum indices are then applied by
  // EngineFramePoint.
  for (const CVector3D<double>& c : rArch.m_vecv3ddControlPoints)
    arch.m_vecv3ddControlPoints.push_back(EngineFramePoint(c / gx, dTheta, minimum));
  // Rebuilt after all points are converted, so that the arc lengths used from here on are in voxel
  // steps.
  arch.Rebuild(kArchAccuracy, kArchTension);
  // Up is a direction, so it is only turned, without scaling or offset.
  const CVector3D<double> up = EngineFrameDirection(v3ddUp, dTheta);
  const double dUpLength = up.Length();

  // The -1 stands for a curve without a length table. It makes the pixel size negative, which the
  // check below refuses.
  const double dvoxelTotalArchLength = arch.m_vecdArcLength.empty() ? -1.0 : arch.m_vecdArcLength.back();
  log.PrintfToWide("yGeq| dvoxelTotalArchLength = %f", dvoxelTotalArchLength);
  const int W = std::max(1, ipixelImageWidth);
  const double dvoxelPixelSize = dvoxelTotalArchLength / W;
  log.PrintfToWide("4R0o| dvoxelPixelSize = %f/%d = %f", dvoxelTotalArchLength, W, dvoxelPixelSize);
  // Chosen so that pixels are square. An arch of 800 voxels over 1600 columns gives 0.5 voxel per
  // pixel; with a grid of 0.25, a height of 50 mm is 50 / 0.5 / 0.25 = 400 rows.
  const double dHeight = dmmImageHeight / dvoxelPixelSize / gx;
  // The negated comparison also refuses NaN. All this has to come before the cast to int below,
  // since converting a double outside the int range is undefined. Exactly 16384 x 16384 pixels
  // still pass.
  if (!(dvoxelPixelSize > 0) || !std::isfinite(dHeight) || std::max(1.0, dHeight) * W > kMaxPanoramaPixels) {
    log.PrintfToWide("Pn05| No image: arch length %f, image height %f pixels.", dvoxelTotalArchLength, dHeight);
    return -1;
  }
  // Fractions of a row are cut off, and a height of 0 or less still gives one row.
  const int H = std::max(1, static_cast<int>(dHeight));
  // The guard saves computing each column a second time when the log is off.
  if (log.IsEnabled()) {
    for (int i = 0; i < W; ++i) {
      const CPanoramaColumn c = ColumnAt(arch, i * dvoxelPixelSize, up);
      log.PrintfToWide("PsYk| %0d, %s, %s", i, PanoramaVectorText(c.v3ddPoint).c_str(), PanoramaVectorText(c.v3ddTangent).c_str());
    }
  }

  // The section of every column: the engine's, aimed per column.
  CCrossSection& panorama = m_aCrossSection[3];
  panorama.m_dBinningDivisor = 1.0;
  panorama.m_iImagePixelWidth = 1;
  panorama.m_iImagePixelHeight = H;
  panorama.m_tfImageWorldHLen = dvoxelTotalArchLength / W;
  // The height in voxel steps. In the example of 50 mm at 0.25 this is 200 over 400 rows, 0.5 per
  // pixel, the same as the width of a column.
  panorama.m_tfImageWorldVLen = dmmImageHeight / gx;
  panorama.m_dmmLayerThickness = dmmThickness;
  // A zero up vector leaves the section's previous vertical direction in place.
  if (dUpLength > 0) panorama.m_vec3ddProjectV = up / dUpLength;
  // Copied once the common fields are set; the workers start from this and do not touch the
  // engine's section.
  const CCrossSection sectionTemplate = panorama;
  const short* pSamples = volume.m_ptData;
  const bool bDrawOutsideCylinder = m_bDrawOutsideCylinder;
  int iThreads = static_cast<int>(ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "iThreadCountForSlice",
                                                        static_cast<DWORD>(m_iDefaultThreadCount)));
  // A stored 0, or a value that turns negative in the cast, would not be a valid count for
  // num_threads.
  if (iThreads <= 0) iThreads = 1;
  log.PrintfToWide("Pn06| %d x %d pixels, %d threads", W, H, iThreads);

  // Columns are rendered into a column-major image (one contiguous run per column), which is then
  // turned into the row-major output, a band of rows at a time.
  const std::size_t uW = static_cast<std::size_t>(W), uH = static_cast<std::size_t>(H);
  // Not initialised, so the column pass has to write each of its elements, including the zeros of
  // skipped columns.
  std::unique_ptr<unsigned short[]> pColumns(new unsigned short[uW * uH]);
  // A raw array because it is given away with the image event. If no event is sent, it has to be
  // deleted at the end of this method.
  auto* pucOutBufferForEvent = new unsigned char[uW * uH * 2];
  log.PrintfToWide("D8ZA| pucOutBufferForEvent = %llX",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pucOutBufferForEvent)));
  auto* pOut = reinterpret_cast<unsigned short*>(pucOutBufferForEvent);
  // A band of 16 rows lets each pass over the columns read a short contiguous run from each one,
  // which is kinder to the cache than going row by row. A 400-row image makes 25 bands.
  constexpr int kBand = 16;
  // Each worker hands its writes on through a release of these counters, taken up by an acquire
  // after the barrier: OpenMP's own barriers are invisible to ThreadSanitizer.
  std::atomic<int> iColumnWorkersDone{0}, iRowWorkersDone{0};
  // The voxels are read under the render lock (shared): a sculpt or its undo waits for the image.
  std::shared_lock<std::shared_mutex> voxels(m_lockRender);
#pragma omp parallel num_threads(iThreads)
  {
    // Each worker aims its section anew for each column, so a shared one would be a data race.
    CCrossSection section = sectionTemplate;
    // The columns are already spread over the threads; a section of one pixel column should not
    // start more of them.
    section.m_iThreadCount = 1;
    CArray2D<unsigned short> a2dusTemp(0, 0, 0, H - 1);
#pragma omp for schedule(dynamic, 4) nowait
    // Handed out four at a time, as columns may differ in cost. There is no wait at the loop's end
    // because the explicit barrier below does that job. Column i lies at i steps from the start,
    // so the last one is a step short of the arch's end.
    for (int i = 0; i < W; ++i) {
      unsigned short* pColumn = pColumns.get() + static_cast<std::size_t>(i) * uH;
      const CPanoramaColumn c = ColumnAt(arch, i * dvoxelPixelSize, up);
      // An OpenMP loop cannot be left with break, so after a stop the remaining columns are
      // quickly filled with 0. Relaxed order is enough since the flag guards no other data.
      if (!c.bValid || piStopFlag->load(std::memory_order_relaxed) != 0) {
        std::fill(pColumn, pColumn + uH, static_cast<unsigned short>(0));
        continue;
      }
      section.m_vec3ddPlaneStep = c.v3ddNormal;
      section.m_vec3ddImageCenterWorld = c.v3ddPoint;
      section.m_vec3ddProjectH = c.v3ddTangent;
      section.CommonRenderCrossSectionDiagram(&a2dusTemp, pSamples, 1, piStopFlag, bDrawOutsideCylinder, dmmThickness);
      // Limits the copy to what the section really holds and to the column's height, so neither
      // buffer is overrun if the section changed the size of the work image.
      const std::size_t rows = std::min(uH, static_cast<std::size_t>(std::max(0LL, a2dusTemp.m_llCount)));
      std::copy(a2dusTemp.m_ptData, a2dusTemp.m_ptData + rows, pColumn);
      // Rows the section did not deliver become 0; otherwise uninitialised memory would reach the
      // image.
      std::fill(pColumn + rows, pColumn + uH, static_cast<unsigned short>(0));
    }
    // Must come before the barrier: the row pass reads columns written by other workers, so no
    // worker may start it until all are done with the first pass.
    iColumnWorkersDone.fetch_add(1, std::memory_order_release);
#pragma omp barrier
    (void)iColumnWorkersDone.load(std::memory_order_acquire);
#pragma omp for schedule(static) nowait
    for (int r0 = 0; r0 < H; r0 += kBand) {
      const int r1 = std::min(H, r0 + kBand);
      for (std::size_t i = 0; i < uW; ++i) {
        const unsigned short* pColumn = pColumns.get() + i * uH;
        // Row-major target: with W = 3, row 2 of column 1 goes to index 2 * 3 + 1 = 7. Bands do
        // not share rows, so no two workers write the same element.
        for (int r = r0; r < r1; ++r) pOut[static_cast<std::size_t>(r) * uW + i] = pColumn[r];
      }
    }
    iRowWorkersDone.fetch_add(1, std::memory_order_release);
  }
  (void)iRowWorkersDone.load(std::memory_order_acquire);
  // Released before the debug image is saved and the window is told, so a waiting edit of the
  // volume is not held up by either.
  voxels.unlock();
  // The engine's section keeps the last column's aim.
  const CPanoramaColumn last = ColumnAt(arch, (W - 1) * dvoxelPixelSize, up);
  panorama.m_vec3ddPlaneStep = last.v3ddNormal;
  panorama.m_vec3ddImageCenterWorld = last.v3ddPoint;
  panorama.m_vec3ddProjectH = last.v3ddTangent;
  log.PrintfToWide("C9uH| a2dusTemp.XLen() = %d", 1);

  if (ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "dwSaveImage", 0) != 0) {
    CArray2D<unsigned short> image(0, W - 1, 0, H - 1);
    std::copy(pOut, pOut + uW * uH, image.m_ptData);
    SavePanoramaBitmap(log, image, strThreadId);
  }

  // The flag is read once more because a stop during rendering leaves columns at 0, and such an
  // image must not be sent.
  if (m_pwnd && piStopFlag->load() == 0) {
    auto* pInfo = new RenderedImageInfo;
    pInfo->iWidth = W;
    pInfo->iHeight = H;
    pInfo->iBytePerPixel = 2;
    pInfo->iBytePerPixel2 = 0;
    pInfo->ulElapsedTime = plat::timeGetTime() - m_ulRenderStartTime.load();
    pInfo->ulImageType = 4;
    // The buffer now goes with the info record. Both were allocated with new and are not touched
    // here after the message, so the receiver has to free them.
    pInfo->pucImage = pucOutBufferForEvent;
    pInfo->pucImage2 = nullptr;
    pInfo->strThreadId = strThreadId;
    pInfo->strInstanceId = m_strInstanceId;
    pInfo->strBinaryPart = strBinaryPart;
    m_pwnd->OnMessageRenderingThreadEnd(static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(pInfo));
  } else {
    log.PrintfToWide("1ATa| m_pwnd = 0. No message posted.");
    // Reached when there is no window and also when the job was stopped. Nobody else has taken the
    // buffer in either case, so it is freed here.
    delete[] pucOutBufferForEvent;
  }
  return 0;
}
