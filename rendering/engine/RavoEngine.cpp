/*
 * Sets up and tears down a render engine, writes view, clipping and colour state onto it, and
 * makes new engines for the application object. The constructor allocates the buffers and the
 * OpenGL mutex; InitializeEngine then checks the processor, chooses defaults and compiles the
 * display lists that SetOrientationIndicator later adds to. View point, cutting planes and
 * cylinders are converted to the volume's terms and stored in m_ravoparam for the ray caster.
 * Colour tables change under m_lockRender, so that a render does not meet a half-written table.
 */
#include "rendering/engine/RavoEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/GuidString.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/font/Font.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlFontOutlines.h"
#include "platform/gl/GlLighting.h"
#include "platform/gl/GlShapeLists.h"
#include "platform/sync/NamedMutex.h"
#include "platform/system/SystemInfo.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/render/CheckMemorySize.h"
#include "rendering/render/CpuInfo.h"

namespace {

DWORD ReadEngineDebugValue(const char* name, DWORD dwDefault) {
  return ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, name, dwDefault);
}

// The processor check: SSE and SSE2 on x86-64; any other processor is refused like one without SSE.
bool ProcessorHasSse(const CCpuInfo& info) {
#if defined(__x86_64__)
  return info.HasSse();
#else
  (void)info;
  return false;
#endif
}

}  // namespace

CRavoEngine::CRavoEngine(CRavoEMainWnd* pwnd)
    : m_pwnd(pwnd), m_progress0(pwnd), m_progress1(pwnd), m_progress2(pwnd) {
  // The GUID keeps ids apart, which matters because NewEngine uses the id as the key of its engine
  // map.
  m_strInstanceId = "CRavoEngine_" + MakeGuidString();
  // Stays -1 unless the debug value is switched on. The constructor, the destructor and
  // InitializeEngine log to channel 0 instead and do not depend on this setting.
  m_iLogChannel = ReadEngineDebugValue("bLogRavoEngine", 0) != 0 ? CSmartLog_::GetLogChannelId("RavoD") : -1;
  CSmartLog_ log(0, L"Re01| CRavoEngine::CRavoEngine()");

  m_bVolumeLoaded = false;
  m_ravoparam.winSize = {128, 128};
  // With the room reserved here, up to uiMaxCuttingPlane planes fit without the vector having to
  // reallocate.
  if (m_ravoparam.vecArbPlates.capacity() < uiMaxCuttingPlane) m_ravoparam.vecArbPlates.reserve(uiMaxCuttingPlane);
  const int iSliceChannel = CSmartLog_::GetLogChannelId("Slice");
  for (CCrossSection& section : m_aCrossSection) section.m_iLogChannel = iSliceChannel;
  // Reports from the three progress objects carry the engine's id, so a listener can tell which
  // engine they come from. The id must therefore be made before this point.
  m_progress0.m_progress.strInstanceId = m_strInstanceId;
  m_progress1.m_progress.strInstanceId = m_strInstanceId;
  m_progress2.m_progress.strInstanceId = m_strInstanceId;

  // The object exists before a volume is loaded, so SetViewPoint and SetCuttingPlanes can
  // dereference it without a null test.
  m_pvssVolumeForSlice = std::make_unique<CVolumeShort<>>();  // settings: read by each load
  m_pvssVolumeForSlice->m_pProgress = &m_progress0;
  m_pvssVolumeForSlice->m_iLogChannel = CSmartLog_::GetLogChannelId("RavoD");

  m_pucScratch = std::make_unique<unsigned char[]>(kScratchBytes);
  m_drawBuffer.allocBuffer();
  m_markDrawBuffer.allocBuffer();
  m_depthBuffer.allocBuffer();
  m_markDepthBuffer.allocBuffer();

  // The name holds a GUID of its own, so each engine has a separate mutex and engines do not wait
  // for one another on it.
  m_strMutexOpenGLName = String2WString("RAVOD_MUTEX_OPENGL_" + MakeGuidString());
  m_pMutexOpenGL = std::make_unique<plat::NamedMutex>(m_strMutexOpenGLName);

  m_iDistanceTableSetting = 1;
  // On when the setting is missing, whereas marking below is off when its setting is missing.
  m_bDrawOutsideCylinder = ReadEngineDebugValue("bDrawOutsideCylinder", 1) != 0;
  log.PrintfToWide("Re02| m_bDrawOutsideCylinder = %d", m_bDrawOutsideCylinder ? 1 : 0);
  m_bEnableMarking = ReadEngineDebugValue("bEnableMark", 0) != 0;
  if (m_bEnableMarking) log.PrintfToWide("Re03| m_bEnableMarking = true");
  m_uiMarkFlags = 1;
}

