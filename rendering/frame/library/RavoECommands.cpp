// The commands of libRavoE.so, entered in the protocol's order: InitEngine, LoadVolume,
// ReleaseVolume, RenderImage, FinalizeEngine, RenderRavo, RenderSlice, RenderSlice2,
// MakeCumulativeFrequencyTable, AutomaticGrayscaleAdjust, CancelJob, SetLut, SetLUTForMarking,
// LoadImplant, UnloadImplant, MakeAirwayMarking, RemoveAirwayMarking, CreateMovie, PickPoint,
// PickPoint2, SculptVolume, UndoSculptVolume, RenderPanorama, RenderPanorama2,
// ConvertS2HuToV2HuCoeffitients. Each is one line, table.Add("Name", &CRavoDFunctions::Name);
// a command whose handler the library does not hold yet stays out and answers like an unknown
// name. The library's main window is the engine's.
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/frame/CommandTable.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"

void FillRavoCommandTable(CRavoCommandTable& table) {
  table.Add("InitEngine", &CRavoDFunctions::InitEngine);
  table.Add("LoadVolume", &CRavoDFunctions::LoadVolume);
  table.Add("ReleaseVolume", &CRavoDFunctions::ReleaseVolume);
  table.Add("RenderImage", &CRavoDFunctions::RenderImage);
  table.Add("FinalizeEngine", &CRavoDFunctions::FinalizeEngine);
  table.Add("RenderRavo", &CRavoDFunctions::RenderRavo);
  table.Add("RenderSlice", &CRavoDFunctions::RenderSlice);
  table.Add("RenderSlice2", &CRavoDFunctions::RenderSlice2);
  table.Add("MakeCumulativeFrequencyTable", &CRavoDFunctions::MakeCumulativeFrequencyTable);
  table.Add("AutomaticGrayscaleAdjust", &CRavoDFunctions::AutomaticGrayscaleAdjust);
  table.Add("CancelJob", &CRavoDFunctions::CancelJob);
  table.Add("MakeAirwayMarking", &CRavoDFunctions::MakeAirwayMarking);
  table.Add("RemoveAirwayMarking", &CRavoDFunctions::RemoveAirwayMarking);
  table.Add("CreateMovie", &CRavoDFunctions::CreateMovie);
  table.Add("SetLut", &CRavoDFunctions::SetLut);
  table.Add("SetLUTForMarking", &CRavoDFunctions::SetLUTForMarking);
  table.Add("LoadImplant", &CRavoDFunctions::LoadImplant);
  table.Add("UnloadImplant", &CRavoDFunctions::UnloadImplant);
  table.Add("PickPoint", &CRavoDFunctions::PickPoint);
  table.Add("PickPoint2", &CRavoDFunctions::PickPoint2);
  table.Add("SculptVolume", &CRavoDFunctions::SculptVolume);
  table.Add("UndoSculptVolume", &CRavoDFunctions::UndoSculptVolume);
  table.Add("RenderPanorama", &CRavoDFunctions::RenderPanorama);
  table.Add("RenderPanorama2", &CRavoDFunctions::RenderPanorama2);
  table.Add("ConvertS2HuToV2HuCoeffitients", &CRavoDFunctions::ConvertS2HuToV2HuCoeffitients);
}

std::unique_ptr<CWndObject> CreateRavoEMainWnd() { return CRavoEMainWnd::Create(); }
