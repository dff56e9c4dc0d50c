// The cross-section view: update hints, image creation through the rendering proxy, the rendered
// images, the progress bar, hidden-pane hints and the frames of the current and selected windows.
#include "viewer/slices/CrossSectionView.h"

#include <QCursor>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/SmartLog.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/shell/ProgressCtrlX.h"
#include "viewer/slices/CrossSectionHints.h"
#include "viewer/slices/SliceViewSettings.h"

// Turns the planes of one curve into image windows and keeps them in step with the curve through
// update hints. OnUpdate is the hub: a render hint leads to CreateImages, which sends plane
// requests out through RequestRender, and the answers come back in AddRawData, where the raw
// pixels are stored, filtered for display and counted. When the count reaches zero,
// FinishImageCreation lays the windows out and restores the current and selected marks. Progress
// steps go through SendMessage to OnProgress, so each has taken effect before the next line runs.
// m_vImage, indexed by plane number, is the state these steps share, and DeleteImages is where its
// windows are released.
IMPLEMENT_DYNCREATE(CCrossSectionView, CView)

using namespace xsec;

// The image list is still empty when DeleteImages runs here; the call brings the pivot and the
// column count to their "no windows" values.
CCrossSectionView::CCrossSectionView() {
  CSmartLog_ log(m_iLogChannel, L"sMpS| CCrossSectionView::CCrossSectionView()");
  m_iAttitudeIndex = 3;
  m_strImageFilterKey = L"CrossSectionImageFilters";
  m_wPrintImageType = 12;
  m_fontCaption = QApplication::font();
  m_fontCaption.setPixelSize(20);
  DeleteImages();
}

// Unregisters from the curves under all three fixed keys rather than just the one in
// m_strCurveKey, so that no curve looked up here keeps a pointer to the destroyed view.
CCrossSectionView::~CCrossSectionView() {
  m_dwDeferredHints = 0;
  if (CSellanDoc* pDoc = Doc())
    for (const wchar_t* key : {L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2",
                               L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598",
                               L"TMJ2_F87EE623-FA54-410e-85AD-818DC7245CA6"})
      if (CCurveData* pCurve = pDoc->GetCurveData(key)) pCurve->UnregisterView(this);
  DeleteImages();
  m_pProgress.reset();
}

CCurveData* CCrossSectionView::GetCurve() const { return Doc() ? Doc()->GetCurveData(m_strCurveKey) : nullptr; }

CCrossSectionImageData* CCrossSectionView::GetCrossSectionImageData() const {
  return Doc() ? Doc()->GetCrossSectionImageData(m_strCurveKey) : nullptr;
}

// The range check makes this the common guard for indexes from messages, identifiers and the
// curve: -1 for "no current cross-section", or a number left over from a larger set, gives null.
// Callers therefore test the result, not the index.
CCSBitmapWnd* CCrossSectionView::GetWindow(int index) const {
  return index >= 0 && index < GetWindowCount() ? m_vImage[static_cast<std::size_t>(index)].pWnd : nullptr;
}

bool CCrossSectionView::IsStrip() const {
  const CCurveData* pCurve = GetCurve();
  return pCurve && pCurve->m_iCrossSectionVersion == 1;
}

std::wstring CCrossSectionView::GetViewIdText() const { return GetWindowIdText(); }

std::wstring CCrossSectionView::GetImageGroupId() const { return CurveGroupId(GetCurve()); }

// The settings read count is stored together with the settings, because OnUpdate passes both on
// when it looks for reloaded settings. Registration comes last, when settings and scroll sizes are
// already in place.
void CCrossSectionView::OnInitialUpdate() {
  CBaseView::OnInitialUpdate();
  if (CSellanDoc* pDoc = Doc()) {
    TakeDocumentSettings(*pDoc, m_settings);
    m_nSettingsRead = pDoc->GetViewSettingsReads();
  }
  SetScrollSizes(CSize(100, 100));
  if (CCurveData* pCurve = GetCurve()) pCurve->RegisterView(this);
}

void CCrossSectionView::OnDestroy() {
  CSmartLog_ log(m_iLogChannel, L"kcqs| CCrossSectionView::OnDestroy()");
  DeleteImages();
  m_pProgress.reset();
  CBaseView::OnDestroy();
}

