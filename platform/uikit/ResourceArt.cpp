#include "platform/uikit/ResourceArt.h"

#include <QFile>

// Outside any namespace, as the resource initialiser requires; called once before the first use,
// since a static library's resource object is not linked in by itself.
static void InitUikitArt() { Q_INIT_RESOURCE(uikit_art); }

namespace uikit {
namespace {

void EnsureArt() {
  static const bool once = (InitUikitArt(), true);
  (void)once;
}

}  // namespace

QIcon LoadResourceIcon(UINT nID) {
  EnsureArt();
  const QString path = QStringLiteral(":/orvella/icons/%1.svg").arg(nID);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QImage LoadResourceBitmap(UINT nID) {
  EnsureArt();
  const QString path = QStringLiteral(":/orvella/bitmaps/%1.png").arg(nID);
  return QFile::exists(path) ? QImage(path) : QImage();
}

QString ResourceAnimationPath(UINT nID) {
  EnsureArt();
  const QString path = QStringLiteral(":/orvella/animations/%1.gif").arg(nID);
  return QFile::exists(path) ? path : QString();
}

}  // namespace uikit
