/*
 * Fills a list with one thumbnail per filter preset plus two fixed entries, and applies, renames
 * or forwards the entry the user picks. A volume hint clears the list and, when a volume is
 * loaded, starts RebuildThumbnails, which renders through the document's engine and pushes the
 * results through each preset's filter chain. Rendering borrows the document's own VOIs and volume
 * rendering settings, so two scope objects put them back on exit. Image number and list row run in
 * step, while the item data carries the preset index, or the command id for a fixed entry. Later
 * clicks and label edits rely on that item data.
 */
#include "viewer/panels/FilterPresetsView.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "foundation/SmartLog.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Control.h"
#include "platform/uikit/ResourceArt.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CFilterPresetsView, CListView)

namespace {

constexpr LPARAM kHintVoiRenderRavo = 0x80088;
constexpr int kHalf = CFilterPresetsView::kThumbnailSize / 2;

const plat::ui::NeutralTexts kFilterPresetsTexts{{584, L"Automatic"}, {585, L"Reset"}};

using plat::ui::Text;

template <class T>
void FlipRows(CArray2D<T>& image) {
  // Swaps rows from the outside in, so the middle row of an odd height stays: with 5 rows, 0 and 4
  // change places, then 1 and 3. An empty image passes through untouched.
  const int w = image.XLen(), h = image.YLen();
  for (int y = 0; y < h / 2; ++y)
    std::swap_ranges(&image(0, y), &image(0, y) + w, &image(0, h - 1 - y));
}

// The result is size x size whatever comes in: a larger image is cropped at the right and bottom,
// a smaller one sits at the top left on black. An empty array therefore gives a plain black tile,
// which the callers use for failed renderings.
QImage ToImage(const CArray2D<RGBQUAD>& image, int size) {
  QImage out(size, size, QImage::Format_RGB32);
  out.fill(Qt::black);
  const int w = std::min(size, image.XLen()), h = std::min(size, image.YLen());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const RGBQUAD& q = image(x, y);
      out.setPixel(x, y, qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
    }
  return out;
}

// The slice through the chain's window, filters and 16-bit table; black where nothing came.
QImage Through(const CArray2D<unsigned short>& slice, CImageFilters& chain, int size) {
  // GetSliceImage leaves its output untouched when it fails, so an empty slice can reach this
  // point; it is caught before the table is applied.
  CArray2D<RGBQUAD> rgb;
  if (slice.XLen() <= 0 || slice.YLen() <= 0 || !chain.Apply16BitLUT(slice, rgb)) return ToImage(CArray2D<RGBQUAD>(), size);
  return ToImage(rgb, size);
}

// The quarter's pixels over the thumbnail, yellow ones left out.
void CopyQuarter(QImage& target, const QImage& quarter, int x0, int y0) {
  // The comparison masks off the alpha byte, so only the colour counts. Skipped pixels keep what
  // the target held, which is the black fill in RebuildThumbnails.
  const QRgb yellow = qRgb(255, 255, 0);
  for (int y = 0; y < quarter.height(); ++y)
    for (int x = 0; x < quarter.width(); ++x)
      if (const QRgb p = quarter.pixel(x, y); (p & 0xFFFFFF) != (yellow & 0xFFFFFF)) target.setPixel(x0 + x, y0 + y, p);
}

// Turns the chain name returned by ApplyRavoFilter into a rendering method; an empty or other name
// means method 0.
unsigned MethodOfChain(const std::wstring& strName) {
  if (strName == RAVO_MIPS_IMAGE_FILTERS) return 2;
  if (strName == RAVO_RAYSUM_IMAGE_FILTERS) return 3;
  return 0;
}

// Turns the out_of_range of a missing attitude into an invalid_argument that names the index.
const CAttitude& Attitude(CSellanDoc& doc, int index) {
  try {
    return doc.GetAttitude(index);
  } catch (const std::out_of_range&) {
    throw std::invalid_argument("the document has no view attitude " + std::to_string(index));
  }
}

// A zero vector is returned as it is, which avoids a division by zero.
C3DVectorD Unit(const C3DVectorD& v) {
  const double length = v.Length();
  return length > 0 ? v / length : v;
}

// What a thumbnail rebuild changes in the document and the proxy, put back on every exit.
class CThumbnailScope {
 public:
  // The VOIs are copied here, before any preset can replace them. The proxy may be null, and then
  // there is no flag to hold.
  CThumbnailScope(CSellanDoc& doc, CRenderingEngine* pProxy) : m_doc(doc), m_pProxy(pProxy), m_vois(doc.m_vois) {
    if (m_pProxy) m_pProxy->m_bHoldRavoImages = true;
  }
  ~CThumbnailScope() {
    // The flag is cleared, not set back to an earlier value, so these scopes must not be nested.
    if (m_pProxy) m_pProxy->m_bHoldRavoImages = false;
    // Rebuilding the marking table and sending it to the engine is skipped when no preset brought
    // VOIs of its own.
    if (!m_bVoisChanged) return;
    m_doc.m_vois = m_vois;
    m_doc.RebuildMarkingLUT();
    m_doc.SendMarkingLUTToEngine();
  }
  CThumbnailScope(const CThumbnailScope&) = delete;
  CThumbnailScope& operator=(const CThumbnailScope&) = delete;
  // The preset's VOIs replace the document's for the next rendering.
  void UseVOIs(const CMultiVOI& vois) {
    // Set before the assignment, so that an exception in one of the following steps still leads to
    // a restore. The table must be rebuilt from the new VOIs before it is sent.
    m_bVoisChanged = true;
    m_doc.m_vois = vois;
    m_doc.RebuildMarkingLUT();
    m_doc.SendMarkingLUTToEngine();
  }

