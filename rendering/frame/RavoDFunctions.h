// The command handlers of the call protocol: one member function per command, named like the
// command, taking the parameter text and returning the reply text. The object lives in the
// application object; handlers run on the caller's thread.
#pragma once
#include <cstdint>
#include <string>

#include "geometry/Vector3D.h"

class CRavoDFunctions {
 public:
  // Log channel: the one registered under "RavoD" (none yet while the library starts, so -1);
  // the two XML switches are bits 0 and 1 of "dwLogXmlArgs" under the library's Debug key.
  CRavoDFunctions();
  CRavoDFunctions(const CRavoDFunctions&) = delete;
  CRavoDFunctions& operator=(const CRavoDFunctions&) = delete;

  // "InitEngine": makes and initialises an engine; replies with its identifier, the library's
  // version values and the engine limits.
  std::string InitEngine(const std::string& rstrParam);
  // "ReleaseVolume": ends the engine's job processing for good and frees its data.
  std::string ReleaseVolume(const std::string& rstrParam);
  // "FinalizeEngine": deletes the engine; 0 whether or not it existed.
  std::string FinalizeEngine(const std::string& rstrParam);
  // "LoadVolume": queues the engine's load job; replies with its name.
  std::string LoadVolume(const std::string& rstrParam);
  // "ConvertS2HuToV2HuCoeffitients": Hounsfield coefficients of stored values to those of the
  // volume file's values.
  std::string ConvertS2HuToV2HuCoeffitients(const std::string& rstrParam);
  // "MakeCumulativeFrequencyTable": queues the histogram job; replies with its name.
  std::string MakeCumulativeFrequencyTable(const std::string& rstrParam);
  // "MakeAirwayMarking": queues the engine's airway job; replies with its result only (the job's
  // name comes with its events).
  std::string MakeAirwayMarking(const std::string& rstrParam);
  // "RemoveAirwayMarking": frees the engine's airway mask and resets its mark flags; empty reply.
  std::string RemoveAirwayMarking(const std::string& rstrParam);
  // "CreateMovie": the movie request and the volume-render state written onto the engine, the
  // volume image sized to the frame; queues the movie job and replies with its name.
  std::string CreateMovie(const std::string& rstrParam);
  // "AutomaticGrayscaleAdjust": a grey window for the loaded volume, in the reply.
  std::string AutomaticGrayscaleAdjust(const std::string& rstrParam);
  // "SetLut", "SetLUTForMarking": colour and opacity tables of the ray caster from the request's
  // second string.
  std::string SetLut(const std::string& rstrParam);
  std::string SetLUTForMarking(const std::string& rstrParam);
  // "CancelJob": removes a queued job or asks the running one to stop, by name.
  std::string CancelJob(const std::string& rstrParam);
  // "RenderSlice" (node tree), "RenderSlice2" (record): one slice image, rendered at once or as a
  // job.
  std::string RenderSlice(const std::string& rstrParam);
  std::string RenderSlice2(const std::string& rstrParam);
  // Their shared tail: the view point, then the synchronous render and its reply (image address
  // and sizes) or the queued job and its name. strBinaryPart is the caller's data in saver form.
  std::string CommonRenderSlice(const std::string& strInstanceId, bool bIsAsync, const CVector3D<double>& v3ddNormal,
                                const CVector3D<double>& v3ddVertical, const CVector3D<double>& v3ddImageCenter,
                                int iWidth, int iHeight, std::uint32_t uiBinning, double dmmThickness,
                                double dImagingAreaWidth, double dImagingAreaHeight, int iInterpolationType,
                                std::uint32_t uiAddSliceMarking, const std::string& strUID,
                                const std::string& strBinaryPart);
  // "RenderImage" (node tree), "RenderRavo" (record): the render state written onto the engine,
  // then the volume image (type 1) or, for "RenderImage" only, the slice images X, Y, Z (types 2,
  // 4, 8), rendered at once or queued. A camera without a direction or an up vector is refused.
  std::string RenderImage(const std::string& rstrParam);
  std::string RenderRavo(const std::string& rstrParam);
  // Their shared tail: image size and view point, then the synchronous render and its reply
  // (image address and sizes, strBinaryPart back as the third string) or the queued jobs and the
  // last job's name. strBinaryPart is the caller's data in saver form.
  std::string CommonRenderImage(const std::string& strInstanceId, bool bIsAsync, std::uint32_t uiImageType,
                                int iWidth, int iHeight, const CVector3D<double>& v3ddPoi,
                                const CVector3D<double>& v3ddEye, const CVector3D<double>& v3ddUp,
                                const std::string& strBinaryPart);
  // "RenderPanorama" (node tree), "RenderPanorama2" (record): queue a panorama job.
  std::string RenderPanorama(const std::string& rstrParam);
  std::string RenderPanorama2(const std::string& rstrParam);
  // "PickPoint" (node tree), "PickPoint2" (record): the camera and ray-casting state written onto
  // the engine, then the first surface point under a window point and its sample, in the reply.
  std::string PickPoint(const std::string& rstrParam);
  std::string PickPoint2(const std::string& rstrParam);
  // "SculptVolume": carves a ball or cube around a point; "UndoSculptVolume": takes back the last
  // carving or all of them.
  std::string SculptVolume(const std::string& rstrParam);
  std::string UndoSculptVolume(const std::string& rstrParam);
  // "LoadImplant": an implant from its element and the binary STL of the second string, entered
  // in the engine's registry; "UnloadImplant": one implant, or all for an empty identifier.
  std::string LoadImplant(const std::string& rstrParam);
  std::string UnloadImplant(const std::string& rstrParam);

  bool m_bLogIncomingXml = false;  // log every parameter XML
  bool m_bLogReplyXml = false;     // log every reply XML
  int m_iLogChannel = -1;          // channel of the handlers' log scopes
};
