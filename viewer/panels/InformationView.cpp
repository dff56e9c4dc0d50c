/*
 * Fills a property grid with facts about the loaded volume, its exposure, the program and a
 * current point, and lets the user edit two sets of volume filter settings there. FillGrid builds
 * the rows from the document; SetDensityValue and SetCursorPosition later change single rows.
 * Edits stay in the grid until a verb leads OnGridNotify to ApplyFilterChanges, which writes them
 * to the document and reloads it, or to DiscardFilterChanges, which resets them through the models
 * FillGrid kept. Rows are found by ID, so the IDs given while filling must match those searched
 * for.
 */
#include "viewer/panels/InformationView.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QWidget>
#include <cwctype>
#include <optional>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Version/FileVersion.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/OleDateTime.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CInformationView, CView)

namespace {

const plat::ui::NeutralTexts kInformationTexts{
    {CInformationView::IDS_APPLY_FILTER, L"Apply changes to filter"},
    {CInformationView::IDS_DISCARD_FILTER, L"Discard filter changes"},
};

// Used when the registry holds no format or one that IsSingleNumberFormat refuses. It shows whole
// numbers: 37.6 appears as 38.
constexpr const wchar_t* kDefaultDensityFormat = L"%.0f";
// In pixels, as the font metrics measure text. It is a fixed estimate and does not follow the real
// width of the grid's value column.
constexpr int kWrapWidth = 170;

// A string resource that loads but is empty counts as missing, so a caption is not left blank by
// it.
std::wstring Text(UINT nID, const wchar_t* fallback) {
  std::wstring text;
  return plat::ui::LoadString(nID, text) && !text.empty() ? text : fallback;
}

// A date as "%x" and a time as "%X" give them: the user's locale's short date and its time with
// seconds (without a time zone).
std::wstring LocaleDate(const QDate& date) { return QLocale::system().toString(date, QLocale::ShortFormat).toStdWString(); }

std::wstring LocaleTime(const QTime& time) {
  const QLocale locale = QLocale::system();
  QString format = locale.timeFormat(QLocale::LongFormat);
  // Takes the zone mark out of the pattern, and trimming removes the blank it leaves: "h:mm:ss AP
  // t" becomes "h:mm:ss AP".
  format.remove(QLatin1Char('t'));
  return locale.toString(time, format.trimmed()).toStdWString();
}

// The new item is handed to its parent; nothing here deletes it. Read-only is the rule for
// information rows, while the filter rows are made by MakeFilterItem.
CXTPPropertyGridItem* AddText(CXTPPropertyGridItem* pParent, const std::wstring& caption, const std::wstring& value) {
  CXTPPropertyGridItem* pItem = pParent->AddChildItem(new CXTPPropertyGridItem(caption, value));
  pItem->SetReadOnly(true);
  return pItem;
}

CCustomItemChilds* AddPoint(CXTPPropertyGridItem* pParent, const std::wstring& caption, const wchar_t* format,
                            const wchar_t* childFormat, double x, double y, double z) {
  // The cast relies on AddChildItem answering the same item it was given. The first format writes
  // the whole row, the second its X, Y and Z children.
  auto* pItem = static_cast<CCustomItemChilds*>(
      pParent->AddChildItem(new CCustomItemChilds(caption, x, y, z, format, childFormat, {L"X", L"Y", L"Z"})));
  pItem->SetReadOnly(true);
  return pItem;
}

CXTPPropertyGridItemCategory* AddSubCategory(CXTPPropertyGridItem* pParent, const std::wstring& caption, UINT nID) {
  auto* pCategory = static_cast<CXTPPropertyGridItemCategory*>(
      pParent->AddChildItem(new CXTPPropertyGridItemCategory(caption)));
  // The ID is what later searches go by; a category that is not searched for can carry 0.
  pCategory->SetID(nID);
  return pCategory;
}

// The file's birth time in local time; nothing when the file system keeps none or the local time
// does not read back field for field.
std::optional<COleDateTime> FileBirthTime(const std::wstring& strPath) {
  if (strPath.empty()) return std::nullopt;
  const QDateTime birth = QFileInfo(QString::fromStdWString(strPath)).birthTime();
  if (!birth.isValid()) return std::nullopt;
  const QDateTime local = birth.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  // Takes whole seconds; fractions of the birth time are dropped before the comparison below.
  const COleDateTime dt(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
  if (dt.GetStatus() != COleDateTime::valid) return std::nullopt;
  if (dt.GetYear() != d.year() || dt.GetMonth() != d.month() || dt.GetDay() != d.day() || dt.GetHour() != t.hour() ||
      dt.GetMinute() != t.minute() || dt.GetSecond() != t.second())
    return std::nullopt;
  return dt;
}

void AddFileDate(CXTPPropertyGridItem* pParent, const std::wstring& strPath) {
  // Without a usable birth time neither row is added, rather than two empty ones.
  if (const auto dt = FileBirthTime(strPath)) {
    AddText(pParent, L"Date", LocaleDate(QDate(dt->GetYear(), dt->GetMonth(), dt->GetDay())));
    AddText(pParent, L"Time", LocaleTime(QTime(dt->GetHour(), dt->GetMinute(), dt->GetSecond())));
  }
}

// A multi-line item; its line count is what the text needs at the wrap width in the grid's font.
void AddMultiLine(CXTPPropertyGridItem* pParent, const CXTPPropertyGrid& grid, const std::wstring& caption,
                  const std::wstring& value) {
  CXTPPropertyGridItem* pItem = AddText(pParent, caption, value);
  pItem->SetMultiLine(true);
  // Before the grid has a widget the default font stands in, so the line count may then differ
  // slightly from what the grid's font needs.
  const QFont font = grid.GetWidget() ? grid.GetWidget()->font() : QFont();
  pItem->SetMultiLinesCount(CInformationView::GetWrappedLineCount(font, value, kWrapWidth));
}

// The kit item of a filter setting: the filter type as a choice of its names, the others as numbers.
CXTPPropertyGridItem* MakeFilterItem(const CPropertyGridItem& model) {
  CXTPPropertyGridItem* pItem = nullptr;
  // The setting counts filter types from 1 and the list from 0, so 1 selects Median and 2 selects
  // Mean. FilterItemNumber and SetFilterItemNumber make the same shift and must change together
  // with this one.
  if (model.GetID() == CVolumeFilterSettings::IDS_FILTER_TYPE) {
    pItem = new CXTPPropertyGridItemList(Text(model.GetID(), L"Filter Type"), {L"Median", L"Mean"},
                                         static_cast<int>(model.GetNumber()) - 1);
  } else {
    const wchar_t* fallback = model.GetID() == CVolumeFilterSettings::IDS_BINNING ? L"Binning" : L"Median Radius";
    pItem = new CXTPPropertyGridItemNumber(Text(model.GetID(), fallback), static_cast<int>(model.GetNumber()),
                                           static_cast<int>(model.GetMin()), static_cast<int>(model.GetMax()));
  }
  // The kit item takes over the setting's ID, by which FindChild, ReadFilterCategory and
  // OnGridNotify recognise it again.
  pItem->SetID(model.GetID());
  pItem->SetReadOnly(model.GetReadOnly() != FALSE);
  return pItem;
}

// Reads either kind of filter item as the number the settings use; an item of another kind gives
// 0.
long FilterItemNumber(const CXTPPropertyGridItem& item) {
  if (const auto* pList = dynamic_cast<const CXTPPropertyGridItemList*>(&item)) return pList->GetSelected() + 1;
  if (const auto* pNumber = dynamic_cast<const CXTPPropertyGridItemNumber*>(&item)) return pNumber->GetNumber();
  return 0;
}

void SetFilterItemNumber(CXTPPropertyGridItem& item, long value) {
  if (auto* pList = dynamic_cast<CXTPPropertyGridItemList*>(&item)) pList->SetSelected(static_cast<int>(value) - 1);
  if (auto* pNumber = dynamic_cast<CXTPPropertyGridItemNumber*>(&item)) pNumber->SetNumber(static_cast<int>(value));
}

// Both applying and discarding go through this list, so a setting missing here would be shown in
// the grid but neither taken over nor reset.
constexpr UINT kFilterItems[] = {CVolumeFilterSettings::IDS_FILTER_TYPE, CVolumeFilterSettings::IDS_MEDIAN_RADIUS,
                                 CVolumeFilterSettings::IDS_BINNING};

// Looks at direct children alone. The slices and the volume rendering categories hold items with
// the same IDs, so a search through the whole grid could not tell them apart. A null parent gives
// null.
CXTPPropertyGridItem* FindChild(const CXTPPropertyGridItem* pParent, UINT nID) {
  for (int i = 0; pParent && i < pParent->GetChildCount(); ++i)
    if (pParent->GetChild(i)->GetID() == nID) return pParent->GetChild(i);
  return nullptr;
}

// A copy of the settings with the values of the grid's category.
CVolumeFilterSettings ReadFilterCategory(const CVolumeFilterSettings& current, const CXTPPropertyGridItem* pCategory) {
  CVolumeFilterSettings copy(current);
  if (!pCategory) return copy;
  // The copy is editable just while the values go in and gets its former flag back afterwards. The
  // document's own settings are not touched here.
  copy.bEditable = true;
  for (UINT nID : kFilterItems)
    if (const CXTPPropertyGridItem* pItem = FindChild(pCategory, nID)) {
      // OnPropertyItemChanged takes a model item, so the number from the kit item is wrapped in a
      // temporary one with the same ID.
      CPropertyGridItem value(CPropertyGridItem::Kind::Number, nID, L"");
      value.SetNumber(FilterItemNumber(*pItem));
      copy.OnPropertyItemChanged(&value);
    }
  copy.bEditable = current.bEditable;
  return copy;
}

// One printf conversion of a floating-point number, with its flags, width and precision, and no
// other conversion: registry text never chooses what the formatter reads.
bool IsSingleNumberFormat(const std::wstring& format) {
  // "%.1f HU" passes with one conversion. "%d" is refused for its letter, "%*f" because a star
  // would read a further argument, "%.0f %.0f" for its count of two, and plain text for having
  // none.
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    // A doubled percent sign prints one and reads no argument, so it is stepped over without being
    // counted.
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::wcschr(L"-+ #0", format[j])) ++j;
    while (j < format.size() && std::iswdigit(format[j])) ++j;
    if (j < format.size() && format[j] == L'.') {
      ++j;
      while (j < format.size() && std::iswdigit(format[j])) ++j;
    }
    if (j >= format.size() || !std::wcschr(L"fFeEgG", format[j])) return false;
    ++conversions;
    // Continues after the conversion letter, so the characters already checked are not read again.
    i = j;
  }
  return conversions == 1;
}

