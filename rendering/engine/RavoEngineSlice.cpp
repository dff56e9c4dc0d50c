// Slice images of an engine: settings, synchronous renders, slice jobs, the marking image and the
// undo of slice-volume edits. (Placeholder bodies until the slice work lands.)
#include "rendering/engine/RavoEngine.h"

int CRavoEngine::SetSliceParameters(std::uint32_t, std::uint32_t, double, double, double) { return 0; }
int CRavoEngine::RenderSlice_Async(std::uint32_t, double, double, double, int, int, const CVector3D<double>&,
                                   const CVector3D<double>&, const CVector3D<double>&, int, std::uint32_t,
                                   std::string&, const std::string&) {
  return -1;
}
int CRavoEngine::RenderSlice_Sync(std::uint32_t, double, double, double, int, int, const CVector3D<double>&,
                                  const CVector3D<double>&, const CVector3D<double>&, int, std::uint32_t,
                                  unsigned char*&, int&, int&, int&, std::uint32_t&) {
  return -1;
}
int CRavoEngine::InsiderRenderSlice2(ThreadQueueParam*) { return -1; }
int CRavoEngine::RenderCrossSectionImage2(CArray2D<unsigned short>&, CCrossSection&, int,
                                          const std::atomic<std::int32_t>*, std::uint32_t) {
  return 0;
}
int CRavoEngine::RenderCrossSectionImage(CArray2D<unsigned char>&, CCrossSection&, const std::atomic<std::int32_t>*,
                                         std::uint32_t) {
  return 0;
}
void CRavoEngine::UndoSliceVolumeEdit() {}
