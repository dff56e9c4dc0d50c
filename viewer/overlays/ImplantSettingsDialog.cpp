/*
 * Runs the dialog in which an implant is created or adjusted while the document's views and a
 * preview follow along. Implants chosen from the favourites, the tree or the start-up code pass
 * through SetCurrentImplant, which makes them the document's pending object, gives them the
 * dialog's position and axes, and refreshes grid and preview. Properties live in m_grid;
 * RefreshGridView mirrors them into a Qt tree, and m_rows ties each row to its item so that edits
 * find their way back to the implant. The library browser's controls are hidden, yet their
 * handlers share the same current implant and favourites. OK closes the dialog only once a custom
 * implant passes validation.
 */
#include "viewer/overlays/ImplantSettingsDialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>

#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/ColorDialog.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/overlays/EditManufacturerListDialog.h"
#include "viewer/overlays/ImplantDisplayText.h"
#include "viewer/overlays/ImplantOverlay.h"

namespace {

constexpr UINT IDS_DETAILS = 392;
constexpr UINT IDS_MODEL_DESCRIPTION = 394;
constexpr UINT IDS_PRODUCT_LINE_DESCRIPTION = 399;
constexpr UINT IDS_ABUTMENT = 400;
constexpr UINT IDS_PROPERTIES = 405;
constexpr UINT IDS_UNABLE_TO_CREATE = 408;
constexpr UINT IDS_DONE = 430;
constexpr UINT IDS_CREATE = 454;
constexpr UINT IDS_CHECK_CUSTOM = 455;
constexpr UINT IDS_INSERT_LABEL = 456;
constexpr UINT IDS_NOT_IN_DATABASE = 458;
constexpr UINT IDS_FAVOURITE_FAILED = 459;
constexpr UINT IDS_CUSTOM = 269;
// Serves also as the ID of the grid category that shows the document's template. OnGridItemChanged
// tells by it whether an edit belongs to the template or to the current implant.
constexpr UINT IDS_DEFAULT = 421;
constexpr UINT IDS_CONFIRM_REMOVE = 452;
// CShowFilter sends this value and WindowProc tests for it, so the two must keep using the same
// constant.
constexpr UINT WM_SHOWWINDOW = 0x0018;
// SWP_NOSIZE (1) plus SWP_NOZORDER (4). It travels as the wParam of WMU_SET_WINDOWPOS, but the
// handler does not read it, because a plain move changes neither size nor order.
constexpr WPARAM kNoSizeNoZOrder = 5;

const plat::ui::NeutralTexts kSettingsDialogTexts{
    {IDS_CUSTOM, L"<Custom>"},
    {IDS_DETAILS, L"%1 Details"},
    {IDS_MODEL_DESCRIPTION, L"Model Description"},
    {IDS_PRODUCT_LINE_DESCRIPTION, L"Product Line Description"},
    {IDS_ABUTMENT, L"Abutment"},
    {IDS_PROPERTIES, L"Properties"},
    {IDS_DEFAULT, L"Default"},
    {IDS_CONFIRM_REMOVE, L"Are you sure you want to delete the currently selected implant from the database?"},
    {IDS_UNABLE_TO_CREATE, L"Unable to create the selected implant."},
    {IDS_DONE, L"Done"},
    {IDS_CREATE, L"Create"},
    {IDS_CHECK_CUSTOM,
     L"Please ensure that your custom implant has a label\nand dimensions greater than 0mm before proceeding."},
    {IDS_INSERT_LABEL, L"<<Insert Label>>"},
    {IDS_NOT_IN_DATABASE, L"This implant has not yet been added to the database.\nWould you like to add it now?"},
    {IDS_FAVOURITE_FAILED, L"Unable to save to favourites."},
};

const wchar_t kDisclaimer[] =
    L"The shape of implants displayed on the X-ray image may not exactly match real clinical conditions. It is "
    L"the user's responsibility to account for this when explaining to patients or planning surgeries.";

using plat::ui::Text;

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }

// Makes a text item for information only; RefreshGridView gives read-only items no editable flag.
// The caller owns the result and passes it on to a category.
std::unique_ptr<CPropertyGridItem> ReadOnlyText(UINT nID, const std::wstring& value) {
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, nID);
  item->SetValue(value);
  item->SetReadOnly();
  return item;
}

// Tells the dialog of its first showing: Qt has no WM_SHOWWINDOW of its own.
class CShowFilter : public QObject {
 public:
  // The parent is both the widget watched and the filter's owner, so Qt deletes the filter
  // together with the dialog's widget.
  CShowFilter(CWnd* pWnd, QObject* pParent) : QObject(pParent), m_pWnd(pWnd) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    // Runs at each Show of the dialog itself, not only the first; WindowProc acts once because it
    // clears the requested point. Returning false lets Qt process the event as usual.
    if (pEvent->type() == QEvent::Show && pObject == parent()) m_pWnd->WindowProc(WM_SHOWWINDOW, TRUE, 0);
    return false;
  }

 private:
  CWnd* m_pWnd;
};

}  // namespace