std::wstring DensityCaption(const CSellanDoc& doc) {
  // A reliability of 0 or 1 labels the number as a plain voxel value; from 2 on it is called a CT
  // number.
  return doc.m_hounsfieldUnits.iReliability < 2 ? L"Voxel Value" : L"CT Number [HU]";
}

// "Position" with no point and the density item without a value; answers the density item.
CXTPPropertyGridItem* AddCurrentPointItems(CXTPPropertyGridItem* pCategory, const std::wstring& strDensityCaption) {
  CCustomItemChilds* pPosition = AddPoint(pCategory, L"Position", L"%+.03f; %+.03f; %+.03f;", L"%+.03f", 0, 0, 0);
  pPosition->SetID(CInformationView::IDS_POSITION);
  // Replaces the text of the zero coordinates with dashes, so that an unknown point does not look
  // like the origin.
  pPosition->SetValue(L"--; --; --;");
  CXTPPropertyGridItem* pDensity = AddText(pCategory, strDensityCaption, L"--");
  pDensity->SetID(CInformationView::IDS_DENSITY);
  return pDensity;
}

}  // namespace

// The density format is read from the registry once, so a changed entry takes effect with the next
// view that is made.
CInformationView::CInformationView()
    : m_strDensityFormat(ReadDensityFormat()), m_iLogChannel(CSmartLog_::GetLogChannelId("Orvella")) {}

