// CAnnotationReportView: the list "Measurements, Annotations & Implants" of the main shortcut pane.
// One row per object of the document's six collections (slice annotations, panorama annotations,
// partial-slice cubes, nerve canals, implants, airway markings, in this order): type icon,
// visibility box, lock state, editable comment and creation date. Rows know their object by uid
// only; every action looks the object up again and does nothing when it is gone. The list follows
// the document's hints (3D_OBJECTS with SET refills and selects the new object, with REMOVE drops
// its row, with SELECTION selects its rows, with a plain RENDER refills; UPDATE_CONTROLS enables
// the list with a loaded volume). From the list the user shows, hides, deletes (locked objects
// stay) and copies comments, selects objects in the views, and with a double click brings the
// views back to the state an annotation was made in (closing or opening a partial-slice cube in
// the current layout), centres a cube on the main point or aligns the volume to an implant.
// User-interface thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/uikit/ImageList.h"
#include "platform/uikit/ReportControl.h"

class C3DObjectBase;
class C3DObjectCollection;
class CAnnotationRecord;
class CSellanDoc;

class CAnnotationReportView : public CXTPReportView {
  DECLARE_DYNCREATE(CAnnotationReportView)

 public:
  enum : UINT {
    IDR_CONTEXT_MENU = 532,
    ID_SHOW = 33310,
    ID_LOCK = 33311,
    ID_DELETE = 33312,
    ID_HIDE = 33314,
    ID_UNLOCK = 33316,
    ID_DELETE_SELECTED = 32852,
    ID_EDIT_COPY = 57634,
    ID_EDIT_SELECT_ALL = 57642,
    IDB_ROW_IMAGES = 474,
  };
  CAnnotationReportView();
  ~CAnnotationReportView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  void RefillList();
  void AddCollectionRows(const C3DObjectCollection& collection);
  void SetSelectedVisible(bool bVisible);
  void OnDeleteSelected();
  void OnEditCopy();
  void OnEditSelectAll();
  // The report's notifications: a double click at a client point, a right click at a screen point,
  // a changed cell of a row, a changed selection.
  void OnReportItemDblClick(int nRow);
  void OnReportItemRClick(CPoint screenPoint);
  void OnReportItemChanged(CAnnotationRecord* pRecord);
  void OnReportSelChanged();
  // The commands of the row menu after the removals for the selection (Show or Hide, Delete unless
  // every selected row is locked, Copy comments), in menu order; 0 stands for the separator.
  std::vector<UINT> GetContextMenuCommands() const;

  CAnnotationRecord* GetRow(int nRow) const;
  CImageList& GetRowImages() { return m_imageList; }

 protected:
  // Shows the commands at the screen point and answers the chosen one (0 for none).
  virtual UINT TrackContextMenu(const std::vector<UINT>& commands, CPoint screenPoint);

 private:
  CSellanDoc* Doc() const;
  C3DObjectBase* FindObject(const CAnnotationRecord* pRecord) const;
  void SelectRowsOf(const C3DObjectBase* pObject);
  void RestoreAnnotationState(C3DObjectBase* pObject);
  void InitialSetUp();

  CImageList m_imageList;
  int m_iLogChannel;
  bool m_bSetUp = false;
  bool m_bSelecting = false;  // selecting rows for the document: no selection report
};
