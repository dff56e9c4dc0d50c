// What the slice views hand on: time-template file names and the transfer list of a copy or drag.
//   FormatTimeName: a user-writable template of strftime conversions (%Y %m %d %H %M %S %y %j %%)
// and plain characters, at most 128 characters, never a path separator; anything else gives the
// default template. Numbers are written without the process locale.
//   MakeTransferMime puts the file (URI list), the image list's bytes (the IMAGE_LIST text of the
// views' transfer list, under the ZRKDATA format) and, for a copy, the image into one QMimeData; the
// file is removed when that QMimeData is deleted (the clipboard's next content, the end of a drag).
// Several images travel in a COleDataFileSource (MakeTransferFileSource). UI thread only.
#pragma once
#include <QDateTime>
#include <QImage>
#include <QMimeData>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/windows/BaseView.h"

std::wstring FormatTimeName(const std::wstring& strTemplate, const std::wstring& strDefault, const QDateTime& time);
// The name in the folder; in the system's temp folder when the folder is empty.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

class CBitmapWnd;
class QWidget;

// Drags the data out of the source with copy as the only effect. The drag image is the window at
// its full size without rulers (pShowTexts(FALSE) before and pShowTexts(TRUE) after the drawing),
// its shorter side limited to a tenth of the smaller screen side (96 pixels without a screen),
// white transparent, the hot spot the cursor's place in the window scaled to the image.
void StartImageDrag(QWidget* pSource, CBitmapWnd* pWnd, std::unique_ptr<QMimeData> pMime, CPoint ptScreen,
                    const std::function<void(BOOL)>& pShowTexts);
// The drag image's size for a full image size and a screen size (0 x 0 when unknown).
QSize DragImageSize(QSize full, QSize screen);

std::unique_ptr<QMimeData> MakeTransferMime(const std::wstring& strFile, const std::string& imageListBytes,
                                            const QImage* pImage);

class COleDataFileSource;
class CSellanDoc;
class CVarnelImageList;

// The image list a copy or drag hands on, made for the document's patient (none without one).
std::unique_ptr<CVarnelImageList> MakeTransferImageList(const CSellanDoc* pDoc);

// A file data source of several images: the files (deleted when the offered data goes), the image
// list's bytes under the ZRKDATA format and, when given, the first image as CF_DIB.
std::unique_ptr<COleDataFileSource> MakeTransferFileSource(const std::vector<std::wstring>& files,
                                                           const std::string& imageListBytes, const QImage* pFirstDib);

// The picture a drag of a window's image shows: the window drawn at a size whose shorter side is at
// most nLimit (the longer side in proportion), annotation texts hidden while it is drawn
// (pShowTexts), and the hot spot: the cursor's place in the window scaled from the window's client
// size to the picture. A null image when the window has none.
struct CDragPicture {
  QImage image;
  QPoint hotSpot;
};
CDragPicture MakeDragPicture(CBitmapWnd* pWnd, CPoint ptScreen, int nLimit, const std::function<void(BOOL)>& pShowTexts);
// Drags the source's data with copy as the only effect; the picture (pure red transparent) follows
// the cursor when there is one.
void DragTransferSource(COleDataFileSource& source, const CDragPicture* pPicture, CPoint ptScreen);
