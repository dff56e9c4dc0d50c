// The main frame's own commands, accelerators, command icons, galleries and colour popups.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/ColorPopup.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/uikit/ResourceManager.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainFrameMenus.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/core/ProgramFileRecords.h"

namespace {

// Routes the frame's commands through one table and builds the controls that the command bars ask
// for: galleries, colour popups and the save split button. Gallery items live in shared objects
// held by the frame, so OnUpdateGallery can refill a list while controls made earlier still point
// at it. OnCreateControl reads those objects, which is why BuildFixedGalleries has to run before
// the fixed galleries are requested. Most handlers fetch the document anew through
// GetFrameDocument and do without it when there is none. Long-running reactions such as saving and
// closing are queued, so that they start after the command that caused them has returned.
constexpr LPARAM kHintCursors = 0x100407F;
constexpr int kGalleryItemSize = 48;
// Handed to the theme lookup as the program's own icon for gallery items and gallery buttons.
constexpr UINT kGalleryFallbackIcon = 405;

// The ID is both the gallery item's ID and the command that a click on the item runs, so it must
// be an ID that the command routing knows.
struct GalleryItemDef {
  UINT nID;
  const wchar_t* pszIcon;
};
// One gallery whose items are known in advance. Columns times rows should equal the number of
// items, because the control's size is computed from the grid and not from the item list: 2 x 4
// for eight tools, 3 x 2 for six cuts.
struct FixedGallery {
  UINT nID;
  std::vector<GalleryItemDef> items;
  int nColumns;
  int nRows;
};

// Built on the first call and then shared. BuildFixedGalleries takes the items from it and
// OnCreateControl the grid, so both work from the same definition.
const std::vector<FixedGallery>& FixedGalleries() {
  static const std::vector<FixedGallery> galleries{
      {ID_GALLERY_ANNOTATION_TOOLS,
       {{33274, L"Varnel_Line"},
        {522, L"Voxa_FreehandDrawing"},
        {33275, L"Varnel_Rectangle"},
        {33276, L"Varnel_Ellipse"},
        {595, L"Varnel_Polygon"},
        {33237, L"Voxa_AnnotationArrow"},
        {33242, L"Voxa_AnnotationText"},
        {594, L"Voxa_LineProfileTool"}},
       2,
       4},
      {ID_GALLERY_CUT,
       {{33177, L"Ravo_MaskCutZ"},
        {33168, L"Ravo_MaskCutY"},
        {33176, L"Ravo_MaskCutX"},
        {33353, L"Ravo_MaskCutZLower"},
        {33352, L"Ravo_MaskCutYBack"},
        {33351, L"Ravo_MaskCutXLeft"}},
       3,
       2},
      {ID_GALLERY_ORIENTATION,
       {{551, L"Voxa_Rotate_Original"},
        {552, L"Voxa_Rotate_Saved"},
        {553, L"Voxa_Rotate_Front"},
        {554, L"Voxa_Rotate_Back"},
        {555, L"Voxa_Rotate_Top"},
        {556, L"Voxa_Rotate_Bottom"},
        {557, L"Voxa_Rotate_Left"},
        {558, L"Voxa_Rotate_Right"}},
       2,
       4},
      {ID_GALLERY_SNAPSHOT,
       {{33660, L"Voxa_DBSnapShot"}, {33661, L"Voxa_DicomSnapShot"}, {33662, L"Voxa_PrintSnapShot"}},
       1,
       3},
  };
  return galleries;
}

// One colour popup. nID is the command the bars ask for, while nSelectorID is what the popup's
// handler reports to the document, or runs as a command if the document does not take the colour.
struct ColorCommand {
  UINT nID;
  UINT nSelectorID;
  UINT nMoreColorsID;
  UINT nCaptionID;  // 0: no caption
  UINT nPopupID;
};
constexpr ColorCommand kColorCommands[] = {
    {178, 238, 26004, 0, 33050},       {198, 33040, 26000, 198, 198},     {218, 33041, 26003, 218, 218},
    {258, 344, 26005, 0, 33051},       {297, 166, 26001, 297, 33047},     {298, 167, 26002, 298, 33048},
    {33160, 261, 262, 33160, 263},
};

// Commands with a theme icon and the program's icon without a theme ("" : no theme icon).
struct CommandIcon {
  // The ID is registered once for 16 and once for 32 pixels, with nResource as the icon to use
  // when the theme gives none.
  UINT nID;
  const wchar_t* pszTheme;
  UINT nResource;
};
constexpr CommandIcon kCommandIcons[] = {
    {57603, L"Voxa_DatasetSave", 380},          {33190, L"Voxa_DatasetExport", 378},
    {368, L"Voxa_DatasetExport", 380},          {57600, L"", 379},
    {57601, L"Voxa_DatasetOpen", 383},          {33018, L"Voxa_GUILayoutHistogram", 407},
    {33029, L"Voxa_GUIScale1to1", 408},         {32785, L"Voxa_GUILayoutAxial", 414},
    {32786, L"Voxa_GUILayoutPanorama", 415},    {32784, L"Voxa_GUILayoutCrossSection", 416},
    {245, L"Pellar_Help", 451},                 {33089, L"Voxa_DatasetPrint", 431},
    {33096, L"", 441},                          {32782, L"Voxa_AnnotationPoint", 405},
    {32794, L"Voxa_AnnotationToolErase", 375},  {32791, L"Voxa_AnnotationLength", 376},
    {26009, L"Voxa_AnnotationAngle", 426},      {32795, L"Voxa_AnnotationToolMagnify", 374},
    {32783, L"Voxa_AnnotationToolSpline", 392}, {33237, L"Voxa_AnnotationArrow", 405},
    {33242, L"Voxa_AnnotationText", 486},       {33141, L"", 456},
    {33142, L"", 455},                          {33143, L"", 457},
    {33227, L"Voxa_DatasetExport", 378},        {33234, L"Voxa_DatasetExport", 378},
    {33231, L"Voxa_DatasetExport", 378},        {33230, L"Voxa_DatasetExport", 378},
    {33226, L"Voxa_DatasetSave", 380},          {33233, L"Voxa_DatasetSave", 380},
    {33232, L"Voxa_DatasetSave", 380},          {33229, L"Voxa_DatasetSave", 380},
};
// With a theme only.
constexpr GalleryItemDef kThemeOnlyIcons[] = {
    {32775, L"Voxa_ImageInfoXYZCursor"},    {33145, L"Voxa_GUILayoutZreverse"},
    {33144, L"Voxa_GUILayoutXreverse"},     {33274, L"Varnel_Line"},
    {33275, L"Varnel_Rectangle"},           {522, L"Voxa_FreehandDrawing"},
    {33276, L"Varnel_Ellipse"},             {33260, L"Ravo_MaskDeleteBall"},
    {33192, L"Voxa_AnnotationMandibularCanal"}, {33176, L"Ravo_MaskCutX"},
    {33168, L"Ravo_MaskCutY"},              {33177, L"Ravo_MaskCutZ"},
    {33351, L"Ravo_MaskCutXLeft"},          {33352, L"Ravo_MaskCutYBack"},
    {33353, L"Ravo_MaskCutZLower"},         {33178, L"Ravo_MaskCutUNDO"},
    {33277, L"Ravo_MaskCutDynamic"},        {33251, L"Voxa_3DPartialSlice"},
    {33104, L"Voxa_ImageOutputWithRuler"},  {594, L"Voxa_LineProfileTool"},
    {595, L"Varnel_Polygon"},
};

std::wstring LoadCommandText(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

// The locale's time format without the time zone.
QString TimeWithoutZone(const QLocale& locale, const QTime& time) {
  // In a Qt time format the letter t stands for the time zone. "HH:mm:ss t" becomes "HH:mm:ss "
  // and, after trimming, "HH:mm:ss"; without the trim the caption would carry a stray space before
  // its dash.
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return locale.toString(time, format.trimmed());
}

// Replaces the items by one text item per (caption, payload text) with ids 0, 1, ..., sized for
// the widest caption in the menu font (0 x 0 without items).
void FillTextGallery(CXTPControlGalleryItems& gallery,
                     const std::vector<std::pair<std::wstring, std::wstring>>& items) {
  gallery.RemoveAll();
  if (items.empty()) {
    // An empty list must reset the item size too, or the control would keep the width of the
    // captions that were just removed.
    gallery.SetItemSize(CSize(0, 0));
    return;
  }
  const QFontMetrics metrics(QApplication::font("QMenu"));
  int nWidest = 0;
  UINT nIndex = 0;
  for (const auto& [caption, payload] : items) {
    // The payload is stored as a std::wstring, and OnGalleryDataset casts it back to exactly that
    // type. Storing another string type here would make its cast yield null and the click do
    // nothing.
    gallery.AddItem(nIndex++, caption)->SetPayload(payload);
    // Measured in the menu font, since the widest caption decides the width of the whole column.
    nWidest = std::max(nWidest, metrics.horizontalAdvance(QString::fromStdWString(caption)));
  }
  const int nScrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The extra width is 3.4 scroll bars, cut to whole pixels: with a widest caption of 200 and a
  // scroll bar of 17 the item is 200 + 57 = 257 wide. The height is that of a capital A plus 2.
  gallery.SetItemSize(
      CSize(nWidest + static_cast<int>(3.4 * nScrollBar), metrics.boundingRect(QStringLiteral("A")).height() + 2));
}

}  // namespace

BOOL CMainFrame::OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) {
  // Built once and shared by the frames, which works because the entries are member pointers and
  // the frame is passed to Route. An entry with a null first handler only has an update rule; an
  // entry without a second one has no update rule here.
  static const plat::ui::CommandMap<CMainFrame> map{
      {ID_VIEW_CURSORS, &CMainFrame::OnViewCursors, &CMainFrame::OnUpdateViewCursors},
      {ID_VIEW_HISTOGRAM, &CMainFrame::OnViewHistogram, &CMainFrame::OnUpdateViewHistogram},
      {ID_VIEW_TOOLS, &CMainFrame::OnViewTools, &CMainFrame::OnUpdateViewTools},
      {ID_VIEW_CUSTOMIZE, &CMainFrame::OnCustomize},
      {ID_HELP_FILE, &CMainFrame::OnHelp, &CMainFrame::OnUpdateHelp},
      {ID_SAVE_STATE, &CMainFrame::OnSaveState},
      {ID_ALT_F4, &CMainFrame::OnAltF4},
      {ID_FILE_OPEN_FOLDER, nullptr, &CMainFrame::OnUpdateOpenFolder},
      {ID_POSITION_X, nullptr, &CMainFrame::OnUpdatePositionX},
      {ID_POSITION_Y, nullptr, &CMainFrame::OnUpdatePositionY},
      {ID_POSITION_Z, nullptr, &CMainFrame::OnUpdatePositionZ},
      {ID_INDICATOR_SELECTED, nullptr, &CMainFrame::OnUpdateSelectedCount},
      {IDW_STATUS_BAR, &CMainFrame::OnViewStatusBar, &CMainFrame::OnUpdateViewStatusBar},
  };
  return map.Route(*this, nID, nCode, pExtra);
}

