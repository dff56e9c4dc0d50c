#include "packageviewer/windows/PellarResources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/core/StringTable.h"

namespace pellar {

namespace {

const plat::ui::NeutralTexts kTexts{
    {IDR_MAINFRAME, L"Pellar\nUntitled\nExport\n\n\nPellar.Document\nExport Document"},
    {IDP_LOAD_FAILED, L"Failed to load the data set.\nProgram will terminate."},
    {IDP_FILES_MISSING, L"Cannot find %1 and %2\nin the current folder.\n\nChoose a different folder?"},
    {IDP_TERMINATE, L"Could not find necessary files in the specified folder.\n\nProgram will terminate."},
    {IDS_SELECT_FOLDER, L"Select export data folder"},
    {IDP_ARCHIVE_FAULT, L"The image archive %1 cannot be loaded.\n\n%2: %3"},
    {IDS_PATIENT_ID, L"Patient ID"},
    {IDS_PATIENT_NAME, L"Patient Name"},
    {IDS_DATE_OF_BIRTH, L"Date Of Birth"},
    {IDS_SEX, L"Sex"},
};

// A fan of cone-beam rays over a jaw arch.
void DrawArch(QPainter& painter, const QRectF& area) {
  const QPointF source(area.center().x(), area.top() + area.height() * 0.1);
  for (int i = 0; i < 9; ++i) {
    painter.setPen(QPen(QColor(255, 255, 255, 50 + 12 * i), 1.5));
    painter.drawLine(source, QPointF(area.left() + area.width() * (0.15 + 0.0875 * i), area.bottom()));
  }
  QPainterPath arch;
  arch.moveTo(area.left() + area.width() * 0.25, area.bottom() - 4);
  arch.cubicTo(area.left() + area.width() * 0.3, area.top() + area.height() * 0.35,
               area.left() + area.width() * 0.7, area.top() + area.height() * 0.35,
               area.left() + area.width() * 0.75, area.bottom() - 4);
  painter.setPen(QPen(QColor(240, 236, 220), area.height() * 0.08, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(arch);
}

// The program's name in white bold letters.
void DrawName(QPainter& painter, const QRectF& area, int pixelSize, Qt::Alignment alignment) {
  painter.setPen(QColor(255, 255, 255));
  QFont font(QStringLiteral("Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(area, static_cast<int>(alignment), QStringLiteral("Pellar"));
}

QImage SplashPicture() {
  QImage image(420, 250, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter painter(&image);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, 420, 250), 24, 24);
  QLinearGradient sky(0, 0, 0, 250);
  sky.setColorAt(0, QColor(24, 52, 88));
  sky.setColorAt(0.7, QColor(80, 140, 180));
  sky.setColorAt(0.71, QColor(236, 236, 236));
  sky.setColorAt(1, QColor(236, 236, 236));
  painter.fillPath(shape, sky);  // no antialiasing: the transparent colour stays exact
  DrawArch(painter, QRectF(40, 10, 340, 160));
  DrawName(painter, QRectF(0, 110, 420, 60), 34, Qt::AlignCenter);
  return image;
}

QImage BannerPicture() {
  QImage image(458, 118, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 118);
  sky.setColorAt(0, QColor(24, 52, 88));
  sky.setColorAt(1, QColor(80, 140, 180));
  painter.fillRect(image.rect(), sky);
  DrawArch(painter, QRectF(260, 4, 190, 110));
  DrawName(painter, QRectF(20, 0, 240, 118), 26, Qt::AlignVCenter | Qt::AlignLeft);
  return image;
}

}  // namespace

QImage LoadBitmapResource(UINT nID) {
  switch (nID) {
    case IDB_SPLASH:
      return SplashPicture();
    case IDB_PASSWORD_BANNER:
      return BannerPicture();
    default:
      return {};
  }
}

}  // namespace pellar
