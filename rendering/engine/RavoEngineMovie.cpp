// The movie job of an engine: rotation and cut-sweep frames rendered with the volume-render core
// into a hidden temporary AVI file beside the target, which is moved onto the target when done.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "rendering/engine/AviOutput.h"
#include "rendering/engine/CreateMovieParams.h"
#include "rendering/engine/CuttingPlanes.h"
#include "rendering/engine/MainWndEvents.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/RenderJobs.h"
#include "rendering/frame/RenderNumbers.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/Bmp.h"
#include "rendering/volume/Rotation.h"

namespace {

// Angles reach the job in degrees and are multiplied by this once; from then on they are radians,
// divided by it again only for the log.
constexpr double kMovieDegree = std::numbers::pi / 180.0;
// Compared for equality with uiDynamicCut, not tested as a bit. With any other value a rotation
// movie leaves its extra cutting plane as it was added.
constexpr std::uint32_t kMovieDynamicCut = 4;

std::string MovieVectorText(const CVector3D<double>& v, const char* pszFormat) {
  return plat::FormatDouble(pszFormat, v.x) + ", " + plat::FormatDouble(pszFormat, v.y) + ", " +
         plat::FormatDouble(pszFormat, v.z);
}

// frames per second x seconds as the 32-bit product (wrapping like the unsigned one).
std::int32_t MovieFrameCount(std::int32_t iFramesPerSecond, std::int32_t isecMovieLength) {
  // Multiplied as unsigned because signed overflow is undefined. 30 x 10 gives 300; 50000 x 50000
  // wraps to a negative number, and 65536 x 65536 to 0. With a count of 0 or less the frame loops
  // do not run at all.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(iFramesPerSecond) *
                                   static_cast<std::uint32_t>(isecMovieLength));
}

// $TEMP (taken as it is when set and not empty), else the system temporary folder, with the
// file name RavoMovie.avi.
std::wstring DefaultMoviePath() {
  const char* pszTemp = std::getenv("TEMP");
  const std::wstring folder =
      pszTemp && *pszTemp ? plat::CodePageToWide(pszTemp, plat::CP_ACP) : plat::GetTempPath();
  return plat::JoinPath(folder, L"RavoMovie.avi");
}

