// CApplicationSettingsView: the "Application Settings" panel of the settings shortcut pane. One
// property grid (id 1000) with the image parameters of the layout the main tab view shows (XYZ,
// SLNR or the two TMJ curves; none for the airway layout) under "Images", then "Other" with the
// display and interaction settings and "Mouse Wheel Deltas". An edit goes at once into the
// document, the views' settings records or the image-data objects, and the document (or, for
// the SLNR and TMJ groups, the arch curve) tells the views with the row's hint. Nothing is written
// to the registry. Grid items carry the string id of their caption as id; image-data groups carry
// the curve key as item data (1000 SLNR, 1001 TMJ1, 1002 TMJ2). User-interface thread only.
#pragma once
#include <map>

#include "platform/ui/widgets/View.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/QVXKPropertyGrid.h"

class CSellanDoc;
struct CViewSettings;
class CXTPPropertyGridItem;

class CApplicationSettingsView : public CView, public ILayoutSettingsView {
  DECLARE_DYNCREATE(CApplicationSettingsView)

 public:
  enum : UINT { IDC_GRID = 1000 };
  CApplicationSettingsView();
  ~CApplicationSettingsView() override;

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetLayoutTab(int iTab);
  void SetLayout(int nLayout) override { SetLayoutTab(nLayout); }
  int GetLayoutTab() const { return m_iLayoutTab; }
  void BuildPropertyGrid();
  void RefreshValues();
  // The grid's value-changed notification for the item.
  void OnGridNotify(CXTPPropertyGridItem* pItem);

  CQVXKPropertyGrid m_wndGrid;

 private:
  CSellanDoc* Doc() const;
  void AddImageGroups(CXTPPropertyGridItem* pImages);
  void AddOtherItems();
  LPARAM ApplyOtherItem(CXTPPropertyGridItem* pItem, bool& bKnown);
  LPARAM ApplyOtherItemTo(CViewSettings& view, CXTPPropertyGridItem* pItem, bool& bKnown);
  // An image-data row: applied by its group's record; false when a curve has told the views.
  bool ApplyImageItem(CXTPPropertyGridItem* pItem, LPARAM& lHint);
  void UnregisterFromCurves();

  int m_iLayoutTab = 0;
  bool m_bQuiet = false;  // building or refreshing: the grid's reports are not edits
  int m_iLogChannel;
  std::map<const CXTPPropertyGridItem*, int> m_itemData;  // curve key of the image-data groups
};
