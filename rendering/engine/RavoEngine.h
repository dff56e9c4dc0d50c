// One rendering engine: everything the library keeps for one viewer data set. The engine is its
// own job queue and owns the volumes, the ray caster's state, the scene, three progress reporters
// and an off-screen OpenGL context with its display lists.
//
//   CRavoEngine engine(pMainWnd);             // queue running, not initialised
//   if (engine.InitializeEngine() == 0) ...  // OpenGL target and display lists ready
//   engine.ReleaseVolumeData();               // no job runs any more
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "geometry/Vector3D.h"
#include "rendering/engine/CuttingPlanes.h"
#include "rendering/engine/DistanceTable.h"
#include "rendering/engine/LoadVolumeEvent.h"
#include "rendering/engine/ProgressPercentage.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/SceneRegistries.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/engine/VolumeRenderParams.h"
#include "rendering/frame/HumanHeadModel.h"
#include "rendering/render/CrossSection.h"
#include "rendering/render/Organ.h"
#include "rendering/render/OpenGLDib.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/TeskRavoParam.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "rendering/render/VolumeView.h"
#include "rendering/volume/Array1D.h"
#include "rendering/volume/VolumeShort.h"

namespace plat {
class NamedMutex;
}
class CRavoEMainWnd;
class CSmartLog_;
class Organ;
class CLoadVolumeParams;
class CMakeAirwayMarkingParams;
class CCreateMovieParams;
class CAviOutput;
class CRenderPanoramaParams;
class CCardinalSpline3D;
struct ImplantPlacementRecord;
struct CInitialLutDescription;

// Image types: a bit set.
enum : std::uint32_t { kImageTypeRavo = 1, kImageTypeSliceX = 2, kImageTypeSliceY = 4, kImageTypeSliceZ = 8 };

// Fixed limits of every engine.
inline constexpr std::uint32_t uiMaxCuttingPlane = 65535;
inline constexpr std::uint32_t uiMaxRavoImageResolution = 1024;
inline constexpr std::uint32_t uiMinRavoImageResolution = 16;
inline constexpr std::uint32_t uiMaxTubeCount = 100;

// Results of InitializeEngine besides 0.
enum : std::uint32_t { kInitNoSse = 16, kInitAlreadyInitialized = 18 };

// The display lists of an engine, relative to its list base.
enum : unsigned {
  kListOrientationIndicator = 0,
  kListSquare = 1,
  kListSphere = 2,
  kListCylinder = 3,
  kListWireCube = 4,
  kListSolidCube = 5,
  kListClosedCylinder = 6,
  kListCount = 7,
};

class CRavoEngine : public CThreadQueue<CRavoEngine> {
 public:
  // Starts the job queue; reads the engine's Debug settings. pwnd: the library's main window,
  // through which jobs raise their events (none when null).
  explicit CRavoEngine(CRavoEMainWnd* pwnd);
  // Stops the queue (waiting for a running job) and releases everything.
  ~CRavoEngine() override;
  CRavoEngine(const CRavoEngine&) = delete;
  CRavoEngine& operator=(const CRavoEngine&) = delete;

  // 0; 16 the processor lacks SSE; 18 initialised already. Makes the OpenGL context current on
  // the calling thread for its work and releases it before returning.
  std::uint32_t InitializeEngine();
  // Ends job processing for good and frees the loaded data. 0.
  int ReleaseVolumeData();

  // The viewer's camera (point of interest, eye, up; the slice volume's voxel frame) brought into
  // the engine frame and the ray caster's view values. 0.
  int SetViewPoint(const CVector3D<double>& poi, const CVector3D<double>& eye, const CVector3D<double>& up);
  // Compiles the head model into display list base+0, once. 0.
  int SetOrientationIndicator(const CRavoHumanHead* pModel);
  int SetShowMarkFlags(std::uint32_t uiMarkFlags);
  // Planes: six doubles each (normal, then a point), in the slice volume's voxels. 0.
  int SetCuttingPlanes(int iCount, const double* pdPlanes, int iCuttingPlaneIsCt);
  // Cylinders: seven doubles each (radius, axis direction, a point of the axis); only the first
  // is kept. 0.
  int SetCylinders(int iCount, const double* pdCylinders);

