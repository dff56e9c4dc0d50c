// Slice images of an engine: settings, synchronous renders, slice jobs, the marking image and the
// undo of slice-volume edits. Renders read the voxels and the airway mask holding the render lock
// shared, so a sculpt, its undo or a change of the marking shows either whole or not at all.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <memory>
#include <shared_mutex>

#include "foundation/BinaryStorage/StopWatch.h"
#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "rendering/engine/CrossSectionParams.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/RenderJobs.h"
#include "rendering/engine/RenderedImageInfo.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/frame/RenderNumbers.h"
#include "rendering/volume/Bmp.h"
#include "rendering/volume/FontImage.h"

namespace {

DWORD ReadSliceDebugValue(const char* name, DWORD dwDefault) {
  return ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, name, dwDefault);
}

// Worker threads of the resampling: "iThreadCountForSlice", at least 1.
int SliceThreadCount(int iDefault) {
  const auto iCount = static_cast<std::int32_t>(ReadSliceDebugValue("iThreadCountForSlice", static_cast<DWORD>(iDefault)));
  return iCount <= 0 ? 1 : iCount;
}

std::string SliceVectorText(const CVector3D<double>& v) { return v.ToText(", ", "%+.2f"); }

// 2 to the power of the exponent taken modulo 32.
double BinningDivisor(std::uint32_t uiBinning) { return std::ldexp(1.0, static_cast<int>(uiBinning % 32)); }

// The settings set of a slice image type; null for any other type. The engine keeps them in the
// order Y (4), X (2), Z (8).
CCrossSection* SliceSection(CRavoEngine& engine, std::uint32_t uiImageType) {
  switch (uiImageType) {
    case kImageTypeSliceY:
      return &engine.m_aCrossSection[0];
    case kImageTypeSliceX:
      return &engine.m_aCrossSection[1];
    case kImageTypeSliceZ:
      return &engine.m_aCrossSection[2];
    default:
      return nullptr;
  }
}

// Image size of a section after binning, as the resampling computes it.
std::int64_t BinnedSide(int iPixels, double dDivisor) {
  return static_cast<std::int64_t>(std::max(1.0, iPixels / dDivisor));
}

// The free slice's settings: binning divisor, slab, imaging area and image size.
void SetSliceSize(CCrossSection& section, double dDivisor, double dmmThickness, double dImagingAreaWidth,
                  double dImagingAreaHeight, int ipixImageWidth, int ipixImageHeight) {
  section.m_dBinningDivisor = dDivisor;
  section.m_dmmLayerThickness = dmmThickness;
  section.m_tfImageWorldHLen = dImagingAreaWidth;
  section.m_tfImageWorldVLen = dImagingAreaHeight;
  section.m_iImagePixelWidth = ipixImageWidth;
  section.m_iImagePixelHeight = ipixImageHeight;
}

// The slice geometry of the caller's frame (voxels from the first voxel) in the volume's frame:
// turned about z by minus the volume's angle, the centre about the index origin.
struct CSliceGeometry {
  CVector3D<double> normal, vertical, horizontal, center;
};

CSliceGeometry IntoVolumeFrame(const CVolumeShort<>& volume, const CVector3D<double>& normal,
                               const CVector3D<double>& vertical, const CVector3D<double>& center) {
  const double dTheta = VolumeRotationAngle(volume);
  const CVector3D<double> m = VolumeMinimumIndices(volume);
  CSliceGeometry g;
  g.normal = EngineFrameDirection(normal, dTheta);
  g.vertical = EngineFrameDirection(vertical, dTheta);
  g.center = EngineFramePoint(center, dTheta, m);
  g.horizontal = Cross(g.vertical, g.normal);
  return g;
}

