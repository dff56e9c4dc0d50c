// The airway marking job of an engine and the release of its marking.
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/CuttingPlanes.h"
#include "rendering/engine/HistogramAnalysis.h"
#include "rendering/engine/MakeAirwayMarkingParams.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/RenderJobs.h"
#include "rendering/render/AirwayLoops.h"
#include "rendering/render/AirwayRecords.h"
#include "rendering/volume/Rotation.h"

namespace {

// The result is a temporary that lives until the end of the logging statement it is built in,
// which is why the callers may pass its c_str() straight to PrintfToWide.
std::string AirwayVectorText(const CVector3D<double>& v, const char* pszFormat) {
  return plat::FormatDouble(pszFormat, v.x) + ", " + plat::FormatDouble(pszFormat, v.y) + ", " +
         plat::FormatDouble(pszFormat, v.z);
}

// The name of the airway job that holds the airway lock, for RemoveAirwayMarking to cancel; set
// for the guard's life.
class CRunningAirwayJob {
 public:
  // The name mutex is held just for the assignment, not for the guard's life, so
  // RemoveAirwayMarking can read the name while the job runs.
  CRunningAirwayJob(CRavoEngine& engine, const std::string& strName) : m_engine(engine) {
    std::lock_guard<std::mutex> lock(m_engine.m_lockAirwayJobName);
    m_engine.m_strAirwayJobName = strName;
  }
  // The job declares this guard after its airway lock, and locals are destroyed in reverse order,
  // so the name is cleared before the airway lock is free. A job that takes the lock next
  // therefore cannot have its own name wiped by the previous one.
  ~CRunningAirwayJob() {
    std::lock_guard<std::mutex> lock(m_engine.m_lockAirwayJobName);
    m_engine.m_strAirwayJobName.clear();
  }
  // A copy would clear the name when it died, while the job was still running.
  CRunningAirwayJob(const CRunningAirwayJob&) = delete;
  CRunningAirwayJob& operator=(const CRunningAirwayJob&) = delete;

 private:
  CRavoEngine& m_engine;
};

}  // namespace

// Packs the arguments into a parameter object, queues InsiderMakeAirwayMarking and returns 0 at
// once. That 0 says nothing about the marking itself: the outcome reaches the window through
// OnMessageMakeAirwayMarkingThreadEnd.
int CRavoEngine::MakeAirwayMarking(const CVector3D<double>& v3ddmmPoi, const CVector3D<double>& v3ddRight,
                                   const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp,
                                   const std::vector<CVector3D<double>>& vecBoundingPoints,
                                   std::int32_t iLevelCountMarked, double dmm2MarkMin, double dmm2MarkStep,
                                   const std::string& strMetaData) {
  CSmartLog_ log(m_iLogChannel, L"Aw01| CRavoEngine::MakeAirwayMarking()");
  auto pParams = std::make_unique<CMakeAirwayMarkingParams>();
  pParams->strInstanceId = m_strInstanceId;
  pParams->v3ddmmPoi = v3ddmmPoi;
  pParams->v3ddRight = v3ddRight;
  pParams->v3ddFore = v3ddFore;
  pParams->v3ddUp = v3ddUp;
  pParams->vecBoundingPoints = vecBoundingPoints;
  pParams->iLevelCountMarked = iLevelCountMarked;
  pParams->dmm2MarkMin = dmm2MarkMin;
  pParams->dmm2MarkStep = dmm2MarkStep;
  pParams->bIsValidModes = 0;
  pParams->strThreadId = RenderJobName("MakeAirwayMarking_");
  pParams->m_strMetaData = strMetaData;
  // Taken as a separate string because pParams is moved away in the same call that needs the name.
  const std::string strName = pParams->strThreadId;
  Enqueue(strName, &CRavoEngine::InsiderMakeAirwayMarking, std::move(pParams));
  return 0;
}