CInformationView::~CInformationView() = default;

std::wstring CInformationView::ReadDensityFormat() {
  const CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug");
  const std::wstring format = key.ReadString(L"strHuFormat", kDefaultDensityFormat);
  // The accepted text is later given to the formatter along with exactly one double, which is why
  // the check has to happen before it is stored.
  return IsSingleNumberFormat(format) ? format : kDefaultDensityFormat;
}

CSellanDoc* CInformationView::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

int CInformationView::OnCreate() {
  if (CView::OnCreate() == -1) return -1;
  CRect rect;
  GetClientRect(&rect);
  if (!m_wndGrid.Create(this, rect, IDC_GRID)) return -1;
  // Both callbacks capture this view. The grid is a member, so it does not outlive the object they
  // point to. They end in OnGridNotify, the single place where grid events are handled.
  m_wndGrid.m_onVerb = [this](int nVerb) { OnGridNotify(GRID_VERB_CLICK, nVerb); };
  m_wndGrid.m_onValueChanged = [this](CXTPPropertyGridItem* pItem) {
    OnGridNotify(GRID_ITEM_VALUE_CHANGED, reinterpret_cast<LPARAM>(pItem));
  };
  m_wndGrid.ShowHelp(false);
  m_wndGrid.m_bAllowVerbSplitter = false;
  ApplyPropertyGridThemeColours(m_wndGrid);
  return 0;
}