// An implant passed in overrides the axes and position given as arguments, but m_v3DdInitialMain
// keeps the argument, since OnInitDialog compares the two to find the jaw. Without an implant the
// axis is made to point down, matching the lower jaw preselected there: (0, 0.6, 0.8) becomes (0,
// -0.6, -0.8).
CImplantSettingsDialog::CImplantSettingsDialog(CSellanDoc* pDoc, const C3DVectorD& initialMain,
                                               const C3DVectorD& sub, const C3DVectorD& position,
                                               CImplantOverlay* pCurrent, CWnd* pParent)
    : CDialog(IDD, pParent),
      m_v3DdMain(initialMain),
      m_v3DdSub(sub),
      m_v3DdPosition(position),
      m_v3DdInitialMain(initialMain),
      m_manufacturers(CSellanDoc::GetImplantDatabasePath()),
      m_grid(CPropertyGridItem::Kind::Category, 0),
      m_pDoc(pDoc),
      m_pGiven(pCurrent) {
  LoadFavouriteImplants(m_favourites);
  // Taken once, when the dialog is built. Implants created later receive this text as their
  // strVolumeState, so they carry the state from before the dialog's own changes to the document.
  if (m_pDoc) m_strStateText = m_pDoc->GetCurrentStateXML(FALSE, FALSE, L"InternalState");
  if (pCurrent) {
    m_v3DdMain = pCurrent->GetMainAxis();
    m_v3DdSub = pCurrent->m_implant.v3dtfSubDirection;
    m_v3DdPosition = pCurrent->GetPlacement();
    pCurrent->SetRenderingMethod(1);
  } else if (m_v3DdMain.z > 0) {
    m_v3DdMain = m_v3DdMain * -1.0;
  }
}

CImplantSettingsDialog::~CImplantSettingsDialog() = default;

// Builds the widgets first and fills them afterwards, because SetCurrentImplant writes to the
// combo box, the grid and the preview. A given implant is edited directly; otherwise a new custom
// one is made.
BOOL CImplantSettingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  pDialog->setWindowTitle(QStringLiteral("Implants"));
  pDialog->installEventFilter(new CShowFilter(this, pDialog));
  auto* pLayout = new QVBoxLayout(pDialog);

  // The library browser: built, never shown.
  const RECT rcSmall{0, 0, 100, 23};
  // These controls must exist although hidden: SetCurrentImplant writes the display text into
  // m_currentCombo, and SelectManufacturer works on the entries of m_manufacturerCombo.
  m_currentCombo.Create(CBS_DROPDOWN, rcSmall, this, IDC_CURRENT_IMPLANT);
  m_currentCombo.SetReadOnly(TRUE);
  m_addFavourite.Create(L"+", BS_PUSHBUTTON, rcSmall, this, IDC_ADD_FAVOURITE);
  m_removeFavourite.Create(L"-", BS_PUSHBUTTON, rcSmall, this, IDC_REMOVE_FAVOURITE);
  m_manufacturerCombo.Create(CBS_DROPDOWNLIST, rcSmall, this, IDC_MANUFACTURER);
  m_editManufacturers.Create(L"...", BS_PUSHBUTTON, rcSmall, this, IDC_EDIT_MANUFACTURERS);
  m_pTree = new QTreeWidget(pDialog);
  m_pTree->setObjectName(QString::number(IDC_TREE));
  m_pTree->setHeaderHidden(true);
  m_pTree->hide();
  QObject::connect(m_pTree, &QTreeWidget::currentItemChanged, [this] { OnTreeSelectionChanged(); });
  QObject::connect(m_pTree, &QTreeWidget::itemDoubleClicked, [this] { OnTreeDoubleClick(); });
  for (CWnd* pHidden : std::initializer_list<CWnd*>{&m_currentCombo, &m_addFavourite, &m_removeFavourite,
                                                     &m_manufacturerCombo, &m_editManufacturers})
    pHidden->ShowWindow(SW_HIDE);

  auto* pTop = new QHBoxLayout;
  auto* pLeft = new QVBoxLayout;
  m_upperJaw.Create(L"Upper Jaw", BS_AUTORADIOBUTTON, RECT{0, 0, 90, 20}, this, IDC_UPPER_JAW);
  m_lowerJaw.Create(L"Lower Jaw", BS_AUTORADIOBUTTON, RECT{0, 0, 90, 20}, this, IDC_LOWER_JAW);
  pLeft->addWidget(m_upperJaw.GetWidget());
  pLeft->addWidget(m_lowerJaw.GetWidget());
  pLeft->addWidget(new QLabel(QStringLiteral("Implant Information"), pDialog));
  m_pGridView = new QTreeWidget(pDialog);
  m_pGridView->setObjectName(QString::number(IDC_GRID));
  m_pGridView->setColumnCount(2);
  m_pGridView->setHeaderHidden(true);
  m_pGridView->setMinimumSize(260, 220);
  // Qt raises itemChanged for changes made by code as well as by the user. The handler therefore
  // relies on m_bFillingGrid to tell them apart.
  QObject::connect(m_pGridView, &QTreeWidget::itemChanged,
                   [this](QTreeWidgetItem* pRow, int column) { OnGridViewEdited(pRow, column); });
  QObject::connect(m_pGridView, &QTreeWidget::itemClicked,
                   [this](QTreeWidgetItem* pRow, int column) { OnGridViewClicked(pRow, column); });
  // The names show whole; the values take the rest.
  m_pGridView->header()->setStretchLastSection(true);
  m_pGridView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  pLeft->addWidget(m_pGridView, 1);
  pTop->addLayout(pLeft);
  m_preview.Create(this, RECT{0, 0, 240, 300}, IDC_PREVIEW);
  m_preview.GetWidget()->setMinimumSize(200, 260);
  pTop->addWidget(m_preview.GetWidget(), 1);
  pLayout->addLayout(pTop, 1);
  auto* pDisclaimer = new QLabel(ToQ(kDisclaimer), pDialog);
  pDisclaimer->setObjectName(QString::number(IDC_DISCLAIMER));
  pDisclaimer->setWordWrap(true);
  pLayout->addWidget(pDisclaimer);
  auto* pButtons = new QHBoxLayout;
  pButtons->addStretch(1);
  m_ok.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  m_cancel.Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDCANCEL);
  pButtons->addWidget(m_ok.GetWidget());
  pButtons->addWidget(m_cancel.GetWidget());
  pLayout->addLayout(pButtons);

  // The entries have to be there before SelectManufacturer can look for the implant's manufacturer
  // among them.
  FillManufacturerCombo();
  SelectManufacturer(m_pGiven);
  m_currentCombo.SetWindowText(FormatImplantDisplayText(m_pGiven));

  m_preview.SetUpperJaw(FALSE);
  ShowImplantProperties(m_pGiven);
  m_preview.SetImplant(m_pGiven);
  if (m_pGiven) {
    const C3DVectorD& w = m_v3DdMain;
    const C3DVectorD& i = m_v3DdInitialMain;
    // The jaw follows the initial axis, turned to the side the implant points to, and not the
    // implant's own z. With initial (0, 0.8, 0.6) and implant (0, 1, -0.1) the dot product is
    // 0.74, so the initial z of 0.6 decides for the upper jaw although the implant's z is
    // negative. For a strongly reversed axis the product is negative and the test on z is
    // inverted.
    const double dot = w.x * i.x + w.y * i.y + w.z * i.z;
    m_preview.SetUpperJaw(dot < 0 ? i.z < 0 : i.z > 0);
  }
  (m_preview.IsUpperJaw() ? m_upperJaw : m_lowerJaw).SetCheck(BST_CHECKED);
  m_ok.SetWindowText(Text(m_pGiven ? IDS_DONE : IDS_CREATE));
  m_preview.SetRulerColor(kRulerColor);

  CImplantOverlay* pImplant = m_pGiven ? m_pGiven : MakeCustomImplant();
  // Forced, so that grid and preview are filled even if this pointer already equals m_pCurrent. A
  // null implant, left when the custom one could not be made, shows the template's properties
  // instead.
  SetCurrentImplant(pImplant, TRUE);
  m_currentCombo.SetFocus();
  // As in MFC, FALSE says that the focus has already been set and must not be moved to the first
  // control.
  return FALSE;
}

