// CBaseView: pictures saved for the host (with report, for its description, for DICOM) and the
// active object's context menu.
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/ColorPopup.h"
#include "platform/uikit/Gallery.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/windows/BaseView.h"

namespace {

constexpr UINT kImplantFavouritesGallery = 33643, kDatasetGallery = 33618;

const plat::ui::NeutralTexts kTexts{{154, L"An error occured while saving %1."}};

void ReportSaveFailure(const std::wstring& path) {
  std::wstring text;
  AfxFormatString1(text, 154, path.c_str());
  AfxMessageBox(text, MB_ICONERROR);
}


// The saved picture as the host hears of it.
CSavedImageInfo SavedImage(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& comments, int type,
                           const std::wstring& sidecarPath) {
  CSavedImageInfo image;
  image.strImagePath = path;
  image.iType = type;
  const CSize size = pWnd->GetOriginalImageSize();
  image.iWidthPx = size.cx, image.iHeightPx = size.cy;
  const C3DSlicePlane& plane = pWnd->m_slicePlane;
  image.dmmWidth = plane.fWidthVx * plane.fMMPerVoxel;
  image.dmmHeight = plane.fHeightVx * plane.fMMPerVoxel;
  image.strComments = comments;
  image.strMetadataPath = sidecarPath;
  return image;
}

// Fills a Qt menu from the menu model; each action carries its command. An item "<<...>>" is the
// document's gallery of its command when the gallery maker gives one; an item the pop-up maker
// gives a menu for opens that menu.
void FillMenu(QMenu& target, const CMenu& source, const std::function<QWidget*(UINT)>& makeGallery,
              const std::function<QMenu*(UINT)>& makePopup) {
  for (int i = 0; i < source.GetMenuItemCount(); ++i) {
    const QString text = QString::fromStdWString(source.GetMenuString(i));
    if (CMenu* pPopup = source.GetSubMenu(i)) {
      FillMenu(*target.addMenu(text), *pPopup, makeGallery, makePopup);
    } else if (QMenu* pItemPopup = !text.isEmpty() && makePopup ? makePopup(source.GetMenuItemID(i)) : nullptr) {
      pItemPopup->setTitle(text);
      target.addMenu(pItemPopup)->setData(source.GetMenuItemID(i));
    } else if (text.isEmpty()) {
      target.addSeparator();
    } else if (QWidget* pGallery = text.startsWith(QStringLiteral("<<")) && makeGallery
                                       ? makeGallery(source.GetMenuItemID(i))
                                       : nullptr) {
      auto* pAction = new QWidgetAction(&target);
      pAction->setDefaultWidget(pGallery);
      pAction->setData(source.GetMenuItemID(i));
      target.addAction(pAction);
    } else {
      target.addAction(text)->setData(source.GetMenuItemID(i));
    }
  }
}

// Runs the update rules of the menu's items before it shows, as a menu owned by the main window
// does: the view's rule (its document's after it); a command the view's route handles without a
// rule is enabled; else the main window's rule. An item without a rule is enabled exactly when
// someone handles its command; a gallery shows the selection its rule made in the gallery's items.
// Item pop-ups (colours) keep their own state.
void UpdateMenuItems(QMenu& menu, CCmdTarget& view, CCmdTarget* pMain) {
  for (QAction* pAction : menu.actions()) {
    if (pAction->isSeparator()) continue;
    if (QMenu* pSub = pAction->menu()) {
      if (!pAction->data().isValid()) UpdateMenuItems(*pSub, view, pMain);
      continue;
    }
    const UINT nID = pAction->data().toUInt();
    if (nID == 0) continue;
    CCmdUI cmdUI(nID);
    const bool bGallery = dynamic_cast<QWidgetAction*>(pAction) != nullptr;
    if (!cmdUI.DoUpdate(&view, FALSE)) {
      bool bViewHandles = false;
      view.OnCmdMsg(nID, CN_COMMAND, &bViewHandles);
      if (bViewHandles && !bGallery)
        cmdUI.Enable(TRUE);
      else if (pMain)
        cmdUI.DoUpdate(pMain, FALSE);
    }
    if (!cmdUI.m_enabled && !bGallery) {
      bool bHandled = false;
      view.OnCmdMsg(nID, CN_COMMAND, &bHandled);
      if (!bHandled && pMain) pMain->OnCmdMsg(nID, CN_COMMAND, &bHandled);
      cmdUI.Enable(bHandled ? TRUE : FALSE);
    }
    if (cmdUI.m_enabled) pAction->setEnabled(*cmdUI.m_enabled);
    if (cmdUI.m_check && !bGallery) {
      pAction->setCheckable(*cmdUI.m_check != 0);
      pAction->setChecked(*cmdUI.m_check != 0);
    }
    if (cmdUI.m_text) pAction->setText(QString::fromStdWString(*cmdUI.m_text));
  }
}

// The clicked data-set item when the items still hold it and it still names the data set that was
// clicked (a refill may put a new item where the freed one was); the clicked pointer is only compared.
CXTPControlGalleryItem* LiveGalleryItem(const CXTPControlGalleryItems* pItems, const CXTPControlGalleryItem* pClicked,
                                        const std::any& clicked) {
  const auto* pThen = std::any_cast<std::wstring>(&clicked);
  for (int i = 0; pItems && pThen && i < pItems->GetItemCount(); ++i) {
    CXTPControlGalleryItem* pItem = pItems->GetItem(i);
    if (pItem != pClicked) continue;
    const auto* pNow = std::any_cast<std::wstring>(&pItem->GetPayload());
    return pNow && *pNow == *pThen ? pItem : nullptr;
  }
  return nullptr;
}

}  // namespace