// --- accelerators and icons ---------------------------------------------------------------------

void CMainFrame::CreateAccelerators() {
  // Grouped by command first, because setShortcuts replaces an action's whole list. With two table
  // entries for one command, setting them one at a time would leave only the last key working.
  std::map<UINT, QList<QKeySequence>> keys;
  for (const auto& accel : MainFrameAccelerators()) keys[accel.nID].append(accel.key);
  for (const auto& [nID, list] : keys) {
    QAction* pAction = AddCommand(nID, QString::fromStdWString(CommandMenuText(nID)));
    // No action means there is nothing to attach the keys to; the remaining commands still get
    // theirs.
    if (!pAction) continue;
    pAction->setShortcuts(list);
    pAction->setShortcutContext(Qt::WindowShortcut);
  }
}

void CMainFrame::RegisterCommandIcons() {
  // Needs the command bars to exist already: the pointer is used without a check, so this belongs
  // after their creation.
  CXTPImageManager* pImages = m_pCommandBars->GetImageManager();
  for (const CommandIcon& icon : kCommandIcons)
    for (int nSize : {16, 32}) SetCommandThemeIcon(pImages, icon.nID, icon.pszTheme, nSize, icon.nResource);
  // The tool-bar buttons of the galleries and the Tools pane show the icon of their first choice.
  for (const GalleryItemDef& icon : {GalleryItemDef{ID_GALLERY_ANNOTATION_TOOLS, L"Varnel_Line"},
                                     GalleryItemDef{ID_GALLERY_CUT, L"Ravo_MaskCutZ"},
                                     GalleryItemDef{ID_GALLERY_ORIENTATION, L"Voxa_Rotate_Original"},
                                     GalleryItemDef{ID_GALLERY_SNAPSHOT, L"Voxa_DBSnapShot"},
                                     GalleryItemDef{ID_VIEW_TOOLS, L"Voxa_GUILayoutToolbox"}})
    for (int nSize : {16, 32}) SetCommandThemeIcon(pImages, icon.nID, icon.pszIcon, nSize, kGalleryFallbackIcon);
  // The theme-only commands have no program icon to fall back on, hence the resource 0 and the
  // test before the loop. Without a theme, two other commands get icons from the program's
  // resources instead.
  if (IsThemeLoaded()) {
    for (const GalleryItemDef& icon : kThemeOnlyIcons)
      for (int nSize : {16, 32}) SetCommandThemeIcon(pImages, icon.nID, icon.pszIcon, nSize, 0);
  } else {
    for (int nSize : {16, 32}) {
      pImages->SetIcon(ID_APP_EXIT_FRAME, uikit::LoadResourceIcon(418), nSize);
      pImages->SetIcon(57664, uikit::LoadResourceIcon(417), nSize);
    }
  }
}

