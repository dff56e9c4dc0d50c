// CImplantSettingsDialog: the modal "Implants" dialog in which the user creates a custom implant or
// edits the one being placed, picks the jaw and sees a scaled preview. It always runs compact: the
// library browser (current-implant list with the favourite buttons, manufacturer list with its edit
// button) is built hidden and reached through its command handlers only; the implant's properties,
// the jaw, the preview, the disclaimer and OK/Cancel are shown.
// While it runs the implant edited is the document's pending implant (the implant collection's
// pending slot owns it), placed at the given position with the working axes, and every change
// updates the views at once. OK ends the dialog only when ValidateCustomImplant passes. With a
// requested position (screen x, y) the dialog's top right corner is put there when it shows: left
// x - width - SM_CXFRAME, top y + SM_CYFRAME. UI thread only.
#pragma once
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/ComboBox.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/panels/controls/ReadOnlyComboBox.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/VectorText.h"
#include "viewer/overlays/ImplantLibraryFiles.h"
#include "viewer/overlays/ImplantPreviewWnd.h"

class CImplantOverlay;
class CSellanDoc;

class CImplantSettingsDialog : public CDialog {
 public:
  enum {
    IDD = 507,
    IDC_EDIT_MANUFACTURERS = 1147,
    IDC_PREVIEW = 1354,
    IDC_CURRENT_IMPLANT = 1355,
    IDC_ADD_FAVOURITE = 1356,
    IDC_REMOVE_FAVOURITE = 1357,
    IDC_MANUFACTURER = 1358,
    IDC_TREE = 1359,
    IDC_GRID = 1360,
    IDC_UPPER_JAW = 1361,
    IDC_LOWER_JAW = 1362,
    IDC_DISCLAIMER = 1124,
  };
  static constexpr int kUnsetPosition = -2147483647;
  static constexpr int SM_CXFRAME = 4;
  static constexpr int SM_CYFRAME = 4;
  static constexpr COLORREF kRulerColor = 0x32B6C9;
  // Item data of the tree's custom branch; its leaf -1 makes a new custom implant.
  static constexpr int kCustomBranch = 446;

  // pCurrent: the pending implant to edit (its axes and position are taken), or null for a new
  // custom implant at the given position with the main axis pointing down.
  CImplantSettingsDialog(CSellanDoc* pDoc, const C3DVectorD& initialMain, const C3DVectorD& sub,
                         const C3DVectorD& position, CImplantOverlay* pCurrent, CWnd* pParent = nullptr);
  ~CImplantSettingsDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Makes the implant the pending and current one, placed and oriented by the working axes.
  void SetCurrentImplant(CImplantOverlay* pImplant, BOOL bForce);
  // FALSE (and, when asked, message 455 and the offending grid item in edit) for a custom implant
  // without a label or with a non-positive diameter or total length, as the grid shows them.
  bool ValidateCustomImplant(CImplantOverlay* pImplant, BOOL bShowMessage);
  void ShowImplantProperties(CImplantOverlay* pImplant);
  // A grid item's new value (already in the item) applied to the current implant.
  void OnGridItemChanged(CPropertyGridItem* pItem);
  void OnJaw(BOOL bUpper);
  void OnAddFavourite();
  void OnRemoveFavourite();
  void OnFavouriteSelected();
  void OnManufacturerSelected();
  void OnEditManufacturers();
  // The grid's verbs "Save changes", "Add to database" and "Remove from database" on the current
  // custom implant (the compact grid shows no verbs).
  void OnSaveChanges();
  void OnAddToDatabase();
  void OnRemoveFromDatabase();
  // The library tree (hidden, filled by nobody in the compact form): item data in Qt::UserRole, a
  // leaf under the custom branch indexes the custom database (-1: a new one), any other leaf the
  // library model identifiers. Null (after message 408) when the implant cannot be made.
  CImplantOverlay* CreateImplantFromTreeItem(const QTreeWidgetItem* pItem);
  void OnTreeSelectionChanged();
  void OnTreeDoubleClick();
  void FillManufacturerCombo();
  void SelectManufacturer(const CImplantOverlay* pImplant);

  void SetRequestedPosition(int x, int y) { m_ptRequested = POINT{x, y}; }
  POINT GetRequestedPosition() const { return m_ptRequested; }
  CImplantOverlay* GetCurrentImplant() const { return m_pCurrent; }
  bool HaveFavouritesChanged() const { return m_bFavouritesChanged; }
  const C3DVectorD& GetWorkingMainAxis() const { return m_v3DdMain; }
  CPropertyGridItem& GetGrid() { return m_grid; }
  QTreeWidget* GetGridWidget() const { return m_pGridView; }
  QTreeWidget* GetTree() const { return m_pTree; }
  CCustomImplantDatabase& GetDatabase() { return m_database; }
  std::vector<std::wstring> m_astrLibraryModelUID;
  CImplantPreviewWnd& GetPreview() { return m_preview; }
  CButton& GetOkButton() { return m_ok; }
  CButton& GetUpperJawButton() { return m_upperJaw; }
  CButton& GetLowerJawButton() { return m_lowerJaw; }
  CComboBox& GetCurrentImplantCombo() { return m_currentCombo; }
  CComboBox& GetManufacturerCombo() { return m_manufacturerCombo; }
  CManufacturerList& GetManufacturerList() { return m_manufacturers; }
  std::vector<std::wstring>& GetFavourites() { return m_favourites; }
  // The edit dialog of the manufacturer list runs through this; tests replace it.
  std::function<INT_PTR(class CEditManufacturerListDialog&)> m_runManufacturerDialog;

 private:
  CImplantOverlay* MakeCustomImplant();
  bool StoreInDatabase(bool bReplace);
  void CopyDefaults(CImplantOverlay& implant, bool bKeepHandle) const;
  void RefreshGridView();
  void OnGridViewEdited(QTreeWidgetItem* pRow, int column);
  // A click on the value of an editable colour row: the colour dialog, and the colour taken on OK.
  void OnGridViewClicked(QTreeWidgetItem* pRow, int column);
  void RepaintPreview();

  C3DVectorD m_v3DdMain, m_v3DdSub, m_v3DdPosition, m_v3DdInitialMain;
  CManufacturerList m_manufacturers;
  CReadOnlyComboBox m_currentCombo;
  CComboBox m_manufacturerCombo;
  CButton m_addFavourite, m_removeFavourite, m_editManufacturers;
  CButton m_upperJaw, m_lowerJaw, m_ok, m_cancel;
  CPropertyGridItem m_grid;  // the root whose categories the grid view shows
  QPointer<QTreeWidget> m_pGridView;
  QPointer<QTreeWidget> m_pTree;
  std::vector<std::pair<QTreeWidgetItem*, CPropertyGridItem*>> m_rows;
  bool m_bFillingGrid = false;
  CImplantPreviewWnd m_preview;
  CCustomImplantDatabase m_database;
  std::vector<std::wstring> m_favourites;
  CSellanDoc* m_pDoc;
  std::wstring m_strStateText;
  CImplantOverlay* m_pCurrent = nullptr;
  CImplantOverlay* m_pGiven;
  bool m_bFavouritesChanged = false;
  POINT m_ptRequested{kUnsetPosition, kUnsetPosition};
};
