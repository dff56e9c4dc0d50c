#include "viewer/panels/RavoSettingsView.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/text/Text.h"
#include "platform/ui/core/CmdTarget.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/ColorControls.h"

IMPLEMENT_DYNCREATE(CRavoSettingsView, CBaseFormView)

namespace {

// The single-precision tolerance of the edits.
constexpr double kEditTolerance = 9.999999974752427e-7;

int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

// Enter in one of the panel's controls, handed to the panel first.
class CEnterFilter : public QObject {
 public:
  CEnterFilter(QObject* pParent, std::function<bool(HWND)> onEnter) : QObject(pParent), m_onEnter(std::move(onEnter)) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(pEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CWnd* pWnd = nullptr;
        for (QObject* p = pObject; p && !pWnd; p = p->parent())
          if (p->isWidgetType()) pWnd = CWnd::FromWidget(static_cast<QWidget*>(p));
        if (m_onEnter(pWnd ? pWnd->GetSafeHwnd() : nullptr)) return true;
      }
    }
    return QObject::eventFilter(pObject, pEvent);
  }

 private:
  std::function<bool(HWND)> m_onEnter;
};

}  // namespace

CRavoSettingsView::CRavoSettingsView() : CBaseFormView(IDD) {}

CSellanDoc* CRavoSettingsView::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

void CRavoSettingsView::Render(LPARAM lHint) {
  if (CSellanDoc* pDoc = GetSellanDoc()) pDoc->UpdateAllViews(nullptr, lHint, nullptr);
}

