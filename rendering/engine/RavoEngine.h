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
#include <string>
#include <vector>

#include "geometry/Vector3D.h"
#include "rendering/engine/CuttingPlanes.h"
#include "rendering/engine/DistanceTable.h"
#include "rendering/engine/LoadVolumeEvent.h"
#include "rendering/engine/ProgressPercentage.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/frame/HumanHeadModel.h"
#include "rendering/render/CrossSection.h"
#include "rendering/render/Organ.h"
#include "rendering/render/OpenGLDib.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/TeskRavoParam.h"
#include "rendering/render/VolumeOfInterest.h"
#include "rendering/volume/Array1D.h"
#include "rendering/volume/VolumeShort.h"

namespace plat {
class NamedMutex;
}
class CRavoEMainWnd;
class CSmartLog_;
class Organ;
class CLoadVolumeParams;
class CRenderPanoramaParams;
class CCardinalSpline3D;
struct CInitialLutDescription;

// Overlay settings of the volume image: the XYZ-plane indicator and the orientation indicator.
struct CRavoOverlaySettings {
  CVector3D<double> v3ddPlaneCenter;
  CVector3D<double> v3ddPlaneAxisX;  // unit length
  CVector3D<double> v3ddPlaneAxisY;  // unit length
  double dPlaneAlpha = 0;
  std::int32_t iShowXyzPlanes = 0;
  std::int32_t iOrientationIndicator = 0;  // 0 off, 1 to 4 its place
  std::uint32_t crOrientationIndicatorColor = 0;
};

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
  // The 16-bit slice image of a section, and the 8-bit marking image of the same plane. 0.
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
  std::unique_ptr<unsigned char[]> m_pucScratch;  // the last synchronous slice image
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
  std::mutex m_lockLut;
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
  // The dual-peak test of method 4 over the grey range: true when the histogram is bimodal, with
  // the modes of the lower and the upper class.
  bool DualPeakModes(short asMode[2], CSmartLog_& log);
  // Frees the holder, a separate rendering volume and the block grid; clears the loaded flag.
  void ReleaseLoadedVolume();
  void BuildDisplayLists();
  void BuildLetters();
};

// The slice image size pair of an image type (2, 4 or 8); null for any other type.
int* SliceImageSize(CRavoEngine& engine, std::uint32_t uiType);