// The 16-bit image as an 8-bit grey bitmap in the debug folder, values stretched over 0..255.
// bJob: the log lines of the slice job, otherwise those of the synchronous render.
void SaveSliceImage(CSmartLog_& log, const CArray2D<unsigned short>& image, std::uint32_t uiSerial, bool bJob) {
  if (image.m_llCount <= 0) return;
  int usMin = 0, usMax = 0;
  const CArray2D<unsigned char> grey = StretchedGreyImage(image, usMin, usMax);
  if (bJob)
    log.PrintfToWide("F5WC| (usMin = %d, usMax = %d)", usMin, usMax);
  else
    log.PrintfToWide("PNSc| (usMin = %d, usMax = %d)", usMin, usMax);
  const std::wstring wstrPath =
      GetRavoEDebugFilePath(L"RavoD_Slice/" + plat::FormatText(L"Slice_%03d", static_cast<int>(uiSerial)) + L".bmp");
  const std::string strPath = plat::WideToCodePage(wstrPath, plat::CP_ACP);
  if (bJob)
    log.PrintfToWide("xvhL| Save Image to %s", strPath.c_str());
  else
    log.PrintfToWide("kBn4| Save Image to %s", strPath.c_str());
  CBmp_<0> bmp;
  bmp.Create(grey);
  bmp.Save(wstrPath);  // a missing folder is not reported
  log.PrintfToWide(bJob ? "1jkV| Save Image done." : "cFvB| Save Image done.");
}

// Serial number and render time, written where the image holds 0.
template <class T>
void StampSliceInfo(CArray2D<T>& image, std::uint32_t uiSerial, std::uint32_t ulStartTime) {
  const std::uint32_t ulElapsed = plat::timeGetTime() - ulStartTime;
  const int x = static_cast<int>(image.m_iXMin + (image.m_iXMax - image.m_iXMin + 1) * 0.5);
  const int y1 = static_cast<int>(image.m_iYMin + (image.m_iYMax - image.m_iYMin + 1) * 0.95);
  const int y2 = static_cast<int>(image.m_iYMin + (image.m_iYMax - image.m_iYMin + 1) * 0.9);
  CPenA2d<T> pen(&image, T(0));
  pen.DrawText(x, y1, plat::FormatText("SN: %d", static_cast<int>(uiSerial)));
  const float fFps = 1000.0f / static_cast<float>(ulElapsed);
  pen.DrawText(x, y2, plat::FormatText("%dms (%.2ffps)", static_cast<int>(ulElapsed), static_cast<double>(fFps)));
}

// The airway mask when a marking exists and the mask has the slice volume's extents; null
// otherwise. The caller holds the render lock, which guards the mask.
const CArray3D<unsigned char>* MarkingVolume(const CRavoEngine& engine) {
  const CArray3D<unsigned char>* pMask = engine.m_pAirwayMask.get();
  const CVolumeShort<>* pVolume = engine.m_pvssVolumeForSlice.get();
  if (!pMask || !pVolume || !pMask->m_ptData) return nullptr;
  if (pMask->XLen() != pVolume->XLen() || pMask->YLen() != pVolume->YLen() || pMask->ZLen() != pVolume->ZLen())
    return nullptr;
  return pMask;
}

// Copies the image into dest, W x H elements, zero beyond what the image holds.
template <class T>
void CopyImage(const CArray2D<T>& image, int W, int H, unsigned char* dest) {
  const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  std::memset(dest, 0, n * sizeof(T));
  const std::size_t have = static_cast<std::size_t>(std::max(0, image.XLen())) * static_cast<std::size_t>(std::max(0, image.YLen()));
  if (have > 0) std::memcpy(dest, &image(image.m_iXMin, image.m_iYMin), std::min(n, have) * sizeof(T));
}

// The image in a new buffer of W x H elements.
template <class T>
unsigned char* NewImageBuffer(const CArray2D<T>& image, int W, int H) {
  auto* pucBuffer = new unsigned char[static_cast<std::size_t>(W) * static_cast<std::size_t>(H) * sizeof(T)];
  CopyImage(image, W, H, pucBuffer);
  return pucBuffer;
}

}  // namespace