 private:
  CSellanDoc& m_doc;
  CRenderingEngine* m_pProxy;
  CMultiVOI m_vois;
  bool m_bVoisChanged = false;
};

// The rendering method and overlay switch of the document, put back on every exit.
class CRavoSettingsScope {
 public:
  // The initialisers save the old values before the body overwrites them. The scope works on the
  // document's own record, because that record is what GetRavoImage passes to RenderRavo.
  CRavoSettingsScope(CRavoImageData& data, unsigned uiMethod)
      : m_data(data), m_uiMethod(data.uiRenderingMethod), m_bOverlay(data.bShowOverlay) {
    data.uiRenderingMethod = uiMethod;
    data.bShowOverlay = FALSE;
  }
  ~CRavoSettingsScope() {
    m_data.uiRenderingMethod = m_uiMethod;
    m_data.bShowOverlay = m_bOverlay;
  }
  CRavoSettingsScope(const CRavoSettingsScope&) = delete;
  CRavoSettingsScope& operator=(const CRavoSettingsScope&) = delete;

 private:
  CRavoImageData& m_data;
  decltype(CRavoImageData::uiRenderingMethod) m_uiMethod;
  BOOL m_bOverlay;
};

}  // namespace

CFilterPresetsView::CFilterPresetsView() = default;
CFilterPresetsView::~CFilterPresetsView() = default;

CSellanDoc* CFilterPresetsView::Doc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// Null when the document, its engine or the rendering engine is missing; the renderers below then
// return FALSE.
CRenderingEngine* CFilterPresetsView::Proxy() const {
  CSellanDoc* pDoc = Doc();
  IDocumentEngine* pEngine = pDoc ? pDoc->GetDocumentEngine() : nullptr;
  return pEngine ? pEngine->GetRenderingEngine() : nullptr;
}

// Set up once, however often it is called. The pane then sends itself the hint for a loaded
// volume, so that a volume opened before the pane existed also gets its thumbnails.
void CFilterPresetsView::OnInitialUpdate() {
  CListView::OnInitialUpdate();
  if (m_bInitialised) return;
  m_bInitialised = true;
  ApplyThemeListAppearance(GetListCtrl().GetListWidget());
  OnUpdate(nullptr, UpdateHint::VOLUME | UpdateHint::SET, nullptr);
}

void CFilterPresetsView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  if (lHint == 0) {
    if (GetListCtrl().GetWidget()) GetListCtrl().Invalidate(TRUE);
    return;
  }
  // A hint without the VOLUME bit is ignored. With it the old list and images go first, so VOLUME
  // without SET, or no loaded volume, leaves the pane empty.
  if (!(lHint & UpdateHint::VOLUME)) return;
  CListCtrl& list = GetListCtrl();
  list.DeleteAllItems();
  m_imageList.DeleteImageList();
  m_rcWorkArea = QRect();
  CSellanDoc* pDoc = Doc();
  if (!(lHint & UpdateHint::SET) || !pDoc || !pDoc->m_bVolumeLoaded) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor brings the cursor back even if the rebuild throws.
  struct CursorBack {
    ~CursorBack() { QApplication::restoreOverrideCursor(); }
  } cursorBack;
  RebuildThumbnails();
}