IHostLink* HostLinkOf(CSellanDoc* pDoc) { return pDoc ? dynamic_cast<IHostLink*>(pDoc->GetHostLink()) : nullptr; }

BOOL CBaseView::SaveImageAndReport(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& comments, int type,
                                   BOOL bRulers) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::SaveImageAndReport()");
  std::wstring sidecarPath;
  if (!pWnd || !SaveImageWithMetadata(path, pWnd, comments, bRulers, QDateTime::currentDateTime(), sidecarPath)) {
    ReportSaveFailure(path);
    return FALSE;
  }
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : pWnd->GetDocument();
  if (IHostLink* pHost = HostLinkOf(pDoc))
    pHost->FireImageSaved(SavedImage(path, pWnd, comments, type, sidecarPath), pDoc->m_szPatientID);
  return TRUE;
}

std::wstring CBaseView::SaveImageForHost(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& comments,
                                         int type, BOOL bRulers) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::SaveImageForHost()");
  std::wstring sidecarPath;
  if (!pWnd || !SaveImageWithMetadata(path, pWnd, comments, bRulers, QDateTime::currentDateTime(), sidecarPath))
    return std::wstring();
  const CSavedImageInfo image = SavedImage(path, pWnd, comments, type, sidecarPath);
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : pWnd->GetDocument();
  IHostLink* pHost = HostLinkOf(pDoc);
  return pHost ? pHost->MakeImageXml(image) : image.strImagePath;
}

BOOL CBaseView::SaveImageForDICOM(const std::wstring& path, CBitmapWnd* pWnd, const std::wstring& typeText,
                                  int imageKind, int windowWidth, int windowCentre, int bitDepth, BOOL bColour,
                                  BOOL bRulers) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::SaveImageForDICOM()");
  const std::wstring description =
      WriteImageFile(path, pWnd, typeText, imageKind, windowWidth, windowCentre, bitDepth, bColour, bRulers);
  if (description.empty()) {
    ReportSaveFailure(path);
    return FALSE;
  }
  CSellanDoc* pDoc = m_pSellanDoc ? m_pSellanDoc : pWnd->GetDocument();
  if (IHostLink* pHost = HostLinkOf(pDoc))
    pHost->FireImagesSavedForDICOM({description}, pDoc->m_szPatientID, pDoc->m_szCTTaskID, FALSE, std::wstring(),
                                   std::wstring());
  return TRUE;
}

BOOL CBaseView::ShowObjectContextMenu(CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"CBaseView::ShowObjectContextMenu()");
  CSellanDoc* pDoc = GetSellanDocument();
  if (auto* pArming = dynamic_cast<IContextMenuDocument*>(pDoc); pArming && !pArming->IsContextMenuEnabled()) {
    pArming->SetContextMenuEnabled(true);
    return TRUE;
  }
  m_ptContextMenu = point;
  C3DObjectBase* pActive = pDoc ? pDoc->GetActiveObject() : nullptr;
  if (!pActive) return FALSE;
  const std::unique_ptr<CMenu> menu = CMenu::LoadMenu(IDR_OBJECT_CONTEXT_MENU);
  CMenu* pPopup = menu ? menu->GetSubMenu(pActive->GetContextMenuIndex()) : nullptr;
  if (!pPopup) return TRUE;
  pActive->UpdateContextMenu(pPopup);
  // A menu leaves the keyboard focus where it was: its command goes first to the window that held
  // the focus when it opened (the image window's own commands), whatever the window system did
  // with the focus while the menu was up.
  const QPointer<QWidget> pFocused = QApplication::focusWidget();
  if (const UINT id = TrackObjectMenu(*pPopup, point)) {
    CWnd* pFocus = pFocused ? CWnd::FromWidget(pFocused) : nullptr;
    CWnd* pMain = AfxGetMainWnd();
    if (!(pFocus && pFocus != pMain && pFocus != CWnd::GetFocus() && pFocus->OnCmdMsg(id, CN_COMMAND, nullptr)) &&
        pMain)
      pMain->OnCmdMsg(id, CN_COMMAND, nullptr);
  }
  return TRUE;
}