int CRavoEngine::SetSliceParameters(std::uint32_t uiImageType, std::uint32_t uiBinning, double dmmThickness,
                                    double dImagingAreaWidth, double dImagingAreaHeight) {
  CSmartLog_ log(m_iLogChannel, L"Sl01| CRavoEngine::SetSliceParameters()");
  log.PrintfToWide("Sl02| uiImageType = %u, uiBinning = %u, dmmThickness = %f, dImagingAreaWidth = %f, "
                   "dImagingAreaHeight = %f",
                   uiImageType, uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight);
  const double f = BinningDivisor(uiBinning);
  if (dImagingAreaWidth * dImagingAreaHeight == 0.0) {
    const double e1 = m_sdp.GetExtent1(), e2 = m_sdp.GetExtent2(), e3 = m_sdp.GetExtent3();
    if (uiImageType == kImageTypeSliceX) {
      dImagingAreaWidth = e2;
      dImagingAreaHeight = e3;
    } else if (uiImageType == kImageTypeSliceY) {
      dImagingAreaWidth = e1;
      dImagingAreaHeight = e3;
    } else if (uiImageType == kImageTypeSliceZ) {
      dImagingAreaWidth = e1;
      dImagingAreaHeight = e2;
    }
  }
  CCrossSection* pSection = SliceSection(*this, uiImageType);
  if (!pSection) return 0;
  pSection->m_dBinningDivisor = f;
  pSection->m_dmmLayerThickness = dmmThickness;
  pSection->m_tfImageWorldHLen = dImagingAreaWidth;
  pSection->m_tfImageWorldVLen = dImagingAreaHeight;
  return 0;
}

int CRavoEngine::RenderSlice_Async(std::uint32_t uiBinning, double dmmThickness, double dImagingAreaWidth,
                                   double dImagingAreaHeight, int ipixImageWidth, int ipixImageHeight,
                                   const CVector3D<double>& rv3ddNormal, const CVector3D<double>& rv3ddVertical,
                                   const CVector3D<double>& rv3ddImageCenter, int iInterpolationType,
                                   std::uint32_t uiAddSliceMarking, std::string& rstrThreadId,
                                   const std::string& strBinaryPart) {
  CSmartLog_ log(m_iLogChannel, L"Sl10| CRavoEngine::RenderSlice_Async()");
  log.PrintfToWide("Sl11| uiBinning = %u, dmmThickness = %f, dImagingAreaWidth = %f, dImagingAreaHeight = %f, "
                   "ipixImageWidth = %d, ipixImageHeight = %d, iInterpolationType = %d, uiAddSliceMarking = %u",
                   uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight, ipixImageWidth, ipixImageHeight,
                   iInterpolationType, uiAddSliceMarking);
  log.PrintfToWide("Sl12| rv3ddNormal = %s, rv3ddVertical = %s, rv3ddImageCenter = %s", SliceVectorText(rv3ddNormal).c_str(),
                   SliceVectorText(rv3ddVertical).c_str(), SliceVectorText(rv3ddImageCenter).c_str());
  // Without a volume there are no index ranges or angles to bring the geometry into.
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("Sl13| Volume is not yet loaded.");
    return -1;
  }

  CCrossSection& section = m_aCrossSection[0];
  SetSliceSize(section, BinningDivisor(uiBinning), dmmThickness, dImagingAreaWidth, dImagingAreaHeight, ipixImageWidth,
               ipixImageHeight);

  SetViewPoint(rv3ddImageCenter, rv3ddImageCenter + rv3ddNormal, rv3ddVertical);
  const CSliceGeometry g = IntoVolumeFrame(*m_pvssVolumeForSlice, rv3ddNormal, rv3ddVertical, rv3ddImageCenter);

  rstrThreadId = RenderJobName("RenderSlice_");
  auto pParams = std::make_unique<CCrossSectionParams>();
  pParams->m_iSliceId = static_cast<std::int32_t>(kImageTypeSliceY);
  pParams->m_strThreadId = rstrThreadId;
  pParams->m_strBinaryPart = strBinaryPart;
  pParams->m_CrossSection = section;
  pParams->m_vec3ddHorizontal = g.horizontal;
  pParams->m_vec3ddVertical = g.vertical;
  pParams->m_vec3ddNormal = g.normal;
  pParams->m_vec3ddImageCenter = g.center;
  pParams->m_iInterpolationType = iInterpolationType != 0 ? 1 : 0;
  pParams->m_uiAddSliceMarking = uiAddSliceMarking;
  Enqueue(rstrThreadId, &CRavoEngine::InsiderRenderSlice2, std::move(pParams));
  log.PrintfToWide("Sl14| queued %s", rstrThreadId.c_str());
  return 0;
}

