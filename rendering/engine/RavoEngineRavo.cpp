// Volume rendering of the engine: the ray caster's per-render values, the queuing of render jobs
// with the resolution rule, and one ray cast of the holder.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/CrossSectionParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/RenderJobs.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/render/RayCaster.h"
#include "rendering/volume/Rotation.h"

// Turns render requests into queued jobs, and decides whether a volume image has to be cast again.
// A request queues one job per wanted slice. For a volume image it lowers the resolution to suit
// the window, narrows the intensity window, refills the shared m_ravoparam and copies that record
// into the job, in this order, because each step feeds the next. The casting step checks the
// distance table again, since its state can change between queuing and casting. The redraw test
// compares a record with m_ravoRedrawParam, the one of the last cast, and logs both side by side.
// m_lockRender keeps the setup from reading the ray volume's state or changing the table view
// during a cast.
CVector3D<double> CAxisRotation::RotateBack(const CVector3D<double>& point) const {
  // The point is taken relative to the centre, turned by the negated angle and moved back, so the
  // axis passes through v3dCenter and not through the origin.
  return v3dCenter + RotatePointAboutAxis(point - v3dCenter, -dAngle, v3dAxis);
}

// Halves the resolution until it is below twice the longer window side, then raises it to the
// minimum if it fell under that. For a 512 x 300 window the limit is 1024: 2048 becomes 1024,
// which still meets the limit, and then 512, while 1000 stays as it is.
int CRavoEngine::ReducedResolution(int iHighResolution, CIntPair winSize) {
  // An empty window gives a limit of 0, which no halving gets below. The d > 0 test then ends the
  // loop at 0, and the minimum is returned.
  const int limit = 2 * std::max(winSize.x, winSize.y);
  int d = iHighResolution;
  while (d > 0 && d >= limit) d >>= 1;
  return std::max(d, static_cast<int>(uiMinRavoImageResolution));
}