  // ---- volume load ----
  // Queues the load job; its name ("LoadVolume_" + the path in Shift_JIS) into rstrThreadId. 0.
  int LoadVolume(const std::wstring& rwstrFullPathNameVolume, int iFilterType, int iBinning, int iRadius,
                 int iFilterTypeForRavo, int iBinningForRavo, int iRadiusForRavo, const std::string& rstrComments,
                 const std::string& rstrInitialLutXml, std::string& rstrThreadId,
                 const std::string& strEncodedMetaData);
  // The job: runs the load and raises "OnLoadVolumeFinished". 0; -1 without a record.
  int InsiderLoadVolume(ThreadQueueParam* pvParams);
  // The load proper: file choice, binning, reads, holder and render state. 0 or -1.
  int InsiderLoadVolume2(CLoadVolumeParams* pParams);

  // What the load-finished event reports of the slice volume's values.
  void GetVolumeInfo(CRavoVolumeInfo& info);
  // Hounsfield coefficients of stored values turned into those of the file's values. 0; -1 while
  // no volume is loaded (the outputs are then left as they are).
  int ConvertS2HuToV2HuCoeffitients(double dS2HuSlope, double dS2HuIntercept, double& rdV2HuSlope,
                                    double& rdV2HuIntercept);
  // The XML text of the list of initial volumes of interest. 0.
  int GetInitialLutText(std::string& rstrText) const;
  bool IsVolumeLoaded() const { return m_bVolumeLoaded.load(); }

  // ---- cumulative histogram ----
  // Queues the histogram job; its name into rstrJobName. 0.
  int MakeCumulativeFrequencyTable(std::string& rstrJobName, const std::string& strEncodedMetaData);
  // The job: the table of the loaded slice volume and "OnMakeCumulativeFrequencyTableFinished".
  // 0 when the table was made, -1 otherwise.
  int InsiderMakeCumulativeFrequencyTable(ThreadQueueParam* pvParams);
  // Counts of samples at or below each grey level 0..7999 (samples clamped into that range);
  // null without samples.
  static std::unique_ptr<CArray1D<std::uint64_t>> GetpNewCumulativeFrequencyTable(const short* psSamples,
                                                                                 long long llCount);

  // ---- automatic grey window ----
  // Method 4 and 3 take the ratio pair (pivot, then width ratio or lower-boundary threshold);
  // any other method is the classic one. 0; -1 without a loaded volume or without the pair.
  int AutomaticGrayscaleAdjust(float& rfWindowCenter, float& rfWindowWidth, int iMethod, const float* pfRatios);
  int AutomaticGrayscaleAdjustMethod4(float& rfWindowCenter, float& rfWindowWidth, float fAutoGsPivotRatio,
                                      float fAutoGsWindowLowerBoundaryThreshold);
  int AutomaticGrayscaleAdjustMethod3(float& rfWindowCenter, float& rfWindowWidth, float fAutoGsPivotRatio,
                                      float fAutoGsWidthRatio);
  int AutomaticGrayscaleAdjustInFullClassicMethod(float& rfWindowCenter, float& rfWindowWidth);

  // The main colour and opacity table (entries 0..7999) from 8000 colours (red in bits 16-23,
  // green 8-15, blue 0-7) and 8000 opacities; a step of the table version. 0.
  int SetLut(const std::uint32_t* argbClut, const double* dAlpha);
  // Marking set iSet (0 to 6): entries 30000 + 256 iSet .. + 255. 0; -1 for another set.
  int SetLUTForMarking(int iSet, const std::uint32_t* argbClut, const double* adAlpha);

  // Defaults of the ray caster's record after a load, and its default view point.
  void SetSampleParameter();
  void SetSampleViewPoint();
  // The first look-up table of a load: a volume of interest derived from the volume's statistics
  // and the request's description goes to the front of the initial list; the current table gets
  // entries 0..7999 from that list and the fixed label colours at 30000..30510.
  void SetupInitialLut(const CInitialLutDescription& description);

