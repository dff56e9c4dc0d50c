// Refilling the annotation list: CAnnotationReportView::RefillList over 1000 length measurements of
// the document (rows made, populated into the report's tree view) beside a QStandardItemModel
// filled with the same five cells per row in a QTreeView. Offscreen Qt platform.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>
#include <memory>

#include "viewer/document/SellanDoc.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/panels/AnnotationReportView.h"

namespace {

constexpr int kObjects = 1000;

// Creates the one QApplication on the first call and returns it afterwards. Qt keeps references to
// argc and argv, so they are static and outlive the call. The platform must be set before the
// application is constructed; the 0 leaves a value already in the environment in force.
QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_annotationlist";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

struct ListSetting {
  ListSetting() {
    App();
    for (int i = 0; i < kObjects; ++i) {
      auto* pLine = new CLine2D;
      pLine->szComments = L"Measurement " + std::to_wstring(i);
      // Every third object is locked, 334 of the 1000 (0, 3, ... 999), so the list holds both
      // states.
      pLine->bLocked = i % 3 == 0 ? TRUE : FALSE;
      doc.m_annotations.AddObject(pLine, TRUE, FALSE);
    }
    view.Create(nullptr, RECT{0, 0, 400, 600}, 59663, true);
    doc.AddView(&view);
    view.OnInitialUpdate();
  }
  // The view is detached while both members still exist; afterwards view is destroyed before doc,
  // in reverse order of declaration.
  ~ListSetting() { doc.RemoveView(&view); }
  CSellanDoc doc;
  CAnnotationReportView view;
};

void OursRefill(benchmark::State& state) {
  ListSetting setting;
  for (auto _ : state) {
    setting.view.RefillList();
    benchmark::DoNotOptimize(setting.view.GetReportCtrl().GetRecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The tree is never shown and no events are processed in the loop, so building the items and the
// view's reaction to model changes are timed, not painting.
void QtModelRefill(benchmark::State& state) {
  ListSetting setting;  // the same objects, read the same way
  QTreeView tree;
  auto* model = new QStandardItemModel(&tree);
  tree.setModel(model);
  tree.resize(400, 600);
  // The icons are converted once, outside the timing. QPixmap needs the application, which
  // ListSetting has already created.
  const QPixmap icon = QPixmap::fromImage(setting.view.GetRowImages().GetImage(5));
  const QPixmap lockIcon = QPixmap::fromImage(setting.view.GetRowImages().GetImage(3));
  for (auto _ : state) {
    model->clear();
    // clear() also drops the columns, so their number is set again on each pass.
    model->setColumnCount(5);
    for (const C3DObjectBase* pObject : setting.doc.m_annotations.GetObjects()) {
      QList<QStandardItem*> row;
      auto* type = new QStandardItem;
      type->setData(icon, Qt::DecorationRole);
      auto* visible = new QStandardItem;
      visible->setCheckable(true);
      visible->setCheckState(pObject->IsVisible() ? Qt::Checked : Qt::Unchecked);
      auto* lock = new QStandardItem;
      lock->setData(lockIcon, Qt::DecorationRole);
      auto* comment = new QStandardItem(QString::fromStdWString(pObject->GetComments()));
      auto* date = new QStandardItem(QString::fromStdWString(CAnnotationRecord::FormatDate(pObject->dtDate, L"%x - %X")));
      row << type << visible << lock << comment << date;
      // The model takes ownership of the five items, and the next clear() deletes them.
      model->appendRow(row);
    }
    benchmark::DoNotOptimize(model->rowCount());
  }
  // Counts rows, so the rate is list rows per second, as in OursRefill.
  state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(OursRefill)->Unit(benchmark::kMillisecond);
BENCHMARK(QtModelRefill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
