// The VOI list of the histogram pane's Color tab as a user meets it: the tab brought forward with a
// click, the names it lists read, and a VOI added with its New button.
#pragma once
#include <QApplication>
#include <QLineEdit>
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
  PumpFor(std::chrono::milliseconds(300));
  std::vector<std::wstring> names;
  CHistogramColorView* pColor = ColorView(doc);
  if (!pColor) return names;
  for (int i = 0; i < pColor->GetVOIList().GetCount(); ++i) {
    std::wstring text;
    pColor->GetVOIList().GetText(i, text);
    names.push_back(text);
  }
  return names;
}

// A VOI of the user's: the Color tab's New button, the name typed and Return; false when the
// document's set did not grow by one.
inline bool AddVOIInTheColorTab(CMainFrame& frame, CSellanDoc& doc, const QString& name) {
  ColorTabVOIs(frame, doc);
  CHistogramColorView* pColor = ColorView(doc);
  CButton* pNew = pColor ? pColor->GetVOIList().GetToolbar().GetButton(XTP_IDC_LBOX_NEW) : nullptr;
  if (!pNew) return false;
  const std::size_t before = doc.m_vois.GetCount();
  QTest::mouseClick(pNew->GetWidget(), Qt::LeftButton);
  QLineEdit* pEditor = nullptr;
  if (!PumpUntil([&] { return (pEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr; },
                 std::chrono::seconds(10)))
    return false;
  QTest::keyClicks(pEditor, name);
  QTest::keyClick(pEditor, Qt::Key_Return);
  return PumpUntil([&] { return doc.m_vois.GetCount() == before + 1; }, std::chrono::seconds(10));
}

}  // namespace apptest
