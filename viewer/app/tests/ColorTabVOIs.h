// The VOI list of the histogram pane's Color tab as a user meets it: the tab brought forward with a
// click, the names it lists read, and a VOI added with its New button.
#pragma once
#include <QTabBar>
#include <QTest>
#include <chrono>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/uikit/EditListBox.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/HistogramColorView.h"
#include "viewer/shell/MainFrame.h"

namespace apptest {

// The document's Color view, or null.
inline CHistogramColorView* ColorView(CSellanDoc& doc) {
  for (plat::ui::IDocumentView* pView : doc.GetViews())
    if (auto* p = dynamic_cast<CHistogramColorView*>(pView); p && typeid(*p) == typeid(CHistogramColorView)) return p;
  return nullptr;
}

// The names the Color tab lists, brought forward by its tab as the user does.
inline std::vector<std::wstring> ColorTabVOIs(CMainFrame& frame, CSellanDoc& doc) {
  for (QTabBar* pBar : frame.GetWidget()->findChildren<QTabBar*>())
    for (int i = 0; i < pBar->count(); ++i)
      if (pBar->tabText(i) == QStringLiteral("Color")) QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->tabRect(i).center());
  std::vector<std::wstring> names;
  CHistogramColorView* pColor = nullptr;
  if (!LoopUntil([&] { return (pColor = ColorView(doc)) && pColor->GetVOIList().IsWindowVisible(); },
                 std::chrono::seconds(10)) ||
      !PostedEventsRun())
    return names;
  for (int i = 0; i < pColor->GetVOIList().GetCount(); ++i) {
    std::wstring text;
    pColor->GetVOIList().GetText(i, text);
    names.push_back(text);
  }
  return names;
}

// A VOI of the user's: a click on the Color tab's New button, which adds it at the top of the list
// under a name of its own. Empty when the document's set grew by one, else what went wrong.
inline std::string AddVOIInTheColorTab(CMainFrame& frame, CSellanDoc& doc) {
  ColorTabVOIs(frame, doc);
  CHistogramColorView* pColor = ColorView(doc);
  CButton* pNew = pColor ? pColor->GetVOIList().GetToolbar().GetButton(XTP_IDC_LBOX_NEW) : nullptr;
  if (!pNew || !pNew->GetWidget()) return "the Color tab has no New button";
  if (!pNew->GetWidget()->isVisible() || !pNew->GetWidget()->isEnabled()) return "the Color tab's New button is not usable";
  const std::size_t before = doc.m_vois.GetCount();
  QTest::mouseClick(pNew->GetWidget(), Qt::LeftButton);
  if (!PumpUntil([&] { return doc.m_vois.GetCount() == before + 1; }, std::chrono::seconds(10)))
    return "New adds no VOI: " + std::to_string(doc.m_vois.GetCount()) + " VOIs, " + std::to_string(before) + " before";
  return "";
}

}  // namespace apptest
