// The airway views' DICOM series commands: the reslice dialog, the remembered choices, the series
// folders and the host's request.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/airway/AirwaySeriesServices.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

// String 495 is the text OnCreateSeries shows when a series folder cannot be made; the folder path
// takes the place of %1.
const plat::ui::NeutralTexts kSeriesTexts{{495, L"Failed to create\r\n%1"}};
constexpr const wchar_t* kGUIStateKey = L"SOFTWARE\\Halvex\\Orvella\\GUIState";
constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
// The order is X, Y, Z, separate. OnCreateSeries indexes its stored and chosen arrays the same
// way, so a name moved here would swap the remembered choices.
constexpr const wchar_t* kChoiceNames[4] = {L"iDicomSliceX", L"iDicomSliceY", L"iDicomSliceZ", L"iDicomSliceSeparate"};

// A series command: dialog mode, its axis (0 none, 'X', 'Y', 'Z'), axial, select, folders.
struct SeriesCommand {
  UINT nID;
  int nMode;
  wchar_t axis;
  // bAxial replaces the view's attitude with the default one, bSelect loads and stores the
  // remembered axis choices, and bFolders makes the command create the series folder before the
  // request.
  bool bAxial, bSelect, bFolders;
};
constexpr SeriesCommand kSeriesCommands[] = {
    {33371, 2, L'X', false, false, true}, {33372, 2, L'Y', false, false, true}, {33373, 2, L'Z', false, false, true},
    {33374, 2, L'Z', true, false, true},  {33375, 0, 0, false, true, true},      {33376, 3, L'X', false, false, false},
    {33377, 3, L'Y', false, false, false}, {33379, 3, L'Z', false, false, false}, {33378, 3, L'Z', true, false, false},
    {33380, 1, 0, false, true, false},
};
// Used for an id that is not in the table. It has no axis and no select flag, so X, Y and Z all
// start unticked in the dialog data.
constexpr SeriesCommand kOtherCommand{0, 3, 0, false, false, true};

// bUseClosestMatchedResliceParametersForDICOM, read once per process.
bool UseClosestThickness() {
  // The static is set on the first call, so a registry change made while the program runs has no
  // effect until the next start.
  static const bool bUse =
      CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey).ReadDWord(L"bUseClosestMatchedResliceParametersForDICOM", 1) != 0;
  return bUse;
}

void ShowMissing(const wchar_t* lpszWhat) {
  AfxMessageBox(plat::FormatText(L"The DICOM series cannot be made: %ls is not available.", lpszWhat), MB_ICONERROR);
}

// Whether the path lies strictly inside the base folder, compared lexically after normalising.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& base) {
  // The comparison goes by path components, not characters: with base D:\Out, the path D:\Outer
  // gives a relative path starting with ".." and is refused, D:\Out itself gives "." and is
  // refused, and D:\Out\a gives "a" and passes. Normalising first resolves any ".." inside the
  // path.
  const std::filesystem::path p = path.lexically_normal(), b = (base / "").lexically_normal();
  const std::filesystem::path relative = p.lexically_relative(b);
  return !base.empty() && !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

}  // namespace

CAirwaySeriesServices& AirwaySeriesServices() {
  static CAirwaySeriesServices services;
  return services;
}

