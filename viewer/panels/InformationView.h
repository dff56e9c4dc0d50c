// CInformationView: the "Information" panel of the Data pane, a read-only property grid of what is
// known about the loaded volume and its CT task (identifiers, voxel size and field of view, exposure
// conditions, image parameters, the patient header items with the image date and time), the point
// and density under the mouse, the program's and the rendering library's versions, and two
// editable groups of volume filter settings (slices, volume rendering) that the verb "Apply changes
// to filter" hands to a reload. Multi-line items take as many rows as their text needs at 170 px.
// Dates and times are in the user's locale's short date and time formats.
// - FillGrid rebuilds everything from the document; categories carry ids, so a category the user
//   collapsed stays collapsed over the next rebuild. Without a loaded volume the grid is empty.
// - The cursor read-outs touch only items 542 and 543 and do nothing while they are missing.
// - The density format is the registry's strHuFormat (Debug key), read once at construction; a
//   format that is not a single floating-point conversion falls back to "%.0f".
// - Numbers are written through the C locale. UI thread only.
#pragma once
#include <QFont>
#include <memory>
#include <string>

#include "platform/ui/widgets/View.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/shell/QVXKPropertyGrid.h"

class CPropertyGridItem;
class CSellanDoc;

class CInformationView : public CView, public IInformationReadout {
  DECLARE_DYNCREATE(CInformationView)

 public:
  enum : UINT {
    IDC_GRID = 1000,
    IDS_CONFIDENTIAL = 205,
    IDS_EXPOSURE = 206,
    IDS_IMAGE = 207,
    IDS_VOLUME = 234,
    IDS_SLICES = 411,
    IDS_VOLUME_FILTER = 412,
    IDS_VOLUME_RENDERING = 464,
    IDS_APPLY_FILTER = 465,
    IDS_DISCARD_FILTER = 466,
    IDS_CURRENT_POINT = 541,
    IDS_POSITION = 542,
    IDS_DENSITY = 543,
    IDS_APPLICATION = 575,
  };
  // Notifications of the grid to its owner.
  enum : UINT { GRID_ITEM_VALUE_CHANGED = 3, GRID_VERB_CLICK = 7 };

  CInformationView();
  ~CInformationView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;

  void FillGrid();
  void SetDensityValue(double dValue, bool bValid);
  void SetCursorPosition(const C3DVectorD& point, bool bValid);
  // lParam: the changed item (CXTPPropertyGridItem*) or the verb's id. 1 where handled so, else 0.
  LRESULT OnGridNotify(UINT nCode, LPARAM lParam);

  // The read-out partner of the document: the extra argument is the valid flag.
  BOOL HasReadoutWindow() const override { return GetWidget() != nullptr; }
  void SetDensityValue(double dValue, std::intptr_t extra) override { SetDensityValue(dValue, extra != 0); }
  void SetCursorPosition(const C3DVectorD& point, std::intptr_t extra) override {
    SetCursorPosition(point, extra != 0);
  }

  // Rows a text takes in the font at the width: per line (q + 1) with q its width over the width.
  static int GetWrappedLineCount(const QFont& font, const std::wstring& strText, int nWidth);
  // The density format the registry gives, "%.0f" when it is missing or not one number conversion.
  static std::wstring ReadDensityFormat();

  CQVXKPropertyGrid& GetGrid() { return m_wndGrid; }
  const std::wstring& GetDensityFormat() const { return m_strDensityFormat; }

 private:
  CSellanDoc* GetSellanDoc() const;
  void AddFilterCategory(CXTPPropertyGridItem* pParent, UINT nID, const std::wstring& strCaption,
                         const class CVolumeFilterSettings& settings, std::unique_ptr<CPropertyGridItem>& pModel);
  void ApplyFilterChanges();
  void DiscardFilterChanges();
  CXTPPropertyGridItem* FindFilterCategory(UINT nID) const;

  std::wstring m_strDensityFormat;
  CQVXKPropertyGrid m_wndGrid;
  int m_iLogChannel = 0;
  CXTPPropertyGridUpdateContext m_updateContext;
  // The filter items as built (their defaults), slices and volume rendering.
  std::unique_ptr<CPropertyGridItem> m_pSliceModel, m_pRavoModel;
};
