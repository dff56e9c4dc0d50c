// CTemplateListCtrl: the print templates of one category folder as large thumbnails. FillTemplates
// empties the list (summary records, items, image list) and, for a folder that is set, adds every
// file with the extension ".tpl" (any case) in listing order that opens as a compound file: its text
// is the file name without extension, its image the thumbnail (ReadTemplateThumbnail, else bitmap
// 433), its summary record the file's summary information (none when that cannot be read). Files
// that are no compound files are skipped. Single selection; a change of the selection reaches the
// owner as WM_COMMAND with LVN_ITEMCHANGED, a double click on an item as NM_DBLCLK (codes in the
// low 16 bits). Dragging starts nothing. User-interface thread.
#pragma once
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/ui/widgets/Control.h"
#include "platform/uikit/ImageList.h"
#include "viewer/print/SummaryInfo.h"

class QListWidget;

constexpr UINT LVN_ITEMCHANGED_CODE = 0xFF9B;  // LVN_ITEMCHANGED (-101) in a command's code word
constexpr UINT NM_DBLCLK_CODE = 0xFFFD;        // NM_DBLCLK (-3)
constexpr UINT IDB_DEFAULT_TEMPLATE = 433;
constexpr int kTemplateThumbnailSize = 128;
// The templates' file extension (string 179) and the thumbnails' transparent colour.
constexpr wchar_t kTemplateExtension[] = L".tpl";
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// The picture of the stream "VarnelBmp1" of a template's root storage: a variant in its stream form
// (a 2-byte type, then the value) whose integer value is the byte size of the picture right after
// it. Null when the stream, the variant or the picture cannot be read.
QImage ReadTemplateThumbnail(const plat::storage::CCompoundFile& storage);

class CTemplateListCtrl : public CWnd {
 public:
  CTemplateListCtrl() = default;
  BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID);

  void SetFolder(const std::wstring& strFolder) { m_strFolder = strFolder; }
  const std::wstring& GetFolder() const { return m_strFolder; }
  void FillTemplates();
  void ClearTemplates();
  // Items again in rows of the current width.
  void Arrange();
  // The theme's texture as tiled background, else the kit's workspace colour; with a theme the
  // text takes the kit's caption-text colour. Without a theme nothing changes.
  void ApplyAppearance();

  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  std::wstring GetItemText(int nItem) const;
  int GetItemImage(int nItem) const;
  const CSummaryInfo* GetItemSummary(int nItem) const;
  // The selected item, -1 for none.
  int GetSelectedItem() const;
  void SetSelectedItem(int nItem);  // -1 clears the selection
  const CImageList& GetImageList() const { return m_imageList; }
  QListWidget* GetListWidget() const;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  struct Item {
    std::wstring text;
    int image = -1;
    std::unique_ptr<CSummaryInfo> summary;
  };
  std::vector<Item> m_items;
  CImageList m_imageList;
  std::wstring m_strFolder;
};
