/*
 * Holds three slab thicknesses and three volume margins on top of the base image record, and moves
 * them between the registry, the viewing-state element and the property grid. The link flag read
 * at construction steers these paths: when it is set, the Z thickness in m_dThickness is the
 * master, and X and Y are written and shown as copies of it. X and Y values from the setters or
 * the registry are raised to 0 and rounded with the voxel size of the viewer globals, so that size
 * must be current before they arrive. Registry loading and storing run the base first.
 */
#include "viewer/imagedata/XYZImageData.h"

#include <algorithm>

#include "foundation/Registry/RegistryEx.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/imagedata/ImageDataRows.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/imagedata/ImageDataXml.h"

namespace {

constexpr wchar_t kXYZKey[] = L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ";
constexpr wchar_t kRavoKey[] = L"SOFTWARE\\Halvex\\Ravo";

// Negative input becomes 0 before the rounding. The voxel size is fetched on every call, so values
// stored earlier are not rounded again when it changes.
double RoundToVoxels(double value) { return RoundThicknessValue(std::max(0.0, value), ViewerGlobals().GetVoxelSizeMM()); }

}  // namespace

CXYZImageData::CXYZImageData() {
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, kXYZKey);
  const CRegistryEx user(HKEY_CURRENT_USER, kXYZKey);
  // The machine value is passed as the default of the user read, so it counts when the user key
  // has no such value. A nonzero number is normalised to TRUE.
  m_bLinkThickness = user.ReadDWord(L"bLinkXYZThickness", machine.ReadDWord(L"bLinkXYZThickness", TRUE)) != 0 ? TRUE : FALSE;
}

// Leaves m_bLinkThickness as the constructor read it; the 1.0 of X and Y is set without voxel
// rounding.
void CXYZImageData::Initialize() {
  CImageData::Initialize();
  m_iLayoutMode = 0;
  m_dmmArtifactCorrectionTop = m_dmmArtifactCorrectionBottom = m_dmmArtifactCorrectionSide = 0;
  m_fThicknessX = m_fThicknessY = 1.0f;
}

double CXYZImageData::SetThickness(double value) {
  CImageData::SetThickness(value);
  // Copies m_dThickness and not the argument, so X and Y follow whatever value the base has kept.
  if (m_bLinkThickness) m_fThicknessX = m_fThicknessY = static_cast<float>(m_dThickness);
  return m_dThickness;
}

double CXYZImageData::SetThicknessX(double value) {
  // While linked, a change of X is a change of Z, and the result is the Z thickness. Callers
  // should go on with the returned value, since the stored one may differ from the argument.
  if (m_bLinkThickness) return SetThickness(value);
  m_fThicknessX = static_cast<float>(RoundToVoxels(value));
  return m_fThicknessX;
}

double CXYZImageData::SetThicknessY(double value) {
  if (m_bLinkThickness) return SetThickness(value);
  m_fThicknessY = static_cast<float>(RoundToVoxels(value));
  return m_fThicknessY;
}

void CXYZImageData::CopyFrom(const CAxialImageData& axial) {
  m_dScale = axial.GetScale();
  m_dThickness = axial.GetThickness();
  m_dInterval = axial.GetInterval();
  m_iRulerPosition = axial.GetRulerPosition();
  // X and Y take the axial thickness even when unlinked. Link flag, layout mode and margins stay
  // as they were.
  m_fThicknessX = m_fThicknessY = static_cast<float>(m_dThickness);
}