LRESULT CFilterPresetsView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Carries the hint bits in lParam and is handled like a direct OnUpdate call.
  if (message == WMU_UPDATE) {
    OnUpdate(nullptr, lParam, nullptr);
    return 0;
  }
  return CListView::WindowProc(message, wParam, lParam);
}

// Describes a square slice through the point of interest of attitude 1. Throws invalid_argument
// without a document or that attitude.
C3DSlicePlane CFilterPresetsView::MakeSlicePlane(const C3DVectorD& normal, const C3DVectorD& vertical, int size) const {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) throw std::invalid_argument("the presets pane has no document");
  const CAttitude& a = Attitude(*pDoc, 1);
  C3DSlicePlane plane;
  plane.vectNormal = Unit(normal);
  plane.vectVertical = Unit(vertical);
  plane.vectCenter = a.v3dpoi;
  plane.dDistanceFromEye = std::fabs(a.fDistanceToEye);
  plane.iBinning = 0;
  plane.bHighResolution = TRUE;
  plane.iWidthPx = plane.iHeightPx = size;
  // The longest side of the cuboid sets both edges, so an axis-parallel slice in any direction
  // keeps its proportions: a cuboid of 400 x 400 x 300 is shown as 400 x 400 voxels on size x size
  // pixels.
  plane.fWidthVx = plane.fHeightVx = std::max({a.v3dcuboid.x, a.v3dcuboid.y, a.v3dcuboid.z});
  plane.fMMPerVoxel = pDoc->GetVoxelSizeMM();
  return plane;
}

// Returns FALSE without touching the output when there is no engine, the rendering fails or it
// comes back empty; otherwise the rows are turned over before the image is handed out.
BOOL CFilterPresetsView::GetSliceImage(const C3DVectorD& normal, const C3DVectorD& vertical, int size,
                                       CArray2D<unsigned short>& image) {
  const C3DSlicePlane plane = MakeSlicePlane(normal, vertical, size);
  CRenderingEngine* pProxy = Proxy();
  CArray2D<unsigned short> rendered;
  if (!pProxy || !pProxy->RenderSlice(plane, L"CFilterPresetsView::GetSliceImage()", FALSE, &rendered) ||
      rendered.XLen() <= 0 || rendered.YLen() <= 0)
    return FALSE;
  FlipRows(rendered);
  image = rendered;
  return TRUE;
}

BOOL CFilterPresetsView::GetRavoImage(int size, CImageFilters& filters, unsigned uiMethod, CArray2D<RGBQUAD>& image) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) throw std::invalid_argument("the presets pane has no document");
  // With m_bSyncRavo set the volume rendering follows attitude 1, otherwise it has its own,
  // attitude 2.
  const CAttitude& a = Attitude(*pDoc, pDoc->m_bSyncRavo ? 1 : 2);
  C3DSlicePlane plane;
  plane.vectNormal = Unit(-a.v3dfore);
  plane.vectVertical = Unit(a.v3dup);
  plane.vectCenter = a.v3dpoi;
  plane.dDistanceFromEye = std::fabs(a.fDistanceToEye);
  plane.bHighResolution = TRUE;
  plane.iBinning = 0;
  plane.fLayerThickness = 0;
  plane.iWidthPx = plane.iHeightPx = size;
  plane.fWidthVx = plane.fHeightVx = std::max(a.v3dcuboid.x, a.v3dcuboid.y);
  plane.fMMPerVoxel = pDoc->GetVoxelSizeMM();
  plane.szUID = L"CFilterPresetsView::GetRavoImage()";
  CRenderingEngine* pProxy = Proxy();
  if (!pProxy) return FALSE;
  CArray2D<RGBQUAD> rendered;
  {
    // The inner block ends the scope as soon as the rendering is done, and its early return
    // restores the method and overlay switch as well.
    const CRavoSettingsScope scope(pDoc->m_ravoImageData, uiMethod);
    if (!pProxy->RenderRavo(0, plane, pDoc->m_ravoImageData, &filters.m_densityConversion, FALSE, &rendered))
      return FALSE;
  }
  if (rendered.XLen() <= 0 || rendered.YLen() <= 0) return FALSE;
  FlipRows(rendered);
  image = rendered;
  return TRUE;
}