// Runs the job and hands its outcome to the window. The airway lock is taken and released inside
// InsiderMakeAirwayMarking2, so it is no longer held when the window is called. Parameters of the
// wrong type end the job with -1 and no message.
int CRavoEngine::InsiderMakeAirwayMarking(ThreadQueueParam* pvParams) {
  CSmartLog_ log(m_iLogChannel, L"Aw02| CRavoEngine::InsiderMakeAirwayMarking(pvParams = %p)",
                 static_cast<void*>(pvParams));
  const auto* pParams = dynamic_cast<const CMakeAirwayMarkingParams*>(pvParams);
  if (!pParams) {
    log.PrintfToWide("Aw03| Null pointer.");
    return -1;
  }
  // The job works on its own copy; the event takes it over with the results.
  auto pCopy = std::make_unique<CMakeAirwayMarkingParams>(*pParams);
  const int iResult = InsiderMakeAirwayMarking2(pCopy.get());
  // The message goes out for failed and cancelled jobs too, with the result in WPARAM; the cast
  // through 32 unsigned bits makes -1 arrive as 0xFFFFFFFF, without sign extension on 64-bit
  // builds. The receiver owns the released copy. Without a window nothing is released and the
  // unique_ptr frees it.
  if (m_pwnd)
    m_pwnd->OnMessageMakeAirwayMarkingThreadEnd(static_cast<WPARAM>(static_cast<std::uint32_t>(iResult)),
                                                reinterpret_cast<LPARAM>(pCopy.release()));
  return 0;
}

