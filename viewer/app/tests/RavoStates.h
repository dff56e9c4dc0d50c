// Saved states of the demo task for the tests of the 3D pane: the demo's "Demo arch" entry with
// more of a state's elements, as a data set saved with those settings holds them, and the 3D
// pane's full picture awaited.
#pragma once
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "tools/demo/DemoViewingState.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/xyz/RavoWnd.h"

namespace apptest {

// Writes the task's state file: the demo's entry with `extra` (elements of a DV_STATUS entry)
// after its own elements, under the demo's name and uid (OpenDemoState opens it).
inline void WriteDemoStateWith(const std::filesystem::path& task, const demo::PhantomOptions& options,
                               const std::wstring& extra) {
  std::wstring text = demo::MakeDemoViewingStateXml(options);
  const std::size_t end = text.find(L"</DV_STATUS>");
  if (end == std::wstring::npos) throw std::runtime_error("the demo state has no DV_STATUS entry");
  text.insert(end, extra);
  CXmlDocument doc;
  if (!doc.SetText(text) || !doc.SaveFile(plat::FromUtf8((task / "SLNR_0.xml").string())))
    throw std::runtime_error("cannot write the state of " + task.string());
}

// An IMAGE_FILTER_SERIES element that gives the chain `key` the grey window of width and level
// (data levels): a line through grey 128 at the level, rising over the width, or falling when
// inverted.
inline std::wstring GreyWindowSeries(const wchar_t* key, int width, int level, bool bInverted) {
  const double slope = (bInverted ? -255.0 : 255.0) / width;
  return plat::FormatText(L"<IMAGE_FILTER_SERIES><ImageFilter key=\"%ls\" version=\"1\"><FILTER><DensityConversion>"
                          L"<iLowerDataLimit>0</iLowerDataLimit><iUpperDataLimit>7999</iUpperDataLimit>"
                          L"<iMinDataLevel>0</iMinDataLevel><iMaxDataLevel>7999</iMaxDataLevel>"
                          L"<iMinGrayLevel>0</iMinGrayLevel><iMaxGrayLevel>255</iMaxGrayLevel>"
                          L"<iGrayLevel>128</iGrayLevel><iDataLevel>%d</iDataLevel><fSlope>",
                          key, level) +
         plat::FromUtf8(plat::FormatDouble("%.15f", slope)) +
         L"</fSlope><eConvertMode>0</eConvertMode><bShowOverflow>0</bShowOverflow><bShowUnderflow>0</bShowUnderflow>"
         L"</DensityConversion><Applied8BitFilters>0</Applied8BitFilters></FILTER></ImageFilter>"
         L"</IMAGE_FILTER_SERIES>";
}

// Whether the 3D window shows its full-quality picture and every render asked for has come.
inline bool ShowsFullPicture(CSellanDoc& doc, const CRavoWnd& ravo) {
  return ravo.HasImage() && ravo.m_slicePlane.bHighResolution && RendersAreIn(doc);
}

// Until the 3D window shows its full-quality picture, and still does once the events that came
// meanwhile have run; false after the patience.
inline bool FullPictureIn(CSellanDoc& doc, const CRavoWnd& ravo,
                          std::chrono::milliseconds patience = std::chrono::minutes(2)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!PumpUntil([&] { return ShowsFullPicture(doc, ravo); }, left)) return false;
    QCoreApplication::processEvents();
  } while (!ShowsFullPicture(doc, ravo));
  return true;
}

}  // namespace apptest