// --- galleries ----------------------------------------------------------------------------------

void CMainFrame::BuildFixedGalleries() {
  for (const FixedGallery& gallery : FixedGalleries()) {
    // Shared ownership lets several controls, for instance one in a menu and one on a tool bar,
    // show the same items, so a selection set on the items is set for them together.
    auto pItems = std::make_shared<CXTPControlGalleryItems>(gallery.nID);
    for (const GalleryItemDef& item : gallery.items)
      pItems->AddItem(item.nID, GetCommandThemeIcon(item.pszIcon, 32, kGalleryFallbackIcon));
    pItems->SetItemSize(CSize(kGalleryItemSize, kGalleryItemSize));
    switch (gallery.nID) {
      case ID_GALLERY_ANNOTATION_TOOLS: m_pItemsAnnotationTools = pItems; break;
      case ID_GALLERY_CUT: m_pItemsCut = pItems; break;
      case ID_GALLERY_ORIENTATION: m_pItemsOrientation = pItems; break;
      // The default branch stands for the snapshot gallery, the only ID left. A further entry in
      // FixedGalleries needs its own case here and in OnCreateControl, or it would replace the
      // snapshot items.
      default: m_pItemsSnapshot = pItems; break;
    }
  }
}

// Tries the kinds in turn: the save button, the fixed galleries, the two text galleries, the
// colour popups and last the document's custom menus. On true the request holds either a finished
// control or, for the save button, a control type with a source for its drop-down items.
bool CMainFrame::OnCreateControl(XTPCreateControl& create) {
  if (create.bToolBar && create.nID == ID_SAVE_STATE) {
    create.controlType = xtpControlSplitButtonPopup;
    // A function rather than a ready list, so that the menu is worked out when it is called for
    // and follows the layout shown at that moment. If the active view is not the tab view, the
    // menu for LAYOUT_NONE is used.
    create.dropDownItems = [this] {
      const auto* pTabs = dynamic_cast<const CMainTabView*>(GetActiveView());
      return LayoutSaveMenu(pTabs ? pTabs->GetCurrentLayout() : CMainTabView::LAYOUT_NONE);
    };
    return true;
  }
  // A gallery item's click runs the item's command.
  auto runItem = [this](CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
    // The item's ID is sent through OnCmdMsg, so the command takes the same route as one from a
    // menu and may be answered by a view before the frame.
    if (pItem) OnCmdMsg(pItem->GetID(), CN_COMMAND, nullptr);
  };
  for (const FixedGallery& gallery : FixedGalleries()) {
    if (gallery.nID != create.nID) continue;
    std::shared_ptr<CXTPControlGalleryItems> pItems;
    switch (gallery.nID) {
      case ID_GALLERY_ANNOTATION_TOOLS: pItems = m_pItemsAnnotationTools; break;
      case ID_GALLERY_CUT: pItems = m_pItemsCut; break;
      case ID_GALLERY_ORIENTATION: pItems = m_pItemsOrientation; break;
      default: pItems = m_pItemsSnapshot; break;
    }
    // Reached when the control is requested before BuildFixedGalleries has filled the member.
    if (!pItems) return false;
    auto* pGallery = new CXTPControlGallery(pItems, create.nID);
    // Sized to show the full grid: the cut gallery with 3 columns and 2 rows is 144 x 96.
    pGallery->SetControlSize(CSize(kGalleryItemSize * gallery.nColumns, kGalleryItemSize * gallery.nRows));
    pGallery->SetClickHandler(runItem);
    create.pControl = pGallery;
    return true;
  }
  if (create.nID == ID_GALLERY_DATASET || create.nID == ID_GALLERY_IMPLANT_FAVOURITES) {
    // Must come before the item size and count are read below, since the rebuild changes both.
    if (create.nID == ID_GALLERY_IMPLANT_FAVOURITES) RebuildImplantFavourites();
    // A reference to the member, so that a list created on the next line is kept by the frame.
    // OnUpdateGallery later fills this same object; a local copy would leave the control attached
    // to a list nobody updates.
    auto& pItems = create.nID == ID_GALLERY_DATASET ? m_pItemsDataset : m_pItemsImplantFavourites;
    if (!pItems) pItems = std::make_shared<CXTPControlGalleryItems>(create.nID);
    auto* pGallery = new CXTPControlGallery(pItems, create.nID);
    if (create.nID == ID_GALLERY_DATASET) {
      pGallery->SetClickHandler([this](CXTPControlGallery* g, CXTPControlGalleryItem* i) { OnGalleryDataset(g, i); });
      // Remembered so that RefreshDatasetGalleries can resize the control when the number of data
      // sets changes.
      m_datasetGalleries.emplace_back(pGallery);
    } else {
      pGallery->SetClickHandler(runItem);
    }
    const int nMaxRows = create.nID == ID_GALLERY_DATASET ? m_iMaxDatasetMenuItems : m_iMaxCustomMenuItems;
    const CSize item = pItems->GetItemSize();
    // Caps the visible rows, not the items: 40 items with a limit of 15 and a height of 12 give 15
    // * 12 + 2 = 182 pixels. An empty list that FillTextGallery has sized gives a height of 2.
    const int nRows = std::min(pItems->GetItemCount(), nMaxRows);
    pGallery->SetControlSize(CSize(item.cx, nRows * item.cy + 2));
    create.pControl = pGallery;
    return true;
  }
  for (const ColorCommand& color : kColorCommands) {
    if (color.nID != create.nID) continue;
    auto* pPopup = new CXTPColorPopup(color.nID, color.nSelectorID, color.nMoreColorsID,
                                      color.nCaptionID ? LoadCommandText(color.nCaptionID) : std::wstring(), color.nPopupID);
    // Copied to a local because the handler's own parameter, also named color, hides the table row
    // inside the lambda.
    const UINT nSelector = color.nSelectorID;
    pPopup->SetColorHandler([this, nSelector](UINT, COLORREF color) {
      // The document is asked first and ends the matter by returning true. Without a document, or
      // when it declines, the selector's command is routed as an ordinary command, which carries
      // no colour with it.
      if (IMainFrameDocument* pDoc = GetFrameDocument(); pDoc && pDoc->OnColorSelected(nSelector, color)) return;
      OnCmdMsg(nSelector, CN_COMMAND, nullptr);
    });
    create.pControl = pPopup;
    return true;
  }
  // IDs unknown to the tables above are offered to the document, whose null answer is reported as
  // "not made". This has to stay last, so that the frame's own IDs are never passed on to it.
  if (IMainFrameDocument* pDoc = GetFrameDocument()) {
    create.pControl = pDoc->CreateCustomMenuGallery(create.nID);
    return create.pControl != nullptr;
  }
  return false;
}