void CInformationView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  // A size message can arrive before OnCreate has made the grid.
  if (!m_wndGrid.GetWidget()) return;
  m_wndGrid.MoveWindow(CRect(0, 0, cx, cy), TRUE);
}

void CInformationView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  FillGrid();
  // The grid starts disabled. OnUpdate enables it when a volume is set or when a controls update
  // finds one loaded.
  m_wndGrid.EnableWindow(FALSE);
}

void CInformationView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CSmartLog_ log(m_iLogChannel, L"CInformationView::OnUpdate()");
  // A volume hint rebuilds the rows, and its SET bit decides whether they can be used. If the hint
  // also carries UPDATE_CONTROLS, the block below runs last and its decision stands.
  if (lHint & DocHint::VOLUME) {
    FillGrid();
    m_wndGrid.EnableWindow((lHint & DocHint::SET) ? TRUE : FALSE);
  }
  if (lHint & DocHint::UPDATE_CONTROLS) {
    CSellanDoc* pDoc = GetSellanDoc();
    if (pDoc && pDoc->m_bVolumeLoaded) {
      m_wndGrid.EnableWindow(TRUE);
      if (CXTPPropertyGridItem* pItem = m_wndGrid.FindItem(IDS_DENSITY)) {
        // The caption follows the calibration; the kit's captions are fixed, so the items are made again.
        const std::wstring caption = DensityCaption(*pDoc);
        // Parent and value are fetched before the children are removed, as the old item must not
        // be used afterwards. The position row goes with it and shows dashes until
        // SetCursorPosition is called again.
        CXTPPropertyGridItem* pParent = pItem->GetParentItem();
        if (pItem->GetCaption() != caption && pParent) {
          const std::wstring value = pItem->GetValue();
          pParent->RemoveChildItems();
          AddCurrentPointItems(pParent, caption)->SetValue(value);
        }
      }
    } else {
      m_wndGrid.EnableWindow(FALSE);
    }
  }
}