  // ---- slice images (RavoEngineSlice.cpp) ----
  // Binning, thickness and imaging area of slice image type 2, 4 or 8; other types change
  // nothing. 0.
  int SetSliceParameters(std::uint32_t uiImageType, std::uint32_t uiBinning, double dmmThickness,
                         double dImagingAreaWidth, double dImagingAreaHeight);
  // Queues a slice job of image type 4 ("RenderSlice_<n>" into rstrThreadId). 0; -1 without a
  // loaded volume.
  int RenderSlice_Async(std::uint32_t uiBinning, double dmmThickness, double dImagingAreaWidth,
                        double dImagingAreaHeight, int ipixImageWidth, int ipixImageHeight,
                        const CVector3D<double>& rv3ddNormal, const CVector3D<double>& rv3ddVertical,
                        const CVector3D<double>& rv3ddImageCenter, int iInterpolationType,
                        std::uint32_t uiAddSliceMarking, std::string& rstrThreadId, const std::string& strBinaryPart);
  // Renders on the calling thread into the engine's result buffer, valid until the next call. 0;
  // -1 without a loaded volume or when the image cannot be held.
  int RenderSlice_Sync(std::uint32_t uiBinning, double dmmThickness, double dImagingAreaWidth,
                       double dImagingAreaHeight, int ipixImageWidth, int ipixImageHeight,
                       const CVector3D<double>& rv3ddNormal, const CVector3D<double>& rv3ddVertical,
                       const CVector3D<double>& rv3ddImageCenter, int iInterpolationType,
                       std::uint32_t uiAddSliceMarking, unsigned char*& rpucImage, int& riWidth, int& riHeight,
                       int& riBytePerPixel, std::uint32_t& rulElapsedTime);
  // The slice job: renders and raises "OnRenderingFinished". 0 after a render, -1 when it did not.
  int InsiderRenderSlice2(ThreadQueueParam* pvParam);
  // The 16-bit slice image of a section, and the 8-bit marking image of the same plane sampled
  // from the airway mask (all 0 without one). The caller holds the render lock, at least shared. 0.
  int RenderCrossSectionImage2(CArray2D<unsigned short>& rImage, CCrossSection& rSection, int einterpolateType,
                               const std::atomic<std::int32_t>* piStopFlag, std::uint32_t uiSerialNumber);
  int RenderCrossSectionImage(CArray2D<unsigned char>& rImage, CCrossSection& rSection,
                              const std::atomic<std::int32_t>* piStopFlag, std::uint32_t uiSerialNumber);
  // Takes back the newest edit step of the slice volume (separate volumes only).
  void UndoSliceVolumeEdit();

  // ---- panorama (RavoEnginePanorama.cpp) ----
  // Queue a panorama job ("RenderPanorama_<n>" into rstrThreadId; arch in millimetres of the
  // viewer's volume frame). 0; -1, nothing queued and no name, when the arch has fewer than two
  // control points.
  int RenderPanorama(const std::string& rstrEncodedArch, double dUpX, double dUpY, double dUpZ, double dmmImageHeight,
                     double dmmThickness, int ipixelImageWidth, std::string& rstrThreadId,
                     const std::string& strBinaryPart);
  int RenderPanorama2(const CRenderPanoramaParams& rParams, std::string& rstrThreadId);
  // The jobs: 0 after a render, -1 when they did not render (no stop flag, stopped before the
  // start, no volume, an arch of fewer than two points or of length 0). Columns run on the Debug
  // value iThreadCountForSlice (default: the engine's worker count); the image does not depend on
  // it. A column whose slab direction cannot be formed (up along the arch) stays 0.
  int InsiderRenderPanorama(ThreadQueueParam* pvParam);
  int InsiderRenderPanorama2(ThreadQueueParam* pvParam);
  int CommonInsiderRenderPanorama(const CCardinalSpline3D& rArch, CVector3D<double> v3ddUp, double dmmImageHeight,
                                  double dmmThickness, int ipixelImageWidth, const std::string& strThreadId,
                                  const std::string& strBinaryPart, const std::atomic<std::int32_t>* piStopFlag);

