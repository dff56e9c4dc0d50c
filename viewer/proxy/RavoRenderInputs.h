// What a volume render, a pick and a movie take from the viewer besides the slice plane: the 3D
// image data's render settings (CRavoImageData, from the image data), the density conversion whose
// grey window is sent (CDensityConversion), the document's cutting planes, the default of its view
// attitudes, and a movie's settings (CRavoMovieData).
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/imagedata/RavoImageData.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/proxy/CutPlaneCollection.h"

// The conversion a render takes when neither the caller nor a document gives one: that of a fresh
// filter chain (grey 0 .. 255, data 0 .. 7999). Its window width and level go to the engine, and a
// negative slope shows the negative.
inline CDensityConversion DefaultRenderConversion() { return CDensityConversion(0, 255, 0, 7999); }

// The attitude a render request carries before the document has placed one (and without a
// document): the eye distance is the engine's default zoom 2000, the XYZ-planes indicator sits at
// the origin with the right axis (1, 0, 0) and the fore axis (0, 1, 0).
inline CAttitude EngineDefaultAttitude() {
  CAttitude attitude;
  attitude.fDistanceToEye = 2000.0;
  attitude.v3dpoi = {0, 0, 0};
  return attitude;
}

// The rotation movie of the 3D view. WriteXML gives the settings element "CRavoMovieData" with one
// child element per field (decimal text; the four texts as hexadecimal UTF-16 units, "%04X" each).
// ReadXML takes every field from a well-formed text holding the element: a missing or non-numeric
// number reads as 0, a missing text as empty, without range checks; it answers FALSE for text that
// does not parse (an empty text included) and TRUE without change when there is no such element.
class CRavoMovieData {
 public:
  // Every field to its default.
  void Reset() { *this = CRavoMovieData(); }
  void Assign(const CRavoMovieData& other) { *this = other; }
  std::wstring WriteXML() const;
  BOOL ReadXML(const std::wstring& strText);
  // The defaults, then the DWORD values iFramesPerSecond (1..30), iFrameLengthInSecond (the
  // length, 1..60), iFrameSize (32..1024), eMovieType, iAngleStartDegrees and iAngleEndDegrees
  // (-1080..1080) of the key, each clamped; a missing value (or key) keeps its default.
  void LoadRegistry(plat::HKEY hRoot, const std::wstring& strSubKey);

  // The folder with the file name and the extension joined; empty when any of the three is.
  std::wstring GetFilePath() const;
  // folder/name_n + extension; empty while the path is incomplete.
  std::wstring GetNumberedFilePath(int n) const;
  // True when the folder, the file name or the extension is empty.
  bool IsFilePathIncomplete() const;
  // Stores the name without its last extension (the part from the last point of the last component).
  void SetFileName(const std::wstring& strName);
  // Stores the extension with a leading point, lower-cased ("AVI" -> ".avi"); empty stays empty.
  void SetFileExtension(const std::wstring& strExtension);

  int iFramesPerSecond = 15;
  int iMovieLengthInSeconds = 10;
  int iFrameSize = 256;
  int eMovieType = 0;  // 0 "Z-Rotation", 1 "Y-Cut"
  int iAngleStartDegrees = 0;
  int iAngleEndDegrees = 360;
  // Where the finished movie goes: folder, file name, extension (leading '.', lower case).
  std::wstring strFolder;
  std::wstring strFileName;
  std::wstring strFileExtension;
  std::wstring strComments;
  BOOL bSaveAsDICOM = FALSE;
};