void CXYZImageData::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  CImageData::LoadRegistrySettings(hRoot, strSubKey);
  const CRegistryEx key(hRoot, strSubKey);
  // Without the key the margins derived from the second key below are skipped too.
  if (!key.IsOpen()) return;
  if (!m_bLinkThickness) {
    m_fThicknessY = static_cast<float>(RoundToVoxels(key.GetDouble(L"fThicknessY", m_fThicknessY)));
    m_fThicknessX = static_cast<float>(RoundToVoxels(key.GetDouble(L"fThicknessX", m_fThicknessX)));
  }
  const CRegistryEx ravo(HKEY_CURRENT_USER, kRavoKey);
  const int iBinning = ravo.ReadInt(L"iBinningVolumeSlice", 2);
  const struct {
    const wchar_t* enable;
    const wchar_t* thickness;
    double* pValue;
  } kSides[] = {
      {L"iArtifactCorrectionTop", L"iSurfaceThicknessTop", &m_dmmArtifactCorrectionTop},
      {L"iArtifactCorrectionBottom", L"iSurfaceThicknessBottom", &m_dmmArtifactCorrectionBottom},
      {L"iArtifactCorrectionSide", L"iSurfaceThicknessSide", &m_dmmArtifactCorrectionSide},
  };
  // A side that is switched on gets its margin from the integer thickness: 4 with a binning of 2
  // gives 4 * 0.125 * 2 = 1.0 mm. A side that is off keeps its present value.
  for (const auto& side : kSides)
    if (ravo.ReadInt(side.enable, 0) != 0) *side.pValue = ravo.ReadInt(side.thickness, 0) * 0.125 * iBinning;
  const struct {
    const wchar_t* name;
    double* pValue;
  } kMargins[] = {
      {L"dmmArtifactCorrectionTop", &m_dmmArtifactCorrectionTop},
      {L"dmmArtifactCorrectionBottom", &m_dmmArtifactCorrectionBottom},
      {L"dmmArtifactCorrectionSide", &m_dmmArtifactCorrectionSide},
  };
  // Must follow the loop above, whose results serve as defaults here: a derived 1.0 stays when the
  // name is missing, a stored 3.0 replaces it, and a stored -2.0 becomes 0.
  for (const auto& margin : kMargins) *margin.pValue = std::max(0.0, key.GetDouble(margin.name, *margin.pValue));
}

void CXYZImageData::StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const {
  CImageData::StoreRegistrySettings(hRoot, strSubKey);
  CRegistryEx key(hRoot, strSubKey, 1);
  key.WriteDouble(L"fThicknessY", m_bLinkThickness ? m_dThickness : m_fThicknessY);
  key.WriteDouble(L"fThicknessX", m_bLinkThickness ? m_dThickness : m_fThicknessX);
  key.WriteDouble(L"dmmArtifactCorrectionTop", m_dmmArtifactCorrectionTop);
  key.WriteDouble(L"dmmArtifactCorrectionBottom", m_dmmArtifactCorrectionBottom);
  key.WriteDouble(L"dmmArtifactCorrectionSide", m_dmmArtifactCorrectionSide);
}

// Takes the children in the order in which WriteXML adds them; keep both lists in step. The
// interval is in neither.
void CXYZImageData::ReadXML(const std::wstring& strText) {
  imagedataxml::CChildReader reader(strText);
  const double dVoxel = ViewerGlobals().GetVoxelSizeMM();
  m_dThickness = RoundThicknessValue(BoundedThickness(reader.NextDouble(L"fThickness")), dVoxel);
  m_fThicknessY = static_cast<float>(RoundThicknessValue(reader.NextDouble(L"fThicknessY"), dVoxel));
  m_fThicknessX = static_cast<float>(RoundThicknessValue(reader.NextDouble(L"fThicknessX"), dVoxel));
  // A linked record drops the X and Y just read, so an element written unlinked cannot leave them
  // different from Z.
  if (m_bLinkThickness) m_fThicknessX = m_fThicknessY = static_cast<float>(m_dThickness);
  m_dScale = BoundedScale(reader.NextDouble(L"fImageScale"));
  m_iRulerPosition = static_cast<int>(reader.NextInt(L"enumRulerPosition"));
  m_dmmArtifactCorrectionTop = reader.NextDouble(L"dmmArtifactCorrectionTop");
  m_dmmArtifactCorrectionBottom = reader.NextDouble(L"dmmArtifactCorrectionBottom");
  m_dmmArtifactCorrectionSide = reader.NextDouble(L"dmmArtifactCorrectionSide");
}