  // ---- volume rendering (RavoEngineRavo.cpp) ----
  // The ray caster's per-render values: worker count (Debug iThreadCountForRavo), resolution,
  // buffers, holder, camera; starts a distance-table build when the table is behind the colour
  // setting (only once the holder's ray volume is built: its first cast clamps the voxels). Takes
  // the render lock for a moment: never call it holding that lock.
  void SetupRavoParams();
  // Queues the jobs of uiFlags (kImageType* bits): X, Y, Z slices, then the volume, all named with
  // one number; rstrJobName gets the last name. -1 when the volume was asked for without an
  // installed volume (slices already queued), else 0.
  int RenderImages(std::uint32_t uiFlags, std::string& rstrJobName, const std::string& rstrText);
  // The grey window an average-intensity cast (method 3) maps its means with: level - width / 4
  // and width / 8 of the window set (signed width: negative for an inverted grey scale; integer
  // divisions toward zero). Other methods keep the window. Every volume render and every movie
  // frame takes its window through this.
  static void NarrowAverageIntensityWindow(TeskRavoParam& p);
  // The ray-cast resolution for an output of winSize: iHighResolution halved while it is at least
  // twice the larger side, never below 16.
  static int ReducedResolution(int iHighResolution, CIntPair winSize);
  // One ray cast of p by the holder; the caller holds m_lockRender. The distance table is used
  // only when it is complete and no build rewrites it meanwhile. 5 without a holder volume, -1
  // without a ray volume, else 0.
  int CastRays(TeskRavoParam& p);

  // ---- volume render job and compositing (RavoEngineRavoJob.cpp) ----
  // The job of RenderImages: composes the image and raises "OnRenderingFinished". -1 without a
  // record, else 0.
  int InsiderRenderRavo2(ThreadQueueParam* pvParam);
  // Composes the job's image into the off-screen target (the caller holds the OpenGL mutex):
  // a ray cast when IsNecessaryRavoImageUpdated, then the two OpenGL passes. rpucPixels is the
  // target's memory, winSize pixels bottom-up BGRA, valid until the target is drawn or resized
  // again. -1 (nothing drawn) when the job was stopped on entry, without image buffers or without
  // an OpenGL target.
  int InsiderRenderRavo3(CVolumeRendererThreadParams& job, int& riWidth, int& riHeight, unsigned char*& rpucPixels,
                         std::uint32_t uiSerial);
  // Whether p differs from the last ray cast's parameters (or a sculpt, or the lighting weight,
  // came in between) so that the ray caster must run again. Logs the comparison.
  bool IsNecessaryRavoImageUpdated(const TeskRavoParam& p);
  // The job's copies of the camera, the ray caster's record and the overlays, and its pointers to
  // the engine's implants, cuboids and tubes.
  void FillVolumeJob(CVolumeRendererThreadParams& job);
  // Renders the engine's current settings on the calling thread (holding the OpenGL mutex);
  // rpucImage is a copy of the image made under that mutex (bottom-up BGRA), owned by the engine
  // and valid until the next synchronous volume render; queued jobs do not touch it.
  // 0; -1 (no image) when the OpenGL mutex could not be taken or nothing could be composed.
  std::uint32_t RenderRavo_Sync(unsigned char*& rpucImage, int& riWidth, int& riHeight, int& riBytePerPixel,
                                std::uint32_t& rulElapsedTime);

  // ---- scene objects (RavoEngineScene.cpp) ----
  // Implants, cuboids and tubes (each skipped when null) drawn with the view rotation adM
  // (column-major) and the scene translation of the viewpoint on top of the current model-view;
  // object coordinates are millimetres of the rendering volume's axes. Each registry entry is
  // drawn under its reader lock; an implant's handle mode 0 becomes 2. The caller holds the
  // OpenGL mutex with the context current; matrices and attributes come back as they were.
  void Draw3DObjects(const CImplantRegistry* pImplants, const CCuboidArray* pCuboids, const CTubeRegistry* pTubes,
                     const double adM[16], const CSampleDataGeometry& viewpoint);
  // The XYZ-plane indicator when its flag is set: the volume's outline and the three translucent
  // planes through the cursor, their twelve rectangles back to front from the eye (axes without a
  // plane between them, parallel or zero: the outline only). The current model-view holds the view
  // rotation and the scene translation already.
  void DrawXyzPlanes(const CRavoOverlaySettings& overlay, const CSampleDataGeometry& viewpoint);
  // The head model in the corner of the overlay's position (1 lower left, 2 lower right, 3 upper
  // left, 4 upper right, any other non-zero value lower left; 0 nothing), turned by adM and lit
  // in the indicator colour, over a cleared depth buffer.
  void DrawOrientationIndicator(const CRavoOverlaySettings& overlay, const double adM[16]);
  // The volume whose voxels are the scene's unit: the separate rendering volume, or the loaded one.
  const CVolumeShort<>& RenderingVolume() const;