// A missing document, engine or proxy gives the same FALSE as a refusal, so CreateImages needs a
// single failure path for all of them.
BOOL CCrossSectionView::RequestRender(const C3DSlicePlane& plane, const wchar_t* lpszSender) {
  IDocumentEngine* pEngine = Doc() ? Doc()->GetDocumentEngine() : nullptr;
  CRenderingEngine* pProxy = pEngine ? pEngine->GetRenderingEngine() : nullptr;
  return pProxy ? pProxy->RenderSlice(plane, lpszSender, TRUE, nullptr) : FALSE;
}

// ---- hints ----

void CCrossSectionView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  // Keeps the low 32 bits only: LPARAM is signed, and a hint with its top bit set could arrive
  // sign-extended, for example 0x80000000 as 0xFFFFFFFF80000000 on a 64-bit build.
  const std::uint64_t hint = static_cast<std::uint64_t>(lHint) & 0xFFFFFFFFull;
  CSmartLog_ log(m_iLogChannel, L"CCrossSectionView::OnUpdate(Sender=%u, %hs, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)),
                 FormatUpdateHint(lHint).c_str(), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  // Waiting hints are merged by OR, so any number of them is replayed as one combined hint. One
  // that carries CURRENT_XSEC or SELECTION is handled at once with all its other bits, even while
  // hidden.
  if (m_bHidden && !(hint & (CURRENT_XSEC | SELECTION))) {
    m_dwDeferredHints |= hint;
    return;
  }
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  CCurveData* pCurve = GetCurve();
  bool bRepaint = false;
  TakeReloadedDocumentSettings(*pDoc, m_settings, m_nSettingsRead);

  // Both bits are needed. The windows go first, then EndImageCreation resets the count and the
  // document's rendering flag, so an answer that still arrives finds no window and is dropped by
  // AddRawData.
  if ((hint & REMOVE) && (hint & VOLUME)) {
    DeleteImages();
    EndImageCreation();
    SetScrollSizes(CSize(10, 10));
    Invalidate();
  }
  if (m_bEnableImageCreation && (hint & XSECTION)) {
    if (hint & RENDER) {
      CreateImages((hint & REGENERATE) != 0);
    } else {
      // Without RENDER no new images are requested; a moved ruler only has to be copied into the
      // existing windows.
      if (hint & RULER_CHANGED)
        if (const CCrossSectionImageData* pData = GetCrossSectionImageData())
          for (CImageEntry& e : m_vImage)
            if (e.pWnd) e.pWnd->m_iRulerPosition = pData->GetRulerPosition();
      Invalidate();
    }
    if (pCurve && pCurve->m_bPanoramaDrivenUpdate && IsStrip()) {
      ScrollToCurrent(0, 0);
      Invalidate();
    }
  }
  if (hint & CURRENT_XSEC) {
    // With COLOR the hint is about the frame colour alone: every window gets the new colour, and
    // neither the current number nor the pivot changes.
    if (hint & COLOR) {
      if (pCurve)
        for (CImageEntry& e : m_vImage)
          if (e.pWnd) e.pWnd->SetCurrentColour(pCurve->m_crCurrentCrossSection);
      bRepaint = true;
    } else if (pCurve) {
      const int current = pCurve->m_iCurrentCrossSection;
      CCSBitmapWnd* pWnd = GetWindow(current);
      if (!pWnd) return;
      // SET makes the current cross-section the new pivot for range selection. Without SET the
      // same branch takes the current mark off that window, while its selected mark still follows
      // the curve's set.
      if (hint & SET) {
        m_pairXSecPivot = {0, current};
        if (!IsStrip() && m_settings.bCrossSectionScrollToPosition) ScrollIntoView(current);
      }
      pWnd->SetSelectionState((hint & SET) ? TRUE : FALSE, pCurve->m_setSelectedCrossSections.count(current) ? TRUE : FALSE,
                              FALSE);
      if (pWnd->GetWidget()) pWnd->Invalidate(FALSE);
      Invalidate();
    }
  }
  if (hint & SELECTION) {
    if (hint & COLOR) {
      if (pCurve)
        for (CImageEntry& e : m_vImage)
          if (e.pWnd) e.pWnd->SetSelectedColour(pCurve->m_crCrossSectionSelection);
      bRepaint = true;
    } else if (pCurve) {
      for (int i = 0; i < GetWindowCount(); ++i) {
        CCSBitmapWnd* pWnd = GetWindow(i);
        if (!pWnd) continue;
        const bool bMember = pCurve->m_setSelectedCrossSections.count(i) != 0;
        // Bit 2 of the window's state is the selected mark. Windows whose mark already agrees with
        // the curve's set are skipped, so a change of one section redraws one window and not the
        // whole grid.
        if (((pWnd->GetSelectionState() & 2) != 0) == bMember) continue;
        pWnd->SetSelectionState(i == pCurve->m_iCurrentCrossSection, bMember, FALSE);
        if (pWnd->GetWidget()) pWnd->Invalidate(FALSE);
        Invalidate();
      }
      // An emptied selection falls back to the current cross-section: the nested call marks it and
      // makes it the pivot again. It carries no SELECTION bit, so it cannot come back here.
      if (pCurve->m_setSelectedCrossSections.empty()) OnUpdate(nullptr, CURRENT_XSEC | SET | XSECTION, nullptr);
    }
  }
  if (hint & FILTER_IMAGES) {
    // With one of these bits only the selected and current images are filtered again, and each is
    // painted immediately, so the user sees the effect on them without waiting for the whole set.
    // Otherwise all images are filtered and painted together at the end.
    if (hint & (CURSORS_100 | 0x10000)) {
      std::vector<int> indexes = SelectedWithCurrent(TRUE, nullptr);
      for (int i : indexes) {
        MakePresentationImage(i);
        if (CCSBitmapWnd* pWnd = GetWindow(i); pWnd && pWnd->GetWidget()) {
          pWnd->Invalidate(FALSE);
          pWnd->UpdateWindow();
        }
      }
    } else {
      for (int i = 0; i < GetWindowCount(); ++i) MakePresentationImage(i);
      bRepaint = true;
    }
  }
  // Runs the size handling again with the unchanged client size, so that the layout is worked out
  // anew for the changed scale.
  if (hint & FIXED_SCALE) {
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
  }
  if (hint & CURSORS_100)
    for (CImageEntry& e : m_vImage)
      if (e.pWnd) {
        e.pWnd->SetDrawCursor(m_settings.dwDrawCursorID);
        e.pWnd->SetMeasureCursor(m_settings.dwMeasureCursorID);
      }
  if (bRepaint) {
    Invalidate();
    UpdateWindow();
  } else if ((hint == 0 && !pHint) || (hint & OBJECTS_3D) || hint == UPDATE_CONTROLS) {
    Invalidate();
    // Objects changed, or a label dropped (hint 0): the image windows draw them again too.
    if ((hint & OBJECTS_3D) || (hint == 0 && !pHint))
      for (CImageEntry& e : m_vImage)
        if (e.pWnd && e.pWnd->GetWidget()) e.pWnd->Invalidate(FALSE);
  }
}