int CRavoEngine::RenderSlice_Sync(std::uint32_t uiBinning, double dmmThickness, double dImagingAreaWidth,
                                  double dImagingAreaHeight, int ipixImageWidth, int ipixImageHeight,
                                  const CVector3D<double>& rv3ddNormal, const CVector3D<double>& rv3ddVertical,
                                  const CVector3D<double>& rv3ddImageCenter, int iInterpolationType,
                                  std::uint32_t uiAddSliceMarking, unsigned char*& rpucImage, int& riWidth,
                                  int& riHeight, int& riBytePerPixel, std::uint32_t& rulElapsedTime) {
  CSmartLog_ log(m_iLogChannel, L"74ZF| CRavoEngine::RenderSlice_Sync()");
  log.PrintfToWide("fzkz| uiBinning          = %d", static_cast<int>(uiBinning));
  log.PrintfToWide("JJuK| dmmThickness       = %f", dmmThickness);
  log.PrintfToWide("ipfA| dImagingAreaWidth  = %f", dImagingAreaWidth);
  log.PrintfToWide("cc8O| dImagingAreaHeight = %f", dImagingAreaHeight);
  log.PrintfToWide("OKpD| ipixImageWidth     = %d", ipixImageWidth);
  log.PrintfToWide("PkNP| ipixImageHeight    = %d", ipixImageHeight);
  log.PrintfToWide("XPdt| iInterpolationType = %d", iInterpolationType);
  log.PrintfToWide("kjGN| uiAddSliceMarking  = %d", static_cast<int>(uiAddSliceMarking));
  log.PrintfToWide("JoiF| rv3ddNormal      = %s", SliceVectorText(rv3ddNormal).c_str());
  log.PrintfToWide("pUWS| rv3ddVertical    = %s", SliceVectorText(rv3ddVertical).c_str());
  log.PrintfToWide("CdNE| rv3ddImageCenter = %s", SliceVectorText(rv3ddImageCenter).c_str());
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("Sl20| Volume is not yet loaded.");
    return -1;
  }
  // The result buffer holds kScratchBytes. The reply names the requested size, which its reader
  // copies: a request whose requested (not binned) image exceeds the buffer is refused before
  // anything is rendered.
  const double dDivisor = BinningDivisor(uiBinning);
  const std::int64_t llPixels = std::max(BinnedSide(ipixImageWidth, dDivisor) * BinnedSide(ipixImageHeight, dDivisor),
                                         static_cast<std::int64_t>(ipixImageWidth) * ipixImageHeight);
  if (!m_pucScratch || llPixels > static_cast<std::int64_t>(kScratchBytes / 2)) {
    log.PrintfToWide("Sl21| %" PRId64 " pixels do not fit the result buffer of %d bytes.", llPixels,
                     static_cast<int>(kScratchBytes));
    return -1;
  }

  CStopWatch stopWatch;
  const std::uint32_t uiSerial = NextRenderSerial();

  CCrossSection& section = m_aCrossSection[0];
  SetSliceSize(section, dDivisor, dmmThickness, dImagingAreaWidth, dImagingAreaHeight, ipixImageWidth, ipixImageHeight);

  SetViewPoint(rv3ddImageCenter, rv3ddImageCenter + rv3ddNormal, rv3ddVertical);
  const CSliceGeometry g = IntoVolumeFrame(*m_pvssVolumeForSlice, rv3ddNormal, rv3ddVertical, rv3ddImageCenter);
  log.PrintfToWide("yDT1| v3ddNormal      = %s", SliceVectorText(g.normal).c_str());
  log.PrintfToWide("vx0e| v3ddVertical    = %s", SliceVectorText(g.vertical).c_str());
  log.PrintfToWide("vosB| v3ddImageCenter = %s", SliceVectorText(g.center).c_str());

  auto pParams = std::make_unique<CCrossSectionParams>();
  pParams->m_iSliceId = static_cast<std::int32_t>(kImageTypeSliceY);
  pParams->m_CrossSection = section;
  pParams->m_vec3ddNormal = g.normal;
  pParams->m_vec3ddVertical = g.vertical;
  pParams->m_vec3ddHorizontal = g.horizontal;
  pParams->m_vec3ddImageCenter = g.center;
  pParams->m_iInterpolationType = iInterpolationType != 0 ? 1 : 0;
  // The synchronous path makes no marking image.
  pParams->m_uiAddSliceMarking = uiAddSliceMarking;

  CCrossSection& work = pParams->m_CrossSection;
  work.m_vec3ddPlaneStep = pParams->m_vec3ddNormal;
  work.SetPlane(pParams->m_vec3ddImageCenter, pParams->m_vec3ddHorizontal, pParams->m_vec3ddVertical);
  const std::atomic<std::int32_t> iStop{0};
  CArray2D<unsigned short> image;
  {
    // A sculpt or its undo on another thread never shows half done.
    std::shared_lock<std::shared_mutex> voxels(m_lockRender);
    RenderCrossSectionImage2(image, work, pParams->m_iInterpolationType, &iStop, uiSerial);
  }

  // The size checked above: the image fits the result buffer.
  const int W = std::max(1, image.XLen());
  const int H = std::max(1, image.YLen());
  // What lies past a binned image within the requested size reads as 0.
  std::memset(m_pucScratch.get(), 0, static_cast<std::size_t>(llPixels) * 2);
  CopyImage(image, W, H, m_pucScratch.get());

  if (ReadSliceDebugValue("dwSaveImage", 0) & kImageTypeSliceY)
    SaveSliceImage(log, image, uiSerial, false);

  riWidth = W;
  riHeight = H;
  rpucImage = m_pucScratch.get();
  riBytePerPixel = 2;
  rulElapsedTime = stopWatch.GetElapsedMilliseconds();
  return 0;
}

