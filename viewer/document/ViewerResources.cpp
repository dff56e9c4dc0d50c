#include "viewer/document/ViewerResources.h"

#include "rendering/frame/RavoEResources.h"

std::string_view FindViewerResource(std::string_view type, int id) {
  // The mesh is linked in once, with the rendering library's resources.
  if (id == kHumanHeadStlResourceId) return FindRavoEResource(type, kRavoEHumanHeadStlId);
  return {};
}