// Needs a document with a loaded volume; OnUpdate checks both before the call, and has emptied the
// image list so that numbering starts at 0.
void CFilterPresetsView::RebuildThumbnails() {
  CSellanDoc& doc = *Doc();
  CSmartLog_ log("Orvella", L"CFilterPresetsView::RebuildThumbnails()");
  const int size = kThumbnailSize;
  m_imageList.Create(size, size, ILC_COLOR24 | ILC_MASK, 3, 1);
  std::vector<int> presetOrder;
  {
    // Everything that renders stays inside this block, so the VOIs are restored and the hold on
    // the proxy ends before the views are told to update.
    CThumbnailScope scope(doc, Proxy());
    CArray2D<unsigned short> base;
    GetSliceImage(C3DVectorD(0, 0, 1), C3DVectorD(0, 1, 0), size, base);
    // GetSliceImage has already turned the rows over; with bZFlipped this second turn cancels the
    // first.
    if (Attitude(doc, 1).bZFlipped) FlipRows(base);

    const CHounsfieldUnits& hu = doc.m_hounsfieldUnits;
    IFilterPresetAppliers* pAppliers = doc.GetFilterPresetAppliers();
    // Without usable Hounsfield units or the appliers no preset is listed and just the two fixed
    // entries follow.
    if (hu.bEnabled && hu.iReliability >= 1 && pAppliers) {
      // Three half-size slices along different axes, rendered when the first preset needs them and
      // then shared, since presets differ in the filters and not in the slices.
      std::optional<std::array<CArray2D<unsigned short>, 3>> halves;
      const auto renderHalves = [&] {
        halves.emplace();
        GetSliceImage(C3DVectorD(0, 0, 1), C3DVectorD(0, 1, 0), kHalf, (*halves)[0]);
        GetSliceImage(C3DVectorD(0, -1, 0), C3DVectorD(0, 0, 1), kHalf, (*halves)[1]);
        GetSliceImage(C3DVectorD(1, 0, 0), C3DVectorD(0, 0, 1), kHalf, (*halves)[2]);
      };
      // A volume rendering with the chain and method, or with the VOIs when given.
      const auto ravo = [&](int iSize, CImageFilters& chain, unsigned uiMethod, const CMultiVOI* pVois) {
        CArray2D<RGBQUAD> image;
        CImageFilters empty;
        if (pVois) scope.UseVOIs(*pVois);
        if (!GetRavoImage(iSize, pVois ? empty : chain, pVois ? 0 : uiMethod, image)) image = CArray2D<RGBQUAD>();
        return ToImage(image, iSize);
      };
      // Runs backwards, so the last preset comes first. With three presets, images 0, 1 and 2
      // belong to presets 2, 1 and 0, and the fixed entries get images 3 and 4.
      for (int i = doc.m_filterPresets.GetSize() - 1; i >= 0; --i) {
        const std::wstring strPreset = doc.m_filterPresets.GetAt(i).value;
        CImageFilters slice, ravoChain;
        CMultiVOI vois;
        const BOOL bSlice = pAppliers->ApplySlicePreset(strPreset, hu, slice);
        const std::wstring strChain = pAppliers->ApplyRavoFilter(strPreset, hu, ravoChain);
        const BOOL bVois = pAppliers->ApplyRavoPreset(strPreset, hu, vois);
        const bool bRavo = !strChain.empty() || bVois;
        // A filter chain wins over VOIs: the VOIs are used only when the preset names no chain.
        const CMultiVOI* pVois = strChain.empty() && bVois ? &vois : nullptr;
        QImage thumbnail;
        // A preset with both parts gets a tile of four: slices at the top left and in the bottom
        // row, the volume rendering at the top right. With one part, that image fills the tile.
        if (bSlice && bRavo) {
          if (!halves) renderHalves();
          thumbnail = QImage(size, size, QImage::Format_RGB32);
          thumbnail.fill(Qt::black);
          CopyQuarter(thumbnail, Through((*halves)[0], slice, kHalf), 0, 0);
          CopyQuarter(thumbnail, ravo(kHalf, ravoChain, MethodOfChain(strChain), pVois), kHalf, 0);
          CopyQuarter(thumbnail, Through((*halves)[1], slice, kHalf), 0, kHalf);
          CopyQuarter(thumbnail, Through((*halves)[2], slice, kHalf), kHalf, kHalf);
        } else if (bSlice) {
          thumbnail = Through(base, slice, size);
        } else if (bRavo) {
          thumbnail = ravo(size, ravoChain, MethodOfChain(strChain), pVois);
        } else {
          thumbnail = uikit::LoadResourceBitmap(IDB_EMPTY_THUMBNAIL);
          if (thumbnail.isNull()) thumbnail = ToImage(CArray2D<RGBQUAD>(), size);
        }
        m_imageList.Add(thumbnail, kMaskColor);
        // Added together with the image, so position n in presetOrder belongs to image n.
        presetOrder.push_back(i);
      }
    }
    // The two fixed entries: the automatic window, then the same chain reset.
    CImageFilters fixed;
    // The window goes into a local chain, which is then reset and used again for the second entry.
    doc.AutoAdjustContrast(&fixed.m_densityConversion);
    m_imageList.Add(Through(base, fixed, size), kMaskColor);
    fixed.ResetFilters();
    m_imageList.Add(Through(base, fixed, size), kMaskColor);
  }
  if (CImageFilters* pXYZ = doc.m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS))
    pXYZ->SendUpdateToViews(kHintVoiRenderRavo, TRUE);

  CListCtrl& list = GetListCtrl();
  std::vector<QImage> images;
  for (int i = 0; i < m_imageList.GetImageCount(); ++i) images.push_back(m_imageList.GetImage(i));
  list.SetImages(std::move(images));
  int nItem = 0;
  // The row number doubles as the image number, so rows must be inserted in the order in which the
  // images were added.
  for (const int iPreset : presetOrder) {
    list.InsertItem(nItem, doc.m_filterPresets.GetAt(iPreset).strLabel, nItem);
    list.SetItemData(nItem, static_cast<std::uintptr_t>(iPreset));
    ++nItem;
  }
  for (const UINT nID : {IDS_AUTOMATIC, IDS_RESET}) {
    list.InsertItem(nItem, Text(nID), nItem);
    list.SetItemData(nItem, nID);
    ++nItem;
  }
  const QSize item = list.GetApproximateItemSize();
  // Leaves room for one item more than there are, with 20 percent extra each: 5 items of 160
  // pixels give 6 x 192 = 1152.
  m_rcWorkArea = QRect(0, 0, static_cast<int>((nItem + 1) * (1.2 * item.width())), item.height());
  list.SetSingleRow(true);
}