std::wstring CXYZImageData::WriteXML(const std::wstring& strElement) const {
  imagedataxml::CElementWriter writer(strElement);
  writer.AddDouble(L"fThickness", m_dThickness);
  writer.AddDouble(L"fThicknessY", m_bLinkThickness ? m_dThickness : m_fThicknessY);
  writer.AddDouble(L"fThicknessX", m_bLinkThickness ? m_dThickness : m_fThicknessX);
  writer.AddDouble(L"fImageScale", m_dScale);
  writer.AddInt(L"enumRulerPosition", m_iRulerPosition);
  writer.AddDouble(L"dmmArtifactCorrectionTop", m_dmmArtifactCorrectionTop);
  writer.AddDouble(L"dmmArtifactCorrectionBottom", m_dmmArtifactCorrectionBottom);
  writer.AddDouble(L"dmmArtifactCorrectionSide", m_dmmArtifactCorrectionSide);
  return writer.Text();
}

void CXYZImageData::FillPropertyGrid(CXTPPropertyGridItem* pCategory) {
  using namespace imagedatarows;
  // Both forms of the row carry the id kThickness; OnPropertyItemChanged tells them apart by their
  // class. The X, Y, Z order here is the index order it uses.
  if (m_bLinkThickness)
    pCategory->AddChildItem(NumberRow(kThickness, m_dThickness));
  else
    pCategory->AddChildItem(new CCustomItemChilds(Caption(kThickness), m_fThicknessX, m_fThicknessY, m_dThickness,
                                                  L"%.3f x %.3f x %.3f", L"%.3f", {L"X", L"Y", L"Z"}))
        ->SetID(kThickness);
  AddScaleAndRulerRows(pCategory);
  CXTPPropertyGridItem* pMargin = pCategory->AddChildItem(CategoryRow(kVolumeMargin));
  pMargin->AddChildItem(NumberRow(kMarginTop, m_dmmArtifactCorrectionTop));
  pMargin->AddChildItem(NumberRow(kMarginBottom, m_dmmArtifactCorrectionBottom));
  pMargin->AddChildItem(NumberRow(kMarginDiameter, m_dmmArtifactCorrectionSide));
}

void CXYZImageData::OnPropertyItemChanged(CXTPPropertyGridItem* pItem) {
  using namespace imagedatarows;
  switch (pItem->GetID()) {
    case kThickness:
      if (auto* p = dynamic_cast<CCustomItemChilds*>(pItem)) {
        const auto v = p->GetValues();
        SetThicknessX(v[0]);
        SetThicknessY(v[1]);
        // This row exists for unlinked thicknesses, so Z is set alone. The values are then put
        // back into the row, which shows the rounded numbers instead of the typed ones.
        m_dThickness = RoundToVoxels(v[2]);
        p->SetValues(m_fThicknessX, m_fThicknessY, m_dThickness);
        return;
      }
      // The single-number row of the linked case goes on to the base handler.
      break;
    case kMarginTop:
    case kMarginBottom:
    case kMarginDiameter:
      if (auto* p = dynamic_cast<CXTPPropertyGridItemDouble*>(pItem)) {
        // Binds the member that belongs to the row, so one clamp serves three margins: an entry of
        // -1.5 is stored and shown as 0.
        double& d = pItem->GetID() == kMarginTop      ? m_dmmArtifactCorrectionTop
                    : pItem->GetID() == kMarginBottom ? m_dmmArtifactCorrectionBottom
                                                      : m_dmmArtifactCorrectionSide;
        d = std::max(0.0, p->GetDouble());
        p->SetDouble(d);
      }
      return;
    default:
      break;
  }
  CImageData::OnPropertyItemChanged(pItem);
}