  CImplantRegistry m_implants;
  CTubeRegistry m_tubes;
  CCuboidArray m_cuboids;  // written under the OpenGL mutex

  // ---- implants, tubes and cuboids (RavoEngineImplant.cpp) ----
  // Writers run on the caller's thread while a render job may draw. Display lists are compiled and
  // deleted, and registry keys inserted or erased, under the OpenGL mutex (the render walks the
  // maps holding it); entries are changed under their writer locks.
  //
  // A new implant from its element text (CImplant: placement, display switch, handle mode and
  // handle cylinder, the model axes v3dtfMainAxis and v3dtfSubAxis, defaults 1,0,0 and 0,1,0)
  // and the binary STL model (ullLength bytes at pData; none when the data are shorter than the
  // count at byte 80 promises: the implant is then registered without facets). The model axes size
  // the bounding volumes and the handle; zero or parallel axes fall back to 1,0,0 and 0,1,0. 0; -1
  // when the implant could not be entered.
  std::int32_t LoadImplant(const std::string& rstrImplantId, std::uint64_t ullLength, const unsigned char* pData,
                           const std::string& rimplant);
  // Enters pImplant under the identifier (replacing an entry of the same identifier, its list and
  // implant deleted first) with a display list of its facets: the first name at base+7 or above
  // that is not a list yet, 0 without a list block or a current context. 0; -1 for a null implant.
  std::int32_t InsiderLoadImplant(const std::string& rstrImplantId, std::unique_ptr<CImplant> pImplant);
  // Removes one implant, or every implant for the empty identifier. 0; -1 when a non-empty
  // identifier is not registered (nothing changes).
  std::int32_t UnloadImplant(const std::string& rstrImplantId);
  // Re-reads a registered implant from its element text (placement, colour, handle; facets and
  // list stay) and shows it: 0, -1 when not registered. The empty identifier hides every implant
  // (text unread): 0.
  std::int32_t SetImplant(const std::string& rstrImplantId, const std::string& rstrText);
  // Copies placement, colour, show flag, model axes, handle cylinder and handle mode of each record
  // onto the registered implant of its identifier and shows it, in order. 0; -1 for a null list or
  // at the first unknown identifier (later records not applied).
  std::int32_t SetImplant2(const std::vector<ImplantPlacementRecord>* pvImplants);
  // Enters or updates a tube from its element text. A registered tube with the same control
  // points, radii and colours is only shown again (no copy, no rebuild); otherwise the read tube
  // replaces it and is rebuilt. 0.
  std::int32_t SetTube(const std::string& rstrTubeId, const std::string& rstrTube);
  // Enters the tubes "Tube_0", "Tube_1", ... from the list, each copied and rebuilt. 0; -1 for a
  // null list.
  std::int32_t SetTube2(const std::vector<CTube2>* pvTubes);
  // Clears the in-use flag and the mesh's show flag of every tube. 0.
  std::int32_t HideAllTubes();
  // Deletes every tube. Only while no render job runs. 0.
  std::int32_t ClearTubes();
  // Reads a cuboid element into slot uiCuboidId and counts it. 0; -1 (nothing changes) for a slot
  // of 10 or more or when ten cuboids are counted.
  std::int32_t SetCuboid(std::uint32_t uiCuboidId, const std::string& rstrCuboid);
  // Count 0 (slots kept). 0.
  std::int32_t ClearCuboids();
  // The count set to 0, then the list copied into slots 0, 1, ... when it holds 1 to 10 cuboids;
  // a longer list leaves none.
  void CopyCuboids(const std::vector<CCuboid<double>>& vecCuboids);
  // Whether two tubes have the same control points and radii (compared exactly).
  static bool IsSameTube(const CTube2& a, const CTube2& b);