CRavoEngine::~CRavoEngine() {
  {
    CSmartLog_ log(0, L"Re04| CRavoEngine::~CRavoEngine()");
    // Has to run first: it shuts down the event loop and still uses m_pvssVolumeForSlice, which is
    // reset further down.
    ReleaseVolumeData();
    m_pucScratch.reset();
    m_pMutexOpenGL.reset();
    m_pvssVolumeForSlice.reset();
  }
  // Display lists belong to the OpenGL context, so they can be deleted only while it is current
  // and before the target is released.
  if (m_oglDib.IsCreated() && m_oglDib.MakeCurrent()) {
    // The counts here must match those given to glGenLists in BuildLetters and BuildDisplayLists;
    // 0 means that no lists were made.
    if (m_ogllistId_Letters != 0) glDeleteLists(m_ogllistId_Letters, 256);
    if (m_uiDisplayListBase != 0) glDeleteLists(m_uiDisplayListBase, kListCount);
    m_oglDib.ReleaseCurrent();
  }
  m_oglDib.Release();
}

// Keeps two processors free from six upwards: 4 gives 4, 5 gives 5, 6 gives 4 and 8 gives 6.
int CRavoEngine::DefaultThreadCount(int iProcessors) { return iProcessors < 6 ? iProcessors : iProcessors - 2; }

// Returns 0 on success, also when OpenGL is not available, and a code of its own for a second call
// or an unsuitable processor. Those two refusals come before any default or display list is set.
std::uint32_t CRavoEngine::InitializeEngine() {
  CSmartLog_ log(0, L"Re05| CRavoEngine::InitializeEngine()");
  if (m_bInitialized) {
    log.PrintfToWide("Re06| Already Initialized.");
    return kInitAlreadyInitialized;
  }
  CCheckMemorySize memory;
  // Used for the log line only: a small amount of memory does not stop the initialization.
  const unsigned long long ullAvailable = memory.GetibyteMemorySize(0xFFFFFFFFull, 0);
  log.PrintfToWide("Re07| i64MemoryAvailable = %lldB (%dMB)", static_cast<long long>(ullAvailable),
                   static_cast<int>(ullAvailable / 1000000));

  CCpuInfo cpu;
  ReportCpuAndMemory(cpu);
  if (!ProcessorHasSse(cpu)) {
    log.PrintfToWide("Re08| CPU Info: SSE  --- NG");
    return kInitNoSse;
  }
  log.PrintfToWide("Re09| CPU Info: SSE  --- OK");
  log.PrintfToWide(cpu.HasSse2() ? "Re10| CPU Info: SSE2 --- OK" : "Re10| CPU Info: SSE2 --- NG");
  log.PrintfToWide("Re11| CPU Info: Freq. is %2.2fGHz", cpu.FrequencyMHz() / 1000.0);

  const int n = plat::GetProcessorCount();
  log.PrintfToWide("Re12| CPU Info: Number of CPU(s) is %d", n);
  log.PrintfToWide("Re13| CPU Info: Number of logical CPU(s) per physical CPU is %d", cpu.LogicalPerPackage());
  log.PrintfToWide("Re14| CPU Info: Number of Physical CPU(s) is %d", cpu.PhysicalProcessors());
  log.PrintfToWide("Re15| CPU Info: Number of Cores per CPU   is %d", cpu.CoresPerPackage());
  log.PrintfToWide("Re16| m_iNumberOfProcessors                = %d", n);
  m_iDefaultThreadCount = DefaultThreadCount(n);

  plat::MemoryStatus status;
  if (plat::GetMemoryStatus(status)) {
    // Rounds up to whole units of 1024 * 1024 bytes, so 1,048,577 bytes give 2. The available
    // memory above is instead divided by 1,000,000.
    const unsigned long long ullMiB = (status.ullTotalPhys + 1024 * 1024 - 1) / (1024 * 1024);
    log.PrintfToWide("Re17| Total Physical RAM: %lldMB", static_cast<long long>(ullMiB));
  }
  // With fewer than four processors the two casting defaults keep the values they already have.
  if (n >= 4) {
    m_dDefaultCastingStep = 0.5;
    m_dDefaultCastingTerminationValue = 0.1;
  }
  m_iHighResolution = static_cast<int>(uiMaxRavoImageResolution);
  m_iCrossSectionTableSize = 8000;

  log.PrintfToWide("Re18| Compiling OpenGL Objects");
  m_rgbSetting.StepVersion();
  m_rgbSetting.BuildFromVOIs(m_rgbSetting.CurrentVoiList(), m_rgbSetting.CurrentRampList());

  m_oglDib.m_iLogChannel = m_iLogChannel;
  // Held until the method returns, so no other holder of this engine's mutex uses the context
  // while the lists are compiled.
  const plat::NamedMutexLock openGl(*m_pMutexOpenGL);
  if (!openGl.Holds()) {
    // Not treated as a failure: the engine still becomes initialized and the method returns 0.
    log.PrintfToWide("Re22| The OpenGL lock could not be taken; the engine has no 3D scene.");
  } else if (!m_oglDib.Create() || !m_oglDib.MakeCurrent()) {
    // No OpenGL: the engine still renders slices; the 3D scene has no display lists.
    log.PrintfToWide("Re19| The off-screen OpenGL target could not be made: %s",
                     m_oglDib.Target().LastError().c_str());
  } else {
    BuildDisplayLists();
    BuildLetters();
    log.PrintfToWide("Re20| m_ogllistId_Letters = %u", m_ogllistId_Letters);
    plat::GlSetGreyMaterial();
    glShadeModel(GL_SMOOTH);
    // A context can be current in only one thread at a time, so it is given up here for whichever
    // thread draws next.
    m_oglDib.ReleaseCurrent();
  }
  m_bInitialized = true;
  log.PrintfToWide("Re21| INIT RAVO OK");
  return 0;
}

