// The ray caster's parameter record: one per engine, filled by the commands and setters, copied
// into every volume render. Coordinates are in the ray caster's voxel space.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

class Organ;
class CRavoLutBank;
struct RenderBuffer;

// A cutting plane of the ray caster: a point and a normal, both ordered (z, x, y) in ray-caster
// voxels; enabled 1 active, 2 the normal has zero length.
struct CRayCutPlane {
  double point[3] = {0, 0, 0};
  double normal[3] = {0, 0, 0};
  std::int32_t enabled = 0;
};

struct CIntPair {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct TeskRavoParam {
  std::int32_t cpunum = 0;
  double renderingTimeEachThread[128] = {};
  double pos[3] = {0, 0, 0};
  double dir[3] = {0, 0, 0};
  double up[3] = {0, 0, 0};
  double outRotationCenter[3] = {0, 0, 0};
  double zoom = 0;
  CIntPair winSize;
  Organ* organ = nullptr;
  std::int32_t mode = 0;
  std::int32_t resolFlag = 0;
  double fovy = 0;
  double nearPlane = 0;
  double farPlane = 0;
  std::int32_t ravomarkingResult = 0;
  std::int32_t ravomarkingOpacityResult = 0;
  std::int32_t ravocuttingPlaneIsCT = 0;
  std::int32_t ravoobserveRegionDetection = 0;
  double ravorandom = 0;
  std::int32_t ravospecular = 0;
  std::int32_t ravolightAttn = 0;
  std::int32_t ravoskipMethod = 0;
  std::int32_t ravoctValInterpMethod = 0;  // rendering method
  std::int32_t ravoprojectionMethod = 0;
  std::int32_t ravoVOI = 0;
  std::int32_t ravoVOIBoneThd = 0;
  std::int32_t ravoVOIXS = 0, ravoVOIXE = 0, ravoVOIYS = 0, ravoVOIYE = 0, ravoVOIZS = 0, ravoVOIZE = 0;
  std::int32_t sliceChanged = 0;
  std::int32_t highResSize = 0;
  std::int32_t lowResSize = 0;
  std::int32_t endoscopyMaskFlag = 0;
  std::int32_t sliceWW = 0;  // grey window width, negative for an inverted window
  std::int32_t sliceWL = 0;  // grey window level
  double lightAttn1 = 0;
  double lightAttn2 = 0;
  double lightAttn3 = 0;
  double backGroundR = 0, backGroundG = 0, backGroundB = 0;
  double castingStep = 0;  // at least kMinCastingStep where a cast takes it
  double castingTerminationValue = 0;
  double aspectX = 0, aspectY = 0, aspectZ = 0;
  std::int32_t stopThreadA = 0;
  std::int32_t cpuNums = 0;
  CRavoLutBank* rgbSetting = nullptr;
  RenderBuffer* drawBuffer = nullptr;
  RenderBuffer* markDrawBuffer = nullptr;
  RenderBuffer* depthBuffer = nullptr;
  RenderBuffer* markDepthBuffer = nullptr;
  CIntPair actualDrawBufferSize;
  std::int32_t pickingFlag = 0;
  double pickIn[3] = {0, 0, 0};
  double pickOut[3] = {0, 0, 0};
  std::int32_t maskFlag[8] = {};
  std::int32_t maskFlagNum = 0;
  std::int32_t doRenderFlag = 0;
  const void* distData = nullptr;  // the distance table's grid view
  std::int32_t distDataReadyFlag = 0;
  std::vector<CRayCutPlane> vecArbPlates;
  std::int32_t arbPlateSelected = 0;
  double clipCylinderCenter[3] = {0, 0, 0};
  double clipCylinderAxis[3] = {0, 0, 0};
  double clipCylinderRadiusSq = 0;
  std::int32_t clipCylinderValue1 = 1;
  std::int32_t clipCylinderOn = 0;
  std::int32_t clipCylinderValue2 = 0;
  std::int32_t renderingModeFlag = 0;
  std::int32_t clearObservedRegion = 0;
  double ctImageVerticalWidth = 0;
  std::int32_t ctWindowLevel = 0;
  std::int32_t ctWindowWidth = 0;
  std::int32_t organNo = 0;
  // Set when the image resolution may have changed since the last render.
  std::int32_t resolutionChanged = 0;
  // The stop flag of the job that casts (null: none): once set, the average-intensity workers end
  // their rows and leave the rest of the picture as it was.
  const std::atomic<std::int32_t>* stopFlag = nullptr;
};

// The smallest casting step a cast takes (voxels): a hundred samples per voxel. A smaller step, or
// one that is not a number, would make a ray's samples countless (with a step below the last bit
// of the ray's parameter the ray never ends).
inline constexpr double kMinCastingStep = 0.01;