// Returns a new implant that the caller must take over, or null when the parameters are refused.
// Until release() the unique_ptr deletes it on the early return.
CImplantOverlay* CImplantSettingsDialog::MakeCustomImplant() {
  auto pImplant = std::make_unique<CImplantOverlay>();
  pImplant->strVolumeState = m_strStateText;
  if (!pImplant->SetCustomManufacturer(4.0, 4.0, 4.5, 4.5, Text(IDS_INSERT_LABEL), L"")) return nullptr;
  pImplant->LoadModelMesh();
  CopyDefaults(*pImplant, true);
  // Set after CopyDefaults, so that the rendering method is 1 whatever CopyFrom brought over from
  // the template.
  pImplant->SetRenderingMethod(1);
  return pImplant.release();
}

// Gives an implant the look of the document's template. CopyFrom may replace the handle's colour,
// radius and length, so they are read beforehand and put back for custom implants, whose database
// records hold their own values. Library implants take the template's handle. Without a document
// or template the implant stays as it is.
void CImplantSettingsDialog::CopyDefaults(CImplantOverlay& implant, bool bKeepHandle) const {
  const C3DObjectBase* pDefault = m_pDoc ? m_pDoc->FindToolTemplate(L"CImplantOverlay") : nullptr;
  if (!pDefault) return;
  const COLORREF handleColor = implant.GetPointColor();
  const double handleRadius = implant.GetHandleRadius(), handleLength = implant.GetHandleLength();
  implant.CopyFrom(pDefault);
  if (bKeepHandle) {
    implant.SetHandleColor(handleColor);
    implant.SetHandleRadius(handleRadius);
    implant.SetHandleLength(handleLength);
  }
}

// Places the implant and updates the views on each call, but refills grid and preview only for a
// different implant or when forced. OnJaw and OnGridItemChanged depend on this split: they pass
// the current implant unforced to apply a new axis or property without rebuilding the rows. Null
// clears the current implant.
void CImplantSettingsDialog::SetCurrentImplant(CImplantOverlay* pImplant, BOOL bForce) {
  // Read before the pending object is replaced, so that the views are also redrawn when an implant
  // is taken away and null comes in. Afterwards the pointer is only tested for null.
  const C3DObjectBase* pPending = m_pDoc ? m_pDoc->m_implants.GetPendingObject() : nullptr;
  if (m_pDoc && pPending != pImplant) m_pDoc->m_implants.SetPendingObject(pImplant);
  if (pImplant) {
    pImplant->SetSelected(FALSE);
    pImplant->MoveTo(m_v3DdPosition);
    pImplant->SetAxis(m_v3DdMain, m_v3DdSub);
  }
  if (m_pDoc && (pPending || pImplant))
    m_pDoc->UpdateAllViews(nullptr, UpdateHint::OBJECTS_3D | UpdateHint::SELECTION, pImplant);
  if (pImplant == m_pCurrent && !bForce) return;
  m_pCurrent = pImplant;
  ShowImplantProperties(pImplant);
  m_preview.SetImplant(pImplant);
  RepaintPreview();
  m_currentCombo.SetWindowText(FormatImplantDisplayText(pImplant));
}

