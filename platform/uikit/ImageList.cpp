/*
 * Keeps pictures of one fixed size as ARGB32 images in a vector, and an image's place in it is the
 * index callers use. Create sets the size and flags and has to come before any Add, which returns
 * -1 otherwise. The Add forms differ in where transparency comes from: the image's own alpha, a
 * mask colour, or what an icon leaves unpainted.
 */
#include "platform/uikit/ImageList.h"

#include <QPainter>
#include <algorithm>

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  m_images.clear();
  m_bCreated = false;
  if (cx <= 0 || cy <= 0 || nInitial < 0 || nGrow < 0) return FALSE;
  m_cx = cx;
  m_cy = cy;
  m_nFlags = nFlags;
  m_nInitial = nInitial;
  m_nGrow = nGrow;
  m_images.reserve(static_cast<std::size_t>(nInitial));
  m_bCreated = true;
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  const bool was = m_bCreated;
  m_images.clear();
  m_bCreated = false;
  return was ? TRUE : FALSE;
}

int CImageList::Add(const QImage& image) {
  if (!m_bCreated || image.isNull()) return -1;
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  if (img.width() != m_cx || img.height() != m_cy)
    img = img.scaled(m_cx, m_cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // 0xFE drops the ILC_MASK bit, so 0x19 (colour 24 with mask) still matches 0x18.
  if ((m_nFlags & 0xFE) == ILC_COLOR24) {
    // No alpha channel in a 24-bit list: what is not masked out is opaque.
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(line[x]) != 0) line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255);
    }
  }
  m_images.push_back(std::move(img));
  return GetImageCount() - 1;
}

int CImageList::Add(const QImage& bitmap, COLORREF crMask) {
  if (!m_bCreated || bitmap.isNull()) return -1;
  const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb mask = qRgb(static_cast<int>(GetRValue(crMask)), static_cast<int>(GetGValue(crMask)),
                         static_cast<int>(GetBValue(crMask)));
  // Whole widths only: 70 pixels at width 32 give 2 images and drop 6 columns; 20 pixels give 1,
  // transparent on the right.
  const int count = std::max(1, src.width() / m_cx);
  const int first = GetImageCount();
  for (int i = 0; i < count; ++i) {
    QImage part(m_cx, m_cy, QImage::Format_ARGB32);
    part.fill(Qt::transparent);
    for (int y = 0; y < std::min(m_cy, src.height()); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < m_cx && i * m_cx + x < src.width(); ++x) {
        // The mask from qRgb has alpha 255, so the pixel must be made opaque before the two can
        // compare equal.
        const QRgb p = in[i * m_cx + x] | 0xFF000000u;
        out[x] = (m_nFlags & ILC_MASK) && p == mask ? qRgba(0, 0, 0, 0) : p;
      }
    }
    m_images.push_back(std::move(part));
  }
  return first;
}

int CImageList::Add(const QIcon& icon) {
  if (!m_bCreated || icon.isNull()) return -1;
  QImage img(m_cx, m_cy, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    // The painter must end before the image is moved into the list.
    QPainter painter(&img);
    icon.paint(&painter, QRect(0, 0, m_cx, m_cy));
  }
  m_images.push_back(std::move(img));
  return GetImageCount() - 1;
}

QImage CImageList::GetImage(int nImage) const {
  if (nImage < 0 || nImage >= GetImageCount()) return {};
  return m_images[static_cast<std::size_t>(nImage)];
}
