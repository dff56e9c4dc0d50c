// The document's side of the engine's events: rendered images to the views that asked, progress
// messages, the end of a load with its frequency table, the automatic and the given window, the
// finished rotation movie, and the head model of the 3D scene.
#include <QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/vfw/AviFile.h"
#include "viewer/core/AviInput.h"
#include "foundation/StringUtil.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/MovieFrames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/ViewerResources.h"
#include "viewer/histogram/Histogram.h"

namespace {

// The low bits tell the kind of progress message and the high bits its source, so the two are
// OR-ed: movie progress goes out as 0x10008, its end as 0x10004. Load messages carry no source
// bit.
constexpr WPARAM kProgressPosition = 8, kProgressEnd = 4, kProgressError = 0x20;
constexpr WPARAM kMovieProgress = 0x10000, kAirwayProgress = 0x20000;

// A percentage rounded half away from zero and kept within 0..100.
LPARAM ProgressPercent(float fPercent) {
  // 12.5 gives 13. A slightly negative value such as -0.3 rounds to zero, and larger negatives are
  // cut off by the clamp.
  const double d = fPercent >= 0 ? std::floor(fPercent + 0.5) : std::ceil(fPercent - 0.5);
  return static_cast<LPARAM>(std::clamp(d, 0.0, 100.0));
}

// Rounded half away from zero; outside the int range the nearest end, NaN 0.
int RoundToInt(double d) {
  if (std::isnan(d)) return 0;
  const double r = d >= 0 ? std::floor(d + 0.5) : std::ceil(d - 0.5);
  // The clamp comes before the cast because converting a double outside the int range is undefined
  // in C++.
  return static_cast<int>(std::clamp(r, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

std::wstring LowerCase(std::wstring text) {
  // Just A to Z change, which is enough for comparing file extensions and does not depend on the
  // locale.
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// The id text before the first '.' of a message identifier (all of it without a dot).
std::wstring ViewIdOf(const std::wstring& strMessageID) { return strMessageID.substr(0, strMessageID.find(L'.')); }

// Moves a file, across file systems too; an existing target is replaced.
bool MoveFileTo(const std::wstring& from, const std::wstring& to) {
  namespace fs = std::filesystem;
  const fs::path source(plat::ToNativePath(from)), target(plat::ToNativePath(to));
  std::error_code error;
  // The error_code overloads report failure without throwing. Rename cannot cross file systems, so
  // any failure falls through to copy and remove.
  fs::rename(source, target, error);
  if (!error) return true;
  if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error)) return false;
  // The result of the remove is ignored: once the copy is complete the move counts as done, even
  // if the source stays behind.
  fs::remove(source, error);
  return true;
}

// The path with its extension (from the last '.' of the last component) replaced by ".txt".
std::wstring CommentsPathOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  const std::size_t dot = path.rfind(L'.');
  // A dot in a folder name must not count as an extension. For "a.b/movie" the dot is at 1 and the
  // slash at 3, so the result is "a.b/movie.txt"; "out/movie.avi" gives "out/movie.txt".
  const bool bHasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  return (bHasExtension ? path.substr(0, dot) : path) + L".txt";
}

// A new folder under the parent: the name, else "name(1)", "name(2)", ... whichever does not exist.
std::wstring MakeNumberedFolder(const std::wstring& strParent, const std::wstring& strName) {
  std::wstring folder = plat::JoinPath(strParent, strName);
  // The loop ends at the first free name, so frames of an earlier movie are not mixed with new
  // ones. With "Frames" and "Frames(1)" present, the result is "Frames(2)".
  for (int n = 1; plat::PathExists(folder); ++n)
    folder = plat::JoinPath(strParent, plat::FormatText(L"%ls(%d)", strName.c_str(), n));
  plat::CreateDirectories(folder);
  return folder;
}

// kNone means that no frame files are written. kRaw reaches WriteMovieFrames as a null image
// format name, the others as the format names Qt expects.
enum class FrameFormat { kNone, kRaw, kBmp, kJpeg, kPng };

}  // namespace

// ---- rendered images ----

void CSellanDoc::OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                                 const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) {
  CSmartLog_ log(m_iLogChannel,
                 L"viT9| CSellanDoc::OnSliceRendered(crossSection, a2dsImage, p2ducMark = %p, lpszMessageID = %ls)",
                 static_cast<const void*>(pMask), strMessageID.c_str());
  // For a message identifier "3.17" the id is "3". Every view with that id that implements
  // IRenderedImageView gets the image, along with the full identifier.
  const std::wstring id = ViewIdOf(strMessageID);
  for (plat::ui::IDocumentView* pView : GetViews())
    if (auto* pTarget = dynamic_cast<IRenderedImageView*>(pView); pTarget && pTarget->GetViewIdText() == id)
      pTarget->AddRawData(plane, image, pMask, strMessageID);
}