void CImplantSettingsDialog::RepaintPreview() {
  if (m_preview.GetWidget()) m_preview.Invalidate();
}

// Chooses what the grid offers: the template's properties when there is no implant, else the
// implant's own, with a read-only details category for library implants.
void CImplantSettingsDialog::ShowImplantProperties(CImplantOverlay* pImplant) {
  // Removing the items leaves the pointers in m_rows stale until RefreshGridView rebuilds them at
  // the end, so no path may return before that call.
  m_grid.RemoveAllChilds();
  if (!pImplant) {
    if (C3DObjectBase* pDefault = m_pDoc ? m_pDoc->FindToolTemplate(L"CImplantOverlay") : nullptr)
      pDefault->FillExtendedPropertyGrid(
          m_grid.AddChildItem(std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Category, IDS_DEFAULT)));
  } else {
    CPropertyGridItem* pCategory =
        m_grid.AddChildItem(std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Category, IDS_PROPERTIES));
    pImplant->FillPropertyGrid(pCategory);
    if (!pImplant->m_bCustom) {
      std::wstring title;
      const wchar_t* const names[] = {pImplant->m_strModelName.c_str()};
      // Puts the model name in place of %1: a model called M1 gives the caption \"M1 Details\".
      AfxFormatStrings(title, Text(IDS_DETAILS).c_str(), names, 1);
      CPropertyGridItem* pDetails = m_grid.AddChildItem(
          std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Category, IDS_DETAILS, title));
      const std::pair<UINT, const std::wstring*> details[] = {
          {IDS_MODEL_DESCRIPTION, &pImplant->m_strModelDescription},
          {IDS_PRODUCT_LINE_DESCRIPTION, &pImplant->m_strProductLineDescription},
          {IDS_ABUTMENT, &pImplant->m_strAbutment}};
      for (const auto& [nID, pText] : details)
        if (!pText->empty()) pDetails->AddChildItem(ReadOnlyText(nID, *pText));
      // With all three descriptions empty the category has no children and is hidden, so no bare
      // heading appears.
      pDetails->SetHidden(!pDetails->HasChilds());
    }
  }
  RefreshGridView();
}