// ---- image creation ----

void CCrossSectionView::CreateImages(BOOL bRegenerate) {
  CSellanDoc* pDoc = Doc();
  CCurveData* pCurve = GetCurve();
  CCrossSectionImageData* pData = GetCrossSectionImageData();
  if (!pDoc || !pCurve || !pData) return;
  const int n = pCurve->GetCrossSectionCount();
  // A plane count that differs from the window count rebuilds as REGENERATE does.
  const bool bRebuild = bRegenerate || m_vImage.empty() || n != GetWindowCount();
  // A current number past the end, such as 12 when only 10 planes remain, is reset to -1 before
  // any window is looked up with it.
  if (pCurve->m_iCurrentCrossSection >= n) pCurve->SetCurrentCrossSection(-1, TRUE);
  if (!bRebuild) {
    // Reused windows are hidden and lose their marks but keep their images, which the comparison
    // further down relies on. The marks come back when the creation finishes.
    for (CImageEntry& e : m_vImage) {
      if (!e.pWnd) continue;
      e.pWnd->ShowWindow(SW_HIDE);
      e.pWnd->SetSelectionState(FALSE, FALSE, FALSE);
    }
  } else if (!m_vImage.empty()) {
    DeleteImages();
  }
  SetScrollSizes(CSize(10, 10));
  SendMessage(WMU_PROGRESS, 4, 0);
  if (n <= 0) return;

  if (bRebuild) {
    m_vImage.assign(static_cast<std::size_t>(n), CImageEntry());
    for (int i = 0; i < n; ++i) {
      // The plane index is also the window's place in m_vImage and the offset of its control ID,
      // so index 3 gets ID 2003. The one-pixel rectangle is a placeholder until the layout
      // positions the window.
      auto* pWnd = new CCSBitmapWnd(2000 + i, L"CrossSection", pDoc, i);
      m_vImage[static_cast<std::size_t>(i)].pWnd = pWnd;
      pWnd->Create(this, CRect(0, 0, 1, 1), 2000 + i, false);
      pWnd->SetCurrentColour(pCurve->m_crCurrentCrossSection);
      pWnd->SetSelectedColour(pCurve->m_crCrossSectionSelection);
      pWnd->m_iRulerPosition = pData->GetRulerPosition();
      pWnd->m_bShowZoomRegion = pCurve->m_bMainArch;
      if (!pCurve->m_bMainArch) pWnd->m_dwFlags &= ~WF_PARTIAL_SLICE_CUBES;
    }
  }
  std::vector<C3DSlicePlane> planes;
  pCurve->GetCrossSectionPlanes(planes, *pData);
  // Starts from the full plane count and subtracts the skipped ones only after the loop. With 5
  // planes of which 2 are unchanged, answers arriving during the loop cannot bring the count to
  // zero early; afterwards 5 - 2 = 3 answers are expected and the bar stands at 2 of 5.
  m_nPendingImages = static_cast<int>(planes.size());
  if (m_nPendingImages > 0) SendMessage(WMU_PROGRESS, 1, m_nPendingImages);
  pDoc->SetRenderingCrossSections(TRUE);
  m_bInCreation = true;
  int skipped = 0;
  const std::wstring id = GetViewIdText();
  for (int i = 0; i < static_cast<int>(planes.size()); ++i) {
    C3DSlicePlane& plane = planes[static_cast<std::size_t>(i)];
    const CImageEntry& entry = m_vImage[static_cast<std::size_t>(i)];
    // Skipping needs a window that still holds an image and a final image made for an equal plane.
    // The comparison comes before szUID is assigned, so it uses the plane as the curve delivered
    // it.
    if (entry.pWnd && entry.bShown && entry.pWnd->HasImage() && plane.IsEqual(entry.shown)) {
      ++skipped;
      continue;
    }
    // The index after the last dot is the return address: AddRawData reads it back to find the
    // window.
    plane.szUID = id + L"." + std::to_wstring(i);
    if (!RequestRender(plane, L"CCrossSectionView::OnUpdate")) {
      // The proxy refused: nothing more will arrive for this creation.
      EndImageCreation();
      return;
    }
  }
  // Unchanged planes count as received; the creation ends with the last requested image.
  m_nPendingImages -= skipped;
  if (m_pProgress) m_pProgress->SetPos(skipped);
  if (m_nPendingImages <= 0) FinishImageCreation();
}