  // ---- picking and sculpting (RavoEngineSculpt.cpp) ----
  // Points are millimetres in the caller's frame: origin at the first voxel, axes those of the
  // volume before its rotation. The three take the render lock for their work; carving and its
  // undo first wait for a running distance-table build, which reads the voxels.
  //
  // Casts the one ray of the window point (each co-ordinate clamped to -1..1) with the current
  // ray-casting state: the first surface point and the rendering volume's sample there. 0 after a
  // pick; without a surface the point is -99999999 on all three axes and the sample 0. -1, and
  // the outputs untouched, without a volume.
  int PickPoint(double dcannonX, double dcannonY, CVector3D<double>& rv3ddPoint, short& rsVoxelValue);
  // Carves (or, with m_bEnableMarking, marks in the holder only) the voxels within the radius of
  // the centre: iSculptType 0 a cube of side 2r + 1, else a ball; r = radius / X voxel size
  // rounded half to even, per volume. With separate volumes the slice volume is carved too
  // (EraseSlice). Sets m_bMaskModified. 0; -1 without a volume.
  int SculptVolume(double dmctmmSculptCenterX, double dmctmmSculptCenterY, double dmctmmSculptCenterZ,
                   double dmmRadius, int iSculptType);
  // Carves the slice volume around v3ddPos (its own indices, truncated) to sNewValue, then smooths
  // the region grown by one voxel in place with a 5 x 5 x 5 Gaussian (sums in double, truncated);
  // offsets beyond the volume act on its faces. One step onto m_vecSliceVolumeUndo with every
  // voxel changed, in order. The caller holds the render lock.
  void EraseSlice(const double v3ddPos[3], int iRadius, short sNewValue, int iSculptType);
  // Takes back the newest carving of the holder and of the slice volume (UndoSliceVolumeEdit), or
  // all of them; with m_bEnableMarking the holder's markings instead. Sets m_bMaskModified. 0;
  // -1 without a volume.
  int UndoSculptVolume(bool bUndoAll);

  // ---- airway marking (RavoEngineAirway.cpp) ----
  // Queues the airway job ("MakeAirwayMarking_<performance counter>"): the box frame (point of
  // interest, right, fore, up), its six bounding points X0, X1, Y0, Y1, Z0, Z1 (mm along right,
  // fore, up), the marking levels and the metadata for the finished event. 0.
  int MakeAirwayMarking(const CVector3D<double>& v3ddmmPoi, const CVector3D<double>& v3ddRight,
                        const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp,
                        const std::vector<CVector3D<double>>& vecBoundingPoints, std::int32_t iLevelCountMarked,
                        double dmm2MarkMin, double dmm2MarkStep, const std::string& strMetaData);
  // The job: runs InsiderMakeAirwayMarking2 on a copy of the record and raises
  // "OnMakeAirwayMarkingFinished" with it. 0; -1 (no event) without a record.
  int InsiderMakeAirwayMarking(ThreadQueueParam* pvParams);
  // Segments, measures and paints the airway into the mark array, holding m_lockAirway throughout
  // and the render lock while it writes the cut planes, marks, mask, flags and table version. Fills
  // the record's results as far as it gets. 0; -1 on failure (no volume, not six bounding points,
  // no airway, no cross-section) or when asked to stop before the marking is painted.
  int InsiderMakeAirwayMarking2(CMakeAirwayMarkingParams* pParams);
  // Clears the mark array and brings the painted mask (slice volume bounds) into it at the rendering
  // volume's binning; the mask is kept as m_pAirwayMask. The caller holds the render lock.
  void TransferAirwayMask(const CArray3D<unsigned char>& mask);
  // Asks a running airway job to stop and waits until it has (an airway job holds m_lockAirway
  // while it runs and checks its abort flag between its steps), then frees the airway mask under
  // the render lock; m_uiMarkFlags and the ray caster's marking flag become m_bEnableMarking. The
  // mark array and the airway cutting planes stay. 0.
  int RemoveAirwayMarking();
  // The airway mask kept after a marking, with the slice volume's bounds; null when there is none.
  // It owns its voxels, or is a view of the mark array when both volumes share one binning. Read
  // and replaced under the render lock.
  std::unique_ptr<CArray3D<unsigned char>> m_pAirwayMask;
  std::timed_mutex m_lockAirway;  // held by an airway job for its whole run and by RemoveAirwayMarking
  std::mutex m_lockAirwayJobName;
  std::string m_strAirwayJobName;  // the job holding m_lockAirway; empty when none