// Rebuilds the visible tree from m_grid, one row for each category and one for each of its direct
// children, leaving hidden ones out. It invalidates the existing row pointers, so callers must not
// keep any across it.
void CImplantSettingsDialog::RefreshGridView() {
  if (!m_pGridView) return;
  // Creating rows and setting flags, texts or icons can raise itemChanged. While this flag is set
  // the edit handlers ignore such signals, so filling the grid does not write values back to the
  // implant.
  m_bFillingGrid = true;
  m_pGridView->clear();
  m_rows.clear();
  for (int c = 0; c < m_grid.GetChildCount(); ++c) {
    CPropertyGridItem* pCategory = m_grid.GetChild(c);
    if (pCategory->GetHidden()) continue;
    auto* pCategoryRow = new QTreeWidgetItem(m_pGridView, QStringList{ToQ(pCategory->GetCaption())});
    for (int i = 0; i < pCategory->GetChildCount(); ++i) {
      CPropertyGridItem* pItem = pCategory->GetChild(i);
      if (pItem->GetHidden()) continue;
      QString value;
      switch (pItem->GetKind()) {
        case CPropertyGridItem::Kind::Number: value = QString::number(pItem->GetNumber()); break;
        case CPropertyGridItem::Kind::Color: {
          const COLORREF color = pItem->GetColor();
          // Shown as red, green and blue: the COLORREF 0x0000FF reads \"255; 0; 0\".
          value = QStringLiteral("%1; %2; %3").arg(GetRValue(color)).arg(GetGValue(color)).arg(GetBValue(color));
          break;
        }
        case CPropertyGridItem::Kind::Check:
          value = pItem->GetBool() ? QStringLiteral("Yes") : QStringLiteral("No");
          break;
        default: value = ToQ(pItem->GetValue()); break;
      }
      auto* pRow = new QTreeWidgetItem(pCategoryRow, QStringList{ToQ(pItem->GetCaption()), value});
      if (pItem->GetKind() == CPropertyGridItem::Kind::Color) {
        const COLORREF color = pItem->GetColor();
        QPixmap swatch(14, 14);
        swatch.fill(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
        pRow->setIcon(1, QIcon(swatch));
      }
      // Only texts and numbers are typed into the cell. Colours are changed through the colour
      // dialog that OnGridViewClicked opens.
      const bool bEditable = !pItem->GetReadOnly() && (pItem->GetKind() == CPropertyGridItem::Kind::Text ||
                                                       pItem->GetKind() == CPropertyGridItem::Kind::Number);
      if (bEditable) pRow->setFlags(pRow->flags() | Qt::ItemIsEditable);
      m_rows.emplace_back(pRow, pItem);
    }
    pCategoryRow->setExpanded(true);
  }
  m_bFillingGrid = false;
}

void CImplantSettingsDialog::OnGridViewEdited(QTreeWidgetItem* pRow, int column) {
  // Column 0 holds the caption. The editable flag covers the whole row, so a change made there has
  // to be ignored.
  if (m_bFillingGrid || column != 1) return;
  for (const auto& [pShown, pItem] : m_rows) {
    if (pShown != pRow) continue;
    const std::wstring text = pRow->text(1).toStdWString();
    // Numbers are whole: the text is parsed as a double and then cut towards zero, so 3.7 is
    // stored as 3.
    if (pItem->GetKind() == CPropertyGridItem::Kind::Number)
      pItem->SetNumber(static_cast<long>(plat::ParseDouble(text)));
    else
      pItem->SetValue(text);
    OnGridItemChanged(pItem);
    return;
  }
}

void CImplantSettingsDialog::OnGridViewClicked(QTreeWidgetItem* pRow, int column) {
  if (m_bFillingGrid || column != 1) return;
  for (const auto& [pShown, pItem] : m_rows) {
    if (pShown != pRow) continue;
    if (pItem->GetKind() != CPropertyGridItem::Kind::Color || pItem->GetReadOnly()) return;
    CXTPColorDialog dialog(pItem->GetColor(), pItem->GetColor(), 0, this);
    // Cancelling, or confirming the same colour, leaves the implant and the views untouched.
    if (dialog.DoModal() != IDOK || dialog.GetColor() == pItem->GetColor()) return;
    pItem->SetColor(dialog.GetColor());
    OnGridItemChanged(pItem);
    // The row may be gone when the change filled the grid again.
    RefreshGridView();
    // RefreshGridView has cleared and refilled m_rows, so the loop's iterator and the bound names
    // are no longer valid. Going on to the next element would read released memory.
    return;
  }
}

// Passes an edited item to its owner. Items under the default category change only the document's
// template; others change the current implant, followed by the views, the preview and the display
// text.
void CImplantSettingsDialog::OnGridItemChanged(CPropertyGridItem* pItem) {
  if (!pItem) return;
  const CPropertyGridItem* pCategory = pItem->GetParentItem();
  if (pCategory && pCategory->GetID() == IDS_DEFAULT) {
    if (C3DObjectBase* pDefault = m_pDoc ? m_pDoc->FindToolTemplate(L"CImplantOverlay") : nullptr)
      pDefault->OnPropertyGridItemChanged(pItem);
    return;
  }
  if (!m_pCurrent) return;
  m_pCurrent->OnPropertyGridItemChanged(pItem);
  // Unforced on purpose: a refill would delete the edited item and its row while Qt is still
  // delivering the change signal for that row.
  SetCurrentImplant(m_pCurrent, FALSE);
  // The preview holds a copy, so the changed implant has to be handed over again; a repaint alone
  // would show the old shape.
  m_preview.SetImplant(m_pCurrent);
  RepaintPreview();
  m_currentCombo.SetWindowText(FormatImplantDisplayText(m_pCurrent));
  // The item keeps the text typed (an emptied label included) until the grid is filled again.
  if (m_pGridView) {
    m_bFillingGrid = true;
    // Rewrites the other rows too, as one edit can alter several properties. Rows are updated in
    // place, and the flag keeps setText from being taken for another edit.
    for (const auto& [pShown, pShownItem] : m_rows) {
      if (pShownItem->GetKind() == CPropertyGridItem::Kind::Text) pShown->setText(1, ToQ(pShownItem->GetValue()));
      if (pShownItem->GetKind() == CPropertyGridItem::Kind::Number)
        pShown->setText(1, QString::number(pShownItem->GetNumber()));
    }
    m_bFillingGrid = false;
  }
}

// Null and library implants pass at once. For a custom one the label, the upper diameter and the
// total length are checked in that order, both in the implant and in the grid, and the first
// failure decides. If the implant still has a diameter of 4 but its cell reads 0, the diameter
// fails.
bool CImplantSettingsDialog::ValidateCustomImplant(CImplantOverlay* pImplant, BOOL bShowMessage) {
  if (!pImplant || !pImplant->m_bCustom) return true;
  // What the grid shows counts: an emptied label stays in its item while the implant keeps its name.
  const auto shown = [this](UINT nID, const std::wstring& fallback) {
    // The fallbacks are chosen to pass: \"x\" is a non-empty label and \"1\" a positive size. A
    // property without a row is thus judged by the implant's own value alone.
    const CPropertyGridItem* pItem = m_grid.FindItem(nID);
    return pItem ? pItem->GetValue() : fallback;
  };
  UINT nFailed = 0;
  if (pImplant->m_strModelName.empty() || shown(IDS_PROP_IMPLANT_MODEL, L"x").empty())
    nFailed = IDS_PROP_IMPLANT_MODEL;
  else if (!(pImplant->m_fmmEnossalDiameterUpper > 0) ||
           !(plat::ParseDouble(shown(IDS_PROP_IMPLANT_UPPER_DIAMETER, L"1")) > 0))
    nFailed = IDS_PROP_IMPLANT_UPPER_DIAMETER;
  else if (!(pImplant->GetTotalLength() > 0) || !(plat::ParseDouble(shown(IDS_PROP_IMPLANT_TOTAL_LENGTH, L"1")) > 0))
    nFailed = IDS_PROP_IMPLANT_TOTAL_LENGTH;
  if (!nFailed) return true;
  CPropertyGridItem* pItem = m_grid.FindItem(nFailed);
  if (!pItem) return true;
  if (bShowMessage) {
    AfxMessageBox(IDS_CHECK_CUSTOM, MB_OK);
    for (const auto& [pShown, pShownItem] : m_rows) {
      if (pShownItem != pItem || !m_pGridView) continue;
      // Opens the failing cell for typing, so the user lands on the value that has to be
      // corrected.
      m_pGridView->setCurrentItem(pShown, 1);
      m_pGridView->scrollToItem(pShown);
      m_pGridView->editItem(pShown, 1);
    }
  }
  return false;
}

// A failed check leaves the dialog open with the message shown. Nothing is stored here: the
// implant is already the document's pending object, and the caller acts on IDOK.
void CImplantSettingsDialog::OnOK() {
  if (ValidateCustomImplant(m_pCurrent, TRUE)) EndDialog(IDOK);
}

// Returns when the jaw is already selected, since a second click on the same button would
// otherwise reverse the axis again. Both values are reduced to true or false before the
// comparison.
void CImplantSettingsDialog::OnJaw(BOOL bUpper) {
  if ((m_preview.IsUpperJaw() != FALSE) == (bUpper != FALSE)) return;
  m_preview.SetUpperJaw(bUpper);
  RepaintPreview();
  // The whole axis is reversed, so a tilted implant keeps its line: (0, 0.6, -0.8) becomes (0,
  // -0.6, 0.8). The preview only needs its jaw flag, as it sets its own axis when drawing.
  m_v3DdMain = m_v3DdMain * -1.0;
  SetCurrentImplant(m_pCurrent, FALSE);
}

BOOL CImplantSettingsDialog::OnCommand(WPARAM wParam, LPARAM) {
  // The low word of wParam is the control's ID and the high word its notification code. FALSE
  // tells the caller that the command, OK and Cancel included, was not handled here.
  const UINT nID = LOWORD(wParam), nCode = HIWORD(wParam);
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case IDC_UPPER_JAW: OnJaw(TRUE); return TRUE;
      case IDC_LOWER_JAW: OnJaw(FALSE); return TRUE;
      case IDC_ADD_FAVOURITE: OnAddFavourite(); return TRUE;
      case IDC_REMOVE_FAVOURITE: OnRemoveFavourite(); return TRUE;
      case IDC_EDIT_MANUFACTURERS: OnEditManufacturers(); return TRUE;
      default: break;
    }
  }
  if (nCode == CBN_SELCHANGE) {
    if (nID == IDC_CURRENT_IMPLANT) {
      OnFavouriteSelected();
      return TRUE;
    }
    if (nID == IDC_MANUFACTURER) {
      OnManufacturerSelected();
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT CImplantSettingsDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // When a position was requested, the dialog goes to the left of that point, its width being
  // subtracted from x. The move is posted rather than made at once, so it runs after the show
  // event has been dealt with. Clearing m_ptRequested keeps later showings from moving the dialog
  // again.
  if (message == WM_SHOWWINDOW && wParam && m_ptRequested.x != kUnsetPosition) {
    RECT rc{};
    GetWindowRect(&rc);
    const int x = m_ptRequested.x - (rc.right - rc.left) - SM_CXFRAME;
    const int y = m_ptRequested.y + SM_CYFRAME;
    PostMessage(WMU_SET_WINDOWPOS, kNoSizeNoZOrder,
                static_cast<LPARAM>(MAKEWPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y))));
    m_ptRequested = POINT{kUnsetPosition, kUnsetPosition};
    return 0;
  }
  if (message == WMU_SET_WINDOWPOS) {
    // Each coordinate travels in 16 bits and has to be widened with its sign, for screens left of
    // or above the main one. An x of -50 arrives as 0xFFCE; without the cast it would become
    // 65486. Values outside -32768 to 32767 do not survive the packing.
    const int x = static_cast<std::int16_t>(LOWORD(lParam)), y = static_cast<std::int16_t>(HIWORD(lParam));
    if (QWidget* pWidget = GetWidget()) pWidget->move(x, y);  // no size, no z-order change
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// ---- The hidden library browser ----

void CImplantSettingsDialog::FillManufacturerCombo() {
  m_manufacturerCombo.ResetContent();
  for (const std::wstring& name : m_manufacturers) m_manufacturerCombo.AddString(name);
  // The custom entry goes in last, and SelectManufacturer relies on that: it takes the final index
  // for custom implants and searches only the entries before it.
  const int nCustom = m_manufacturerCombo.AddString(Text(IDS_CUSTOM));
  m_manufacturerCombo.SetItemData(nCustom, IDS_CUSTOM);
}

// Null and custom implants select the last entry. With three manufacturers there are four entries:
// the loop searches 0 to 2, and 3 is the custom one. A library implant whose manufacturer is not
// listed falls back to entry 0.
void CImplantSettingsDialog::SelectManufacturer(const CImplantOverlay* pImplant) {
  const int nCount = m_manufacturerCombo.GetCount();
  if (nCount <= 0) return;
  int nSelect = nCount - 1;
  if (pImplant && !pImplant->m_bCustom) {
    nSelect = 0;
    for (int i = 0; i < nCount - 1; ++i) {
      std::wstring text;
      m_manufacturerCombo.GetLBText(i, text);
      if (text == pImplant->m_strManufacturer) {
        nSelect = i;
        break;
      }
    }
  }
  m_manufacturerCombo.SetCurSel(nSelect);
}

// Choosing a manufacturer drops the current implant, and the grid then offers the template's
// properties until another implant is selected.
void CImplantSettingsDialog::OnManufacturerSelected() { SetCurrentImplant(nullptr, FALSE); }

void CImplantSettingsDialog::OnRemoveFavourite() {
  // The list is marked as changed only when an entry was really removed.
  if (m_pCurrent && RemoveFavouriteImplant(m_favourites, m_pCurrent->m_strModelUID)) m_bFavouritesChanged = true;
}

void CImplantSettingsDialog::OnAddFavourite() {
  // The loop runs again after an implant has been added to the database, and the next pass is
  // expected to find it there and make it a favourite. Each other path returns, so the loop ends
  // only if a successful AddImplant makes IsCustomImplant or IsInImplantLibrary true.
  for (;;) {
    CImplantOverlay* pImplant = m_pCurrent;
    if (!pImplant) return;
    m_bFavouritesChanged = true;
    if (IsCustomImplant(pImplant->m_strModelUID) || IsInImplantLibrary(*pImplant)) {
      if (ValidateCustomImplant(pImplant, TRUE) && AddFavouriteImplant(m_favourites, pImplant->m_strModelUID))
        m_currentCombo.SetWindowText(FormatImplantDisplayText(pImplant));
      else
        AfxMessageBox(IDS_FAVOURITE_FAILED, MB_OK);
      return;
    }
    if (AfxMessageBox(IDS_NOT_IN_DATABASE, MB_YESNO) != IDYES) return;
    std::wstring added;
    if (ValidateCustomImplant(pImplant, TRUE))
      added = m_database.AddImplant(pImplant->m_strModelUID, pImplant->m_strModelName,
                                    pImplant->m_fmmEnossalDiameterUpper, pImplant->m_fmmEnossalDiameterLower,
                                    pImplant->m_fmmEnossalLengthUpper, pImplant->m_fmmEnossalLengthLower,
                                    static_cast<int>(pImplant->GetLineColor()),
                                    static_cast<int>(pImplant->GetPointColor() & 0xFFFFFF),
                                    pImplant->GetHandleRadius(), pImplant->GetHandleLength(),
                                    pImplant->m_strProductLineDescription);
    // An empty result stands for failure. It also covers an implant that did not pass validation,
    // because AddImplant is then never called.
    if (added.empty()) {
      AfxMessageBox(IDS_FAVOURITE_FAILED, MB_OK);
      return;
    }
    SetCurrentImplant(pImplant, TRUE);
  }
}

void CImplantSettingsDialog::OnFavouriteSelected() {
  const int nSel = m_currentCombo.GetCurSel();
  if (nSel == CB_ERR) return;
  // The item data is an index into m_favourites. The cast turns a negative value into a huge one,
  // so the single comparison below rejects it as well.
  const auto index = static_cast<std::size_t>(m_currentCombo.GetItemData(nSel));
  if (index >= m_favourites.size()) return;
  const std::wstring& uid = m_favourites[index];
  auto pImplant = std::make_unique<CImplantOverlay>();
  pImplant->strVolumeState = m_strStateText;
  const bool bCustom = IsCustomImplant(uid);
  // Custom implants are built from parameters in the custom database, the others from the library
  // database, both by UID.
  const bool bLoaded = bCustom ? pImplant->LoadParametricModel(GetCustomImplantDatabasePath(TRUE), uid)
                               : pImplant->LoadLibraryModel(CSellanDoc::GetImplantDatabasePath(), uid);
  // On failure the unique_ptr discards the new object and the current implant stays selected.
  if (!bLoaded) {
    AfxMessageBox(IDS_UNABLE_TO_CREATE, MB_OK);
    return;
  }
  pImplant->LoadModelMesh();
  CopyDefaults(*pImplant, bCustom);
  pImplant->SetRenderingMethod(1);
  SelectManufacturer(pImplant.get());
  SetCurrentImplant(pImplant.release(), FALSE);
}

void CImplantSettingsDialog::OnEditManufacturers() {
  CEditManufacturerListDialog dialog(m_manufacturers, this);
  // A runner set in m_runManufacturerDialog takes the place of the modal call; either way only
  // IDOK makes the edited list count.
  const INT_PTR result = m_runManufacturerDialog ? m_runManufacturerDialog(dialog) : dialog.DoModal();
  if (result != IDOK) return;
  m_manufacturers = dialog.m_list;
  m_manufacturers.Save();
  FillManufacturerCombo();
  m_manufacturerCombo.SetCurSel(0);
  // Called directly instead of waiting for a selection message, so the current implant is dropped
  // together with the old list.
  OnManufacturerSelected();
}

// ---- Database verbs ----

bool CImplantSettingsDialog::StoreInDatabase(bool bReplace) {
  CImplantOverlay* p = m_pCurrent;
  // Only a valid custom implant is stored; a library implant yields false without a message.
  if (!p || !p->m_bCustom || !ValidateCustomImplant(p, TRUE)) return false;
  const int crColor = static_cast<int>(p->GetLineColor());
  // Keeps the 24 colour bits and clears the top byte, so 0x010000FF is stored as 0x0000FF.
  const int crHandle = static_cast<int>(p->GetPointColor() & 0xFFFFFF);
  // The two calls report differently: ReplaceImplant's result is used as success directly, while
  // AddImplant returns a string that is empty on failure, hence the negation.
  const bool bStored =
      bReplace ? m_database.ReplaceImplant(p->m_strModelUID, p->m_strModelName, p->m_fmmEnossalDiameterUpper,
                                           p->m_fmmEnossalDiameterLower, p->m_fmmEnossalLengthUpper,
                                           p->m_fmmEnossalLengthLower, crColor, crHandle, p->GetHandleRadius(),
                                           p->GetHandleLength(), p->m_strProductLineDescription)
               : !m_database
                      .AddImplant(p->m_strModelUID, p->m_strModelName, p->m_fmmEnossalDiameterUpper,
                                  p->m_fmmEnossalDiameterLower, p->m_fmmEnossalLengthUpper, p->m_fmmEnossalLengthLower,
                                  crColor, crHandle, p->GetHandleRadius(), p->GetHandleLength(),
                                  p->m_strProductLineDescription)
                      .empty();
  // Forced because the implant is the same object; otherwise grid, preview and display text would
  // not be refilled.
  if (bStored) SetCurrentImplant(p, TRUE);
  return bStored;
}

void CImplantSettingsDialog::OnSaveChanges() { StoreInDatabase(true); }

void CImplantSettingsDialog::OnAddToDatabase() { StoreInDatabase(false); }

void CImplantSettingsDialog::OnRemoveFromDatabase() {
  CImplantOverlay* p = m_pCurrent;
  if (!p || !p->m_bCustom) return;
  if (AfxMessageBox(IDS_CONFIRM_REMOVE, MB_YESNO) != IDYES) return;
  m_database.RemoveImplant(p->m_strModelUID);
  // Without this the favourites would keep a UID that no longer has a record. The implant itself
  // stays current, as only its stored entry is deleted.
  if (RemoveFavouriteImplant(m_favourites, p->m_strModelUID)) m_bFavouritesChanged = true;
  SetCurrentImplant(p, TRUE);
}

// ---- The hidden library tree ----

CImplantOverlay* CImplantSettingsDialog::CreateImplantFromTreeItem(const QTreeWidgetItem* pItem) {
  // Only leaves stand for implants; items with children are groups.
  if (!pItem || pItem->childCount() > 0) return nullptr;
  const int data = pItem->data(0, Qt::UserRole).toInt();
  const QTreeWidgetItem* pParent = pItem->parent();
  // The branch decides what the item's number means: an index into the custom UIDs under
  // kCustomBranch, else into the library UIDs. Under the custom branch -1 asks for a new implant,
  // while elsewhere it fails the range check below.
  const bool bCustom = pParent && pParent->data(0, Qt::UserRole).toInt() == kCustomBranch;
  if (bCustom && data == -1) return MakeCustomImplant();
  const std::vector<std::wstring>& uids = bCustom ? m_database.m_astrModelUID : m_astrLibraryModelUID;
  if (data < 0 || static_cast<std::size_t>(data) >= uids.size()) return nullptr;
  auto pImplant = std::make_unique<CImplantOverlay>();
  pImplant->strVolumeState = m_strStateText;
  const std::wstring& uid = uids[static_cast<std::size_t>(data)];
  const bool bLoaded = bCustom ? pImplant->LoadParametricModel(GetCustomImplantDatabasePath(TRUE), uid)
                               : pImplant->LoadLibraryModel(CSellanDoc::GetImplantDatabasePath(), uid);
  if (!bLoaded) return nullptr;
  pImplant->LoadModelMesh();
  CopyDefaults(*pImplant, bCustom);
  pImplant->SetRenderingMethod(1);
  return pImplant.release();
}

// Group items are ignored, so the current implant survives a click on them. A leaf that cannot be
// created does clear it: after the message the null pointer still goes to SetCurrentImplant.
void CImplantSettingsDialog::OnTreeSelectionChanged() {
  const QTreeWidgetItem* pItem = m_pTree ? m_pTree->currentItem() : nullptr;
  if (!pItem || pItem->childCount() > 0) return;
  CImplantOverlay* pImplant = CreateImplantFromTreeItem(pItem);
  if (pImplant)
    pImplant->SetSelected(FALSE);
  else
    AfxMessageBox(IDS_UNABLE_TO_CREATE, MB_OK);
  SetCurrentImplant(pImplant, FALSE);
}

void CImplantSettingsDialog::OnTreeDoubleClick() {
  const QTreeWidgetItem* pItem = m_pTree ? m_pTree->currentItem() : nullptr;
  // A double click on a stored implant works like OK, validation included. The entry for a new
  // custom implant carries -1 and keeps the dialog open, so that its values can be filled in
  // first.
  if (pItem && pItem->childCount() == 0 && pItem->data(0, Qt::UserRole).toInt() >= 0) OnOK();
}