// Ends a creation without a result. The 0 in the message's last argument removes the bar without
// refreshing the marks, and no layout or notification follows, unlike in FinishImageCreation.
void CCrossSectionView::EndImageCreation() {
  SendMessage(WMU_PROGRESS, 4, 0);
  m_nPendingImages = 0;
  m_bInCreation = false;
  if (Doc() && Doc()->isRenderingCrossSections) Doc()->SetRenderingCrossSections(FALSE);
}

void CCrossSectionView::AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                                   const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) {
  // Searches from the right because the view's part of the identifier may contain dots itself. An
  // identifier ending in ".12" gives index 12.
  const std::size_t dot = strMessageID.rfind(L'.');
  if (dot == std::wstring::npos) return;
  const std::wstring digits = strMessageID.substr(dot + 1);
  // At most nine digits are accepted, so the largest value, 999999999, still fits a 32-bit int.
  // Signs, blanks and empty endings are rejected instead of being read as window 0.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return;
  const int index = static_cast<int>(std::wcstol(digits.c_str(), nullptr, 10));
  CCSBitmapWnd* pWnd = GetWindow(index);
  if (!pWnd) return;
  pWnd->AddRawImage(plane, image, pMask);
  MakePresentationImage(index);
  // The window shows its new image (a thickness changed renders every section again).
  if (pWnd->GetWidget()) pWnd->Invalidate(TRUE);
  // The plane is recorded before the check for a running creation, so even a late final image lets
  // the next CreateImages skip that plane. Low-resolution previews neither count down nor replace
  // the recorded plane.
  if (plane.bHighResolution) {
    m_vImage[static_cast<std::size_t>(index)].shown = plane;
    m_vImage[static_cast<std::size_t>(index)].bShown = true;
    if (!m_bInCreation) return;  // a late image of a creation that has ended
    if (--m_nPendingImages > 0)
      SendMessage(WMU_PROGRESS, 2, 0);
    else
      FinishImageCreation();
  } else if (pWnd->GetWidget()) {
    pWnd->Invalidate(TRUE);
    pWnd->UpdateWindow();
  }
}