// Segments the airway in a copy of the slice volume, measures its cross-sections, paints a byte
// mask by their areas and then publishes the mask under the render lock. The grey modes come last
// and go back in pParams with the volume and the digests. Returns -1 on failure or cancellation, 0
// once the marking is in place.
int CRavoEngine::InsiderMakeAirwayMarking2(CMakeAirwayMarkingParams* pParams) {
  CSmartLog_ log(m_iLogChannel, L"Aw04| CRavoEngine::InsiderMakeAirwayMarking2(pvParams = %p)",
                 static_cast<void*>(pParams));
  if (!pParams) return -1;
  // The whole job holds the airway lock, so RemoveAirwayMarking never frees the mask under it; it
  // cancels the job by its name instead and waits. Until the marking is painted the job stops at
  // each of its checks, leaving the render state as it was.
  std::lock_guard<std::timed_mutex> airway(m_lockAirway);
  const CRunningAirwayJob running(*this, pParams->strThreadId);
  const auto stopped = [&] {
    if (!pParams->IsAborted()) return false;
    log.PrintfToWide("Aw30| Cancelled.");
    return true;
  };
  if (!m_pvssVolumeForSlice || !m_pvssVolumeForRavo || !m_pOrgan) {
    log.PrintfToWide("Aw05| Volume is not yet loaded.");
    return -1;
  }
  auto stage = [&](float fStart, float fEnd) {
    m_progress2.Start(m_pwnd, pParams->m_piAbort, kProgressMakeAirwayMarking, fStart, fEnd, m_strInstanceId);
  };
  stage(0.0f, 30.0f);
  const CVolumeShort<>& slice = *m_pvssVolumeForSlice;
  CVolumeShort<>& ravo = *m_pvssVolumeForRavo;
  // The cast picks the plain array part of the volume, so the samples are copied without the grid
  // data. Apply writes its segmentation into this copy and the loaded volume keeps its grey
  // values.
  CArray3D<short> work(static_cast<const CArray3D<short>&>(slice));
  const float fradRotationZ = static_cast<float>(VolumeRotationAngle(slice));
  const float fmmVoxelSize = slice.m_tfZGridSize;
  const std::vector<CVector3D<double>>& bounds = pParams->vecBoundingPoints;

  CAirwayMarking marking(fradRotationZ, fmmVoxelSize);
  marking.m_pCallBack = &m_progress2;
  marking.SetAttitude(pParams->v3ddmmPoi, pParams->v3ddRight, pParams->v3ddFore, pParams->v3ddUp);
  // The attitude has to be set before the planes, and the planes before Apply; the short circuit
  // skips Apply when the planes are refused.
  if (!marking.SetBoundingPlanes(bounds) || !marking.Apply(work)) {
    log.PrintfToWide("Aw06| The airway was not segmented.");
    return -1;
  }
  if (stopped()) return -1;

  {
    // The box faces become the marking pass's cut planes, in the engine frame (z, x, y).
    const double s = ravo.m_tfXGridSize;
    const CVector3D<double> lower = VolumeMinimumIndices(ravo);
    const CVector3D<double> axis(0.0, 0.0, 1.0);
    // The order must match the bounding points: entry k is the outward direction of the face
    // through bounds[k], in the pairs right, fore and up with the negative side first. Six points
    // are read.
    const CVector3D<double> normals[6] = {-pParams->v3ddRight, pParams->v3ddRight, -pParams->v3ddFore,
                                          pParams->v3ddFore,   -pParams->v3ddUp,   pParams->v3ddUp};
    std::vector<CRayCutPlane> planes(6);
    for (std::size_t k = 0; k < 6; ++k) {
      const CVector3D<double>& p = bounds[k];
      // Turns a point given in millimetres along the box axes into voxel steps from the volume's
      // lowest corner. With s = 0.25, lower = (-100, -100, -100), right = (1, 0, 0) and p = (10,
      // 0, 0), the sum is (10, 0, 0), the division gives (40, 0, 0) and v becomes (140, 100, 100).
      const CVector3D<double> v = (pParams->v3ddRight * p.x + pParams->v3ddFore * p.y + pParams->v3ddUp * p.z) / s - lower;
      // Adding lower back makes the turn go about the index origin instead of the volume's corner;
      // it is subtracted again afterwards. The normal below is a direction, so it is turned but
      // not shifted.
      const CVector3D<double> pos =
          RotatePointAboutAxis(v + lower, -static_cast<double>(fradRotationZ), axis) - lower;
      const CVector3D<double> n = RotatePointAboutAxis(normals[k], -static_cast<double>(fradRotationZ), axis);
      planes[k] = EngineCutPlane(pos, n);
    }
    // The planes are built outside the lock, so renderers are held up just for the move.
    std::lock_guard<std::shared_mutex> render(m_lockRender);
    m_vecAirwayPlanes = std::move(planes);
  }

  std::int32_t iCount = 0;
  {
    const short* ps = work.m_ptData;
    const long long n = work.m_llCount;
#pragma omp parallel for reduction(+ : iCount) schedule(static)
    // The sum is a voxel count as long as Apply leaves 1 in airway voxels and 0 in the rest. The
    // reduction gives each thread its own partial sum, so the threads do not race on iCount.
    for (long long i = 0; i < n; ++i) iCount += ps[i];
  }
  // Count times the volume of one voxel: 1,000,000 voxels of 0.2 mm give 1,000,000 x 0.008 = 8000
  // cubic millimetres.
  pParams->fmm3AirwayVolume = static_cast<float>(iCount) * fmmVoxelSize * fmmVoxelSize * fmmVoxelSize;
  log.PrintfToWide("Aw07| fmm3AirwayVolume = %f", static_cast<double>(pParams->fmm3AirwayVolume));

  if (stopped()) return -1;
  stage(30.0f, 60.0f);
  CAirwayShape shape(fradRotationZ, fmmVoxelSize);
  shape.m_pCallBack = &m_progress2;
  shape.SetAttitude(pParams->v3ddRight, pParams->v3ddFore, pParams->v3ddUp);
  const std::vector<CSDigest>& digests = shape.Measure(work, bounds, nullptr, std::wstring());
  log.PrintfToWide("Aw08| Slice count: %d", static_cast<int>(digests.size()));
  // The digests are copied into the parameters because they are used twice: AddLabelByArea paints
  // by them, and the window receives them with the result.
  pParams->vecCSDigests.insert(pParams->vecCSDigests.end(), digests.begin(), digests.end());
  double dSum = 0.0;
  for (std::size_t i = 0; i < digests.size(); ++i) {
    const CSDigest& d = digests[i];
    const int n = static_cast<int>(i);
    log.PrintfToWide("Aw09| %04d, m_v3ddmmPos  = %s", n, AirwayVectorText(d.v3ddmmPos, "%+.3f").c_str());
    log.PrintfToWide("Aw10| %04d, m_v3ddNormal = %s", n, AirwayVectorText(d.v3ddNormal, "%+.3f").c_str());
    log.PrintfToWide("Aw11| %04d, m_fmm2Area   = %f", n, static_cast<double>(d.fmm2Area));
    log.PrintfToWide("Aw12| %04d, BB = [%+.3f, %+.3f] x [%+.3f, %+.3f]", n, static_cast<double>(d.fmmBBUMin),
                     static_cast<double>(d.fmmBBUMax), static_cast<double>(d.fmmBBVMin),
                     static_cast<double>(d.fmmBBVMax));
    dSum += d.fmm2Area;
  }
  // A second estimate of the volume, which treats the cross-sections as one voxel size apart:
  // areas adding up to 15000 at 0.2 mm give 3000. It is logged as a ratio to the counted volume,
  // where a value near 1 means the two agree, and does not affect the marking.
  const double dFromArea = dSum * fmmVoxelSize;
  log.PrintfToWide("Aw13| dmm2MeanArea = %f", digests.empty() ? 0.0 : dSum / static_cast<double>(digests.size()));
  log.PrintfToWide("Aw14| dmm3AirwayVolumeFromArea = %f", dFromArea);
  log.PrintfToWide("Aw15| dmm3AirwayVolumeFromArea/fmm3AirwayVolume = %f",
                   dFromArea / static_cast<double>(pParams->fmm3AirwayVolume));

  if (stopped()) return -1;
  stage(60.0f, 90.0f);
  // The painting works on this local mask, so a failure or a cancel before the publishing step
  // below simply drops it.
  CArray3D<unsigned char> mask;
  mask.SetBoundsLike(work);
  AirwayLowBytes(mask, work);
  CDrawAirwayOnVolume draw(fradRotationZ, fmmVoxelSize);
  draw.m_pCallBack = &m_progress2;
  draw.SetAttitude(pParams->v3ddmmPoi, pParams->v3ddRight, pParams->v3ddFore, pParams->v3ddUp);
  if (!draw.SetBoundingPlanes(bounds)) return -1;
  draw.m_iFirstLevel = 1;
  draw.iLevelCountMarked = pParams->iLevelCountMarked;
  draw.dmm2MarkMin = static_cast<float>(pParams->dmm2MarkMin);
  draw.dmm2MarkStep = static_cast<float>(pParams->dmm2MarkStep);
  if (!draw.AddLabelByArea(pParams->vecCSDigests, mask)) {
    log.PrintfToWide("Aw16| No cross-section to paint by.");
    return -1;
  }
  // The last point at which a cancel stops the job. From here on the marking is published, and a
  // waiting RemoveAirwayMarking takes it away after the job has ended.
  if (stopped()) return -1;

  {
    // Mask, flags and version change under one exclusive lock, so a renderer holding the lock
    // shared cannot see the new mask with the old flags.
    std::lock_guard<std::shared_mutex> render(m_lockRender);
    TransferAirwayMask(mask);
    m_uiMarkFlags = 1;
    m_ravoparam.ravomarkingResult = 1;
    m_rgbSetting.StepVersion();
  }

  // Below an X length of 70 the two-peak test is skipped: both modes stay 0 and bIsValidModes
  // stays 0.
  const bool bUseDualPeakMethod = slice.m_tfXLen >= 70.0f;
  log.PrintfToWide("Aw17| bUseDualPeakMethod = %d", bUseDualPeakMethod ? 1 : 0);
  short asMode[2] = {0, 0};
  bool bIsDualPeak = false;
  if (bUseDualPeakMethod) {
    short sThreshold = 0;
    double adMean[2] = {0, 0}, adVariance[2] = {0, 0};
    // The limits 5 and 7994 are the same as kGreyLow and kGreyHigh of the automatic grey window.
    // The method is fixed here, while DualPeakModes chooses between two by a setting.
    bIsDualPeak = IsDualPeak2(slice, 5, 7994, sThreshold, asMode, adMean, adVariance, m_iLogChannel);
    log.PrintfToWide("Aw18| bIsDualPeak = %d", bIsDualPeak ? 1 : 0);
    log.PrintfToWide("Aw19| sThreshold = %d", static_cast<int>(sThreshold));
    for (int i = 0; i < 2; ++i) {
      log.PrintfToWide("Aw20| asMode[%d]     = %d", i, static_cast<int>(asMode[i]));
      log.PrintfToWide("Aw21| adMean[%d]     = %f", i, adMean[i]);
      log.PrintfToWide("Aw22| adVariance[%d] = %f", i, adVariance[i]);
    }
  }
  const bool bIsValid = bUseDualPeakMethod && bIsDualPeak;
  log.PrintfToWide("Aw23| bIsValid = %d", bIsValid ? 1 : 0);
  // The modes are passed on even when the test found no two peaks, so a reader has to look at
  // bIsValidModes before using them.
  pParams->asMode0 = asMode[0];
  pParams->asMode1 = asMode[1];
  pParams->bIsValidModes = bIsValid ? 1 : 0;
  m_progress2.m_progress.fPercentage = 200.0f;
  return 0;
}