// Covers only the annotation and snapshot galleries; the cut and orientation galleries are left
// untouched.
void CMainFrame::UpdateGallerySelections() {
  IMainFrameDocument* pDoc = GetFrameDocument();
  for (const auto& [nGallery, pItems] : {std::pair{UINT(ID_GALLERY_ANNOTATION_TOOLS), m_pItemsAnnotationTools.get()},
                                         std::pair{UINT(ID_GALLERY_SNAPSHOT), m_pItemsSnapshot.get()}}) {
    if (!pItems) continue;
    CCmdUI state(nGallery);
    state.DoUpdate(this, FALSE);
    const int nSelected = pDoc ? pDoc->GetGallerySelection(nGallery) : -1;
    // The document answers with a command ID, but the list wants a position. In the annotation
    // gallery 33275 becomes index 2; an ID that is not in the list, or the -1 used without a
    // document, stays -1.
    int nIndex = -1;
    for (int i = 0; i < pItems->GetItemCount(); ++i)
      if (static_cast<int>(pItems->GetItem(i)->GetID()) == nSelected) nIndex = i;
    pItems->SetSelectedItem(nIndex);
  }
}

// Applies the size rule of OnCreateControl to galleries that already exist. The two calculations
// must stay alike, or a gallery would change height depending on whether it was made before or
// after the last update.
void CMainFrame::RefreshDatasetGalleries() {
  if (!m_pItemsDataset) return;
  const CSize item = m_pItemsDataset->GetItemSize();
  const int nRows = std::min(m_pItemsDataset->GetItemCount(), m_iMaxDatasetMenuItems);
  // The entries are QPointers, which turn null when their control is destroyed, so a gallery
  // deleted by its owner is skipped here.
  for (const auto& pGallery : m_datasetGalleries)
    if (pGallery) pGallery->SetControlSize(CSize(item.cx, nRows * item.cy + 2));
}