// Refills m_ravoparam before each volume job. It reads m_iHighResolution, so that value must be
// final by now, and it may start a build of the distance table.
void CRavoEngine::SetupRavoParams() {
  CSmartLog_ log(m_iLogChannel, L"HN7s| CRavoEngine::SetupRavoParams()");
  const int iThreads = static_cast<int>(ReadRavoESettingDword(
      HKEY_CURRENT_USER, kRavoEDebugKey, "iThreadCountForRavo", static_cast<DWORD>(m_iDefaultThreadCount)));
  TeskRavoParam& p = m_ravoparam;
  p.cpuNums = iThreads;
  p.organ = m_pOrgan;
  // The constants assigned here and below overwrite what the record held, so a value set in one of
  // these fields beforehand does not survive the call.
  p.resolFlag = 1;
  p.highResSize = m_iHighResolution;
  p.lowResSize = 64;
  p.nearPlane = 1.0;
  p.farPlane = 5000.0;
  // The conditional operator binds more loosely than ||, so this is 1 if marking is enabled or at
  // least one mark flag is set.
  p.ravomarkingResult = m_bEnableMarking || m_uiMarkFlags != 0 ? 1 : 0;
  p.ravomarkingOpacityResult = p.ravomarkingResult;
  p.ravoobserveRegionDetection = 0;
  p.ravorandom = 0.0;
  p.ravoskipMethod = m_iDistanceTableSetting;
  p.ravoVOI = 0;
  p.ravoVOIBoneThd = 0;
  // The bounds leave out two voxels at each end of an axis: with nx = 512 they are 2 and 509, so
  // 0, 1, 510 and 511 are outside. Without a volume the fields keep their earlier values.
  if (m_pOrgan && m_pOrgan->volume) {
    const VolumeView<short>& v = *m_pOrgan->volume;
    p.ravoVOIXS = 2;
    p.ravoVOIXE = static_cast<std::int32_t>(v.nx) - 3;
    p.ravoVOIYS = 2;
    p.ravoVOIYE = static_cast<std::int32_t>(v.ny) - 3;
    p.ravoVOIZS = 2;
    p.ravoVOIZE = static_cast<std::int32_t>(v.nz) - 3;
  }
  p.endoscopyMaskFlag = 0;
  p.aspectX = 1.0;
  p.aspectY = 1.0;
  p.aspectZ = m_pOrgan ? m_pOrgan->voxelRatio : 1.0;
  // These are addresses of engine members. A copy of the record still refers to the same buffers
  // and tables, so the engine must outlive each cast that uses one.
  p.rgbSetting = &m_rgbSetting;
  p.drawBuffer = &m_drawBuffer;
  p.markDrawBuffer = &m_markDrawBuffer;
  p.depthBuffer = &m_depthBuffer;
  p.markDepthBuffer = &m_markDepthBuffer;
  p.pickingFlag = 0;
  p.arbPlateSelected = 0;
  p.renderingModeFlag = 2;
  p.clearObservedRegion = 0;
  m_sdp.TransferCamera(p);

  log.PrintfToWide("8vMo| m_distDataVersion = %d, m_rgbSetting.getVersion() = %d", m_distTable.GetBuiltVersion(),
                   m_rgbSetting.getVersion());
  // The first cast clamps the voxels in place (building the ray volume): the table is read from
  // them only afterwards.
  const bool bTable = m_distTable.HasGrid() && m_pOrgan && m_pOrgan->volume && m_pOrgan->volume->data;
  bool bRayVolumeBuilt = false;
  {
    // A cast on the job thread may be making the ray volume, and reads the table's view, holding
    // the lock alone.
    std::shared_lock<std::shared_mutex> lock(m_lockRender);
    // Read under the lock but used after its release: the local copy decides below whether a table
    // build may start.
    bRayVolumeBuilt = m_pOrgan && m_pOrgan->bricks && m_pOrgan->bricks->layout == CRayVolume::kBuilt;
    if (bTable) {
      const SDistGridView grid = m_distTable.GetGridView();
      // The view is a member, not a local, because the record keeps its address and CastRays
      // recognises the engine's table by that address.
      m_distView.data = grid.pucCells;
      m_distView.nx = static_cast<std::uint64_t>(grid.iCellsX);
      m_distView.ny = static_cast<std::uint64_t>(grid.iCellsY);
      m_distView.nz = static_cast<std::uint64_t>(grid.iCellsZ);
    }
  }
  if (bTable) {
    p.distData = &m_distView;
    SDistTableInputs in;
    const VolumeView<short>& v = *m_pOrgan->volume;
    in.psVoxels = v.data;
    in.iNx = static_cast<int>(v.nx);
    in.iNy = static_cast<int>(v.ny);
    in.iNz = static_cast<int>(v.nz);
    // Labels are optional: without a mist the table inputs carry a null pointer.
    in.pucLabels = m_pOrgan->mist ? m_pOrgan->mist->data : nullptr;
    in.pfOpacity = m_rgbSetting.CurrentOpacity();
    in.piMarking = m_rgbSetting.CurrentVisible();
    // Captures the address of the settings, not a number, so each call returns the version current
    // at that moment.
    in.version = [bank = &m_rgbSetting] { return static_cast<std::int32_t>(bank->getVersion()); };
    in.pTablesLock = &m_lockRender;  // the tables change under it
    // While the ray volume is not built yet, no build is started here; a later setup does it once
    // a cast has made the volume.
    if (bRayVolumeBuilt) m_distTable.StartIfNeeded(in);
    // A first answer only, as a build may begin or end before the job runs. CastRays checks again.
    p.distDataReadyFlag = m_distTable.IsReady() ? 1 : 0;
  } else {
    p.distData = nullptr;
    p.distDataReadyFlag = 0;
  }
}