// The order matters: the rendering flag is cleared before painting can resume, since OnDraw draws
// nothing while it is set, and the layout is done before scrolling, which needs the windows' new
// places. Other views of the curve are told last.
void CCrossSectionView::FinishImageCreation() {
  SendMessage(WMU_PROGRESS, 4, 1);
  m_bInCreation = false;
  m_nPendingImages = 0;
  if (Doc()) Doc()->SetRenderingCrossSections(FALSE);
  const bool bVisible = GetWidget() && IsWindowVisible();
  // Painting is held back while the windows move, so the user sees only the finished layout.
  // bVisible is taken once so that switching off and on always match.
  if (bVisible) GetWidget()->setUpdatesEnabled(false);
  RecalcLayout();
  CCurveData* pCurve = GetCurve();
  if (!IsStrip() && pCurve) ScrollIntoView(pCurve->m_iCurrentCrossSection);
  if (bVisible) GetWidget()->setUpdatesEnabled(true);
  if (pCurve) pCurve->NotifyViews(this, CURRENT_XSEC | SET, WPARAM(0));
}

// Derives the displayed RGB image from the stored raw image, so a filter change needs no new
// rendering. A window that has not received raw data yet is left alone.
void CCrossSectionView::MakePresentationImage(int index) {
  CSmartLog_ log(m_iLogChannel, L"CCrossSectionView::MakePresentationImage()");
  CCSBitmapWnd* pWnd = GetWindow(index);
  if (!pWnd || pWnd->m_a2dRawImage.XLen() * pWnd->m_a2dRawImage.YLen() <= 0) return;
  CImageFilters* pFilters = GetImageFilters();
  if (!pFilters) {
    // Without the view's chain the full 16-bit range is shown.
    const CArray2D<unsigned short>& raw = pWnd->m_a2dRawImage;
    pWnd->m_a2dRGBImage.SetBoundsWithMode(0, raw.XLen() - 1, 0, raw.YLen() - 1, 0);
    const long long count = static_cast<long long>(raw.XLen()) * raw.YLen();
    for (long long i = 0; i < count; ++i) {
      // Keeps the high byte of each 16-bit value as a grey level: 65535 becomes 255, and 4660
      // (0x1234) becomes 18 (0x12).
      const auto v = static_cast<BYTE>(raw.m_ptData[i] >> 8);
      pWnd->m_a2dRGBImage.m_ptData[i] = RGBQUAD{v, v, v, 0};
    }
    pWnd->OnImageChanged();
    return;
  }
  if (pFilters->Apply16BitLUT(pWnd->m_a2dRawImage, pWnd->m_a2dRGBImage)) pWnd->OnImageChanged();
}

// Moves the selected and current cross-sections to a new height with quick previews. They are
// marked as not high resolution, so AddRawData paints them at once and leaves the creation count
// alone.
void CCrossSectionView::OnUpdateCrossSection(float fHeight) {
  CSellanDoc* pDoc = Doc();
  CCrossSectionImageData* pData = GetCrossSectionImageData();
  if (!pDoc || !pData) return;
  const CAttitude& attitude = pDoc->GetAttitude(m_iAttitudeIndex);
  const double perMM = ViewerGlobals().dVoxelsPerMM;
  for (int i : SelectedWithCurrent(TRUE, nullptr)) {
    CCSBitmapWnd* pWnd = GetWindow(i);
    if (!pWnd) continue;
    C3DSlicePlane plane = pWnd->GetSlicePlane();
    C3DVectorD centre = plane.vectCenter;
    // The height is measured along the attitude's z axis, so the centre is converted, only its z
    // replaced, and then converted back. Setting z directly in volume coordinates would be wrong
    // for a tilted attitude.
    ToAttitudeCoordinates(centre, attitude);
    centre.z = fHeight;
    FromAttitudeCoordinates(centre, attitude);
    plane.vectCenter = centre;
    plane.iBinning = m_settings.iBinningLow;
    plane.bHighResolution = FALSE;
    // Rounded up so that the image never covers less than the requested width: 4 voxels per mm,
    // 30.1 mm and scale 1 give 120.4, hence 121 pixels.
    plane.iWidthPx = static_cast<int>(std::ceil(perMM * pData->GetWidthMM() * pData->GetScale()));
    plane.iHeightPx = static_cast<int>(std::ceil(perMM * pData->GetHeightMM() * pData->GetScale()));
    RequestRender(plane, L"CCrossSectionView::OnUpdateCrossSection()");
  }
}