// lParam names the gallery and wParam, for the data-set gallery, carries a CDocument pointer. That
// document must still be alive, since the cast inspects the object. The answer is 1 whichever
// gallery is named.
LRESULT CMainFrame::OnUpdateGallery(WPARAM wParam, LPARAM lParam) {
  IMainFrameDocument* pActive = GetFrameDocument();
  // Done for each message, whatever gallery it names, so the active document gets the current
  // snapshot items even when only the data sets changed.
  if (pActive && m_pItemsSnapshot) pActive->SetSnapshotGalleryItems(m_pItemsSnapshot.get());
  const UINT nGalleryID = static_cast<UINT>(lParam);
  if (nGalleryID == ID_GALLERY_DATASET) {
    if (!m_pItemsDataset) m_pItemsDataset = std::make_shared<CXTPControlGalleryItems>(ID_GALLERY_DATASET);
    DataSetEntries entries;
    // The data sets come from the document in the message, which need not be the active one. With
    // a null pointer, or a document without this interface, the entries stay empty and the gallery
    // is cleared.
    auto* pDocument = dynamic_cast<IMainFrameDocument*>(reinterpret_cast<CDocument*>(wParam));
    if (pDocument) pDocument->CollectDataSetEntries(pDocument->GetVolumeFolder(), pDocument->GetVolumeID(), entries);
    const QLocale locale = QLocale::system();
    std::vector<std::pair<std::wstring, std::wstring>> items;  // caption, status identifier
    // Walked backwards, so the last entry of the container comes first in the menu and gets item
    // ID 0.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const DataSetEntry& entry = it->second;
      const QString caption = locale.toString(entry.date.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                              TimeWithoutZone(locale, entry.date.time()) + QStringLiteral(" - ") +
                              QString::fromStdWString(entry.strLabel);
      items.emplace_back(caption.toStdWString(), entry.strStatusID);
    }
    FillTextGallery(*m_pItemsDataset, items);
    // Must follow the fill, because it reads the new item size and count.
    RefreshDatasetGalleries();
  } else if (nGalleryID == ID_GALLERY_IMPLANT_FAVOURITES) {
    if (!m_pItemsImplantFavourites)
      m_pItemsImplantFavourites = std::make_shared<CXTPControlGalleryItems>(ID_GALLERY_IMPLANT_FAVOURITES);
    m_pItemsImplantFavourites->RemoveAll();
    m_pItemsImplantFavourites->SetItemSize(CSize(0, 0));
    // The favourites are only emptied here. Reading them again waits until a gallery is next
    // created, so several messages in a row cost one rebuild.
    m_bImplantFavouritesEmptied = true;
  }
  return 1;
}

void CMainFrame::RebuildImplantFavourites() {
  if (!m_bImplantFavouritesEmptied) return;
  IMainFrameDocument* pDoc = GetFrameDocument();
  // Leaves the flag set, so the next request tries again once there is a document.
  if (!pDoc) return;
  if (!m_pItemsImplantFavourites)
    m_pItemsImplantFavourites = std::make_shared<CXTPControlGalleryItems>(ID_GALLERY_IMPLANT_FAVOURITES);
  std::vector<std::pair<std::wstring, std::wstring>> items;  // caption, model identifier
  for (const ImplantFavourite& favourite : pDoc->GetImplantFavourites())
    items.emplace_back(favourite.strCaption, favourite.strModelUID);
  FillTextGallery(*m_pItemsImplantFavourites, items);
  // Cleared only after the list has been filled; clearing it earlier would let an attempt without
  // a document count as done.
  m_bImplantFavouritesEmptied = false;
}