void CSellanDoc::OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                                const std::wstring& strMessageID) {
  CSmartLog_ log(m_iLogChannel, L"KafE| CSellanDoc::OnRavoRendered(crossSection, a2dRGBAImage, lpszMessageID = %ls)",
                 strMessageID.c_str());
  // Unlike slices, the whole identifier serves as the view name here, so at most one view is
  // served. The cast gives null for a missing view or one that takes no rendered images, and the
  // image is then dropped.
  if (auto* pTarget = dynamic_cast<IRenderedImageView*>(FindViewByName(strMessageID)))
    pTarget->AddRavoImage(plane, image, strMessageID);
}

// ---- progress ----

void CSellanDoc::OnLoadProgress(float fPercent) {
  CSmartLog_ log(m_iLogChannel, L"Epn4| CSellanDoc::OnLoadProgress(fPercent = %f)", static_cast<double>(fPercent));
  SendProgress(kProgressPosition, ProgressPercent(fPercent));
}

void CSellanDoc::OnEngineProgress(float fPercent, int iErrorCode) {
  // The first event of a job clears the flag and refreshes the controls; later events find it
  // cleared and skip the refresh. The flag is cleared before the update so that views reading it
  // see the new state. OnMovieCreated sets it again.
  if (m_bVolumeLoaded) {
    m_bVolumeLoaded = FALSE;
    UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
  }
  // On an error the code takes the place of the percentage in the message, and no source bit is
  // set.
  if (iErrorCode == 0)
    SendProgress(kMovieProgress | kProgressPosition, ProgressPercent(fPercent));
  else
    SendProgress(kProgressError, iErrorCode);
}

// Works as OnEngineProgress does, with the airway bit marking the source of the position messages.
void CSellanDoc::OnAirwayMarkingProgress(float fPercent, int iErrorCode) {
  if (m_bVolumeLoaded) {
    m_bVolumeLoaded = FALSE;
    UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
  }
  if (iErrorCode == 0)
    SendProgress(kAirwayProgress | kProgressPosition, ProgressPercent(fPercent));
  else
    SendProgress(kProgressError, iErrorCode);
}

// ---- end of a load ----

// The frequency table ends a volume load; the airway marking of the applied state is rebuilt.
void CSellanDoc::OnHistogramLoaded(const std::uint64_t* pCounts, std::size_t nBytes, short sMinLevel, short sMaxLevel) {
  CSmartLog_ log(m_iLogChannel,
                 L"2H3b| CSellanDoc::OnHistogramLoaded(pHistogram, nLength = %d, sMinLevel = %d, sMaxLevel = %d)",
                 static_cast<int>(nBytes / sizeof(std::uint64_t)), sMinLevel, sMaxLevel);
  // Whole counts only: the table is read as 64-bit entries.
  const std::size_t nWhole =
      std::min<std::size_t>(nBytes / sizeof(std::uint64_t) * sizeof(std::uint64_t), INT_MAX / 8 * 8);
  // The byte count is cut to a multiple of 8 and capped at 2147483640, the largest such multiple
  // that fits the int parameter. 20 bytes, for example, become 16, which is two counts. A null
  // table is passed with length 0.
  VolumeHistogram().SetCounts(pCounts, pCounts ? static_cast<int>(nWhole) : 0, sMinLevel, sMaxLevel);
  SendProgress(kProgressEnd, 0);
  // The host's window is used just when no status has been applied, so a stored state takes
  // precedence. SetWindowRange is what marks the host window valid.
  if (m_strCurrentStatusXML.empty() && m_hostContrast.iValid) {
    log.LogFormatLineW(L"Gh1n| Loading contrast settings from Nexa");
    LoadNEXAContrastSettings();
  }
  MakeAirwayMarkingByState();
  // Busy is released after the marking is rebuilt, and the views are told last, so they redraw
  // from the finished state.
  SetBusyEvent(false);
  UpdateAllViews(nullptr, DocHint::HISTOGRAM_LOADED, nullptr);
}

// ---- windows ----

