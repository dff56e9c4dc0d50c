// The panorama jobs of an engine. (Placeholder bodies until the panorama work lands.)
#include "rendering/engine/RavoEngine.h"

int CRavoEngine::RenderPanorama(const std::string&, double, double, double, double, double, int, std::string&,
                                const std::string&) {
  return -1;
}
int CRavoEngine::RenderPanorama2(const CRenderPanoramaParams&, std::string&) { return -1; }
int CRavoEngine::InsiderRenderPanorama(ThreadQueueParam*) { return -1; }
int CRavoEngine::InsiderRenderPanorama2(ThreadQueueParam*) { return -1; }
int CRavoEngine::CommonInsiderRenderPanorama(const CCardinalSpline3D&, CVector3D<double>, double, double, int,
                                             const std::string&, const std::string&, const std::atomic<std::int32_t>*) {
  return -1;
}