LRESULT CAirwaySliceView::OnCreateSeries(WPARAM wParam) {
  // Returns 1 on each path, also after Cancel or a failure. The choices, the record and the
  // remembered folder are stored as soon as the dialog is accepted, before the folder and the host
  // request are tried.
  CSmartLog_ log(m_iLogChannel, L"%ls::OnCreateSeries(%u)", Axis().lpszClass, static_cast<unsigned>(wParam));
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return 1;
  const UINT nID = static_cast<UINT>(wParam);
  const auto* pFound = std::find_if(std::begin(kSeriesCommands), std::end(kSeriesCommands),
                                    [nID](const SeriesCommand& c) { return c.nID == nID; });
  const SeriesCommand& command = pFound != std::end(kSeriesCommands) ? *pFound : kOtherCommand;
  CAirwaySeriesServices& services = AirwaySeriesServices();
  if (!services.dialog) {
    ShowMissing(L"the reslice dialog");
    return 1;
  }

  // 1-2. The attitude and the lines handed on; the thickness to start from.
  CAirwayDicomRequest request;
  request.attitude = GetViewAttitude();
  // A command without an axis starts from the Z window's thickness.
  const double dStartThickness = ThicknessOf(command.axis == L'X' ? WND_X : command.axis == L'Y' ? WND_Y : WND_Z);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  // The axial series ignores how the view is turned: it uses the default attitude centred on the
  // volume, for example (256, 256, 200) for 512 x 512 x 400 voxels. The request holds its own
  // attitude, so the view's is not changed. The line positions stay at 0.
  if (command.bAxial) {
    request.attitude.SetDefault();
    request.attitude.bZFlipped = true;
    request.attitude.bXFlipped = false;
    request.attitude.v3dpoi = C3DVectorD(volume.m_dXLen / 2, volume.m_dYLen / 2, volume.m_dZLen / 2);
    request.b512 = Near(volume.m_dOriginalXLen, 512) || Near(volume.m_dOriginalXLen, 513) ? TRUE : FALSE;
  } else {
    if (m_pWndZ) request.zLines = m_pWndZ->GetLinePositions();
    if (m_pWndX) request.xLines = m_pWndX->GetLinePositions();
  }

  // 3-4. The dialog.
  CAirwaySeriesDialog dialog;
  dialog.pParent = AfxGetMainWnd();
  dialog.nMode = command.nMode;
  dialog.bX = command.axis == L'X', dialog.bY = command.axis == L'Y', dialog.bZ = command.axis == L'Z';
  int stored[4] = {0, 0, 0, 0};
  if (command.bSelect) {
    const CRegistryEx state(HKEY_CURRENT_USER, kGUIStateKey);
    for (int i = 0; i < 4; ++i) stored[i] = static_cast<int>(state.ReadDWord(kChoiceNames[i], 0));
    // Stored values 1 and 3 start ticked, 0 and 2 unticked. Values 2 and 3 are the fixed ones: the
    // write after the dialog skips them, so a stored 3 stays ticked at the next start whatever the
    // user chose this time.
    auto on = [](int value) { return value == 1 || value == 3 ? TRUE : FALSE; };
    dialog.bX = on(stored[0]), dialog.bY = on(stored[1]), dialog.bZ = on(stored[2]), dialog.bSeparate = on(stored[3]);
    dialog.pWndZ = m_pWndZ, dialog.pWndY = m_pWndY, dialog.pWndX = m_pWndX;
  }
  // The multiplier applies to command 33375 alone. With an extent of 153.6 mm (512 voxels of 0.3
  // mm) and a multiplier of 1.5 the dialog gets a range of 230.4 mm.
  const double dMultiplier = command.nID == 33375 ? services.dRangeMultiplier : 1.0;
  const double dExtent = std::max({volume.m_dXLen * volume.m_dVoxelSizeX, volume.m_dYLen * volume.m_dVoxelSizeY,
                                   volume.m_dZLen * volume.m_dVoxelSizeZ});
  dialog.dmmExtent = dExtent;
  dialog.dmmRange = dExtent * dMultiplier;
  // The dialog edits its own data member, so Cancel leaves the document's record as it was. The
  // pitch is set in a step of its own after CopyFrom, here and on the way back.
  dialog.data.CopyFrom(pDoc->GetZRKDResliceData());
  dialog.data.SetPitch(pDoc->GetZRKDResliceData().m_dPitch);
  if (UseClosestThickness()) {
    const double dClosest = CSeriesData::FindNearestValue(dialog.data.m_setThicknesses, dStartThickness);
    // A negative result leaves the thickness copied from the record.
    if (dClosest >= 0) dialog.data.SetThickness(dClosest);
  }
  if (!services.dialog(dialog)) return 1;

  // a. The choices, except the fixed ones.
  if (command.bSelect) {
    CRegistryEx state(HKEY_CURRENT_USER, kGUIStateKey, 1);
    const BOOL chosen[4] = {dialog.bX, dialog.bY, dialog.bZ, dialog.bSeparate};
    for (int i = 0; i < 4; ++i)
      if (stored[i] != 2 && stored[i] != 3) state.WriteInt(kChoiceNames[i], chosen[i] ? 1 : 0);
  }
  // b. The record and its folder.
  CZRKDResliceData& record = pDoc->GetZRKDResliceData();
  record.CopyFrom(dialog.data);
  record.SetPitch(dialog.data.m_dPitch);
  CRegistryEx(HKEY_CURRENT_USER, kSettingsKey, 1).WriteStringValue(L"strSliceFolder", record.m_strFolder);

  // c. The folders.
  const BOOL bSeparate = dialog.bSeparate;
  if (command.bFolders) {
    if (!services.dicomFolder) {
      ShowMissing(L"the DICOM folder pattern");
      return 1;
    }
    std::wstring pattern = services.strFolderFormat;
    // One series over several axes needs a place for the axis letters. The default pattern becomes
    // "{PATIENT.ID}_%Y%m%d%H%M%S_%1", and with X and Z ticked the suffix is "XZ". Separate series
    // keep an empty suffix, so no placeholder is added for them.
    if (pattern.find(L"%1") == std::wstring::npos && command.nID != 33374 && !bSeparate) pattern += L"_%1";
    std::wstring suffix;
    if (!bSeparate)
      for (const auto& [bOn, letter] : {std::pair{dialog.bX, L'X'}, {dialog.bY, L'Y'}, {dialog.bZ, L'Z'}})
        if (bOn) suffix += letter;
    const std::wstring folder = services.dicomFolder(*pDoc, pattern, record.m_strFolder, suffix);
    // With an error_code the filesystem calls report failure by their result instead of throwing.
    // The directory test comes first because create_directories returns false for a directory that
    // already exists.
    std::error_code error;
    const std::filesystem::path path(folder);
    // Patient texts in the pattern never lead out of the base folder.
    if (folder.empty() || !IsInside(path, std::filesystem::path(record.m_strFolder)) ||
        (!std::filesystem::is_directory(path, error) &&
                           !std::filesystem::create_directories(path, error))) {
      std::wstring text;
      AfxFormatString1(text, 495, folder.c_str());
      AfxMessageBox(text, MB_ICONERROR);
      return 1;
    }
  }

  // d. The request; e. the record back at its defaults.
  if (!services.dicomRequest) {
    ShowMissing(L"the host's reslice request");
    return 1;
  }
  request.strVolumeID = pDoc->m_szVolumeID;
  request.dInterval = record.m_dInterval;
  request.dThickness = record.m_dThickness;
  request.dPitch = record.m_dPitch;
  request.bFoldersPrepared = command.bFolders ? TRUE : FALSE;
  request.bOneSeries = bSeparate ? FALSE : TRUE;
  // Computed again from the volume, so it does not depend on what the dialog did with dmmRange.
  request.dmmMaxFOV = dExtent * dMultiplier;
  // Just the ticked axes receive a record; the others stay empty optionals, which is how the
  // request tells them apart.
  if (dialog.bX) request.x = record;
  if (dialog.bY) request.y = record;
  if (dialog.bZ) request.z = record;
  services.dicomRequest(*pDoc, request);
  // This must follow the request, whose interval, thickness, pitch and axis records are all taken
  // from this same record.
  record.LoadDefaults();
  return 1;
}