UINT CBaseView::TrackObjectMenu(const CMenu& menu, CPoint point) {
  QMenu popup(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr);
  UINT nGallery = 0;  // the gallery whose item was clicked, or a colour pop-up's "More Colors..."
  std::optional<std::pair<UINT, COLORREF>> picked;  // a colour pop-up's selector and pick
  CSellanDoc* pDoc = GetSellanDocument();
  m_pClickedFavourite = nullptr;
  auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  // The data-set item clicked; its data set opens once the menu has closed.
  CXTPControlGallery* pDatasetGallery = nullptr;
  const CXTPControlGalleryItem* pDataset = nullptr;  // compared, never read: it may be freed by then
  std::any datasetClicked;                            // the clicked item's data set
  const auto makeGallery = [&](UINT nID) -> QWidget* {
    if (nID == kDatasetGallery) {
      CXTPControlGallery* pGallery = pFrame ? pFrame->CreateDatasetGallery() : nullptr;
      if (pGallery)
        pGallery->SetClickHandler([&popup, &pDataset, &pDatasetGallery, &datasetClicked](CXTPControlGallery* pFrom,
                                                                        CXTPControlGalleryItem* pItem) {
          if (!pItem) return;
          pDatasetGallery = pFrom;
          pDataset = pItem;
          datasetClicked = pItem->GetPayload();
          popup.close();
        });
      return pGallery;
    }
    if (nID == kImplantFavouritesGallery) {
      CXTPControlGallery* pGallery = pFrame ? pFrame->CreateImplantFavouritesGallery() : nullptr;
      if (pGallery)
        pGallery->SetClickHandler([this, &popup, &nGallery, nID](CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
          if (!pItem) return;
          m_pClickedFavourite = pItem;
          nGallery = nID;
          popup.close();
        });
      return pGallery;
    }
    return pDoc ? pDoc->CreatePopupMenuGallery(nID, [&popup, &nGallery, nID] {
      nGallery = nID;
      popup.close();
    })
                : nullptr;
  };
  // The colour items (an object's "Color" and "Points Color", the curve's colours) open the kit's
  // colour pop-up: a pick goes to the selector's handlers, "More Colors..." is chosen as its own
  // command.
  const auto makeColourPopup = [&](UINT nID) -> QMenu* {
    static constexpr struct {
      UINT nID, nSelector, nMoreColors;
    } kColours[] = {{ID_OBJECT_COLOR, 238, 26004}, {ID_OBJECT_POINTS_COLOR, 344, 26005}, {198, 33040, 26000},
                    {218, 33041, 26003}};
    for (const auto& c : kColours) {
      if (c.nID != nID) continue;
      auto* pColours = new CXTPColorPopup(c.nID, c.nSelector, c.nMoreColors, std::wstring(), c.nID, &popup);
      // An object's pop-up marks the object's colour.
      if (const C3DObjectBase* pActive = pDoc ? pDoc->GetActiveObject() : nullptr) {
        if (nID == ID_OBJECT_COLOR) pColours->SetColor(pActive->GetLineColor());
        if (nID == ID_OBJECT_POINTS_COLOR) pColours->SetColor(pActive->GetPointColor());
      }
      pColours->SetColorHandler([&popup, &picked, nSelector = c.nSelector](UINT, COLORREF color) {
        picked = std::make_pair(nSelector, color);
        popup.close();
      });
      pColours->SetMoreColorsDialog([&popup, &nGallery, nMore = c.nMoreColors](COLORREF) -> std::optional<COLORREF> {
        nGallery = nMore;
        popup.close();
        return std::nullopt;
      });
      return pColours;
    }
    return nullptr;
  };
  FillMenu(popup, menu, makeGallery, makeColourPopup);
  CWnd* pMain = AfxGetMainWnd();
  UpdateMenuItems(popup, *this, pMain != this ? pMain : nullptr);
  const QAction* pChosen = popup.exec(QPoint(point.x, point.y));
  if (picked && pDoc) pDoc->OnColorSelected(picked->first, picked->second);
  if (pDataset && pFrame) {
    // A gallery update handled in the menu's loop may have refilled the items and freed the one
    // clicked: it is looked up among the live items and taken only when it names the data set clicked.
    if (CXTPControlGalleryItem* pLive = LiveGalleryItem(pDatasetGallery->GetItems(), pDataset, datasetClicked))
      pFrame->OnGalleryDataset(pDatasetGallery, pLive);
    return 0;
  }
  return pChosen ? pChosen->data().toUInt() : nGallery;
}