// Returns 5 without a holder, otherwise the result of its Render. It can clear distDataReadyFlag
// but never sets it, so a table that became ready after the setup is not used by this cast.
int CRavoEngine::CastRays(TeskRavoParam& p) {
  if (!m_pOrgan) return 5;
  // The table is read only while no build rewrites it.
  std::shared_lock<std::shared_mutex> table;
  if (p.distData == &m_distView) {
    // If the read lock is not obtained or the table is not ready, the flag is cleared and the cast
    // goes on without the table. The lock object is declared outside this block so that a lock it
    // did get is held until Render has returned.
    table = m_distTable.TryRead();
    if (!table.owns_lock() || !m_distTable.IsReady()) p.distDataReadyFlag = 0;
  } else {
    p.distDataReadyFlag = 0;
  }
  return m_pOrgan->Render(p);
}

// Queues one job for each image type set in uiFlags. The jobs of one call share a number and
// differ by prefix. rstrJobName is overwritten each time, so the caller gets the last name in the
// order X, Y, Z, volume; with none of these bits set it stays unchanged and the result is 0.
int CRavoEngine::RenderImages(std::uint32_t uiFlags, std::string& rstrJobName, const std::string& rstrText) {
  CSmartLog_ log(m_iLogChannel, L"fGGp| CRavoEngine::RenderImages( %d )", static_cast<int>(uiFlags));
  const std::int64_t llNumber = RenderJobNumber();
  const CVector3D<double> A = m_sdp.GetUp();
  const CVector3D<double> B = m_sdp.GetRight();
  const CVector3D<double> D = m_sdp.GetForward();
  const CVector3D<double> C = m_sdp.GetPointOfInterest();

  struct SliceJob {
    std::uint32_t uiType;
    const char* prefix;
    CCrossSection* section;
    CVector3D<double> horizontal, vertical, normal;
  };
  // X looks along right, Y along backward and Z along up. If right, forward and up form a
  // right-handed frame, each normal is horizontal x vertical, hence the minus sign for Y. Note
  // that X uses section 1 and Y section 0.
  const SliceJob slices[3] = {
      {kImageTypeSliceX, "SliceX_", &m_aCrossSection[1], D, A, B},
      {kImageTypeSliceY, "SliceY_", &m_aCrossSection[0], B, A, -D},
      {kImageTypeSliceZ, "SliceZ_", &m_aCrossSection[2], B, D, A},
  };
  for (const SliceJob& job : slices) {
    if ((uiFlags & job.uiType) == 0) continue;
    const int* size = SliceImageSize(*this, job.uiType);
    // The size goes into the engine's section first, because the section is copied into the job
    // below and has to carry it.
    job.section->m_iImagePixelWidth = size[0];
    job.section->m_iImagePixelHeight = size[1];
    rstrJobName = RenderJobName(job.prefix, llNumber);
    auto params = std::make_unique<CCrossSectionParams>();
    params->m_iSliceId = static_cast<std::int32_t>(job.uiType);
    params->m_strThreadId = rstrJobName;
    params->m_strBinaryPart = rstrText;
    params->m_CrossSection = *job.section;
    params->m_vec3ddHorizontal = job.horizontal;
    params->m_vec3ddVertical = job.vertical;
    params->m_vec3ddNormal = job.normal;
    // The section's centre moved along its plane step into the plane through the point of interest.
    const CVector3D<double>& P = job.section->m_vec3ddImageCenterWorld;
    const CVector3D<double>& n = job.section->m_vec3ddPlaneStep;
    // Exact only if the plane step has unit length. With P = (10, 20, 30), n = (0, 0, 1) and C =
    // (5, 5, 12) the distance is 18 and the centre becomes (10, 20, 12): it keeps its place within
    // the plane.
    params->m_vec3ddImageCenter = P - n * (P - C).Dot(n);
    params->m_iInterpolationType = 1;
    Enqueue(rstrJobName, &CRavoEngine::InsiderRenderSlice2, std::move(params));
  }

  if ((uiFlags & kImageTypeRavo) == 0) return 0;
  rstrJobName = RenderJobName("Ravo_", llNumber);
  log.PrintfToWide("lo8n| m_iHighResolution = %d, m_ravoparam.winSize.x = %d, m_ravoparam.winSize.y = %d",
                   m_iHighResolution, m_ravoparam.winSize.x, m_ravoparam.winSize.y);
  // Slices queued above stay queued when this returns -1. rstrJobName then already holds the
  // volume name although no such job exists, so the caller must look at the result first.
  if (!m_pOrgan || !m_pOrgan->ready) return -1;
  // The reduced value is stored in the member because SetupRavoParams copies it into highResSize.
  m_iHighResolution = ReducedResolution(m_iHighResolution, m_ravoparam.winSize);
  log.PrintfToWide("Yl83| m_iHighResolution is reduced to %d", m_iHighResolution);
  NarrowAverageIntensityWindow(m_ravoparam);
  SetupRavoParams();
  auto job = std::make_unique<CVolumeRendererThreadParams>();
  job->m_strThreadId = rstrJobName;
  job->m_strBinaryPart = rstrText;
  // Must follow SetupRavoParams, since it copies the finished record into the job.
  FillVolumeJob(*job);
  Enqueue(rstrJobName, &CRavoEngine::InsiderRenderRavo2, std::move(job));
  return 0;
}

