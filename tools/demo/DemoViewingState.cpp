/*
 * Builds the viewing state XML for the phantom and saves it as "SLNR_0.xml". WriteDemoViewingState
 * takes its text from MakeDemoViewingStateXml, which builds a phantom from the given options, gets
 * the curve through the lower teeth from MakeDemoArch and nests the elements by pairing
 * IntoElement with LeaveElement. Tooth centres pass through PhantomToVolume, so the options must
 * have the sizes and voxel size the volume was written with, or the curve misses the teeth.
 */
#include "tools/demo/DemoViewingState.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace demo {

namespace {

constexpr const wchar_t* kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

std::wstring VectorText(double x, double y, double z) {
  return plat::FormatText(L"%.15f,%.15f,%.15f", x, y, z);
}

// An axial attitude (up +z, fore +y) through the point, in the core form: the box is left to the
// viewer's default for the volume.
void AddAxialAttitude(CXmlDocument& doc, double x, double y, double z) {
  doc.AddElement(L"CAttitude");
  doc.SetAttribute(doc.GetCurrentPos(), L"uid", L"");
  doc.IntoElement();
  doc.AddElement(L"v3dpoi", VectorText(x, y, z).c_str());
  doc.AddElement(L"v3dfore", VectorText(0, 1, 0).c_str());
  doc.AddElement(L"v3dup", VectorText(0, 0, 1).c_str());
  doc.AddElement(L"bZFlipped", L"FALSE");
  doc.AddElement(L"bXFlipped", L"FALSE");
  doc.LeaveElement();
}

// The data level of a density: the rendering library stores a 16-bit sample s (2 × HU for the
// phantom) as (s + 32768) × 7000 / 65535.
double DataLevel(double hu) { return (2 * hu + 32768) * 7000 / 65535; }

// The filter chain with the grey window: a line of slope 255 / width through the grey level 128,
// whose ends lie half a width either side of the level.
void AddGreyWindow(CXmlDocument& doc) {
  // For level 900 and width 4200 the ends are -1200 and 3000 HU, which give data levels of about
  // 3243.7 and 4140.9 and a slope of about 0.284 grey values per level.
  const double low = DataLevel(kDemoWindowLevelHU - kDemoWindowWidthHU / 2);
  const double high = DataLevel(kDemoWindowLevelHU + kDemoWindowWidthHU / 2);
  const double slope = 255 / (high - low);
  // The middle of the window maps to grey 127.5, half a grey value short of the 128 stored as
  // iGrayLevel. Adding 0.5 / slope moves the pivot up by that half: 3692.3 + 1.76 rounds to 3694.
  const int pivot = static_cast<int>(std::lround((low + high) / 2 + 0.5 / slope));
  doc.AddElement(L"FILTER");
  doc.IntoElement();
  doc.AddElement(L"DensityConversion");
  doc.IntoElement();
  const std::pair<const wchar_t*, std::wstring> children[] = {
      {L"iLowerDataLimit", L"0"},   {L"iUpperDataLimit", L"7999"},
      {L"iMinDataLevel", L"0"},     {L"iMaxDataLevel", L"7999"},
      {L"iMinGrayLevel", L"0"},     {L"iMaxGrayLevel", L"255"},
      {L"iGrayLevel", L"128"},      {L"iDataLevel", plat::FormatText(L"%d", pivot)},
      {L"fSlope", plat::FormatText(L"%.15f", slope)}, {L"eConvertMode", L"0"},
      {L"bShowOverflow", L"0"},     {L"bShowUnderflow", L"0"}};
  for (const auto& [name, value] : children) doc.AddElement(name, value.c_str());
  doc.LeaveElement();
  doc.AddElement(L"Applied8BitFilters", L"0");
  doc.LeaveElement();
}

}  // namespace

