// The program's own icons and bitmaps by resource id (drawn by tools/make_uikit_art.py and compiled
// into this library): icons as SVG, rendered at any size; bitmaps as PNG, with magenta where a
// strip is meant to be transparent; animations as looping GIFs for QMovie. A missing id gives a
// null icon or image, or an empty path.
#pragma once
#include <QIcon>
#include <QImage>
#include <QString>

#include "platform/wintypes.h"

namespace uikit {

QIcon LoadResourceIcon(UINT nID);
QImage LoadResourceBitmap(UINT nID);
QString ResourceAnimationPath(UINT nID);

}  // namespace uikit