// The fixed entries are the last two rows: with 5 rows, 3 and 4. Anything appended after them in
// RebuildThumbnails would break this test.
bool CFilterPresetsView::IsFixedItem(int nItem) const {
  const int count = GetListCtrl().GetItemCount();
  return nItem >= count - 2;
}

// TRUE refuses the edit by the list control's convention; the fixed rows have no preset behind
// them.
BOOL CFilterPresetsView::OnBeginLabelEdit(int nItem) { return IsFixedItem(nItem) ? TRUE : FALSE; }

// FALSE makes the list keep the old label. The user file is written only after the rename has
// succeeded.
BOOL CFilterPresetsView::OnEndLabelEdit(int nItem, const std::wstring& text) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc || IsFixedItem(nItem) || text.empty()) return FALSE;
  const int iPreset = static_cast<int>(GetListCtrl().GetItemData(nItem));
  if (!pDoc->m_filterPresets.RenamePreset(iPreset, text)) return FALSE;
  pDoc->m_filterPresets.SaveUserFile();
  return TRUE;
}

// A fixed row posts its item data as a command to the main window, while a preset row applies the
// preset's value to the document.
void CFilterPresetsView::OnItemDblClk(int nItem) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc || nItem < 0 || nItem >= GetListCtrl().GetItemCount()) return;
  if (IsFixedItem(nItem)) {
    if (CCmdTarget* pMain = pDoc->GetMainWindow())
      pMain->PostMessage(WM_COMMAND, static_cast<WPARAM>(GetListCtrl().GetItemData(nItem)), 0);
    return;
  }
  const int iPreset = static_cast<int>(GetListCtrl().GetItemData(nItem));
  // The index dates from the last rebuild, so it is checked against the present number of presets.
  if (iPreset >= 0 && iPreset < pDoc->m_filterPresets.GetSize())
    pDoc->ApplyFilterPreset(pDoc->m_filterPresets.GetAt(iPreset).value, TRUE);
}
