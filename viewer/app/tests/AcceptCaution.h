// Tests that start the real application answer its caution dialog with OK as soon as it shows.
#pragma once
#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace apptest {

inline void AcceptCautionDialog() {
  // An earlier test's application quit outside an event loop, which ends every later loop at
  // once (the dialog's too) until the application's own loop has run: it runs once, briefly.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  auto* pTimer = new QTimer(QCoreApplication::instance());
  QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer] {
    QWidget* pDialog = QApplication::activeModalWidget();
    auto* pOK = pDialog ? pDialog->findChild<QPushButton*>(QStringLiteral("1")) : nullptr;
    if (!pOK || !pDialog->findChild<QWidget*>(QStringLiteral("1124"))) return;
    pTimer->stop();
    pTimer->deleteLater();
    pOK->click();
  });
  pTimer->start(5);
}

}  // namespace apptest