CXTPControlGallery* CMainFrame::CreateImplantFavouritesGallery() {
  XTPCreateControl create;
  create.nID = ID_GALLERY_IMPLANT_FAVOURITES;
  if (!OnCreateControl(create)) return nullptr;
  // The cast holds because OnCreateControl answers this ID with a CXTPControlGallery and nothing
  // else.
  return static_cast<CXTPControlGallery*>(create.pControl);
}

// Each call makes a new control over the shared data-set items and records it for resizing; the
// caller may delete it at will, as the record notices that.
CXTPControlGallery* CMainFrame::CreateDatasetGallery() {
  XTPCreateControl create;
  create.nID = ID_GALLERY_DATASET;
  if (!OnCreateControl(create)) return nullptr;
  return static_cast<CXTPControlGallery*>(create.pControl);
}

void CMainFrame::OnGalleryDataset(CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"CMainFrame::OnGalleryDataset()");
  IMainFrameDocument* pDoc = GetFrameDocument();
  // The pointer form of any_cast gives null instead of throwing when the payload is missing or of
  // another type, so both cases end in the logged return below.
  const auto* pStatusID = pItem ? std::any_cast<std::wstring>(&pItem->GetPayload()) : nullptr;
  if (!pDoc || !pStatusID) {
    log.PrintfToWide("Unable to get the active document or the element clicked");
    return;
  }
  log.PrintfToWide("Found a valid dataset.\nMenu item: %d, Label: %s, UID: %s", pItem->GetIndex(),
                   plat::ToUtf8(pItem->GetCaption()).c_str(), plat::ToUtf8(*pStatusID).c_str());
  // Only the status identifier comes from the item. Folder and volume ID are taken from the active
  // document at the time of the click, so the list must describe that same volume.
  pDoc->LoadData(pDoc->GetVolumeFolder(), pDoc->GetVolumeID(), *pStatusID);
}

// --- commands -----------------------------------------------------------------------------------

void CMainFrame::OnViewCursors() {
  IMainFrameDocument* pDoc = GetFrameDocument();
  if (!pDoc) return;
  const bool bWasOn = (pDoc->GetCursorFlags() & 4) != 0;
  // Only bit 4 is switched; bit 2 is set in both results, and other bits are dropped. Flags 6
  // become 2, and both 2 and 0 become 6.
  pDoc->SetCursorFlags(bWasOn ? 2 : 6);
  if (pDoc->GetDeviceSettingsSwitch()) {
    constexpr const wchar_t* kDeviceKey = L"SOFTWARE\\Halvex\\ZRK\\Settings";
    // The key is opened once just to see whether it exists, and written only then, so the command
    // does not write the setting on a machine that lacks the key.
    if (CRegistryEx(HKEY_CURRENT_USER, kDeviceKey).IsOpen())
      CRegistryEx(HKEY_CURRENT_USER, kDeviceKey, 1).WriteStringValue(L"", bWasOn ? L"1" : L"0");
  }
  UpdateViews(kHintCursors);
}

void CMainFrame::OnUpdateViewCursors(CCmdUI* pCmdUI) {
  IMainFrameDocument* pDoc = GetFrameDocument();
  pCmdUI->Enable(pDoc != nullptr);
  // With a theme the icon set at registration stays. Without one, this update rule swaps the
  // program's icon so that the button shows the state of bit 4.
  if (IsThemeLoaded() || !pDoc || !m_pCommandBars) return;
  const UINT nIcon = (pDoc->GetCursorFlags() & 4) ? 372 : 373;
  for (int nSize : {16, 32})
    m_pCommandBars->GetImageManager()->SetIcon(ID_VIEW_CURSORS, uikit::LoadResourceIcon(nIcon), nSize);
}

void CMainFrame::OnViewHistogram() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("epAB| CMainFrame::OnViewHistogram()");
  SetHistogramVisible(!IsHistogramVisible());
}

void CMainFrame::OnUpdateViewHistogram(CCmdUI* pCmdUI) { pCmdUI->SetCheck(IsHistogramVisible() ? 1 : 0); }

void CMainFrame::OnViewTools() {
  // Hidden counts as not shown, so the command brings a hidden pane back instead of closing it.
  // OnUpdateViewTools tests the same two states, which keeps the check mark in step with what the
  // next click does.
  if (m_paneManager.IsPaneClosed(ID_PANE_TOOLS) || m_paneManager.IsPaneHidden(ID_PANE_TOOLS))
    m_paneManager.ShowPane(ID_PANE_TOOLS, TRUE);
  else
    m_paneManager.ClosePane(ID_PANE_TOOLS);
  UpdateViews(kHintUpdateControls);
}

void CMainFrame::OnUpdateViewTools(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(!m_paneManager.IsPaneClosed(ID_PANE_TOOLS) && !m_paneManager.IsPaneHidden(ID_PANE_TOOLS) ? 1 : 0);
}