// A new empty file ".AVI<hex>.tmp" in the folder (the leading dot hides it), <hex> the first free
// number from 1 to FFFF counted on from a clock seed; empty when none could be made (a folder
// that is missing or not writable, or every name taken).
std::wstring CreateHiddenTempFile(const std::wstring& wstrFolder) {
  const std::uint32_t uiSeed = plat::timeGetTime();
  for (std::uint32_t k = 0; k < 0xFFFFu; ++k) {
    // The remainder is 0 to FFFE, so adding 1 keeps n within 1 to FFFF. A seed of 65534 tries FFFF
    // first and then goes on with 1.
    const std::uint32_t n = (uiSeed + k) % 0xFFFFu + 1;
    const std::wstring path = plat::JoinPath(wstrFolder, plat::FormatText(L".AVI%X.tmp", n));
    // Creating the file is itself the test whether the name is free. Looking first and creating
    // afterwards would let two jobs settle on the same name.
    if (plat::WriteAllToFile(path, {}, plat::FileWrite::kCreateNew)) return path;
    // Only a taken name is worth another try; any other error would most likely meet the next
    // names too. errno has to be read directly after the failed call, before another call can
    // change it.
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

// Only queues the job and returns 0 at once. Whether the movie succeeds is told later by the end
// notice of InsiderCreateMovie, and the caller matches the two through rstrJobName. The frame
// count handed back is the planned one, not a count of frames written.
int CRavoEngine::CreateMovie(const std::wstring& wstrFilePath, std::int32_t iFramesPerSecond,
                             std::int32_t isecMovieLength, std::int32_t iFrameSize, std::int32_t iMovieType,
                             double ddegreeAngleStart, double ddegreeAngleEnd, std::uint32_t uiDynamicCut,
                             std::int32_t& riFrameCount, std::string& rstrJobName, const std::string& strCallerData) {
  CSmartLog_ log(m_iLogChannel, L"Mv01| CRavoEngine::CreateMovie()");
  log.PrintfToWide("Mv02| wstrFilePath = %s, iFramesPerSecond = %d, isecMovieLength = %d, iFrameSize = %d, "
                   "iMovieType = %d, ddegreeAngleStart = %s, ddegreeAngleEnd = %s, uiDynamicCut = %u",
                   plat::WideToCodePage(wstrFilePath, plat::CP_ACP).c_str(), iFramesPerSecond, isecMovieLength,
                   iFrameSize, iMovieType, plat::FormatDouble("%f", ddegreeAngleStart).c_str(),
                   plat::FormatDouble("%f", ddegreeAngleEnd).c_str(), uiDynamicCut);
  auto pParams = std::make_unique<CCreateMovieParams>();
  pParams->strInstanceId = m_strInstanceId;
  pParams->strThreadId = RenderJobName("CreateMovie_");
  pParams->m_strCallerData = strCallerData;
  pParams->iFramesPerSecond = iFramesPerSecond;
  pParams->isecMovieLength = isecMovieLength;
  pParams->iFrameSize = iFrameSize;
  pParams->iMovieType = iMovieType;
  pParams->uiDynamicCut = uiDynamicCut;
  pParams->ddegreeAngleStart = ddegreeAngleStart;
  pParams->ddegreeAngleEnd = ddegreeAngleEnd;
  pParams->wstrFilePath = wstrFilePath;
  // Filled now, at the time of the request, and not when the job gets its turn in the queue.
  pParams->m_pRenderState = MovieRenderState();
  // Has to be copied out before the next statement, which moves the record away and leaves pParams
  // null.
  rstrJobName = pParams->strThreadId;
  Enqueue(rstrJobName, &CRavoEngine::InsiderCreateMovie, std::move(pParams));
  // The same function gives the job its loop count, so the caller and the job agree on the number,
  // wrapped or not.
  riFrameCount = MovieFrameCount(iFramesPerSecond, isecMovieLength);
  return 0;
}

// Builds the render settings that the whole movie starts from. The window is narrowed last, on the
// filled record, because filling it afterwards could put the wide window back.
std::shared_ptr<CVolumeRendererThreadParams> CRavoEngine::MovieRenderState() {
  SetupRavoParams();
  auto pState = std::make_shared<CVolumeRendererThreadParams>();
  FillVolumeJob(*pState);
  // The frames show the window a render of the same settings shows.
  NarrowAverageIntensityWindow(pState->m_ravoparam);
  return pState;
}

// Runs the queued job. Refusal, failure, abort and success all go on to the one end notice at the
// bottom and return 0, with the outcome in uiResult. Only a record that is null or of another type
// returns -1 without a notice.
int CRavoEngine::InsiderCreateMovie(ThreadQueueParam* pvParams) {
  CSmartLog_ log(m_iLogChannel, L"Mv03| CRavoEngine::InsiderCreateMovie(pvParams = %p)", static_cast<void*>(pvParams));
  // Yields null both for a null pointer and for a record of another type, so one test covers both.
  const auto* pParams = dynamic_cast<const CCreateMovieParams*>(pvParams);
  if (!pParams) {
    log.PrintfToWide("Mv04| Null pointer.");
    return -1;
  }
  // The end notice gives a heap record away, while the queued one is only borrowed here, hence the
  // copy. Both records point to the same render state, so the changes WriteMovieFrames makes to it
  // are not private to the copy.
  auto pCopy = std::make_unique<CCreateMovieParams>(*pParams);
  CCreateMovieParams& p = *pCopy;
  // Done before the folder is taken from the path below. The filled-in path also travels with the
  // record, so the receiver of the notice learns where the movie went.
  if (p.wstrFilePath.empty()) p.wstrFilePath = DefaultMoviePath();

  std::uint32_t uiResult = kMovieDone;
  bool bStarted = false;
  if (!IsInitialized()) {
    log.PrintfToWide("Mv05| Not Initialized.");
    uiResult = kMovieRefused;
  } else if (p.IsAborted()) {
    log.PrintfToWide("Mv06| Already Aborted.");
    uiResult = kMovieRefused;
  } else if (!m_pvssVolumeForSlice || !m_pvssVolumeForRavo || !m_pOrgan || !p.m_pRenderState) {
    // A record without a render state was not queued by CreateMovie: nothing to turn.
    log.PrintfToWide("Mv07| Volume is not yet loaded.");
    uiResult = kMovieRefused;
  } else {
    bStarted = true;
    const std::int32_t N = MovieFrameCount(p.iFramesPerSecond, p.isecMovieLength);
    log.PrintfToWide("Mv08| Target = %s, iFramesPerSecond = %d, isecMovieLength = %d, iFrameSize = %d, N = %d, "
                     "start = %s deg., end = %s deg., uiDynamicCut = %u",
                     plat::WideToCodePage(p.wstrFilePath, plat::CP_ACP).c_str(), p.iFramesPerSecond,
                     p.isecMovieLength, p.iFrameSize, N, plat::FormatDouble("%f", p.ddegreeAngleStart).c_str(),
                     plat::FormatDouble("%f", p.ddegreeAngleEnd).c_str(), p.uiDynamicCut);
    m_progress1.Start(m_pwnd, p.m_piAbort, kProgressCreateMovie, 0.0f, 100.0f, m_strInstanceId);

    // The temporary file lies in the target's own folder, so the final step can be a rename within
    // one volume and a half-written movie does not appear under the target's name.
    const std::wstring wstrTemp = CreateHiddenTempFile(plat::FolderOf(p.wstrFilePath));
    if (wstrTemp.empty()) {
      uiResult = kMovieNoTempFile;
      p.m_strErrorText = "No temporary movie file could be made in the folder of " +
                         plat::WideToCodePage(p.wstrFilePath, plat::CP_ACP);
      log.PrintfToWide("Mv09| Error: %s", p.m_strErrorText.c_str());
    } else {
      const std::string strTemp = plat::WideToCodePage(wstrTemp, plat::CP_ACP);
      try {
        // Declared inside the try block so that it is destroyed before the file is moved or
        // deleted below.
        CAviOutput avi;
        avi.OpenFile(wstrTemp, 1);
        avi.SetFramesPerSecond(p.iFramesPerSecond);
        uiResult = WriteMovieFrames(p, *p.m_pRenderState, avi, log);
        // Reached after an abort as well as after a full movie. As it stands inside the try block,
        // a failure thrown while finishing the file counts as a failed write.
        avi.Close();
        log.PrintfToWide("Mv10| Ended Movie Creation");
      } catch (const std::string& text) {
        p.m_strErrorText = text;
        log.PrintfToWide("Mv11| Error: %s", text.c_str());
        uiResult = kMovieWriteFailed;
      } catch (const char* pszText) {
        p.m_strErrorText = pszText ? pszText : "";
        log.PrintfToWide("Mv11| Error: %s", p.m_strErrorText.c_str());
        uiResult = kMovieWriteFailed;
      } catch (const std::exception& e) {
        p.m_strErrorText = e.what();
        log.PrintfToWide("Mv12| Exception: %s", e.what());
        uiResult = kMovieWriteFailed;
      } catch (...) {
        p.m_strErrorText = "Unknown error.";
        log.PrintfToWide("Mv13| Unknown error.");
        uiResult = kMovieWriteFailed;
      }
      // Only a complete movie replaces the target; after an abort or an error an older movie of
      // that name stays as it was.
      if (uiResult == kMovieDone) {
        if (plat::MoveFileReplacing(wstrTemp, p.wstrFilePath)) {
          log.PrintfToWide("Mv14| MoveFile OK.");
        } else {
          log.PrintfToWide("Mv15| MoveFile Failed.");
          uiResult = kMovieMoveFailed;
        }
      }
      // Covers abort, write error and failed move alike. The hidden file would otherwise be left
      // in the user's folder.
      if (uiResult != kMovieDone && plat::PathExists(wstrTemp)) {
        plat::DeleteFile(wstrTemp);
        log.PrintfToWide("Mv16| Deleted %s", strTemp.c_str());
      }
    }
  }
  // Only a job that set the reporter up reports its end.
  if (bStarted) m_progress1.Report(100.0);
  // release() gives up ownership, so the record has to be freed on the receiving side; pCopy is
  // empty from here on.
  NotifyCreateMovieThreadEnd(static_cast<WPARAM>(uiResult), reinterpret_cast<LPARAM>(pCopy.release()));
  return 0;
}

// Changes the camera, the indicator axes and the extra plane in the state, then has
// WriteMovieFrame render it, once per frame. Type 0 turns the view, type 1 sweeps a cut; another
// type writes no frame and still returns kMovieDone. Render errors pass through as exceptions to
// InsiderCreateMovie.
std::uint32_t CRavoEngine::WriteMovieFrames(const CCreateMovieParams& params, CVolumeRendererThreadParams& state,
                                           CAviOutput& avi, CSmartLog_& log) {
  CSampleDataGeometry& sdp = state.m_viewpoint;
  CRavoOverlaySettings& overlay = state.m_overlay;
  const CVolumeShort<>& slice = *m_pvssVolumeForSlice;
  const std::int32_t N = MovieFrameCount(params.iFramesPerSecond, params.isecMovieLength);
  double dStart = params.ddegreeAngleStart * kMovieDegree;
  double dEnd = params.ddegreeAngleEnd * kMovieDegree;
  // Whole turns added until neither angle is negative; far below 0 (or not finite) in one step,
  // so a hostile angle cannot hold the job thread.
  const double dLowest = std::min(dStart, dEnd);
  if (std::isfinite(dLowest) && dLowest < -1024 * 2 * std::numbers::pi) {
    // Both angles get the same number of turns, so the distance between them stays. A lowest angle
    // of -720000 degrees gives 2000 turns at once instead of 2000 passes of the loop below.
    const double dTurns = std::ceil(-dLowest / (2 * std::numbers::pi));
    dStart += dTurns * 2 * std::numbers::pi;
    dEnd += dTurns * 2 * std::numbers::pi;
  }
  // Start -90 and end 90 degrees become 270 and 450, still half a turn apart. The finite tests are
  // needed because minus infinity would stay below 0 however often a turn is added.
  while (std::isfinite(dStart) && std::isfinite(dEnd) && (dStart < 0 || dEnd < 0)) {
    dStart += 2 * std::numbers::pi;
    dEnd += 2 * std::numbers::pi;
  }
  log.PrintfToWide("Mv20| start = %s rad. (%s deg.), end = %s rad. (%s deg.)", plat::FormatDouble("%f", dStart).c_str(),
                   plat::FormatDouble("%f", dStart / kMovieDegree).c_str(), plat::FormatDouble("%f", dEnd).c_str(),
                   plat::FormatDouble("%f", dEnd / kMovieDegree).c_str());

  const double s = sdp.GetVoxelRatio();
  // Converted before dividing: binnings of 1 and 2 must give 0.5, where integer division would
  // give 0.
  const double r = static_cast<double>(m_iBinningForRavo) / static_cast<double>(m_iBinning);
  const double alpha = VolumeRotationAngle(slice);
  const CVector3D<double> C = VolumeMinimumIndices(slice);
  // T is for points and takes the volume's minimum indices into account; Rz is for directions,
  // which have no position and are only turned.
  const auto T = [&](const CVector3D<double>& v) { return EngineFramePoint(v, alpha, C); };
  const auto Rz = [&](const CVector3D<double>& v) { return EngineFrameDirection(v, alpha); };
  // The starting centre and axes are copied because the frames overwrite the overlay. Each frame
  // is worked out from these originals, so rounding errors do not add up over the movie.
  const CVector3D<double> O = overlay.v3ddPlaneCenter;
  const CVector3D<double> X0 = overlay.v3ddPlaneAxisX;
  const CVector3D<double> Y0 = overlay.v3ddPlaneAxisY;
  // The normal of the indicator plane: X = (1, 0, 0) and Y = (0, 1, 0) give Z = (0, 0, 1).
  const CVector3D<double> Z = X0.Cross(Y0).Normalized();
  log.PrintfToWide("Mv21| X = (%s), Y = (%s), Z = (%s)", MovieVectorText(X0, "%+.2f").c_str(),
                   MovieVectorText(Y0, "%+.2f").c_str(), MovieVectorText(Z, "%+.2f").c_str());

  // The movie's extra cutting plane, off until a frame places it.
  std::vector<CRayCutPlane>& planes = state.m_ravoparam.vecArbPlates;
  if (params.iMovieType == 0 || params.iMovieType == 1) planes.push_back(CRayCutPlane{});
  // An index, since a pointer into the vector would not survive its growth. It means something
  // only for types 0 and 1, which have just added a plane; the others do not call placePlane.
  const std::size_t uiExtraPlane = planes.size() - 1;
  // The engine keeps its planes in ray-caster voxels.
  const auto placePlane = [&](const CVector3D<double>& point, const CVector3D<double>& normal) {
    planes[uiExtraPlane] = EngineCutPlane(T(point) / s, normal);
  };
  const auto progress = [&](std::int32_t i) {
    // 64-bit, because 100 * i leaves the 32-bit range above 21474836 frames. The division rounds
    // down: the last of 300 frames reports 29900 / 300 = 99, and the final 100 comes from
    // InsiderCreateMovie.
    const std::int64_t llPercent = 100LL * i / N;
    return m_progress1.Report(static_cast<double>(llPercent));
  };

  if (params.iMovieType == 0) {
    log.PrintfToWide("Mv22| Z-ROT movie");
    const CVector3D<double> Pv = sdp.GetPointOfInterest() * r / s;
    const CVector3D<double> Ps = T(O);
    // The camera's points are scaled by r / s to the units of Ps before subtracting. Er and Pd are
    // then offsets from the pivot Ps, which is what may be rotated about an axis through it.
    const CVector3D<double> Er = sdp.GetEye() * r / s - Ps;
    const CVector3D<double> Pd = Pv - Ps;
    const CVector3D<double> U0 = sdp.GetUp();
    const CVector3D<double> turningAxis = Rz(Z);
    log.PrintfToWide("Mv23| Pv = (%s), Ps = (%s), Er = (%s), Pd = (%s), U0 = (%s)",
                     MovieVectorText(Pv, "%+.2f").c_str(), MovieVectorText(Ps, "%+.2f").c_str(),
                     MovieVectorText(Er, "%+.2f").c_str(), MovieVectorText(Pd, "%+.2f").c_str(),
                     MovieVectorText(U0, "%+.2f").c_str());
    // Divided by N and not by N - 1, so the end angle itself is not shown. A full turn in 36
    // frames steps by 10 degrees and stops at 350, and a looping player does not show the first
    // view twice.
    const double dStep = (dEnd - dStart) / N;
    log.PrintfToWide("Mv24| dStep = %s rad.", plat::FormatDouble("%f", dStep).c_str());
    for (std::int32_t i = 0; i < N; ++i) {
      const double a = dStart + i * dStep;
      const CVector3D<double> E = Ps + RotatePointAboutAxis(Er, -a, turningAxis);
      const CVector3D<double> P = Ps + RotatePointAboutAxis(Pd, -a, turningAxis);
      const CVector3D<double> U = RotatePointAboutAxis(U0, -a, turningAxis).Normalized();
      sdp.SetCamera(P, E, U);
      // The indicator axes live in the unturned frame, so they go about Z, while the camera goes
      // about the same axis taken through Rz. Both use -a, which keeps the indicator in step with
      // the view.
      const CVector3D<double> Y = RotatePointAboutAxis(Y0, -a, Z).Normalized();
      overlay.v3ddPlaneAxisX = RotatePointAboutAxis(X0, -a, Z).Normalized();
      overlay.v3ddPlaneAxisY = Y;
      log.PrintfToWide("Mv25| Eye[iFrame = %d, dAngle = %s rad. (%s deg.)] = (%s)", i,
                       plat::FormatDouble("%3.2f", a).c_str(), plat::FormatDouble("%3.1f", a / kMovieDegree).c_str(),
                       MovieVectorText(E / s, "%+3.2f").c_str());
      // Keeps the cut through the indicator's centre and turns its normal with the view. It must
      // be set before the frame is written, as WriteMovieFrame renders the state as it finds it.
      if (params.uiDynamicCut == kMovieDynamicCut) placePlane(O, Rz(-Y));
      WriteMovieFrame(state, avi, log);
      // Asked after the frame is written, so an abort takes effect between frames; the caller then
      // deletes the partial file.
      if (!progress(i)) return kMovieAborted;
    }
  } else if (params.iMovieType == 1) {
    log.PrintfToWide("Mv26| Y-CUT movie");
    // The cut travels from -1 to 1 and back, a path of length 4 shared out over N frames.
    const double dDelta = 4.0 / N;
    log.PrintfToWide("Mv27| dDelta = %s", plat::FormatDouble("%f", dDelta).c_str());
    const CVector3D<double> n = Rz(-Y0);
    const CVolumeShort<>& ravo = *m_pvssVolumeForRavo;
    const double Wx = ravo.m_iXMax - ravo.m_iXMin + 1;
    const double Wz = ravo.m_iZMax - ravo.m_iZMin + 1;
    // Estimates the volume's size along a unit direction: the horizontal share times Wx plus the
    // vertical share times Wz. With Wx = 512 and Wz = 400, (0.6, 0, 0.8) gives 307.2 + 320 =
    // 627.2. A z beyond 1 would put a negative number under the root.
    const auto extent = [&](const CVector3D<double>& v) {
      return std::sqrt(1 - v.z * v.z) * Wx + std::abs(v.z) * Wz;
    };
    const double eX = extent(X0), eY = extent(Y0), eZ = extent(Z);
    // The sweep runs in rendering-volume samples (the extents and Vc are counted in them); the
    // indicator's crossing point is in slice samples, s of them to one rendering sample.
    const CVector3D<double> Vc = sdp.GetVolumeCenterForRavo();
    const CVector3D<double> Or = O / s;
    // The crossing point's offset from the centre in half extents. An offset of 50 with eX = 400
    // is 0.25, and Q multiplies it back to 50, so the sweep keeps the X and Z position and
    // replaces only the one along Y.
    const double cX = (Or - Vc).Dot(X0) / (eX * 0.5);
    const double cZ = (Or - Vc).Dot(Z) / (eZ * 0.5);
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < N; ++i) {
      const double cY = k * dDelta - 1;
      const CVector3D<double> Q = Vc + X0 * (eX * cX * 0.5) + Y0 * (eY * cY * 0.5) + Z * (eZ * cZ * 0.5);
      // Back to slice samples, the unit of the overlay's centre. placePlane expects the same unit
      // and divides by s itself.
      overlay.v3ddPlaneCenter = Q * s;
      placePlane(Q * s, n);
      WriteMovieFrame(state, avi, log);
      if (!progress(i)) return kMovieAborted;
      // With N = 8 the step is 0.5 and k runs 0, 1, 2, 3, 4, 3, 2, 1, so cY goes from -1 up to 1
      // and back to -0.5; the next step would be the starting position again.
      k += 2 * i < N ? 1 : -1;
    }
  }
  return kMovieDone;
}

// Renders one frame from the given state and appends it to the movie. Any failure is thrown as a
// std::string, which ends the movie.
void CRavoEngine::WriteMovieFrame(const CVolumeRendererThreadParams& state, CAviOutput& avi, CSmartLog_& log) {
  // The camera values and the table flag are set in this copy, and the caller's state stays as it
  // prepared it for the following frames.
  CVolumeRendererThreadParams job = state;
  // The camera's render values of this frame; the distance table as it stands now.
  job.m_viewpoint.TransferCamera(job.m_ravoparam);
  // Tested anew for each frame, since the table may become ready while the movie is running.
  job.m_ravoparam.distDataReadyFlag = job.m_ravoparam.distData && m_distTable.IsReady() ? 1 : 0;
  const std::uint32_t uiSerial = NextRavoRenderSerial();
  m_ulRenderStartTime = plat::timeGetTime();
  // Declared outside the lock's block because the frame is written to the file only after the lock
  // is released; other renders need not wait for the disk.
  CBmp24_<0> bmp;
  {
    const plat::NamedMutexLock openGl(*m_pMutexOpenGL);
    if (!openGl.Holds()) throw std::string("The OpenGL lock could not be taken for a movie frame.");
    int iWidth = 0, iHeight = 0;
    unsigned char* pucPixels = nullptr;
    if (InsiderRenderRavo3(job, iWidth, iHeight, pucPixels, uiSerial) != 0 || !pucPixels || iWidth <= 0 ||
        iHeight <= 0)
      throw std::string("A movie frame could not be rendered.");
    // The off-screen target's memory is the next render's: the frame is copied under the lock.
    CArray2D<RGBQUAD> pixels;
    // The bounds are inclusive: 640 x 480 pixels are 0 to 639 and 0 to 479, 1228800 bytes at 4 per
    // pixel. The width is widened first so that the product is formed in 64 bits.
    pixels.SetBounds(0, iWidth - 1, 0, iHeight - 1, reinterpret_cast<RGBQUAD*>(pucPixels),
                     static_cast<long long>(iWidth) * iHeight * 4);
    bmp.FromPixelArray(pixels);
  }
  log.PrintfToWide("Mv28| Frame %d x %d, SerialRavo# = %u", bmp.m_iWidth, bmp.m_iHeight, uiSerial);
  avi.WriteFrame(bmp);
}