  // ---- movie (RavoEngineMovie.cpp) ----
  // Queues the movie job ("CreateMovie_<performance counter>"): target file (empty: $TEMP, else the
  // system temporary folder, with "/RavoMovie.avi"), frames per second, length in seconds, frame
  // size (logged; the handler sets the image size), type (0 rotation about the XYZ indicator's
  // z axis from the start to the end angle in degrees, 1 a cut sweep along its y axis, other no
  // frames), dynamic cut (4: a cutting plane turning with the rotation) and the caller's data for
  // the finished event. riFrameCount = frames per second x length (32-bit product). 0.
  int CreateMovie(const std::wstring& wstrFilePath, std::int32_t iFramesPerSecond, std::int32_t isecMovieLength,
                  std::int32_t iFrameSize, std::int32_t iMovieType, double ddegreeAngleStart, double ddegreeAngleEnd,
                  std::uint32_t uiDynamicCut, std::int32_t& riFrameCount, std::string& rstrJobName,
                  const std::string& strCallerData);
  // The job: renders the frames into a hidden temporary file beside the target (each frame under
  // the OpenGL mutex), moves it onto the target and raises "OnCreatingMovieFinished" with a copy of
  // the record and one of the kMovie results; a failed movie leaves no temporary file. The frames
  // turn the record's own render state (the engine's camera, indicator and cutting planes are left
  // to the render commands); it ends as the last frame left it. A record without a render state is
  // refused like one for an engine without a volume. 0; -1 (no event) without a record.
  int InsiderCreateMovie(ThreadQueueParam* pvParams);
  // A copy of the volume-render state that the render commands have written (SetupRavoParams and
  // FillVolumeJob), for a movie record; on the thread that writes that state.
  std::shared_ptr<CVolumeRendererThreadParams> MovieRenderState();
  enum : std::uint32_t {
    kMovieDone = 0,
    kMovieAborted = 1,        // stopped between frames
    kMovieMoveFailed = 19,    // the finished file could not be moved onto the target
    kMovieWriteFailed = 29,   // the writer or a frame render failed (text in the event)
    kMovieNoTempFile = 82,    // no temporary file could be made in the target's folder (text in the event)
    kMovieRefused = 0xFFFFFFFFu,  // not initialised, no volume, or stopped before the start
  };

  const std::string& GetInstanceId() const { return m_strInstanceId; }
  bool IsInitialized() const { return m_bInitialized.load(); }

  // Processors the machine reports and the render thread count derived from them.
  static int DefaultThreadCount(int iProcessors);

