// CLUTCtrl: an owner-drawn strip that shows a colour table (COLORREF per data level) over the
// histogram's visible range. The owner sets m_bEnabled (0 draws black) and m_viewRange, a copy of
// the histogram control's horizontal scroll information: with a page above 0 and a non-empty range
// the strip shows entries nPos .. nPos + min(nPage, N) - 1, else the whole table. Pixel column i
// shows entry first + i × span / width (truncated); an entry outside the table shows black.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui/widgets/OwnerDrawStatic.h"
#include "rendering/volume/Array1D.h"

class CLUTCtrl : public COwnerDrawStatic {
 public:
  explicit CLUTCtrl(int nEntries);
  ~CLUTCtrl() override;

  // The table takes count entries from the source (re-dimensioned when its size differs).
  void SetColorTable(const COLORREF* pColors, int nCount);
  const CArray1D<COLORREF>& GetTable() const { return m_table; }

  // The colour of each of nWidth pixel columns, as DrawItem paints them.
  std::vector<COLORREF> ColumnColors(int nWidth) const;
  void DrawItem(CDC& dc, const RECT& rcItem) override;

  int m_bEnabled = 0;
  SCROLLINFO m_viewRange{};

 protected:
  CArray1D<COLORREF> m_table;
};