void CRavoEngine::BuildDisplayLists() {
  m_uiDisplayListBase = glGenLists(kListCount);
  // glGenLists returns 0 when it fails. A base of 0 then serves as the mark for "no lists", which
  // SetOrientationIndicator and the destructor test.
  if (m_uiDisplayListBase == 0) return;
  plat::GlCompileShapeLists(m_uiDisplayListBase);
}

void CRavoEngine::BuildLetters() {
  m_ogllistId_Letters = 0;
  // Kept in a local until the outlines are made, so m_ogllistId_Letters is non-zero only when the
  // letters can be used.
  const GLuint first = glGenLists(256);
  if (first == 0) return;
  const std::string font = plat::FindFontFile(plat::kBoldSansFontFile);
  if (font.empty() || !plat::GlUseFontOutlines(font, first, 256)) {
    // Gives the reserved lists back when the font is missing or cannot be used; the member stays 0
    // and the engine goes on without letters.
    glDeleteLists(first, 256);
    return;
  }
  m_ogllistId_Letters = first;
}

int CRavoEngine::ReleaseVolumeData() {
  CSmartLog_ log(m_iLogChannel, L"Re30| CRavoEngine::ReleaseVolumeData(iDiscardChange = %d)", 1);
  // The event loop is shut down and the distance table waited for before anything is deleted, so
  // that work still running does not lose its data halfway.
  ShutDownEventLoop();
  m_distTable.Wait();
  log.PrintfToWide("Re31| Deleting CImplant objects.");
  UnloadImplant("");
  log.PrintfToWide("Re32| Deleting CTube2 objects.");
  ClearTubes();
  log.PrintfToWide("Re33| Deleting Sculpt History of slice.");
  m_vecSliceVolumeUndo.clear();
  // Kept in a local because ReleaseLoadedVolume runs between the two tests and may change the
  // member.
  const bool bLoaded = m_bVolumeLoaded;
  if (bLoaded) log.PrintfToWide("Re34| Deleting instances.");
  ReleaseLoadedVolume();
  if (bLoaded) m_pvssVolumeForSlice->SetBounds(0, 0, 0, 0, 0, 0);
  // After this, InitializeEngine runs in full again instead of answering kInitAlreadyInitialized.
  m_bInitialized = false;
  log.PrintfToWide("Re35| Succeed in releasing data");
  return 0;
}