namespace {

// Removes the mark of the keyboard mnemonic, which a list or a title would show as a plain
// character: "&File" becomes "File".
QString MenuText(const std::wstring& text) { return QString::fromStdWString(text).remove(QLatin1Char('&')); }

// The commands page of the customisation sheet: one category per top-level menu, then the kit's
// "All Commands", "Built-in Menus" and "New Menu"; the commands list shows the chosen category's.
QWidget* CreateCommandsPage(QWidget* pParent) {
  struct Category {
    QString name;
    QStringList commands;
  };
  std::vector<Category> categories;
  QStringList all;
  QStringList menus;
  // Relies on the menu table being in display order: a level 0 entry opens a category, and the
  // deeper entries after it belong to it, whatever their depth. Entries with ID 0 are no commands
  // and are left out.
  for (const XTPMenuEntry& entry : MainFrameMenu()) {
    if (entry.nLevel == 0) {
      categories.push_back({MenuText(entry.strText), {}});
      menus << categories.back().name;
    } else if (entry.nID != 0 && !categories.empty()) {
      // The command's own text is preferred; the text of the menu entry serves when the command
      // has none.
      const QString text = MenuText(CommandMenuText(entry.nID).empty() ? entry.strText : CommandMenuText(entry.nID));
      categories.back().commands << text;
      // A command that sits in two menus is listed under both categories but only once under "All
      // Commands".
      if (!all.contains(text)) all << text;
    }
  }
  all.sort(Qt::CaseInsensitive);
  const QString strNewMenu = QString::fromStdWString(XTPResourceManager()->LoadString(XTP_IDS_NEWMENU));
  categories.push_back({QString::fromStdWString(XTPResourceManager()->LoadString(XTP_IDS_ALLCOMMANDS)), all});
  categories.push_back({QString::fromStdWString(XTPResourceManager()->LoadString(XTP_IDS_BUILTINMENUS)), menus});
  categories.push_back({strNewMenu, {strNewMenu}});

  auto* pPage = new QWidget(pParent);
  auto* pLayout = new QHBoxLayout(pPage);
  auto* pCategoryColumn = new QVBoxLayout();
  pCategoryColumn->addWidget(new QLabel(QObject::tr("Categories:"), pPage));
  auto* pCategories = new QListWidget(pPage);
  pCategories->setObjectName(QStringLiteral("Categories"));
  for (const Category& category : categories) pCategories->addItem(category.name);
  pCategoryColumn->addWidget(pCategories);
  auto* pCommandColumn = new QVBoxLayout();
  pCommandColumn->addWidget(new QLabel(QObject::tr("Commands:"), pPage));
  auto* pCommands = new QListWidget(pPage);
  pCommands->setObjectName(QStringLiteral("Commands"));
  pCommandColumn->addWidget(pCommands);
  pLayout->addLayout(pCategoryColumn);
  pLayout->addLayout(pCommandColumn);
  // The categories are captured by copy, because the local vector is gone by the time the user
  // picks a row. With the commands list as context, the connection ends when that list is
  // destroyed.
  QObject::connect(pCategories, &QListWidget::currentRowChanged, pCommands, [pCommands, categories](int nRow) {
    pCommands->clear();
    // The row is -1 when nothing is selected; the list then just stays empty.
    if (nRow >= 0 && nRow < static_cast<int>(categories.size())) pCommands->addItems(categories[nRow].commands);
  });
  // Has to follow the connect: the change of row fills the commands list for the first category,
  // and an earlier call would leave it blank until the user clicked.
  pCategories->setCurrentRow(0);
  return pPage;
}

}  // namespace