// ---- progress bar ----

LRESULT CCrossSectionView::OnProgress(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case 1: {
      if (m_pProgress) {
        m_pProgress.reset();
        Invalidate();
      }
      CRect client;
      GetClientRect(&client);
      auto pBar = std::make_unique<CProgressCtrlX>();
      // Centres a bar 30 pixels high: a client height of 430 puts its top at 200.
      const int top = (client.Height() - 30) / 2;
      // A bar that cannot be created leaves m_pProgress empty; the creation goes on without it,
      // because the later steps test the pointer.
      if (!GetWidget() || !pBar->Create(this, CRect(0, top, client.Width(), top + 30), 1024, false)) return 2;
      pBar->SetRange32(0, static_cast<int>(lParam));
      pBar->SetPos(0);
      pBar->SetStep(1);
      pBar->SetFont(m_fontCaption);
      pBar->SetBkColor(RGB(0, 0, 0));
      pBar->SetLayoutColors(GetWidget()->palette());
      pBar->SetTextFormat(L"%d%%");
      pBar->ShowWindow(SW_SHOW);
      m_pProgress = std::move(pBar);
      return 1;
    }
    case 2:
      if (m_pProgress) m_pProgress->StepIt();
      return 1;
    case 4: {
      m_pProgress.reset();
      if (lParam > 0) {
        if (CCurveData* pCurve = GetCurve()) {
          const int current = pCurve->m_iCurrentCrossSection;
          if (CCSBitmapWnd* pWnd = GetWindow(current)) {
            // The selected mark is deliberately left off. If the current section belongs to the
            // selection, the SELECTION update below sees the difference and sets both marks.
            pWnd->SetSelectionState(TRUE, FALSE, FALSE);
            if (pWnd->GetWidget()) pWnd->Invalidate(FALSE);
          } else if (!m_vImage.empty()) {
            // No window matches the current number, for instance after it was reset to -1, so the
            // first cross-section becomes current.
            pCurve->SetCurrentCrossSection(0, TRUE);
          }
        }
        OnUpdate(nullptr, SELECTION | SET, nullptr);
      }
      return 1;
    }
    default:
      return 1;
  }
}

// ---- hidden pane ----

void CCrossSectionView::SetHidden(BOOL bHidden) {
  m_bHidden = bHidden;
  if (!bHidden && m_dwDeferredHints) {
    if (GetWidget()) {
      Invalidate();
      UpdateWindow();
    }
    PostMessage(WMU_UPDATE, 0, static_cast<LPARAM>(m_dwDeferredHints));
  }
  m_dwDeferredHints = 0;
  if (CCurveData* pCurve = GetCurve()) {
    pCurve->m_bCrossSectionViewShown = bHidden ? FALSE : TRUE;
    if (pCurve->m_bCalculated) pCurve->NotifyViews(this, 0, WPARAM(0));
  }
}

// Each window is destroyed before its object is deleted. Calling this again is harmless: the list
// is then empty and only the pivot and column count are reset, which keeps them from referring to
// windows that are gone.
void CCrossSectionView::DeleteImages() {
  CSmartLog_ log(m_iLogChannel, L"CCrossSectionView::DeleteImages()");
  for (CImageEntry& e : m_vImage) {
    if (!e.pWnd) continue;
    e.pWnd->DestroyWindow();
    delete e.pWnd;
  }
  m_vImage.clear();
  m_pairXSecPivot = {0, -1};
  m_nColumns = 0;
}

// ---- messages ----

