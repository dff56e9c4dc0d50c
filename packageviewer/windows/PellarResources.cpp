/*
 * Supplies the viewer's neutral texts and paints its pictures in code, so no bitmap files are
 * read. LoadBitmapResource picks a painter by number and returns a fresh image at each call. The
 * splash and the banner share the arch and the name, each placed in a rectangle of its own. The
 * position pictures differ in the legend, which must show the same window arrangement as the
 * view's grid. Drawing the letters needs a running QGuiApplication.
 */
#include "packageviewer/windows/PellarResources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/core/StringTable.h"

namespace pellar {

namespace {

// IDR_MAINFRAME is a document template string: its seven fields are found by their place between
// the line breaks, so the two empty ones must stay. In the messages %1 to %3 are filled in by the
// caller.
const plat::ui::NeutralTexts kResourceTexts{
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
  // The rays start in the middle, a tenth of the way down, and end along the bottom from 15 % to
  // 85 % of the width, since 0.15 + 8 × 0.0875 = 0.85. Their opacity climbs from 50 to 146.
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
  // Two stops this close make a hard edge instead of a blend: the picture turns light grey between
  // y = 175 and 177.5, just below the name's rectangle.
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
  // A new QImage holds undefined pixels; this fill covers the whole picture, so nothing else has
  // to clear it.
  painter.fillRect(image.rect(), sky);
  DrawArch(painter, QRectF(260, 4, 190, 110));
  DrawName(painter, QRectF(20, 0, 240, 118), 26, Qt::AlignVCenter | Qt::AlignLeft);
  return image;
}

// The volume as a cylinder crossed by the Z (red), Y (blue) and X (green) planes, and a legend of
// the window grid: the cells' letters in the arrangement of the X and Z inversion.
QImage PositionPicture(bool bXInverted, bool bZInverted) {
  QImage image(320, 320, QImage::Format_RGB32);
  image.fill(QColor(8, 12, 20));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF top(95, 92, 130, 44), bottom(95, 206, 130, 44);
  // Body and rims.
  QLinearGradient body(95, 0, 225, 0);
  body.setColorAt(0, QColor(40, 48, 64));
  body.setColorAt(0.5, QColor(92, 104, 124));
  body.setColorAt(1, QColor(40, 48, 64));
  QPainterPath shell;
  // Follows the left side down, the front of the lower rim to the right, the right side up and the
  // front of the upper rim back. The straight ends at y = 114 and 228 are the middles of the two
  // rim ellipses, so the arcs join without a gap.
  shell.moveTo(95, 114);
  shell.lineTo(95, 228);
  shell.arcTo(bottom, 180, 180);
  shell.lineTo(225, 114);
  shell.arcTo(top, 0, -180);
  painter.fillPath(shell, body);
  painter.setPen(QPen(QColor(150, 160, 180), 1.5));
  painter.setBrush(QColor(70, 80, 100));
  painter.drawEllipse(top);
  painter.setBrush(Qt::NoBrush);
  // drawArc counts in sixteenths of a degree, unlike arcTo above, which takes whole degrees.
  painter.drawArc(bottom, 180 * 16, 180 * 16);
  painter.drawLine(QPointF(95, 114), QPointF(95, 228));
  painter.drawLine(QPointF(225, 114), QPointF(225, 228));
  // The three planes through the middle, half transparent.
  painter.setPen(QPen(QColor(255, 60, 60), 1.5));
  painter.setBrush(QColor(255, 60, 60, 70));
  painter.drawEllipse(QRectF(95, 149, 130, 44));  // Z
  painter.setPen(QPen(QColor(70, 110, 255), 1.5));
  painter.setBrush(QColor(70, 110, 255, 70));
  painter.drawPolygon(QPolygonF({QPointF(95, 114), QPointF(225, 114), QPointF(225, 228), QPointF(95, 228)}));  // Y
  painter.setPen(QPen(QColor(60, 220, 90), 1.5));
  painter.setBrush(QColor(60, 220, 90, 70));
  painter.drawPolygon(QPolygonF({QPointF(160, 92), QPointF(160, 136), QPointF(160, 250), QPointF(160, 206)}));  // X
  // Legend: a two-by-two grid of the windows.
  const char* cells[4];
  // The letters run row by row from the top left. X inversion swaps the columns and Z inversion
  // the rows, as CPellarView::WindowAtCell does; a change there has to be repeated here.
  if (!bXInverted && !bZInverted) cells[0] = "Z", cells[1] = "P", cells[2] = "Y", cells[3] = "X";
  else if (!bXInverted) cells[0] = "Y", cells[1] = "X", cells[2] = "Z", cells[3] = "P";
  else if (!bZInverted) cells[0] = "P", cells[1] = "Z", cells[2] = "X", cells[3] = "Y";
  else cells[0] = "X", cells[1] = "Y", cells[2] = "P", cells[3] = "Z";
  QFont font(QStringLiteral("Sans"));
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  for (int i = 0; i < 4; ++i) {
    // Cells are 20 wide at a pitch of 22: entry 3 is column 1, row 1, and lands at (272, 172).
    const QRectF cell(250 + 22 * (i % 2), 150 + 22 * (i / 2), 20, 20);
    const QChar letter = QLatin1Char(cells[i][0]);
    const QColor colour = letter == QLatin1Char('Z')   ? QColor(255, 60, 60)
                          : letter == QLatin1Char('Y') ? QColor(70, 110, 255)
                          : letter == QLatin1Char('X') ? QColor(60, 220, 90)
                                                       : QColor(150, 160, 180);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 60));
    painter.drawRect(cell);
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(cell, Qt::AlignCenter, QString(letter));
  }
  return image;
}

}  // namespace

// The number passed decides the two inversion flags of a position picture; mixing up the X and Z
// cases would show a legend that contradicts the window grid.
QImage LoadBitmapResource(UINT nID) {
  switch (nID) {
    case IDB_POSITION_NORMAL:
      return PositionPicture(false, false);
    case IDB_POSITION_X_INVERTED:
      return PositionPicture(true, false);
    case IDB_POSITION_Z_INVERTED:
      return PositionPicture(false, true);
    case IDB_POSITION_BOTH_INVERTED:
      return PositionPicture(true, true);
    case IDB_SPLASH:
      return SplashPicture();
    case IDB_PASSWORD_BANNER:
      return BannerPicture();
    default:
      return {};
  }
}

}  // namespace pellar