// Acts only for interpolation method 3 and changes the record in place. A width of 400 at level 40
// becomes a width of 50 at level -60.
void CRavoEngine::NarrowAverageIntensityWindow(TeskRavoParam& p) {
  if (p.ravoctValInterpMethod != 3) return;
  // The level is moved first because it needs a quarter of the old width.
  p.sliceWL -= p.sliceWW / 4;
  p.sliceWW /= 8;
}

// Viewpoint, record and overlay are assigned into the job, so later changes to those engine
// members do not alter it. Implants, cuboids and tubes go by address: the job sees their state
// when it runs, and they must still exist then.
void CRavoEngine::FillVolumeJob(CVolumeRendererThreadParams& job) {
  job.m_viewpoint = m_sdp;
  job.m_ravoparam = m_ravoparam;
  job.m_overlay = m_overlay;
  job.m_pImplants = &m_implants;
  job.m_pCuboids = &m_cuboids;
  job.m_pTubes = &m_tubes;
}

namespace {

// Equal within 1e-6, both limits excluded. A NaN fails both comparisons and so counts as
// different, which leads to a redraw.
bool Near(double a, double b) { return a - b < 1e-6 && a - b > -1e-6; }
bool Near3(const double a[3], const double b[3]) { return Near(a[0], b[0]) && Near(a[1], b[1]) && Near(a[2], b[2]); }

// One comparison line per field of the record, P's value against the last cast's S.
void LogRenderingParams(int iChannel, const TeskRavoParam& P, const TeskRavoParam& S) {
  // Leaves before any of the many lines below is formatted when the channel is off.
  if (iChannel < 0) return;
  CSmartLog_ log(iChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("Ydkm| LogRenderingParams(rteskravoParam)");
  int tag = 0;
  const auto line = [&](const char* name, bool same, const std::string& a, const std::string& b) {
    // Tags count up from Lr00. castingStep has a fixed tag but still advances the counter, so the
    // tags after it match their position.
    const std::string t = std::string(name) == "castingStep" ? std::string("2ogK") : plat::FormatText("Lr%02d", tag);
    ++tag;
    log.PrintfToWide("%s| %-28s%d: = %s : %s", t.c_str(), name, same ? 1 : 0, a.c_str(), b.c_str());
  };
  const auto vec = [](const double v[3], const char* f) {
    return plat::FormatDouble(f, v[0]) + "," + plat::FormatDouble(f, v[1]) + "," + plat::FormatDouble(f, v[2]);
  };
  const auto dbl = [](double v) { return plat::FormatDouble("%f", v); };
  const auto num = [](long long v) { return std::to_string(v); };
  const auto ptr = [](const void* v) {
    // Prints the low 32 bits only: on a 64-bit build 0x180001000 appears as 0X80001000. Two
    // different pointers can thus look alike, but the flag printed beside them compares the whole
    // pointers.
    return plat::FormatText("0X%08X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(v)));
  };
  const auto pair = [](CIntPair v) { return std::to_string(v.x) + "," + std::to_string(v.y); };
  // An exact comparison, used for pos and up, while the redraw test allows 1e-6 for them. Their
  // lines can show 0 although no redraw follows.
  const auto same3 = [](const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
  line("pos", same3(P.pos, S.pos), vec(P.pos, "%.15f"), vec(S.pos, "%.15f"));
  line("dir", Near3(P.dir, S.dir), vec(P.dir, "%.15f"), vec(S.dir, "%.15f"));
  line("up", same3(P.up, S.up), vec(P.up, "%.15f"), vec(S.up, "%.15f"));
  line("up", same3(P.up, S.up), vec(P.up, "%.15f"), vec(S.up, "%.15f"));
  line("outRotationCenter", same3(P.outRotationCenter, S.outRotationCenter), vec(P.outRotationCenter, "%f"),
       vec(S.outRotationCenter, "%f"));
// The macros turn the field name into the label and compare exactly, so label and value cannot
// drift apart. They are undefined after the last use.
#define ORV_LOG_DOUBLE(f) line(#f, P.f == S.f, dbl(P.f), dbl(S.f))
#define ORV_LOG_INT(f) line(#f, P.f == S.f, num(P.f), num(S.f))
#define ORV_LOG_PTR(f) line(#f, P.f == S.f, ptr(P.f), ptr(S.f))
  ORV_LOG_DOUBLE(zoom);
  line("winSize", P.winSize.x == S.winSize.x && P.winSize.y == S.winSize.y, pair(P.winSize), pair(S.winSize));
  ORV_LOG_PTR(organ);
  ORV_LOG_INT(mode);
  ORV_LOG_INT(resolFlag);
  ORV_LOG_DOUBLE(fovy);
  ORV_LOG_DOUBLE(nearPlane);
  ORV_LOG_DOUBLE(farPlane);
  ORV_LOG_INT(ravomarkingResult);
  ORV_LOG_INT(ravomarkingOpacityResult);
  ORV_LOG_INT(ravocuttingPlaneIsCT);
  ORV_LOG_INT(ravoobserveRegionDetection);
  ORV_LOG_DOUBLE(ravorandom);
  ORV_LOG_INT(ravospecular);
  ORV_LOG_INT(ravolightAttn);
  ORV_LOG_INT(ravoskipMethod);
  ORV_LOG_INT(ravoctValInterpMethod);
  ORV_LOG_INT(ravoprojectionMethod);
  ORV_LOG_INT(ravoVOI);
  ORV_LOG_INT(ravoVOIBoneThd);
  ORV_LOG_INT(ravoVOIXS);
  ORV_LOG_INT(ravoVOIXE);
  ORV_LOG_INT(ravoVOIYS);
  ORV_LOG_INT(ravoVOIYE);
  ORV_LOG_INT(ravoVOIZS);
  ORV_LOG_INT(ravoVOIZE);
  ORV_LOG_INT(sliceChanged);
  ORV_LOG_INT(highResSize);
  ORV_LOG_INT(lowResSize);
  ORV_LOG_INT(endoscopyMaskFlag);
  ORV_LOG_INT(sliceWW);
  ORV_LOG_INT(sliceWL);
  ORV_LOG_DOUBLE(lightAttn1);
  ORV_LOG_DOUBLE(lightAttn2);
  ORV_LOG_DOUBLE(lightAttn3);
  ORV_LOG_DOUBLE(backGroundR);
  ORV_LOG_DOUBLE(backGroundG);
  ORV_LOG_DOUBLE(backGroundB);
  ORV_LOG_DOUBLE(castingStep);
  ORV_LOG_DOUBLE(castingTerminationValue);
  ORV_LOG_DOUBLE(aspectX);
  ORV_LOG_DOUBLE(aspectY);
  ORV_LOG_DOUBLE(aspectZ);
  ORV_LOG_INT(stopThreadA);
  ORV_LOG_INT(cpuNums);
  ORV_LOG_PTR(rgbSetting);
  ORV_LOG_PTR(drawBuffer);
  ORV_LOG_PTR(depthBuffer);
  // Logged for information: neither this size nor depthBuffer takes part in the redraw test, so a
  // 0 here does not by itself cause a cast.
  line("actualDrawBufferSize", P.actualDrawBufferSize.x == S.actualDrawBufferSize.x &&
                                   P.actualDrawBufferSize.y == S.actualDrawBufferSize.y,
       pair(P.actualDrawBufferSize), pair(S.actualDrawBufferSize));
  ORV_LOG_INT(pickingFlag);
  ORV_LOG_INT(doRenderFlag);
  ORV_LOG_PTR(distData);
  ORV_LOG_INT(distDataReadyFlag);
  // Shows the number of plates only; their contents are compared in IsNecessaryRavoImageUpdated.
  line("vecArbPlates.size()", P.vecArbPlates.size() == S.vecArbPlates.size(), num(static_cast<long long>(P.vecArbPlates.size())),
       num(static_cast<long long>(S.vecArbPlates.size())));
  ORV_LOG_INT(arbPlateSelected);
  ORV_LOG_INT(renderingModeFlag);
  ORV_LOG_INT(clearObservedRegion);
  ORV_LOG_DOUBLE(ctImageVerticalWidth);
  ORV_LOG_INT(clipCylinderValue1);
  ORV_LOG_INT(clipCylinderOn);
  ORV_LOG_INT(clipCylinderValue2);
#undef ORV_LOG_DOUBLE
#undef ORV_LOG_INT
#undef ORV_LOG_PTR
}

}  // namespace

// Returns true if the image must be cast again. It only compares: the last record, the last
// blending weight and the mask flag are left as they are, so they have to be updated elsewhere
// after a cast.
bool CRavoEngine::IsNecessaryRavoImageUpdated(const TeskRavoParam& P) {
  CSmartLog_ log(m_iLogChannel, L"WMvx| CRavoEngine::IsNecessaryRavoImageUpdated(rteskravoParam)");
  const TeskRavoParam& S = m_ravoRedrawParam;
  LogRenderingParams(m_iLogChannel, P, S);
  // A changed mask forces a redraw whatever the record says, so the comparison is skipped.
  if (m_bMaskModified) {
    log.PrintfToWide("gSrV| m_ravoRedrawParam.m_bMaskModified = %d", 1);
    return true;
  }
  // Camera vectors and the clip cylinder's geometry may differ by less than 1e-6 per component;
  // the other fields must match exactly. Pointers are compared by address, so changed contents
  // behind them go unnoticed here. distDataReadyFlag takes part too: a table that has become ready
  // causes a redraw even with an unmoved camera.
  const bool bSameParam =
      Near3(P.pos, S.pos) && Near3(P.dir, S.dir) && Near3(P.up, S.up) && P.outRotationCenter[0] == S.outRotationCenter[0] &&
      P.outRotationCenter[1] == S.outRotationCenter[1] && P.outRotationCenter[2] == S.outRotationCenter[2] &&
      P.zoom == S.zoom && P.winSize.x == S.winSize.x && P.winSize.y == S.winSize.y && P.organ == S.organ &&
      P.mode == S.mode && P.resolFlag == S.resolFlag && P.fovy == S.fovy && P.nearPlane == S.nearPlane &&
      P.farPlane == S.farPlane && P.ravomarkingResult == S.ravomarkingResult &&
      P.ravomarkingOpacityResult == S.ravomarkingOpacityResult && P.ravocuttingPlaneIsCT == S.ravocuttingPlaneIsCT &&
      P.ravoobserveRegionDetection == S.ravoobserveRegionDetection && P.ravorandom == S.ravorandom &&
      P.ravospecular == S.ravospecular && P.ravolightAttn == S.ravolightAttn && P.ravoskipMethod == S.ravoskipMethod &&
      P.ravoctValInterpMethod == S.ravoctValInterpMethod && P.ravoprojectionMethod == S.ravoprojectionMethod &&
      P.ravoVOI == S.ravoVOI && P.ravoVOIBoneThd == S.ravoVOIBoneThd && P.ravoVOIXS == S.ravoVOIXS &&
      P.ravoVOIXE == S.ravoVOIXE && P.ravoVOIYS == S.ravoVOIYS && P.ravoVOIYE == S.ravoVOIYE &&
      P.ravoVOIZS == S.ravoVOIZS && P.ravoVOIZE == S.ravoVOIZE && P.sliceChanged == S.sliceChanged &&
      P.highResSize == S.highResSize && P.lowResSize == S.lowResSize && P.endoscopyMaskFlag == S.endoscopyMaskFlag &&
      P.sliceWW == S.sliceWW && P.sliceWL == S.sliceWL && P.lightAttn1 == S.lightAttn1 &&
      P.lightAttn2 == S.lightAttn2 && P.lightAttn3 == S.lightAttn3 && P.backGroundR == S.backGroundR &&
      P.backGroundG == S.backGroundG && P.backGroundB == S.backGroundB && P.castingStep == S.castingStep &&
      P.castingTerminationValue == S.castingTerminationValue && P.aspectX == S.aspectX && P.aspectY == S.aspectY &&
      P.aspectZ == S.aspectZ && P.stopThreadA == S.stopThreadA && P.cpuNums == S.cpuNums &&
      P.rgbSetting == S.rgbSetting && P.drawBuffer == S.drawBuffer && P.pickingFlag == S.pickingFlag &&
      P.doRenderFlag == S.doRenderFlag && P.distData == S.distData && P.distDataReadyFlag == S.distDataReadyFlag &&
      P.arbPlateSelected == S.arbPlateSelected && P.renderingModeFlag == S.renderingModeFlag &&
      P.clearObservedRegion == S.clearObservedRegion && P.ctImageVerticalWidth == S.ctImageVerticalWidth &&
      P.clipCylinderValue1 == S.clipCylinderValue1 && P.clipCylinderOn == S.clipCylinderOn &&
      P.clipCylinderValue2 == S.clipCylinderValue2 && m_rgbSetting.GetBlendingWeight() == m_dBlendingWeightLast &&
      Near3(P.clipCylinderCenter, S.clipCylinderCenter) && Near3(P.clipCylinderAxis, S.clipCylinderAxis) &&
      Near(P.clipCylinderRadiusSq, S.clipCylinderRadiusSq);
  log.PrintfToWide("q0y8| bSameParam      = %d", bSameParam ? 1 : 0);
  if (!bSameParam) return true;
  // Equal counts are required first, which also keeps the index into S within range. Two empty
  // lists are the same.
  bool bCutPlaneIsSame = P.vecArbPlates.size() == S.vecArbPlates.size();
  for (std::size_t i = 0; bCutPlaneIsSame && i < P.vecArbPlates.size(); ++i) {
    const CRayCutPlane &a = P.vecArbPlates[i], &b = S.vecArbPlates[i];
    // Plates are compared by position, so swapping two different ones counts as a change, and so
    // does moving a disabled one.
    bCutPlaneIsSame = a.enabled == b.enabled && Near3(a.point, b.point) && Near3(a.normal, b.normal);
  }
  log.PrintfToWide("5fVo| bCutPlaneIsSame = %d", bCutPlaneIsSame ? 1 : 0);
  return !bCutPlaneIsSame;
}