void CRavoSettingsView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  if (!m_sliderPitch.GetWidget()) {
    auto* pGrid = new QGridLayout(GetWidget());
    pGrid->setContentsMargins(8, 8, 8, 8);
    int row = 0;
    const auto label = [this, pGrid](const wchar_t* text, int r, int c, UINT nID = 0xFFFF) {
      auto* pLabel = new CStatic;
      pLabel->Create(text, SS_LEFT, RECT{0, 0, 80, 18}, this, nID);
      pGrid->addWidget(pLabel->GetWidget(), r, c);
      QObject::connect(GetWidget(), &QObject::destroyed, [pLabel] { delete pLabel; });
    };
    const auto check = [this, pGrid, &row](CButton& button, const wchar_t* text, UINT nID) {
      button.Create(text, BS_AUTOCHECKBOX, RECT{0, 0, 200, 18}, this, nID);
      pGrid->addWidget(button.GetWidget(), row++, 0, 1, 3);
    };
    const auto slider = [this, pGrid, &row, &label](const wchar_t* text, CSliderCtrl& s, UINT nSlider, CWnd* pValue) {
      if (text) label(text, row, 0);
      s.Create(0, RECT{0, 0, 140, 22}, this, nSlider);
      pGrid->addWidget(s.GetWidget(), row, 1);
      if (pValue) pGrid->addWidget(pValue->GetWidget(), row, 2);
      ++row;
    };
    const auto edit = [this](CNumEdit& e, UINT nID, int nDecimals, bool bReadOnly) {
      e.Create(ES_AUTOHSCROLL, RECT{0, 0, 50, 21}, this, nID);
      e.SetDecimalPlaces(nDecimals);
      if (bReadOnly) e.SetReadOnly(TRUE);
    };
    check(m_checkSpecular, L"Specular Reflection", IDC_SPECULAR);
    check(m_checkGrayOnCut, L"Draw Tomography on Cutting Plane", IDC_GRAY_ON_CUT);
    edit(m_editResolution, IDC_RESOLUTION_EDIT, 0, true);
    slider(L"Resolution:", m_sliderResolution, IDC_RESOLUTION, &m_editResolution);
    edit(m_editPitch, IDC_PITCH_EDIT, 1, true);
    slider(L"Sampling Pitch:", m_sliderPitch, IDC_PITCH, &m_editPitch);
    check(m_checkAttenuation, L"Light Attenuation:", IDC_ATTENUATION_ON);
    edit(m_editAttenuation, IDC_ATTENUATION_EDIT, 0, false);
    slider(nullptr, m_sliderAttenuation, IDC_ATTENUATION, &m_editAttenuation);
    edit(m_editBlending, IDC_BLENDING_EDIT, 2, false);
    slider(L"Blending Ratio:", m_sliderBlending, IDC_BLENDING, &m_editBlending);
    m_radioPerspective.Create(L"Perspective", BS_AUTORADIOBUTTON, RECT{0, 0, 90, 18}, this, IDC_PERSPECTIVE);
    m_radioParallel.Create(L"Parallel", BS_AUTORADIOBUTTON, RECT{0, 0, 90, 18}, this, IDC_PARALLEL);
    pGrid->addWidget(m_radioPerspective.GetWidget(), row, 0);
    pGrid->addWidget(m_radioParallel.GetWidget(), row++, 1);
    edit(m_editFOV, IDC_FOV_EDIT, 0, false);
    slider(L"( F.O.V. deg. )", m_sliderFOV, IDC_FOV, &m_editFOV);
    m_labelOverlay.Create(L"", SS_LEFT, RECT{0, 0, 50, 18}, this, IDC_OVERLAY_LABEL);
    slider(L"XYZ Planes:", m_sliderOverlay, IDC_OVERLAY, &m_labelOverlay);
    label(L"Background:", row, 0);
    m_btnBackground.Create(L"", BS_PUSHBUTTON, RECT{0, 0, 60, 22}, this, IDC_BACKGROUND);
    pGrid->addWidget(m_btnBackground.GetWidget(), row++, 1);
    label(L"Dragging\nResolution:", row, 0);
    pGrid->setRowMinimumHeight(row, 34);  // the two-line caption
    label(L"Low", row + 1, 1, IDC_LOW);
    label(L"High", row + 1, 2, IDC_HIGH);
    slider(nullptr, m_sliderDragResolution, IDC_DRAG_RESOLUTION, nullptr);
    pGrid->setRowStretch(row + 1, 1);
    m_pKeyFilter = new CEnterFilter(GetWidget(), [this](HWND hWnd) {
      MSG msg{hWnd, WM_KEYDOWN, VK_RETURN, 0};
      return PreTranslateMessage(&msg) != FALSE;
    });
    for (CWnd* pEdit : {static_cast<CWnd*>(&m_editAttenuation), static_cast<CWnd*>(&m_editBlending),
                        static_cast<CWnd*>(&m_editFOV)})
      pEdit->GetWidget()->installEventFilter(m_pKeyFilter);
  }
  const CViewerGlobals& globals = ViewerGlobals();
  const struct {
    CSliderCtrl* s;
    int nMin, nMax, nPage, nLine, nTick;
  } sliders[] = {
      {&m_sliderResolution, globals.iRavoMinResolutionExponent, globals.iRavoMaxResolutionExponent, 1, 1, 0},
      {&m_sliderPitch, 1, 15, 4, 1, 2},
      {&m_sliderAttenuation, 0, 1000, 100, 10, 100},
      {&m_sliderBlending, 0, 100, 10, 1, 0},
      {&m_sliderFOV, 1, 179, 5, 1, 0},
      {&m_sliderOverlay, 0, 100, 10, 1, 0},
      {&m_sliderDragResolution, 0, 3, 1, 1, 1},
  };
  for (const auto& s : sliders) {
    s.s->SetRange(s.nMin, s.nMax);
    s.s->SetPageSize(s.nPage);
    s.s->SetLineSize(s.nLine);
    if (QSlider* p = s.s->GetSlider()) {
      p->setTickPosition(s.nTick ? QSlider::TicksBelow : QSlider::NoTicks);
      p->setTickInterval(s.nTick);
    }
  }
  if (CSellanDoc* pDoc = GetSellanDoc()) m_sliderFOV.SetPos(RoundHalfAway(pDoc->m_ravoImageData.dFOVAngleDegrees));
  UpdateControls();
}