// Builds the category twice: as a model that the settings fill with their items, and as kit items
// made from it for the grid. The model stays in the view because DiscardFilterChanges needs it to
// reset the rows.
void CInformationView::AddFilterCategory(CXTPPropertyGridItem* pParent, UINT nID, const std::wstring& strCaption,
                                         const CVolumeFilterSettings& settings,
                                         std::unique_ptr<CPropertyGridItem>& pModel) {
  CXTPPropertyGridItemCategory* pCategory = AddSubCategory(pParent, strCaption, nID);
  pModel = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Category, nID, strCaption);
  settings.AddPropertyItems(pModel.get());
  for (int i = 0; i < pModel->GetChildCount(); ++i) pCategory->AddChildItem(MakeFilterItem(*pModel->GetChild(i)));
  pCategory->Expand();
}

void CInformationView::FillGrid() {
  CSmartLog_ log(m_iLogChannel, L"CInformationView::FillGrid()");
  if (m_wndGrid.GetCategoryCount() > 0) {
    m_wndGrid.BeginUpdate(m_updateContext);  // keeps the expanded states and the scroll position
  } else {
    m_wndGrid.ResetContent();
  }
  m_wndGrid.RemoveVerbs();
  // The models belong to the filter categories about to be replaced. Without a loaded volume they
  // stay null, and DiscardFilterChanges then has nothing to reset.
  m_pSliceModel.reset();
  m_pRavoModel.reset();
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !pDoc->m_bVolumeLoaded) return;

  m_wndGrid.AddVerb(Text(IDS_APPLY_FILTER, L"Apply changes to filter"), IDS_APPLY_FILTER);
  m_wndGrid.AddVerb(Text(IDS_DISCARD_FILTER, L"Discard filter changes"), IDS_DISCARD_FILTER);
  m_wndGrid.SetVariableItemsHeight(true);  // for the multi-line items

  const CVolumeInfo& volume = ViewerGlobals().volume;
  const CAncillaryData& acq = pDoc->m_ancillaryData;

  // Stays null when the patient ID is empty, so the later blocks that add to this category test it
  // first. It is created before the others but gets its last rows further down.
  CXTPPropertyGridItemCategory* pInformation = nullptr;
  if (!pDoc->m_patientInformation.strPatientID.empty()) {
    pInformation = m_wndGrid.AddCategory(L"Information");
    for (const auto& [label, value] : pDoc->m_seriesList) AddText(pInformation, label, value);
  }

  CXTPPropertyGridItemCategory* pVolume = m_wndGrid.AddCategory(L"Volume", IDS_VOLUME);
  if (!pDoc->m_szCTTaskID.empty()) AddText(pVolume, L"CT Task ID", pDoc->m_szCTTaskID);
  AddText(pVolume, L"Volume ID", pDoc->m_szVolumeID);
  AddPoint(pVolume, L"Voxel Size", L"%.3f; %.3f; %.3f;", L"%.3f", volume.m_dVoxelSizeX, volume.m_dVoxelSizeY,
           volume.m_dVoxelSizeZ);
  // The extent is voxel size times length per axis: 0.25 with a length of 400 shows 100.000.
  AddPoint(pVolume, L"FOV", L"%.3f; %.3f; %.3f;", L"%.3f", volume.m_dVoxelSizeX * volume.m_dXLen,
           volume.m_dVoxelSizeY * volume.m_dYLen, volume.m_dVoxelSizeZ * volume.m_dZLen);
  AddText(pVolume, L"Reconstruction Filter", plat::FromUtf8(volume.m_strReconstructionFilterId));
  AddText(pVolume, L"Volume Filter",
          volume.m_strVolumeFilterId.empty() ? L"None" : plat::FromUtf8(volume.m_strVolumeFilterId));
  pVolume->Expand();

  CXTPPropertyGridItemCategory* pExposure = m_wndGrid.AddCategory(L"Exposure Conditions", IDS_EXPOSURE);
  // The date row is left out when invalid; the rows after it are added whatever they hold.
  if (acq.m_dtExposureDate.GetStatus() == COleDateTime::valid)
    AddText(pExposure, acq.GetExposureDateLabel(), acq.GetExposureDateText());
  AddText(pExposure, acq.GetTubeVoltageLabel(), acq.GetTubeVoltageText());
  AddText(pExposure, acq.GetTubeCurrentLabel(), acq.GetTubeCurrentText());
  AddText(pExposure, acq.GetExposureTimeLabel(), acq.GetExposureTimeText());
  AddText(pExposure, acq.GetCTDIwLabel(), acq.GetCTDIwText());
  AddText(pExposure, acq.GetDAPLabel(), acq.GetDAPText());
  AddText(pExposure, acq.GetScanRangeLabel(), acq.GetScanRangeText());
  AddText(pExposure, acq.GetAcquisitionModeLabel(), acq.GetAcquisitionModeText());

  if (pInformation) {
    if (pDoc->m_dtLoaded.isValid()) {
      AddText(pInformation, L"Image Date", LocaleDate(pDoc->m_dtLoaded.date()));
      AddText(pInformation, L"Image Time", LocaleTime(pDoc->m_dtLoaded.time()));
    }
    // Nested inside the information category, so these rows too appear just when there is a
    // patient ID.
    CXTPPropertyGridItemCategory* pConfidential = AddSubCategory(pInformation, L"Confidential", IDS_CONFIDENTIAL);
    AddMultiLine(pConfidential, m_wndGrid, acq.GetEntry16Label(), acq.GetEntry16Text());
    pConfidential->Expand();
  }

  CXTPPropertyGridItemCategory* pImage = m_wndGrid.AddCategory(L"Image", IDS_IMAGE);
  AddText(pImage, acq.GetOriginalAngleLabel(), acq.GetOriginalAngleText());
  AddText(pImage, acq.GetSliceIntervalLabel(), acq.GetSliceIntervalText());
  AddText(pImage, acq.GetSliceThicknessLabel(), acq.GetSliceThicknessText());
  AddText(pImage, acq.GetAcquisitionModeLabel(), acq.GetAcquisitionModeText());
  AddMultiLine(pImage, m_wndGrid, acq.GetHistoryLabel(), acq.GetHistoryText());
  // These rows still land in the exposure category, below its acquisition mode, although the image
  // category has been started by now.
  AddText(pExposure, acq.GetPartLabel(), acq.GetPartText());
  AddText(pExposure, acq.GetPhysicalFilterLabel(), acq.GetPhysicalFilterText());
  AddText(pExposure, acq.GetConvolutionFilterLabel(), acq.GetConvolutionFilterText());
  AddPoint(pImage, L"Volume Position", L"%+07.3f; %+07.3f; %+07.3f;", L"%.3f", acq.m_dVolumeCenterX,
           acq.m_dVolumeCenterY, acq.m_dVolumeCenterZ);
  pImage->Expand();
  if (pInformation) pInformation->Expand();
  pExposure->Expand();

  CXTPPropertyGridItemCategory* pFilter = m_wndGrid.AddCategory(L"Volume Filter", IDS_VOLUME_FILTER);
  // The two sub-categories differ in ID, settings and model but hold the same kinds of items.
  // FindFilterCategory expects them directly below this parent.
  AddFilterCategory(pFilter, IDS_SLICES, L"Slices", pDoc->m_filterSlice, m_pSliceModel);
  AddFilterCategory(pFilter, IDS_VOLUME_RENDERING, L"Volume Rendering", pDoc->m_filterRavo, m_pRavoModel);
  pFilter->Expand();

  CXTPPropertyGridItemCategory* pPoint = m_wndGrid.AddCategory(L"Current Point", IDS_CURRENT_POINT);
  // The rows start with dashes even after a refill; the next calls of SetDensityValue and
  // SetCursorPosition fill them.
  AddCurrentPointItems(pPoint, DensityCaption(*pDoc));
  pPoint->Expand();

  const std::wstring program = plat::GetModuleFileName();
  CXTPPropertyGridItemCategory* pApplication = m_wndGrid.AddCategory(L"Application Information", IDS_APPLICATION);
  AddText(pApplication, L"Version", GetFileVersionText(program));
  AddText(pApplication, L"Platform", L"64bit");
  AddText(pApplication, L"Manufacturer", GetFileVersionInfoString(program, L"CompanyName"));
  AddText(pApplication, L"Copyright", GetFileVersionInfoString(program, L"LegalCopyright"));
  AddFileDate(pApplication, program);
  // Version and date here are those of the engine's library file, separate from the program's own
  // above.
  CXTPPropertyGridItemCategory* pEngine = AddSubCategory(pApplication, L"Rendering Engine", 0);
  const std::wstring library = CRenderingEngine::DefaultRavoELibraryPath();
  AddText(pEngine, L"Version", GetFileVersionText(library));
  AddFileDate(pEngine, library);
  pEngine->Expand();

  // Uses the same context as BeginUpdate, and so has to follow the last added item and Expand
  // call.
  m_wndGrid.EndUpdate(m_updateContext);
}