  // ---- members, in the order they are set up ----
  std::string m_strInstanceId;
  int m_iLogChannel = -1;
  CRavoEMainWnd* m_pwnd = nullptr;
  int m_iDefaultThreadCount = 1;
  double m_dDefaultCastingStep = 1.0;
  double m_dDefaultCastingTerminationValue = 0.1f;
  int m_iHighResolution = 0;
  std::unique_ptr<plat::NamedMutex> m_pMutexOpenGL;
  std::wstring m_strMutexOpenGLName;
  int m_iCrossSectionTableSize = 0;
  Organ* m_pOrgan = nullptr;
  TeskRavoParam m_ravoparam;       // what the next volume render uses
  TeskRavoParam m_ravoRedrawParam;  // the last volume render's
  CRavoLutBank m_rgbSetting;
  CDistanceTable m_distTable;  // coarse block grid, its thread and the version it was built for
  VolumeView<unsigned char> m_distView;  // the ray caster's view of m_distTable's grid
  RenderBuffer m_drawBuffer;      // ray-cast colour, RGBA, 1024 x 1024
  RenderBuffer m_markDrawBuffer;  // colour of the marking pass
  RenderBuffer m_depthBuffer;     // ray-cast depth, floats
  RenderBuffer m_markDepthBuffer;
  std::vector<CRayCutPlane> m_vecAirwayPlanes;  // the airway's box faces, cut planes of the marking pass
  unsigned m_uiPlaceholderCounter = 0;          // renders without drawing (Debug dwNoRendering)
  std::atomic<bool> m_bMaskModified{false};  // a sculpt or undo since the last ray cast
  double m_dBlendingWeightLast = 0;          // the bank's blending weight at the last ray cast
  std::unique_ptr<unsigned char[]> m_pucScratch;  // the last synchronous slice image
  std::vector<unsigned char> m_vecSyncRavoImage;  // the last synchronous volume image
  static constexpr std::size_t kScratchBytes = 2097152;
  COpenGLDib m_oglDib;
  bool m_bUseSeparateVolumes = false;
  std::unique_ptr<CVolumeShort<>> m_pvssVolumeForSlice;
  CVolumeShort<>* m_pvssVolumeForRavo = nullptr;  // owned when m_bUseSeparateVolumes
  std::string m_strDataType;
  std::atomic<bool> m_bInitialized{false};
  const CRavoHumanHead* m_pOrientationIndicatorModel = nullptr;
  unsigned m_uiDisplayListBase = 0;
  unsigned m_ogllistId_Letters = 0;
  std::atomic<bool> m_bVolumeLoaded{false};
  CSampleDataGeometry m_sdp;
  CRavoOverlaySettings m_overlay;
  int m_aiSliceImageSize[3][2] = {{1, 1}, {1, 1}, {1, 1}};  // slices Y (type 4), X (type 2), Z (type 8)
  CCrossSection m_aCrossSection[4];                         // slices Y, X, Z and the panorama
  CProgressPercentage<CRavoEngine> m_progress0;  // volume load, histogram, slice volume
  CProgressPercentage<CRavoEngine> m_progress1;  // movie
  CProgressPercentage<CRavoEngine> m_progress2;  // airway
  int m_iDistanceTableSetting = 1;
  bool m_bDrawOutsideCylinder = true;
  // The render lock: ray casts, look-up-table changes, picks, sculpting and the airway job's state
  // changes take it exclusively; slice and panorama renders take it shared while they read the
  // voxels and the airway mask.
  std::shared_mutex m_lockRender;
  std::uint32_t m_uiMarkFlags = 1;
  bool m_bEnableMarking = false;
  int m_iBinning = 1;        // binning of the slice volume
  int m_iBinningForRavo = 1;  // binning of the rendering volume
  bool m_bDistanceTableOff = false;  // the last load could not size the block grid
  CMultiVOI m_initialVois;  // one entry per load, newest first
  std::atomic<std::uint32_t> m_ulRenderStartTime{0};  // timeGetTime() when the last render job started
  std::vector<SculptStep> m_vecSliceVolumeUndo;        // edit steps of the slice volume, newest last
  static constexpr int kCtTableEntries = 8000;
  static constexpr float kInitialOpacityFactor = 1.0f;

  // Cutting planes and the clipping cylinder of the volume render.
  bool m_bCuttingPlanesSet = false;
  CClipCylinder m_clipCylinder;

 private:
  // The ray cast of a volume render under the render lock (two casts mixed for the marking
  // method 6), its record kept as the last one, the depth turned into window depth.
  void RayStage(TeskRavoParam& p, CSmartLog_& log);
  // Serial number, milliseconds and resolution printed in the image's upper left.
  void StampRenderInfo(std::uint32_t uiSerial, int iHighResolution);
  // The ray-cast colour square as a 24-bit bitmap "EngineOutput%05d.bmp" in the debug folder.
  static void SaveEngineOutput(const TeskRavoParam& p);
  // The dual-peak test of method 4 over the grey range: true when the histogram is bimodal, with
  // the modes of the lower and the upper class.
  bool DualPeakModes(short asMode[2], CSmartLog_& log);
  // The frames of a movie into the writer, turning the camera, indicator and cutting planes of
  // the movie's own render state; the result (0 or kMovieAborted). Throws a std::string when a
  // frame cannot be rendered or written.
  std::uint32_t WriteMovieFrames(const CCreateMovieParams& params, CVolumeRendererThreadParams& state,
                                 CAviOutput& avi, CSmartLog_& log);
  // One frame of that state rendered under the OpenGL mutex and appended.
  void WriteMovieFrame(const CVolumeRendererThreadParams& state, CAviOutput& avi, CSmartLog_& log);
  // Frees the holder, a separate rendering volume and the block grid; clears the loaded flag.
  void ReleaseLoadedVolume();
  void BuildDisplayLists();
  void BuildLetters();
};

// The slice image size pair of an image type (2, 4 or 8); null for any other type.
int* SliceImageSize(CRavoEngine& engine, std::uint32_t uiType);