int CRavoEngine::InsiderRenderSlice2(ThreadQueueParam* pvParam) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  m_ulRenderStartTime = plat::timeGetTime();
  CArray2D<unsigned short> image;
  CArray2D<unsigned char> marks;
  auto* pParams = dynamic_cast<CCrossSectionParams*>(pvParam);
  if (!pParams) {
    log.PrintfToWide("Sl30| No slice job record.");
    return -1;
  }
  const std::int32_t iSliceId = pParams->m_iSliceId;
  const int iInterpolationType = pParams->m_iInterpolationType;
  const std::uint32_t uiAddSliceMarking = pParams->m_uiAddSliceMarking;
  const std::string& strThreadId = pParams->m_strThreadId;
  const std::atomic<std::int32_t>* piStopFlag = pParams->StopFlag();
  const std::uint32_t uiSerial = NextRenderSerial();
  log.PrintfToWide("Ikfw| CRavoEngine::InsiderRenderSlice2(pvParam = 0x%08x), SerialSlice# = %d, ThreadId = %s, "
                   "iSliceId = %d",
                   static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pvParam)), static_cast<int>(uiSerial),
                   strThreadId.c_str(), iSliceId);
  if (!piStopFlag) {
    log.PrintfToWide("3oQN| Unknown thread id: %s", strThreadId.c_str());
    return -1;
  }
  if (piStopFlag->load() != 0) return -1;
  // A volume released after the job was queued leaves nothing to sample.
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("Sl31| Volume is not loaded.");
    return -1;
  }

  CCrossSection& section = pParams->m_CrossSection;
  section.m_vec3ddPlaneStep = pParams->m_vec3ddNormal;
  section.SetPlane(pParams->m_vec3ddImageCenter, pParams->m_vec3ddHorizontal, pParams->m_vec3ddVertical);
  bool bMarking = false;
  {
    // Both images from one state: sculpting, its undo, the airway job's transfer and the removal of
    // the marking wait until the two are read.
    std::shared_lock<std::shared_mutex> voxels(m_lockRender);
    RenderCrossSectionImage2(image, section, iInterpolationType, piStopFlag, uiSerial);
    if ((uiAddSliceMarking & 1) != 0 && MarkingVolume(*this)) {
      RenderCrossSectionImage(marks, section, piStopFlag, uiSerial);
      bMarking = true;
    }
  }
  log.PrintfToWide("p08P| pa2ducImageMark = %p", bMarking ? static_cast<void*>(&marks) : nullptr);

  const int W = std::max(1, image.XLen());
  const int H = std::max(1, image.YLen());
  auto pResult = std::make_unique<CRenderResult>();
  pResult->pucImage = NewImageBuffer(image, W, H);
  pResult->pucImage2 = bMarking ? NewImageBuffer(marks, W, H) : nullptr;

  if (static_cast<std::uint32_t>(iSliceId) & ReadSliceDebugValue("dwSaveImage", 0))
    SaveSliceImage(log, image, uiSerial, true);

  if (m_pwnd && piStopFlag->load() == 0) {
    pResult->iWidth = W;
    pResult->iHeight = H;
    pResult->iBytePerPixel = 2;
    pResult->iBytePerPixel2 = bMarking ? 1 : 0;
    pResult->ulElapsedTime = plat::timeGetTime() - m_ulRenderStartTime;
    pResult->ulImageType = static_cast<std::uint32_t>(iSliceId);
    pResult->strThreadId = strThreadId;
    pResult->strInstanceId = m_strInstanceId;
    pResult->strBinaryPart = pParams->m_strBinaryPart;
    // The main window takes the record and, with the event, the two buffers.
    m_pwnd->OnMessageRenderingThreadEnd(static_cast<WPARAM>(static_cast<std::uint32_t>(iSliceId)),
                                        reinterpret_cast<LPARAM>(pResult.release()));
  } else {
    log.PrintfToWide("FWKI| m_pwnd = 0. No message posted.");
    delete[] pResult->pucImage;
    delete[] pResult->pucImage2;
  }
  return 0;
}