void CRavoSettingsView::UpdateControls() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !m_sliderPitch.GetWidget()) return;
  EnableControls(pDoc->m_bVolumeLoaded);
  const CRavoImageData& rd = pDoc->m_ravoImageData;
  m_checkSpecular.SetCheck(rd.bUseSpecularReflection ? BST_CHECKED : BST_UNCHECKED);
  m_checkGrayOnCut.SetCheck(rd.bUseGrayOnCuttingPlane ? BST_CHECKED : BST_UNCHECKED);
  m_checkAttenuation.SetCheck(rd.bUseLightAttenuation ? BST_CHECKED : BST_UNCHECKED);
  m_sliderResolution.SetPos(rd.iImageQuality);
  m_editResolution.SetWindowText(plat::FormatText(L"%d", 1 << std::clamp(rd.iImageQuality, 0, 30)));
  m_sliderPitch.SetPos(RoundHalfAway(rd.dCastingStep * 10));
  m_editPitch.SetValue(static_cast<float>(rd.dCastingStep));
  m_sliderAttenuation.SetPos(static_cast<int>(rd.dLightAttenuation));
  m_editAttenuation.SetValue(static_cast<float>(rd.dLightAttenuation));
  m_sliderBlending.SetPos(RoundHalfAway(rd.dLightBlendingWeight * 100));
  m_editBlending.SetValue(static_cast<float>(rd.dLightBlendingWeight));
  m_radioParallel.SetCheck(rd.iProjectionMethod == 1 ? BST_CHECKED : BST_UNCHECKED);
  m_radioPerspective.SetCheck(rd.iProjectionMethod == 1 ? BST_UNCHECKED : BST_CHECKED);
  m_sliderFOV.SetPos(RoundHalfAway(rd.dFOVAngleDegrees));
  m_editFOV.SetValue(static_cast<float>(rd.dFOVAngleDegrees));
  const int iOverlay = static_cast<int>(rd.dOverlayOpacity * 100);
  m_sliderOverlay.SetPos(iOverlay);
  m_labelOverlay.SetWindowText(plat::FormatText(L"%d%%", iOverlay));
  if (QWidget* p = m_btnBackground.GetWidget()) {
    const COLORREF c = rd.crBackground;
    p->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF));
  }
  m_sliderDragResolution.SetPos(3 - rd.iBinningLow);
}

void CRavoSettingsView::OnButton(UINT nID) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  CRavoImageData& rd = pDoc->m_ravoImageData;
  switch (nID) {
    case IDC_SPECULAR: rd.bUseSpecularReflection = !rd.bUseSpecularReflection; break;
    case IDC_GRAY_ON_CUT: rd.bUseGrayOnCuttingPlane = !rd.bUseGrayOnCuttingPlane; break;
    case IDC_ATTENUATION_ON:
      rd.bUseLightAttenuation = !rd.bUseLightAttenuation;
      UpdateControls();
      break;
    case IDC_PERSPECTIVE:
    case IDC_PARALLEL: {
      const int iMethod = nID == IDC_PARALLEL ? 1 : 0;
      if (rd.iProjectionMethod == iMethod) return;
      rd.iProjectionMethod = iMethod;
      UpdateControls();
      break;
    }
    case IDC_BACKGROUND: {
      IColorDialogService* pColors = GetColorDialogService();
      COLORREF chosen = rd.crBackground;
      if (!pColors || !pColors->DoModal(rd.crBackground, rd.crBackground, 0, chosen)) return;
      rd.crBackground = chosen;
      UpdateControls();
      break;
    }
    default: return;
  }
  Render(HINT_RENDER);
}

