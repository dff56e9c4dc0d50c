// The commands "RenderPanorama" and "RenderPanorama2". (Placeholder until the panorama work lands.)
#include "rendering/frame/RavoDFunctions.h"

std::string CRavoDFunctions::RenderPanorama(const std::string&) { return {}; }
std::string CRavoDFunctions::RenderPanorama2(const std::string&) { return {}; }