// Builds a modal dialog from the present state of the bars and writes back only on OK. The dialog
// is on the stack and owns its widgets, so the pointers to the lists are valid until the function
// returns.
void CMainFrame::OnCustomize() {
  if (!m_pCommandBars || !GetWidget()) return;
  // Two pages: the tool bars to show with the icon size, and the commands by category.
  QDialog dialog(GetWidget());
  dialog.setObjectName(QStringLiteral("Customize"));
  dialog.setWindowTitle(MenuText(CommandMenuText(ID_VIEW_CUSTOMIZE)).remove(QStringLiteral("...")));
  auto* pLayout = new QVBoxLayout(&dialog);
  auto* pPages = new QTabWidget(&dialog);
  auto* pToolBarsPage = new QWidget(pPages);
  auto* pToolBarsLayout = new QVBoxLayout(pToolBarsPage);
  pToolBarsLayout->addWidget(new QLabel(QObject::tr("Toolbars:"), pToolBarsPage));
  auto* pBars = new QListWidget(pToolBarsPage);
  for (const auto& bar : MainFrameToolBars()) {
    auto* pItem = new QListWidgetItem(QString::fromWCharArray(bar.pszTitle), pBars);
    // The bar's ID travels with the row, so that the loop after the dialog finds the bar without
    // depending on the order of the table.
    pItem->setData(Qt::UserRole, bar.nBarID);
    const CXTPToolBar* pBar = m_pCommandBars->GetToolBar(bar.nBarID);
    // A bar from the table that does not exist is shown unchecked, and the loop after the dialog
    // passes over it.
    pItem->setCheckState(pBar && pBar->IsVisible() ? Qt::Checked : Qt::Unchecked);
  }
  pToolBarsLayout->addWidget(pBars);
  auto* pLarge = new QCheckBox(QObject::tr("Large icons"), pToolBarsPage);
  pLarge->setChecked(m_pCommandBars->IsLargeIcons() != FALSE);
  pToolBarsLayout->addWidget(pLarge);
  pPages->addTab(pToolBarsPage, QObject::tr("Toolbars"));
  pPages->addTab(CreateCommandsPage(pPages), QObject::tr("Commands"));
  pLayout->addWidget(pPages);
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(pButtons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(pButtons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  pLayout->addWidget(pButtons);
  // Up to here no bar has been touched, so Cancel needs no undoing.
  if (dialog.exec() != QDialog::Accepted) return;
  for (int i = 0; i < pBars->count(); ++i) {
    const QListWidgetItem* pItem = pBars->item(i);
    if (CXTPToolBar* pBar = m_pCommandBars->GetToolBar(pItem->data(Qt::UserRole).toUInt()))
      pBar->SetVisible(pItem->checkState() == Qt::Checked);
  }
  m_pCommandBars->SetLargeIcons(pLarge->isChecked());
}

std::wstring CMainFrame::FindHelpFile() const { return app::FindHelpFile(GetProgramPath()); }

// The flag that asks for a folder view is not used in this implementation: files and folders alike
// go to the desktop's default handler. An override may tell them apart.
bool CMainFrame::ShellOpen(const std::wstring& strPath, bool) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(strPath)));
}

void CMainFrame::OnHelp() {
  const std::wstring strHelp = FindHelpFile();
  if (strHelp.empty()) return;
  // If no program could be started for the help file, its folder is opened instead, so the user
  // can still reach the file.
  if (!ShellOpen(strHelp, false)) {
    const std::filesystem::path path(plat::ToUtf8(strHelp));
    ShellOpen(plat::FromUtf8(path.parent_path().string()), true);
  }
}

// Uses the same search as OnHelp, so the command is greyed whenever OnHelp would find nothing. The
// search runs on each update of the command, which is worth knowing before making it slower.
void CMainFrame::OnUpdateHelp(CCmdUI* pCmdUI) { pCmdUI->Enable(!FindHelpFile().empty()); }

void CMainFrame::OnSaveState() {
  if (!GetWidget()) return;
  // Queued, so the save prompt opens from the event loop after the present command has returned.
  // Since the widget is the context object, the call is dropped if the widget is destroyed first.
  QMetaObject::invokeMethod(
      GetWidget(), [this] { OnCmdMsg(ID_FILE_SAVE_PROMPT, CN_COMMAND, nullptr); }, Qt::QueuedConnection);
}

void CMainFrame::OnAltF4() {
  IMainFrameDocument* pDoc = GetFrameDocument();
  IFrameHostLink* pHost = pDoc ? pDoc->GetHostLink() : nullptr;
  // While a host program is in charge, the key must not close the viewer. With no document or no
  // host link there is no such host, and the window closes.
  if (pHost && !pHost->IsStandAlone()) return;
  if (QWidget* pWidget = GetWidget())
    QMetaObject::invokeMethod(pWidget, [pWidget] { pWidget->close(); }, Qt::QueuedConnection);
}

// The framework's status-bar toggle.
void CMainFrame::OnViewStatusBar() { m_wndStatusBar.ShowWindow(!m_wndStatusBar.IsWindowVisible()); }
void CMainFrame::OnUpdateViewStatusBar(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_wndStatusBar.IsWindowVisible() ? 1 : 0); }

// The command is kept disabled, and the frame's command table has no handler for it either.
void CMainFrame::OnUpdateOpenFolder(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
// The three position texts are public members that others set; the update rules only copy them, so
// a new text appears at the next update and not at the moment it is assigned.
void CMainFrame::OnUpdatePositionX(CCmdUI* pCmdUI) { pCmdUI->SetText(m_strPositionX); }
void CMainFrame::OnUpdatePositionY(CCmdUI* pCmdUI) { pCmdUI->SetText(m_strPositionY); }
void CMainFrame::OnUpdatePositionZ(CCmdUI* pCmdUI) { pCmdUI->SetText(m_strPositionZ); }

void CMainFrame::OnUpdateSelectedCount(CCmdUI* pCmdUI) {
  IMainFrameDocument* pDoc = GetFrameDocument();
  if (!pDoc) {
    // Clears the pane, so that no count from a closed document remains.
    pCmdUI->SetText(L"");
    return;
  }
  const CrossSectionSelection selection = pDoc->GetCrossSectionSelection(kSlnrCurveKey);
  // A counted selection wins; the single-selection flag only matters when the count is not
  // positive. Three selected give 3, none with the flag set gives 1, and none without it gives 0,
  // which is shown as a number and not left blank.
  const int nCount = selection.nSelected > 0 ? selection.nSelected : (selection.bSingleSelection ? 1 : 0);
  pCmdUI->SetText(LoadCommandText(ID_INDICATOR_SELECTED) + L" " + std::to_wstring(nCount));
}
