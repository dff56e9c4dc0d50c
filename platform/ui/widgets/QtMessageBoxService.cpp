/*
 * Shows a modal message box and turns the button the user picked back into its Windows id. Show
 * asks ButtonIdsOf for the ids of the box type, adds a Qt button for each and keeps the pairs, so
 * that the clicked button can be looked up after exec(). While walking the pairs it also picks the
 * default and the escape button; without an escape button WinMessageBox refuses Esc and closing.
 */
#include "platform/ui/widgets/QtMessageBoxService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>


namespace plat::ui {
namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

QMessageBox::Icon IconOf(UINT type) {
  // The mask leaves only the icon bits, so the button and default-button bits in the same value
  // cannot disturb the match.
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Qt's own button where it has one (it brings the platform's texts), a plain one otherwise.
QAbstractButton* AddButton(QMessageBox& box, int id) {
  switch (id) {
    case IDOK: return box.addButton(QMessageBox::Ok);
    case IDCANCEL: return box.addButton(QMessageBox::Cancel);
    case IDABORT: return box.addButton(QMessageBox::Abort);
    case IDRETRY: return box.addButton(QMessageBox::Retry);
    case IDIGNORE: return box.addButton(QMessageBox::Ignore);
    case IDYES: return box.addButton(QMessageBox::Yes);
    case IDNO: return box.addButton(QMessageBox::No);
    case IDTRYAGAIN: return box.addButton(QObject::tr("&Try Again"), QMessageBox::AcceptRole);
    case IDCONTINUE: return box.addButton(QObject::tr("&Continue"), QMessageBox::AcceptRole);
    default: return nullptr;
  }
}

// A box without a Windows escape answer (Yes/No, Abort/Retry/Ignore) ignores Esc and the close
// button; Qt would take "No" or "Abort" for them.
class WinMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool m_bEscapable = true;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!m_bEscapable && event->key() == Qt::Key_Escape) return;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // A close that comes with a button already clicked must pass; only one without an answer is
    // refused.
    if (!m_bEscapable && !clickedButton()) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

}  // namespace

int QtMessageBoxService::Show(const MessageBoxRequest& request) {
  const std::vector<int> ids = ButtonIdsOf(request.type);
  // 0 tells that no box was shown: the type yields no buttons, or there is no application object,
  // which Qt widgets need.
  if (ids.empty() || !qApp) return 0;
  WinMessageBox box(IconOf(request.type),
                  request.caption.empty() ? QApplication::applicationDisplayName()
                                          : ToQString(request.caption),
                  ToQString(request.text), QMessageBox::NoButton, QApplication::activeWindow());
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (int id : ids) buttons.emplace_back(AddButton(box, id), id);
  const int defaultId = DefaultResultOf(request.type);
  int escapeId = 0;
  for (const auto& [button, id] : buttons) {
    if (id == defaultId) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    // With OK and Cancel only Cancel qualifies, a lone OK does too, and Yes/No leaves escapeId at
    // 0.
    if (id == IDCANCEL || (ids.size() == 1 && id == IDOK)) {
      box.setEscapeButton(button);
      escapeId = id;
    }
  }
  box.m_bEscapable = escapeId != 0;
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, id] : buttons) {
    if (button == clicked) return id;
  }
  // No pair matched the clicked button: the escape answer is given, or the default one where there
  // is none.
  return escapeId ? escapeId : defaultId;
}

void InstallQtMessageBoxService() {
  // Static, so that the registered pointer stays valid after the return.
  static QtMessageBoxService service;
  SetMessageBoxService(&service);
}

}  // namespace plat::ui