void CSellanDoc::AutoAdjustContrast(CDensityConversion* pConversion) {
  CSmartLog_ log(m_iLogChannel, L"IQP5| CSellanDoc::AutoAdjustContrast()");
  double dWindowCenter = 0.0, dWindowWidth = 0.0;
  // Without an engine or an answer from it the conversion stays untouched, as it does for an
  // unusable width or centre.
  if (!m_pEngine || !m_pEngine->GetAutoGrayScaleAdjustmentParams(dWindowCenter, dWindowWidth)) return;
  // A width that gives no slope is no answer either.
  if (!(dWindowWidth > 0) || !std::isfinite(dWindowCenter)) return;
  // A null argument means the document's current conversion is adjusted in place.
  CDensityConversion& conversion = pConversion ? *pConversion : GetCurrentDensityConversion();
  conversion.eConvertMode = 0;
  conversion.SetMaxDataLevel(conversion.iUpperDataLimit);
  conversion.SetMinDataLevel(conversion.iLowerDataLimit);
  const double dCenter = std::clamp(dWindowCenter, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  // The pivot is set in two steps: first the data level goes to the window centre with the grey
  // level kept, then that data level is paired with half the maximum grey, so the centre shows as
  // mid-grey.
  conversion.SetPivot(static_cast<int>(dCenter), conversion.iGrayLevel);
  conversion.SetPivot(conversion.iDataLevel, conversion.iMaxGrayLevel / 2);
  // This slope spreads the full grey range over exactly one window width: with a maximum of 255
  // and a width of 400 it is 0.6375. The width was checked to be positive above, so the division
  // is defined.
  conversion.fSlope = conversion.iMaxGrayLevel / dWindowWidth;
}

void CSellanDoc::SetWindowRange(double dWinC, double dWinW, BOOL b8BitInput) {
  CSmartLog_ log(m_iLogChannel, L"Z1V1| CSellanDoc::SetWindowRange(dWinC = %g, dWinW = %g, b8BitInput = %d)", dWinC,
                 dWinW, b8BitInput);
  // A negative width stands for an inverted window. The sign is taken off here so that the
  // conversion works with a positive width, and is put back on the stored slope.
  double dSign = 1.0;
  if (dWinW < 0) {
    dSign = -1.0;
    dWinW = -dWinW;
  }
  // Scales 8-bit values from 0..255 to 0..7999: a centre of 128 becomes 4015 after rounding, a
  // width of 255 becomes 7999.
  if (b8BitInput) {
    dWinC = dWinC / 255 * 7999;
    dWinW = dWinW / 255 * 7999;
  }
  // The work is done on a copy, so the window on display does not change. The result is kept in
  // m_hostContrast, which OnHistogramLoaded looks at when a load ends.
  CDensityConversion conversion(GetCurrentDensityConversion());
  conversion.SetWindowWidth(RoundToInt(dWinW));
  conversion.SetWindowLevel(RoundToInt(dWinC));
  m_hostContrast.dSlope = conversion.fSlope * dSign;
  m_hostContrast.sPivotDataLevel = static_cast<std::int16_t>(conversion.iDataLevel);
  m_hostContrast.sPivotGreyLevel = 128;
  m_hostContrast.iValid = 1;
  log.LogFormatLineW(L"po0Q| Converted Values:(dWinC = %d, dWinW = %d)", conversion.GetWindowLevel(),
                     conversion.GetWindowWidth());
}

// ---- movie ----

void CSellanDoc::OnMovieCreated(const std::wstring& strPath, const CRavoMovieData& movieResult) {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::OnMovieCreated()");
  // The job state is reset and the end message sent before the path is looked at, so a failed job
  // with an empty path also ends the progress display.
  m_strCurrentJobId.clear();
  m_bVolumeLoaded = TRUE;
  SendProgress(kMovieProgress | kProgressEnd, 0);

  // A failed job leaves nothing to write or move.
  if (!strPath.empty()) {
    // A copy, because the extension, folder and file name are rewritten below and the later path
    // calls must see the new values.
    CRavoMovieData movie = movieResult;
    const bool bPathIncomplete = movie.IsFilePathIncomplete();
    // An incomplete path has two outcomes. Without DICOM the engine's file stays where it is and
    // the host is told of it; with DICOM the frames go into a numbered folder and the host is told
    // with bWriteToHDD false.
    const bool bDicomIncomplete = movie.bSaveAsDICOM && bPathIncomplete;
    const BOOL bWriteToHDD = bDicomIncomplete ? FALSE : TRUE;
    if (plat::IsRegularFile(strPath) && bPathIncomplete && !bDicomIncomplete) {
      if (m_pHostLink) m_pHostLink->FireMovieSaved(strPath, m_szPatientID, m_szCTTaskID, movie.strComments);
    } else {
      // The setting affects raw frames alone, since WriteMovieFrames asks for colour whenever an
      // image format is named.
      const BOOL bColour =
          CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings").ReadDWord(L"bColorRavoDICOM", FALSE) !=
                  0
              ? TRUE
              : FALSE;
      bool bWriteComments = !movie.strComments.empty();
      const std::wstring extension = LowerCase(movie.strFileExtension);
      FrameFormat format = FrameFormat::kNone;
      bool bCollectDicom = false;
      if (extension == L".avi") {
        if (!MoveFileTo(strPath, movie.GetFilePath())) log.LogFormatLineW(L"CSellanDoc::OnMovieCreated() move failed");
      } else {
        if (extension == L".bmp")
          format = FrameFormat::kBmp;
        else if (extension == L".jpg")
          format = FrameFormat::kJpeg;
        else if (extension == L".png")
          format = FrameFormat::kPng;
        else if (extension == L".raw" || extension == L".dcm" || bDicomIncomplete)
          format = FrameFormat::kRaw;
        if (format == FrameFormat::kRaw) {
          // Only frames meant for DICOM are described to the host. For plain .raw and for .bmp,
          // .jpg or .png the returned list stays empty, so no event is fired and the comments go
          // to a text file.
          bCollectDicom = bDicomIncomplete || extension == L".dcm";
          movie.strFileExtension = L".raw";
          if (bDicomIncomplete) {
            // Without a movie folder the frames stay beside the engine's movie file.
            const std::wstring parent = movie.strFolder.empty() ? plat::FolderOf(strPath) : movie.strFolder;
            movie.strFolder = MakeNumberedFolder(parent, L"RavoMovieFrames");
            movie.strFileName = L"RavoMoviewFrame";
          }
        }
        if (format != FrameFormat::kNone) {
          const char* lpszImageFormat = format == FrameFormat::kBmp    ? "BMP"
                                        : format == FrameFormat::kJpeg ? "JPG"
                                        : format == FrameFormat::kPng  ? "PNG"
                                                                       : nullptr;
          const std::vector<std::wstring> images =
              WriteMovieFrames(strPath, movie, lpszImageFormat, bColour, bCollectDicom);
          // The host receives the comments together with the images, so they are not written to a
          // text file as well.
          if (!images.empty()) {
            if (m_pHostLink)
              m_pHostLink->FireImagesSavedForDICOM(images, m_szPatientID, m_szCTTaskID, bWriteToHDD, movie.strFolder,
                                                   movie.strComments);
            bWriteComments = false;
          }
        }
        // The engine's file is no longer needed once its frames have been read. The .avi branch
        // does not come here, as its file was moved.
        plat::DeleteFile(strPath);
      }
      // Taken after the rewrites above, so the comments file is named after the final folder and
      // file name.
      const std::wstring moviePath = movie.GetFilePath();
      if (bWriteComments && !moviePath.empty()) {
        // Append mode keeps the text of an existing comments file and adds the new one after it.
        if (std::FILE* pFile = plat::OpenFileStream(CommentsPathOf(moviePath), "a")) {
          const std::string text = plat::ToUtf8(movie.strComments);
          std::fwrite(text.data(), 1, text.size(), pFile);
          std::fclose(pFile);
        }
      }
    }
  }
  // Reached on every path, including a failed job, so the document does not stay busy.
  SetBusyEvent(false);
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

// Writes one file per frame and returns the XML descriptions, not the paths. The list is empty
// when bCollectDicom is false or there is no host link, even though frames were written.
std::vector<std::wstring> CSellanDoc::WriteMovieFrames(const std::wstring& strMoviePath, const CRavoMovieData& movie,
                                                       const char* lpszImageFormat, BOOL bColour, bool bCollectDicom) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  std::vector<std::wstring> images;
  const bool bRaw = lpszImageFormat == nullptr;
  std::string dib;
  CMovieFrameImage image;
  // Errors are thrown as std::string, the one type caught below. The reader is local to this
  // block, so it is destroyed before the caller deletes the movie file.
  try {
    CAviInput avi(strMoviePath);
    BITMAPINFOHEADER format{};
    LONG cbFormat = sizeof format;
    plat::AVIStreamReadFormat(avi.m_pStream, 0, &format, &cbFormat);
    for (int iFrame = avi.GetFirstFrame(); iFrame < avi.GetEndFrame(); ++iFrame) {
      LONG cbFrame = 0;
      // Each frame is read twice: a null buffer asks for its size, then the resized buffer takes
      // the data.
      if (plat::AVIStreamRead(avi.m_pStream, iFrame, 1, nullptr, 0, &cbFrame, nullptr) != plat::AVIERR_OK)
        throw std::string("frame ") + std::to_string(iFrame) + " cannot be read";
      dib.resize(static_cast<std::size_t>(cbFrame));
      if (plat::AVIStreamRead(avi.m_pStream, iFrame, 1, dib.data(), cbFrame, nullptr, nullptr) != plat::AVIERR_OK ||
          !MakeMovieFrameImage(format, dib, !bRaw || bColour, image))
        throw std::string("frame ") + std::to_string(iFrame) + " cannot be read";
      const std::wstring framePath = movie.GetNumberedFilePath(iFrame);
      if (framePath.empty()) break;
      if (bRaw) {
        std::FILE* pFile = plat::OpenFileStream(framePath, "wb");
        // A frame file that cannot be opened is skipped and left out of the list, while the
        // following frames are still tried.
        if (!pFile) continue;
        std::fwrite(image.bits.data(), 1, image.bits.size(), pFile);
        std::fclose(pFile);
      } else {
        // QImage wraps the buffer without copying it, so image.bits must stay unchanged until the
        // save is done. The line length is given because the rows are packed: 101 pixels take 303
        // bytes, where QImage would otherwise assume 304.
        const QImage frame(image.bits.data(), image.iWidth, image.iHeight, image.iWidth * 3, QImage::Format_RGB888);
        if (!frame.save(QString::fromStdString(plat::ToNativePath(framePath)), lpszImageFormat, 100)) {
          // A failed save may leave a partial file, which is removed before going on with the next
          // frame.
          plat::DeleteFile(framePath);
          continue;
        }
      }
      if (bCollectDicom && m_pHostLink) {
        CSliceImageInfo info;
        info.strImagePath = framePath;
        info.strImageType = L"CT_RAVO";
        info.iNumber = iFrame;
        info.iWidthPx = image.iWidth, info.iHeightPx = image.iHeight;
        // One voxel size serves as both pixel size and slice thickness.
        info.dmmPixelSize = info.dmmSliceThickness = ViewerGlobals().GetVoxelSizeMM();
        // Centre 4000 with width 8000 spans the values 0 to 8000.
        info.iWindowWidth = 8000, info.iWindowCenter = 4000;
        info.iBitDepth = image.iBitsPerPixel;
        info.bIsColor = bColour;
        images.push_back(m_pHostLink->MakeSliceImageXml(info));
      }
    }
  } catch (const std::string& strError) {
    // The reader's texts end the conversion; the frames written so far stay.
    log.LogFormatLineW(L"strError = %ls", String2WString(strError).c_str());
  }
  return images;
}

// ---- head model ----

BOOL CSellanDoc::LoadRavoHumanHead(CRavoHumanHead& head) {
  CSmartLog_ log(m_iLogChannel, L"9N8Y| CSellanDoc::LoadRavoHumanHead()");
  const std::wstring strPath = CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug")
                                   .ReadString(L"strFullPathRavoHumanHeadStl", L"");
  // A file named in the registry takes precedence over the built-in model. If the entry is empty,
  // names no regular file or cannot be read, the resource is used.
  if (!strPath.empty() && plat::IsRegularFile(strPath)) {
    log.LogFormatLineW(L"YrUI| strFullPathRavoHumanHeadStl = %ls", strPath.c_str());
    std::string bytes;
    if (plat::ReadWholeFile(strPath, bytes)) {
      ReadBinaryStl(bytes, head);
      return TRUE;
    }
    log.LogFormatLineW(L"avVZ| strError = %ls", L"the file cannot be read");
  }
  log.LogFormatLineW(L"CEO1| Read From Resource.");
  const std::string_view resource = FindViewerResource("STL", kHumanHeadStlResourceId);
  if (resource.empty()) {
    // Clearing the model keeps the caller from drawing what it held before the call.
    head.Clear();
    log.LogFormatLineW(L"MBNP| FindResource failed. %ls", L"The program holds no such resource.");
    return FALSE;
  }
  log.LogFormatLineW(L"srDJ| SizeofResource is %d.", static_cast<int>(resource.size()));
  ReadBinaryStl(resource, head);
  return TRUE;
}