int CRavoEngine::RenderCrossSectionImage2(CArray2D<unsigned short>& rImage, CCrossSection& rSection,
                                          int einterpolateType, const std::atomic<std::int32_t>* piStopFlag,
                                          std::uint32_t uiSerialNumber) {
  rSection.m_iThreadCount = SliceThreadCount(m_iDefaultThreadCount);
  rSection.CommonRenderCrossSectionDiagram(&rImage, m_pvssVolumeForSlice->m_ptData, einterpolateType, piStopFlag,
                                           m_bDrawOutsideCylinder, rSection.m_dmmLayerThickness);
  if (ReadSliceDebugValue("dwShowInfoOnImage", 0) != 0) StampSliceInfo(rImage, uiSerialNumber, m_ulRenderStartTime);
  return 0;
}

int CRavoEngine::RenderCrossSectionImage(CArray2D<unsigned char>& rImage, CCrossSection& rSection,
                                         const std::atomic<std::int32_t>* piStopFlag, std::uint32_t uiSerialNumber) {
  rSection.m_iThreadCount = SliceThreadCount(m_iDefaultThreadCount);
  if (const CArray3D<unsigned char>* pMask = MarkingVolume(*this))
    rSection.CommonRenderCrossSectionDiagram(&rImage, pMask->m_ptData, 0, piStopFlag, m_bDrawOutsideCylinder, 0.0);
  if (ReadSliceDebugValue("dwShowInfoOnImage", 0) != 0) StampSliceInfo(rImage, uiSerialNumber, m_ulRenderStartTime);
  return 0;
}

void CRavoEngine::UndoSliceVolumeEdit() {
  if (m_vecSliceVolumeUndo.empty() || !m_bUseSeparateVolumes || !m_pvssVolumeForSlice) return;
  CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  const std::vector<VoxelChange>& changes = m_vecSliceVolumeUndo.back().changes;
  // Indices are the volume's own (signed, from its minimum bounds); the last change first.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const auto x = static_cast<std::int64_t>(it->x);
    const auto y = static_cast<std::int64_t>(it->y);
    const auto z = static_cast<std::int64_t>(it->z);
    if (x < volume.m_iXMin || x > volume.m_iXMax || y < volume.m_iYMin || y > volume.m_iYMax || z < volume.m_iZMin ||
        z > volume.m_iZMax)
      continue;
    volume(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)) = it->value;
  }
  m_vecSliceVolumeUndo.pop_back();
}