DemoArch MakeDemoArch(const CDentalPhantom& phantom) {
  const PhantomOptions& o = phantom.Options();
  std::vector<CDentalPhantom::Tooth> lower;
  for (const auto& tooth : phantom.Teeth())
    if (!tooth.upper) lower.push_back(tooth);
  // The phantom lists one side from the midline outward and then the other, so without the sort by
  // signed arc length the curve would jump back to the midline halfway.
  std::sort(lower.begin(), lower.end(), [](const auto& a, const auto& b) { return a.u < b.u; });
  DemoArch arch;
  if (lower.empty()) return arch;
  const auto add = [&](const CDentalPhantom::Tooth& tooth) {
    double x = 0, y = 0;
    PhantomToVolume(o, tooth.x, tooth.y, x, y);
    arch.x.push_back(x);
    arch.y.push_back(y);
  };
  for (std::size_t i = 0; i < lower.size(); i += 2) add(lower[i]);
  // With an even count the step of two stops one short of the end. The 14 lower teeth give indices
  // 0, 2, ... 12, and this adds 13, so the curve reaches both last teeth with 8 points.
  if (lower.size() % 2 == 0) add(lower.back());
  // With the default options the occlusal height is 39 mm; the first sorted tooth has its crown
  // base at 31.5 and its apex at 18.5, so z is 25.
  arch.z = (lower.front().cej + lower.front().apex) / 2;
  return arch;
}

std::wstring MakeDemoViewingStateXml(const PhantomOptions& options) {
  const CDentalPhantom phantom(options);
  const DemoArch arch = MakeDemoArch(phantom);
  // The centre is the fixed point of the turn in PhantomToVolume, so it needs no conversion; the
  // defaults give 50, 50.
  const double cx = options.nx / 2.0 * options.voxel, cy = options.ny / 2.0 * options.voxel;

  CXmlDocument doc;
  doc.AddElement(L"DENTAL_VIEWER");
  doc.IntoElement();
  doc.AddElement(L"DV_STATUS_HISTORY");
  doc.IntoElement();
  doc.AddElement(L"DV_STATUS");
  const int entry = doc.GetCurrentPos();
  doc.SetAttribute(entry, L"name", kDemoStateName);
  doc.SetAttribute(entry, L"version", L"9");
  doc.SetAttribute(entry, L"uid", kDemoStateUid);
  doc.IntoElement();
  doc.AddElement(L"strLastView", L"SLNR");
  doc.AddElementInt(L"bStillView", 0);
  doc.AddElement(L"bCTZInverted", L"FALSE");
  doc.AddElement(L"bCTXInverted", L"FALSE");

  doc.AddElement(L"CARDINAL_SPLINE");
  doc.SetAttribute(doc.GetCurrentPos(), L"uid", kMainCurve);
  doc.IntoElement();
  doc.AddElement(L"fAccuracy", L"0.5");
  doc.AddElement(L"SPLINE_POINTS");
  doc.IntoElement();
  for (std::size_t i = 0; i < arch.x.size(); ++i)
    doc.AddElement(L"Vector", VectorText(arch.x[i], arch.y[i], arch.z).c_str());
  doc.LeaveElement();
  doc.AddElement(L"SPLINE_ORIENTATION");
  doc.IntoElement();
  doc.AddElement(L"UP", VectorText(0, 0, 1).c_str());
  doc.AddElement(L"FORE", VectorText(0, 1, 0).c_str());
  doc.LeaveElement();
  // This second LeaveElement closes CARDINAL_SPLINE, so that the attitudes and the filter that
  // follow become its siblings inside DV_STATUS.
  doc.LeaveElement();

  AddAxialAttitude(doc, cx, cy, arch.z);
  doc.AddElement(L"SLNR_Attitude");
  doc.IntoElement();
  AddAxialAttitude(doc, cx, cy, arch.z);
  doc.LeaveElement();
  doc.AddElementInt(L"iCurrentSLNRIndex", 3);
  AddGreyWindow(doc);
  return doc.GetText();
}

std::wstring WriteDemoViewingState(const std::wstring& folder, const PhantomOptions& options) {
  const std::wstring path = plat::JoinPath(folder, L"SLNR_0.xml");
  CXmlDocument doc;
  // The text is parsed back into a second document before saving, so a text the XML class rejects
  // ends in the same exception as a failed save.
  if (!doc.SetText(MakeDemoViewingStateXml(options)) || !doc.SaveFile(path))
    throw std::runtime_error("cannot write the viewing state " + plat::ToNativePath(path));
  return path;
}

}  // namespace demo