void CInformationView::SetDensityValue(double dValue, bool bValid) {
  // The row is searched for on each call instead of being kept as a pointer, because FillGrid and
  // OnUpdate replace the items. Without the row the value is dropped.
  CXTPPropertyGridItem* pItem = m_wndGrid.FindItem(IDS_DENSITY);
  if (!pItem) return;
  pItem->SetValue(bValid ? plat::FormatText(m_strDensityFormat.c_str(), dValue) : L"--");
  m_wndGrid.Invalidate();  // the grid paints its rows anew, not only its last picture
}

void CInformationView::SetCursorPosition(const C3DVectorD& point, bool bValid) {
  auto* pItem = dynamic_cast<CCustomItemChilds*>(m_wndGrid.FindItem(IDS_POSITION));
  if (!pItem) return;
  if (bValid) {
    pItem->SetValues(point.x, point.y, point.z);
  } else {
    // The zeros clear the coordinates of the former point and the dashes follow, so that the row
    // ends up showing the text.
    pItem->SetValues(0, 0, 0);
    pItem->SetValue(L"--; --; --;");
  }
  m_wndGrid.Invalidate();
}

CXTPPropertyGridItem* CInformationView::FindFilterCategory(UINT nID) const {
  CXTPPropertyGridItem* pItem = m_wndGrid.FindItem(nID);
  if (!pItem || !pItem->IsCategory()) return nullptr;
  const CXTPPropertyGridItem* pParent = pItem->GetParentItem();
  // Finding the ID is not enough: the category must also sit directly under the volume filter
  // category. Otherwise the answer is null, and ReadFilterCategory then returns the current
  // settings unchanged.
  return pParent && pParent->IsCategory() && pParent->GetID() == IDS_VOLUME_FILTER ? pItem : nullptr;
}