// Brings the painted mask to the grid of the ravo volume in the organ's dataMist and keeps the
// mask at slice resolution in m_pAirwayMask. Equal binnings are copied, whole ratios go through a
// kernel and other ratios take the nearest voxel. The job calls it with the render lock held
// exclusively, which both targets need.
void CRavoEngine::TransferAirwayMask(const CArray3D<unsigned char>& mask) {
  CSmartLog_ log(m_iLogChannel, L"Aw24| CRavoEngine::TransferAirwayMask()");
  CVolumeShort<>& ravo = *m_pvssVolumeForRavo;
  CByteGrid3D& marks = m_pOrgan->dataMist;
  // Cleared first, so voxels that the transfer does not reach carry no marks from an earlier run.
  if (marks.pucData) std::memset(marks.pucData, 0, static_cast<std::size_t>(marks.llCount));
  const CVolumeShort<>& slice = *m_pvssVolumeForSlice;
  const int B = m_iBinning, N = m_iBinningForRavo;
  if (B == N) {
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun when they differ.
    const long long llBytes = std::min<long long>(static_cast<long long>(marks.llCount), mask.m_llCount);
    if (marks.pucData && llBytes > 0) std::memcpy(marks.pucData, mask.m_ptData, static_cast<std::size_t>(llBytes));
    auto pView = std::make_unique<CArray3D<unsigned char>>();
    // If dataMist holds the whole mask, the kept mask is laid over its bytes and no second buffer
    // is needed; it then depends on that buffer staying alive. Otherwise it gets its own copy.
    if (marks.pucData && static_cast<long long>(marks.llCount) >= mask.m_llCount)
      pView->SetBounds(slice.m_iXMin, slice.m_iXMax, slice.m_iYMin, slice.m_iYMax, slice.m_iZMin, slice.m_iZMax,
                       marks.pucData, static_cast<long long>(marks.llCount));
    else
      *pView = mask;
    m_pAirwayMask = std::move(pView);
    return;
  }
  // The caller's mask is a local that dies with the job, hence the copy. It is kept even when
  // dataMist has no buffer to fill.
  m_pAirwayMask = std::make_unique<CArray3D<unsigned char>>(mask);
  if (!marks.pucData) return;
  CArray3D<unsigned char> target;
  // Laid over the bytes of dataMist with the bounds of the ravo volume, so the transfers below
  // write straight into it.
  target.SetBounds(ravo.m_iXMin, ravo.m_iXMax, ravo.m_iYMin, ravo.m_iYMax, ravo.m_iZMin, ravo.m_iZMax, marks.pucData,
                   static_cast<long long>(marks.llCount));
  const CVoxelBox box = CVoxelBox::Of(ravo);
  // Covers ratios that are not whole, such as N = 3 and B = 2 with 1.5, and a ravo grid finer than
  // the slice grid, such as N = 1 and B = 2 with 0.5.
  if (N % B != 0) {
    const float fRatio = static_cast<float>(N) / static_cast<float>(B);
    log.PrintfToWide("Aw25| fBinningRatioRavo = %f", static_cast<double>(fRatio));
    AirwayNearestTransfer(fRatio, target, *m_pAirwayMask, box);
    return;
  }
  const int r = N / B;
  // With N = 4 and B = 1, r is 4 and half is (4 + 1) / 2 = 2. With N = 3 and B = 1, r is 3 and
  // half is 1. An odd N has just odd divisors, so r is odd there and equals 2 * half + 1.
  const int half = N % 2 == 0 ? (r + 1) / 2 : r / 2;
  log.PrintfToWide("Aw26| ");
  const auto tStart = std::chrono::steady_clock::now();
  if (N % 2 == 0) {
    // The matrix is prepared on first use and stays with the volume for later runs. If there is
    // still none, the transfer is skipped and dataMist stays cleared.
    if (!ravo.m_pConvolutionMatrix) ravo.PrepareConvolutionMatrix(r / 2);
    if (ravo.m_pConvolutionMatrix) AirwayKernelTransfer(*ravo.m_pConvolutionMatrix, half, r, target, *m_pAirwayMask, box);
  } else {
    // An odd binning uses equal weights in place of the volume's matrix.
    CArray3D<float> kernel(half, half, half);
    for (long long i = 0; i < kernel.m_llCount; ++i) kernel.m_ptData[i] = 1.0f;
    AirwayKernelTransfer(kernel, half, r, target, *m_pAirwayMask, box);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
  log.PrintfToWide("Aw27| end %d ms", static_cast<int>(ms.count()));
}

// Blocks until the running airway job has let go of its lock, then drops the mask and resets the
// flags. It must not be called on the thread of that job, which would wait for itself.
int CRavoEngine::RemoveAirwayMarking() {
  CSmartLog_ log(m_iLogChannel, L"Aw28| CRavoEngine::RemoveAirwayMarking()");
  // A running airway job is cancelled, as often as it takes to see its name (it names itself
  // right after taking the airway lock), and stops at its next check.
  std::unique_lock<std::timed_mutex> airway(m_lockAirway, std::defer_lock);
  while (!airway.try_lock_for(std::chrono::milliseconds(5))) {
    std::string strJob;
    {
      // Released before CancelJob is called, because the job needs this mutex to clear its name on
      // the way out.
      std::lock_guard<std::mutex> lock(m_lockAirwayJobName);
      strJob = m_strAirwayJobName;
    }
    // An empty name means that the lock holder has not named itself yet or has just cleared its
    // name; the next round tries again.
    if (!strJob.empty()) CancelJob(strJob);
  }
  // Taken after the airway lock, in the same order as in the job, so the two cannot deadlock on
  // these locks.
  std::lock_guard<std::shared_mutex> render(m_lockRender);
  m_pAirwayMask.reset();
  // The flags fall back to the engine's general marking switch, so marking enabled there stays on
  // without the airway mask.
  m_uiMarkFlags = m_bEnableMarking ? 1u : 0u;
  m_ravoparam.ravomarkingResult = m_bEnableMarking ? 1 : 0;
  log.PrintfToWide("Aw29| m_uiMarkFlags = %u", m_uiMarkFlags);
  return 0;
}