// Converts the view with the rotation and lowest indices that the volume has at the time of the
// call, then copies the camera into m_ravoparam. The order matters, since TransferCamera hands
// over what SetViewPoint has just worked out.
int CRavoEngine::SetViewPoint(const CVector3D<double>& poi, const CVector3D<double>& eye,
                              const CVector3D<double>& up) {
  const CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  m_sdp.SetViewPoint(poi, eye, up, VolumeRotationAngle(volume), VolumeMinimumIndices(volume));
  m_sdp.TransferCamera(m_ravoparam);
  return 0;
}

int CRavoEngine::SetOrientationIndicator(const CRavoHumanHead* pModel) {
  CSmartLog_ log(0, L"Re40| CRavoEngine::SetOrientationIndicator(rstl)");
  // Only the first model is taken; a later one, or null, changes nothing and also returns 0. The
  // engine keeps the bare pointer, so the model must outlive its use here.
  if (m_pOrientationIndicatorModel || !pModel) return 0;
  m_pOrientationIndicatorModel = pModel;
  const plat::NamedMutexLock openGl(*m_pMutexOpenGL);
  if (!openGl.Holds() || m_uiDisplayListBase == 0 || !m_oglDib.MakeCurrent()) return 0;
  // GL_COMPILE records the commands without drawing them. Face culling is switched on and off
  // inside the list, so it acts when the list is called and does not carry over to what is drawn
  // afterwards.
  glNewList(m_uiDisplayListBase + kListOrientationIndicator, GL_COMPILE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  plat::GlSetGreyMaterial();
  glBegin(GL_TRIANGLES);
  for (const CRavoHumanHeadTriangle& t : pModel->Triangles()) {
    // One normal serves all three corners, so each triangle is lit as a flat facet.
    glNormal3fv(t.afNormal);
    glVertex3fv(t.afVertex[0]);
    glVertex3fv(t.afVertex[1]);
    glVertex3fv(t.afVertex[2]);
  }
  glEnd();
  glDisable(GL_CULL_FACE);
  glEndList();
  m_oglDib.ReleaseCurrent();
  return 0;
}

namespace {

// Writes n entries from first on: colours as 0..1 components (the factor 1/255 in single
// precision), opacities as given.
void WriteLutEntries(CRavoLutBank& bank, int first, int n, const std::uint32_t* colours, const double* opacities) {
  constexpr float kScale = 1.0f / 255.0f;
  CRavoLut& lut = bank.CurrentLut();
  for (int i = 0; i < n; ++i) {
    const std::uint32_t c = colours[i];
    // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8000 gives about
    // 1, 0.502 and 0. The top byte is ignored, since the opacity comes from its own array.
    const double rgb[3] = {((c >> 16) & 255) * kScale, ((c >> 8) & 255) * kScale, (c & 255) * kScale};
    // A range of one entry, with the same colour at both ends, so nothing is interpolated between
    // neighbours.
    lut.SetRange(first + i, first + i, rgb, rgb, static_cast<float>(opacities[i]));
  }
}

}  // namespace

// Replaces entries 0 to 7999 of the current table; both arrays must hold at least 8000 elements.
int CRavoEngine::SetLut(const std::uint32_t* argbClut, const double* dAlpha) {
  CSmartLog_ log(m_iLogChannel, L"dJWc| CRavoEngine::SetLut(argbClut, dAlpha)");
  // An exclusive lock on a shared mutex: it waits for current holders to finish and keeps new ones
  // out until the table is complete.
  std::lock_guard<std::shared_mutex> lock(m_lockRender);
  m_rgbSetting.StepVersion();
  WriteLutEntries(m_rgbSetting, 0, 8000, argbClut, dAlpha);
  return 0;
}

int CRavoEngine::SetLUTForMarking(int iSet, const std::uint32_t* argbClut, const double* adAlpha) {
  CSmartLog_ log(m_iLogChannel, L"dJWd| CRavoEngine::SetLUTForMarking(iSet = %d argbClut, adAlpha)", iSet);
  std::printf("dJWd| CRavoEngine::SetLUTForMarking(iSet = %d argbClut, dAlpha)\n", iSet);
  // Refused before the lock is taken and the version stepped, so a wrong set number leaves the
  // tables as they were.
  if (iSet < 0 || iSet > 6) {
    log.PrintfToWide("dJWe| Marking sets are 0 to 6: %d is refused.", iSet);
    return -1;
  }
  std::lock_guard<std::shared_mutex> lock(m_lockRender);
  m_rgbSetting.StepVersion();
  // Each set owns 256 entries from 30000 on: set 0 starts at 30000, set 2 at 30512, and set 6
  // covers 31536 to 31791. Both arrays must hold 256 elements.
  WriteLutEntries(m_rgbSetting, 30000 + 256 * iSet, 256, argbClut, adAlpha);
  return 0;
}

int CRavoEngine::SetShowMarkFlags(std::uint32_t uiMarkFlags) {
  CSmartLog_ log(m_iLogChannel, L"Re41| CRavoEngine::SetShowMarkFlags(uiMarkFlags = %X)", uiMarkFlags);
  m_uiMarkFlags = uiMarkFlags;
  return 0;
}

int CRavoEngine::SetCuttingPlanes(int iCount, const double* pdPlanes, int iCuttingPlaneIsCt) {
  const CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  m_ravoparam.ravocuttingPlaneIsCT = iCuttingPlaneIsCt;
  // The planes are stored in converted form, using the volume's lowest indices, its rotation and
  // the voxel ratio as they are at the time of this call.
  m_bCuttingPlanesSet = TransformCuttingPlanes(iCount, pdPlanes, VolumeMinimumIndices(volume),
                                               VolumeRotationAngle(volume), m_sdp.GetVoxelRatio(),
                                               m_ravoparam.vecArbPlates);
  return 0;
}

int CRavoEngine::SetCylinders(int iCount, const double* pdCylinders) {
  // Unlike the cutting planes, the cylinder is converted with the voxel ratio alone. The result is
  // kept in m_clipCylinder and copied from there for the ray caster.
  TransformClipCylinder(iCount, pdCylinders, m_sdp.GetVoxelRatio(), m_clipCylinder);
  // The ray caster clips with the stored cylinder from the next volume render on.
  TeskRavoParam& p = m_ravoparam;
  std::copy_n(m_clipCylinder.point, 3, p.clipCylinderCenter);
  std::copy_n(m_clipCylinder.axis, 3, p.clipCylinderAxis);
  p.clipCylinderRadiusSq = m_clipCylinder.radiusSq;
  // Only the state kSet turns the clipping on; any other state turns it off, whatever centre, axis
  // and radius were copied.
  p.clipCylinderOn = m_clipCylinder.state == CClipCylinder::kSet ? 1 : 0;
  return 0;
}

// Finds the stored size for a slice type. The rows are in the order Y, X, Z, so X is row 1. The
// pointer leads into the engine itself and is valid only as long as the engine; other types give
// null, which the caller must test for.
int* SliceImageSize(CRavoEngine& engine, std::uint32_t uiType) {
  switch (uiType) {
    case kImageTypeSliceY:
      return engine.m_aiSliceImageSize[0];
    case kImageTypeSliceX:
      return engine.m_aiSliceImageSize[1];
    case kImageTypeSliceZ:
      return engine.m_aiSliceImageSize[2];
    default:
      return nullptr;
  }
}

// ---- the application object's engine factory ------------------------------------------------

std::string CRavoEApp::NewEngine() {
  CSmartLog_ log(0, L"Ra10| CRavoEApp::NewEngine()");
  // Gives the application object a function through which it can delete engines; it is set again,
  // to the same effect, with each new engine.
  m_pfnDeleteEngine = [](CRavoEngine* pEngine) { delete pEngine; };
  // The cast gives null when there is no main window or it is of another class; the engine is then
  // made with a null window.
  auto pEngine = std::make_unique<CRavoEngine>(dynamic_cast<CRavoEMainWnd*>(m_pMainWnd.get()));
  const std::string strId = pEngine->GetInstanceId();
  log.PrintfToWide("Ra11| Instance ID = %s", strId.c_str());
  CRavoEngine* pOld = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lockEngines);
    // Indexing adds a null entry for a new id, so pOld is null unless the id was already in the
    // map.
    CRavoEngine*& entry = m_mapEngine[strId];
    pOld = entry;
    // Ownership passes from the smart pointer to the map while the lock is held, so other holders
    // of the lock see a complete entry.
    entry = pEngine.release();
  }
  // Deleted after the lock is released, because the engine's destructor waits for running work and
  // would otherwise hold up access to the map. Deleting null does nothing.
  delete pOld;
  return strId;
}
