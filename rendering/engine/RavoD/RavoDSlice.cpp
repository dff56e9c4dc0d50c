// The commands "RenderSlice" and "RenderSlice2". (Placeholder until the slice work lands.)
#include "rendering/frame/RavoDFunctions.h"

std::string CRavoDFunctions::RenderSlice(const std::string&) { return {}; }
std::string CRavoDFunctions::RenderSlice2(const std::string&) { return {}; }