void CRavoSettingsView::OnHScroll(UINT nSBCode, CWnd* pScrollBar) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !pScrollBar) return;
  CRavoImageData& rd = pDoc->m_ravoImageData;
  const CViewerGlobals& globals = ViewerGlobals();
  if (pScrollBar == &m_sliderBlending) {
    rd.dLightBlendingWeight = std::clamp(m_sliderBlending.GetPos() / 100.0, 0.0, 1.0);
  } else if (pScrollBar == &m_sliderFOV) {
    rd.dFOVAngleDegrees = std::clamp(m_sliderFOV.GetPos(), 1, 180);
    m_editFOV.SetValue(static_cast<float>(rd.dFOVAngleDegrees));
  } else if (pScrollBar == &m_sliderAttenuation) {
    rd.dLightAttenuation = std::clamp(m_sliderAttenuation.GetPos(), 0, 1000);
    if (!rd.bUseLightAttenuation) {
      UpdateControls();
      return;
    }
  } else if (pScrollBar == &m_sliderResolution) {
    rd.iImageQuality =
        std::clamp(m_sliderResolution.GetPos(), globals.iRavoMinResolutionExponent, globals.iRavoMaxResolutionExponent);
  } else if (pScrollBar == &m_sliderPitch) {
    rd.dCastingStep = std::max(m_sliderPitch.GetPos() / 10.0, 0.0001);
    rd.iCastingChanged = 1;
  } else if (pScrollBar == &m_sliderDragResolution) {
    rd.iBinningLow = std::clamp(3 - m_sliderDragResolution.GetPos(), 0, 3);
    return;
  } else if (pScrollBar == &m_sliderOverlay) {
    rd.dOverlayOpacity = std::clamp(m_sliderOverlay.GetPos() / 100.0, 0.0, 1.0);
    m_labelOverlay.SetWindowText(plat::FormatText(L"%d%%", m_sliderOverlay.GetPos()));
    if (!rd.bShowOverlay) return;
  } else {
    return;
  }
  if (nSBCode == TB_THUMBTRACK) {
    UpdateControls();
    Render(HINT_RENDER_LOW);
  } else if (nSBCode == TB_THUMBPOSITION || nSBCode == TB_ENDTRACK) {
    UpdateControls();
    Render(HINT_RENDER);
  }
}

void CRavoSettingsView::ApplyEdits() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  CRavoImageData& rd = pDoc->m_ravoImageData;
  const double dFOV = m_editFOV.GetValue();
  const double dAttenuation = m_editAttenuation.GetValue();
  const float fBlending = m_editBlending.GetValue();
  if (std::fabs(dFOV - rd.dFOVAngleDegrees) > kEditTolerance) {
    rd.dFOVAngleDegrees = std::clamp(dFOV, 1.0, 180.0);
    UpdateControls();
    Render(HINT_RENDER);
  } else if (std::fabs(dAttenuation - rd.dLightAttenuation) > kEditTolerance) {
    rd.dLightAttenuation = std::clamp(dAttenuation, 0.0, 1000.0);
    UpdateControls();
    if (rd.bUseLightAttenuation) Render(HINT_RENDER);
  } else if (std::fabs(static_cast<double>(fBlending) - rd.dLightBlendingWeight) > kEditTolerance) {
    rd.dLightBlendingWeight = std::clamp(static_cast<double>(fBlending), 0.0, 1.0);
    UpdateControls();
    Render(HINT_RENDER);
  }
}

BOOL CRavoSettingsView::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_RETURN) return FALSE;
  ApplyEdits();
  return TRUE;
}

LRESULT CRavoSettingsView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL) {
    const LRESULT result = CBaseFormView::WindowProc(message, wParam, lParam);
    OnHScroll(LOWORD(wParam), dynamic_cast<CWnd*>(TargetFromHandle(reinterpret_cast<HWND>(lParam))));
    return result;
  }
  if (message == WM_COMMAND) {
    const UINT nID = LOWORD(wParam), nCode = HIWORD(wParam);
    if (nCode == EN_KILLFOCUS && (nID == IDC_FOV_EDIT || nID == IDC_BLENDING_EDIT || nID == IDC_ATTENUATION_EDIT)) {
      ApplyEdits();
      return 0;
    }
    if (nCode == BN_CLICKED) {
      OnButton(nID);
      return 0;
    }
  }
  return CBaseFormView::WindowProc(message, wParam, lParam);
}