LRESULT CCrossSectionView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_PROGRESS) return OnProgress(wParam, lParam);
  if (message == WM_HSCROLL || message == WM_VSCROLL) return OnScrollMessage(message, wParam);
  if (message == WMU_PRINT_SNAPSHOT) {
    for (const CImageEntry& e : m_vImage)
      if (e.pWnd && reinterpret_cast<HWND>(lParam) == e.pWnd->GetSafeHwnd()) OnPrintSnapshot(e.pWnd);
    return 1;
  }
  if (message == WMU_SELECT_XSECTION) return OnSelectXSection(wParam, lParam);
  if (LRESULT result = 0; RouteMenuMessage(message, wParam, result)) return result;
  if (message == WMU_DODRAGNDROP) {
    // The casts to short keep the sign of screen coordinates, which are negative on a monitor left
    // of or above the primary one: 0xFFF6 becomes -10.
    OnDoDragNDrop(CPoint(static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)));
    return 1;
  }
  if (message == WMU_DICOM_SNAPSHOT) {
    OnDicomSnapshot();
    return 1;
  }
  if (message == WMU_IMAGE_SNAPSHOT) {
    OnSaveToDatabase();
    return 1;
  }
  if (message == WMU_FILTER_IMAGE) {
    MakePresentationImage(static_cast<int>(wParam));
    return 1;
  }
  if (message == WMU_ENABLE_IMAGE_CREATION) {
    const BOOL bEnable = lParam != 0 ? TRUE : FALSE;
    // Repeating the current state does nothing. Only a real change from off to on starts a full
    // rebuild, and only one from on to off discards the windows.
    if (m_bEnableImageCreation == bEnable) return 1;
    m_bEnableImageCreation = bEnable;
    if (bEnable)
      OnUpdate(nullptr, REGENERATE | RENDER | XSECTION, nullptr);
    else
      DeleteImages();
    return 1;
  }
  if (message == WMU_UPDATE_CROSSSECTIONS_MSG) {
    // The height travels as the bit pattern of a float in the low 32 bits of lParam. Copying the
    // bytes restores it; a numeric cast would turn the pattern itself into a number.
    const auto bits = static_cast<std::uint32_t>(lParam);
    float fHeight = 0;
    std::memcpy(&fHeight, &bits, sizeof fHeight);
    OnUpdateCrossSection(fHeight);
    return 1;
  }
  return CBaseView::WindowProc(message, wParam, lParam);
}

// ---- drawing ----

void CCrossSectionView::OnDraw(CDC* pDC) {
  CSellanDoc* pDoc = Doc();
  CCurveData* pCurve = GetCurve();
  if (!pDoc || pDoc->isRenderingCrossSections || m_vImage.empty() || !pCurve) return;
  CCSBitmapWnd* pFirst = GetWindow(0);
  if (!pFirst || !pFirst->IsWindowVisible()) return;
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(client, RGB(0, 0, 0));
  // The frame around a window where it stands now, grown by one pixel.
  auto frameOf = [this](int index) {
    CRect r;
    GetWindow(index)->GetWindowRect(&r);
    CPoint topLeft(r.left, r.top), bottomRight(r.right, r.bottom);
    ScreenToClient(&topLeft);
    ScreenToClient(&bottomRight);
    return CRect(topLeft.x - 1, topLeft.y - 1, bottomRight.x + 1, bottomRight.y + 1);
  };
  CDCDrawState state(*pDC);
  // With a null brush Rectangle draws just the outline and leaves the area inside as it is.
  pDC->SetNullBrush();
  pDC->SetPen(PS_SOLID, 2, pCurve->m_crCrossSectionSelection);
  for (int i : pCurve->m_setSelectedCrossSections)
    if (GetWindow(i)) {
      const CRect r = frameOf(i);
      pDC->Rectangle(r.left, r.top, r.right, r.bottom);
    }
  const int current = pCurve->m_iCurrentCrossSection;
  const int pivot = m_pairXSecPivot.second;
  bool bCurrentFramed = false;
  // Drawn after the selection frames so that the dotted pivot lies on top. If the pivot is also
  // the current section, it keeps the dotted frame and the solid one is left out.
  if (m_pairXSecPivot.first && GetWindow(pivot)) {
    const CRect r = frameOf(pivot);
    pDC->SetPen(PS_DOT, 1, RGB(255, 255, 255));
    pDC->Rectangle(r.left, r.top, r.right, r.bottom);
    bCurrentFramed = pivot == current;
  }
  if (!bCurrentFramed && GetWindow(current)) {
    const CRect r = frameOf(current);
    pDC->SetPen(PS_SOLID, 2, pCurve->m_crCurrentCrossSection);
    pDC->Rectangle(r.left, r.top, r.right, r.bottom);
  }
}

// Returning TRUE tells the framework that the background is done, so no default erase in another
// colour flashes up before OnDraw.
BOOL CCrossSectionView::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(client, RGB(0, 0, 0));
  return TRUE;
}