void CInformationView::ApplyFilterChanges() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  // Both sets are read into copies first, so answering No leaves the document as it was and the
  // edits remain in the grid.
  const CVolumeFilterSettings ravo = ReadFilterCategory(pDoc->m_filterRavo, FindFilterCategory(IDS_VOLUME_RENDERING));
  const CVolumeFilterSettings slice = ReadFilterCategory(pDoc->m_filterSlice, FindFilterCategory(IDS_SLICES));
  // Without a real difference there is neither a question nor a reload.
  if (ravo.IsEqual(pDoc->m_filterRavo) && slice.IsEqual(pDoc->m_filterSlice)) return;
  if (AfxMessageBox(L"Are you sure you want to reload the current volume with the settings shown?",
                    MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  // Both sets are assigned before the reload, so it runs with the new values in the document.
  pDoc->m_filterRavo.Assign(ravo);
  pDoc->m_filterSlice.Assign(slice);
  pDoc->ReloadData(TRUE, TRUE);
}

// Works on the grid and its models alone and does not write to the document. The pairs hold plain
// pointers; the view keeps owning the models.
void CInformationView::DiscardFilterChanges() {
  for (auto [nID, pModel] : {std::pair{static_cast<UINT>(IDS_VOLUME_RENDERING), m_pRavoModel.get()},
                             std::pair{static_cast<UINT>(IDS_SLICES), m_pSliceModel.get()}}) {
    CXTPPropertyGridItem* pCategory = m_wndGrid.FindItem(nID);
    if (!pCategory || !pModel) continue;
    // Resets the model first and then copies its numbers into the visible items, which have no
    // link of their own to the model.
    CVolumeFilterSettings::ResetPropertyItems(pModel);
    for (UINT nItem : kFilterItems) {
      CXTPPropertyGridItem* pItem = FindChild(pCategory, nItem);
      const CPropertyGridItem* pDefault = pModel->FindItem(nItem);
      if (pItem && pDefault) SetFilterItemNumber(*pItem, pDefault->GetNumber());
    }
  }
  if (m_wndGrid.GetWidget()) m_wndGrid.GetWidget()->update();
}

// The parameter depends on the code: a verb's ID for a click, an item pointer for a changed value.
// A filter type without a category above it is answered with 1, the other cases with 0.
LRESULT CInformationView::OnGridNotify(UINT nCode, LPARAM lParam) {
  if (nCode == GRID_VERB_CLICK) {
    if (lParam == IDS_APPLY_FILTER) ApplyFilterChanges();
    if (lParam == IDS_DISCARD_FILTER) DiscardFilterChanges();
    return 0;
  }
  if (nCode != GRID_ITEM_VALUE_CHANGED) return 0;
  auto* pItem = reinterpret_cast<CXTPPropertyGridItem*>(lParam);
  if (!pItem || pItem->GetID() != CVolumeFilterSettings::IDS_FILTER_TYPE) return 0;
  CXTPPropertyGridItem* pCategory = pItem->GetParentItem();
  if (!pCategory || !pCategory->IsCategory()) return 1;
  // The radius matters to the median filter alone, so choosing Mean locks the row and choosing
  // Median opens it again. The search stays within the changed item's category, so the other
  // filter set is not affected.
  if (CXTPPropertyGridItem* pMedian = FindChild(pCategory, CVolumeFilterSettings::IDS_MEDIAN_RADIUS))
    pMedian->SetReadOnly(FilterItemNumber(*pItem) != CVolumeFilterSettings::FILTER_MEDIAN);
  return 0;
}

// Estimates the lines by pixel width, not by real word wrapping. At a width of 170, pieces of 100
// and 400 pixels count 1 and 3, together 4; an empty text counts 1.
int CInformationView::GetWrappedLineCount(const QFont& font, const std::wstring& strText, int nWidth) {
  const QFontMetrics metrics(font);
  int count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = strText.find(L'\n', start == 0 ? 0 : start + 1);
    // A piece after a break is measured with that break.
    const std::wstring piece = strText.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    const int width = metrics.horizontalAdvance(QString::fromStdWString(piece));
    // The whole division rounds down and the 1 covers the rest, so a piece of exactly 170 pixels
    // counts as 2 lines. A width of zero or less switches wrapping off and counts one line per
    // piece.
    count += (nWidth > 0 ? width / nWidth : 0) + 1;
    if (end == std::wstring::npos) break;
    start = end;
  }
  return std::max(count, 1);
}
