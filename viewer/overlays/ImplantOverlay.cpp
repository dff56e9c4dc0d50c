/*
 * Fills a planned implant from a library entry, from a parametric entry of the custom database or
 * from dimensions given directly, and keeps its placement, handle and label texts consistent.
 * Reading an entry sets only the data fields and colours; parametric sources then also generate
 * STL bytes at once, while library implants get theirs later from the model file. Neither step
 * touches the solid's mesh: LoadModelMesh parses the bytes into it and must run afterwards. The
 * solid and its handle hold separate positions and axes, which are changed together. The text-box
 * formats are shared by all implants and read from the registry on first use.
 */
#include "viewer/overlays/ImplantOverlay.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "crypto/Crypto.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/core/ImplantModelFile.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/GuidText.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/RenderContext.h"
#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CImplantOverlay, C3DObjectBase, 0)

namespace {

// The program maker's name that marks the user's own implants.
constexpr const wchar_t* kCustomManufacturer = L"Halvex";

// The caller's top byte is dropped before the alpha goes in: colour 0x00FF8040 with alpha 0xFF
// gives 0xFFFF8040.
constexpr std::uint32_t ColorWithAlpha(COLORREF color, BYTE alpha) {
  return (static_cast<std::uint32_t>(color) & 0xFFFFFFu) | (static_cast<std::uint32_t>(alpha) << 24);
}

// Zero and negative values also end up at the minimum, so the result is above zero for every
// ordinary number.
double AtLeastMinimum(double value) {
  return value < CImplantOverlay::kMinimumDimension ? CImplantOverlay::kMinimumDimension : value;
}

double ParseNumber(const std::wstring& text) { return plat::ParseDouble(text.c_str()); }

// Three numbers separated by ","; missing parts are 0.
C3DVectorD ParseAxisText(const std::wstring& text) {
  // "0,0,1" is cut at its two commas into 0, 0 and 1; "1,0" leaves the third number 0, and
  // anything after a third comma is ignored.
  double v[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    const std::size_t end = text.find(L',', start);
    v[i] = ParseNumber(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return {v[0], v[1], v[2]};
}


// ---- Text-box formats ----

constexpr const wchar_t* kDefaultTextboxFormat = L"L:%.2fmm\r\nD:%.2fmm";
constexpr const wchar_t* kDefaultTextboxFormat2 = L"L:%.2fmm\r\nD:%.2fx%.2fmm";

// Holds the built-in defaults until LoadTextboxFormats has run; bLoaded tells GetDimensionText
// whether that has happened.
struct CTextboxFormats {
  bool bLoaded = false;
  std::wstring strFormat = kDefaultTextboxFormat;
  std::wstring strFormat2 = kDefaultTextboxFormat2;
};

// One instance for the whole program, created on the first call, so re-reading the formats changes
// the text of every implant.
CTextboxFormats& TextboxFormats() {
  static CTextboxFormats formats;
  return formats;
}

// The number of conversions of a printf format when every one is a plain double conversion
// (flags, width and precision as digits, then f, F, e, E, g, G, a or A) and "%%"; -1 otherwise.
int FloatConversionCount(const std::wstring& format) {
  int count = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') continue;
    // The second sign of "%%" is consumed here and the loop's own step moves past it, so "100%%"
    // counts no conversion.
    if (++i < format.size() && format[i] == L'%') continue;
    while (i < format.size() && std::wstring(L"-+ #0").find(format[i]) != std::wstring::npos) ++i;
    while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') ++i;
    if (i < format.size() && format[i] == L'.') {
      ++i;
      while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') ++i;
    }
    // A length modifier, a "*", any other conversion letter or a "%" at the very end lands here,
    // so "%lf", "%*f" and "%s" all give -1. Each of them would make the formatter read its
    // arguments differently from the doubles that are passed.
    if (i >= format.size() || std::wstring(L"fFeEgGaA").find(format[i]) == std::wstring::npos) return -1;
    ++count;
  }
  return count;
}

// The text goes to a printf-style call with a fixed argument list, so the counts must agree: 2 for
// the one-diameter default, 3 for the other. "D:%.1f" counts 1 and is replaced by the default.
std::wstring CheckedFormat(const std::wstring& format, const wchar_t* defaultFormat) {
  return FloatConversionCount(format) == FloatConversionCount(defaultFormat) ? format : std::wstring(defaultFormat);
}

std::wstring ReadFormat(const wchar_t* name, const wchar_t* defaultFormat) {
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, kImplantOverlayKey);
  // The machine value serves as the fallback of the user value. Only the final choice is checked,
  // so an unusable user format gives way to the built-in default, not to the machine's.
  const std::wstring fromMachine = machine.ReadString(name, defaultFormat);
  const CRegistryEx user(HKEY_CURRENT_USER, kImplantOverlayKey);
  return CheckedFormat(user.ReadString(name, fromMachine), defaultFormat);
}

}  // namespace

// ---- Construction ----

CImplantOverlay::CImplantOverlay() {
  // Starts as opaque white with a light red handle 60 long, reaching 30 to either side of its
  // position.
  m_implant.SetImplantColor(0xFFFFFFFFu);
  m_implant.SetHandleColor(0xFF8080FFu);
  m_implant.m_handle.SetShape(30.0, -30.0, 0.5);
  m_implant.iHandleMode = 0;
}

// The defaults are set first, then the element overwrites them. The new uid comes after SetFromXML
// so that nothing read from the element can replace it. The base's SetRenderingMethod is called
// directly because the handle mode also depends on the manufacturer and selection, and is worked
// out once at the end.
CImplantOverlay::CImplantOverlay(const CImplantOverlay& source) : CImplantOverlay() {
  SetFromXML(source.WriteObjectXML(true));
  uid = CreateGuidString();
  m_bCustom = source.m_bCustom;
  C3DObjectBase::SetRenderingMethod(source.GetRenderingMethod());
  UpdateHandleMode();
}

CImplantOverlay::~CImplantOverlay() = default;

// ---- Object interface ----

void CImplantOverlay::SetRenderingMethod(BYTE method) {
  C3DObjectBase::SetRenderingMethod(method);
  UpdateHandleMode();
}

void CImplantOverlay::SetSelected(BOOL bSelected) {
  m_bSelected = bSelected ? 1 : 0;
  UpdateHandleMode();
}

// The implant colour lives in the solid, not in the base's crLine, so CopyFrom can take over
// crLine without recolouring the implant.
void CImplantOverlay::SetLineColor(COLORREF color) { m_implant.SetImplantColor(ColorWithAlpha(color, 0xFF)); }
void CImplantOverlay::SetHandleColor(COLORREF color) { m_implant.SetHandleColor(ColorWithAlpha(color, 0xFF)); }
COLORREF CImplantOverlay::GetLineColor() const { return m_implant.GetImplantColor() & 0xFFFFFFu; }
COLORREF CImplantOverlay::GetPointColor() const { return m_implant.GetHandleColor() & 0xFFFFFFu; }

void CImplantOverlay::CopyFrom(const C3DObjectBase* pOther) {
  if (!pOther) return;
  crLine = pOther->crLine;
  crPoints = pOther->crPoints;
  SetRenderingMethod(pOther->GetRenderingMethod());
  const auto* pImplant = dynamic_cast<const CImplantOverlay*>(pOther);
  // Objects of other types contribute only the fields copied so far.
  if (!pImplant) return;
  SetHandleColor(pImplant->GetPointColor());
  // Only the length is carried over, not the two ends: a source handle from -10 to 30 becomes -20
  // to 20 here.
  const double length = pImplant->GetHandleLength();
  SetHandleShape(length / 2, -length / 2, pImplant->GetHandleRadius());
  m_byteOpacityCS = pImplant->m_byteOpacityCS;
  m_byteOpacity3D = pImplant->m_byteOpacity3D;
}

// ---- Placement and handle ----

void CImplantOverlay::MoveTo(const C3DVectorD& point) {
  // The handle keeps its own position; setting just one of the two would pull the handle away from
  // the body.
  m_implant.v3dtfPosition = point;
  m_implant.m_handle.v3dtfPosition = point;
}

void CImplantOverlay::SetAxis(const C3DVectorD& main, const C3DVectorD& sub) {
  m_implant.SetAxis(main, sub);
  m_implant.m_handle.SetAxis(main, sub);
}

void CImplantOverlay::SetMainAxis(const C3DVectorD& axis) {
  const C3DVectorD sub = m_implant.v3dtfSubDirection;
  // A cross product of almost no length means the new axis is parallel to the sub axis, which then
  // cannot fix the rotation. With main (1,0,0) and sub (0,0,1), a new axis (0,0,1) therefore takes
  // the old main axis (1,0,0) as its other direction.
  const C3DVectorD other = axis.Cross(sub).Length() > 1e-9 ? sub : m_implant.v3dtfMainDirection;
  SetAxis(axis, other);
}

void CImplantOverlay::SetHandleShape(double maxMainAxis, double minMainAxis, double radius) {
  m_implant.m_handle.SetShape(maxMainAxis, minMainAxis, radius);
}

void CImplantOverlay::SetHandleLength(double length) { SetHandleShape(length / 2, -length / 2, GetHandleRadius()); }

// Unlike SetHandleLength, this keeps both ends where they are, even when they are not symmetric.
void CImplantOverlay::SetHandleRadius(double radius) {
  SetHandleShape(m_implant.m_handle.GetMaxMainAxis(), m_implant.m_handle.GetMinMainAxis(), radius);
}

// The mode is derived from manufacturer, rendering method and selection, so it has to be worked
// out again when one of them changes; SetSelected and SetRenderingMethod do that themselves.
// "3Shape" models and non-zero rendering methods give 1 selected and 2 unselected, the rest 2 and
// 0.
void CImplantOverlay::UpdateHandleMode() {
  if (Is3ShapeModel() || GetRenderingMethod() != 0)
    m_implant.iHandleMode = m_bSelected ? 1 : 2;
  else
    m_implant.iHandleMode = m_bSelected ? 2 : 0;
}

// ---- Mesh ----

std::wstring CImplantOverlay::GetModelFilePath() const { return CSellanDoc::FindImplantModelFile(m_strModelUID); }

void CImplantOverlay::LoadModelMesh() {
  // Bytes already held take precedence over the library file, which is how generated parametric
  // models get in. To switch to another library model, m_strRawSTLData must be emptied first, or
  // the old bytes are parsed again.
  if (m_strRawSTLData.empty()) {
    const std::wstring path = GetModelFilePath();
    if (!path.empty()) m_strRawSTLData = ReadImplantModelFile(path);
  }
  if (m_strRawSTLData.empty()) return;
  std::vector<CFacet> facets;
  if (!ParseBinarySTL(m_strRawSTLData, facets)) ParseAsciiSTL(m_strRawSTLData, facets);
  // Bounding volumes, unit model axes and the handle size from the mesh. Axes the solid refuses
  // leave it with the mesh and bounds it had.
  facets.swap(m_implant.Facets());
  // After the swap above, the local vector holds the previous mesh, so swapping again on refusal
  // puts it back. The handle keeps its size in that case too.
  if (!m_implant.SetModel(m_v3DdSTLMainAxis, m_v3DdSTLSubAxis)) {
    facets.swap(m_implant.Facets());
    return;
  }
  // A radius of 10 gives a handle from -20 to 20 with radius 0.4. This replaces any handle size
  // set before, including one read from a parametric entry, so a size that should last must be set
  // after this call.
  const CBoundingSphere<double>* pSphere = m_implant.CoarseBounding();
  const double r = pSphere ? pSphere->tfRadius : 0.0;
  SetHandleShape(2 * r, -2 * r, 2 * r / 50);
}

void CImplantOverlay::GetModelExtent(double& radius, double& lowest, double& highest) const {
  radius = lowest = highest = 0;
  // The cast gives null both for a missing volume and for one that is not a cylinder; the zeros
  // set above are then the result.
  const auto* pCylinder = dynamic_cast<const CBoundingCylinder<double>*>(m_implant.ExactBounding());
  if (!pCylinder) return;
  radius = pCylinder->tfRadius;
  lowest = pCylinder->tfMinMainAxis;
  highest = pCylinder->tfMaxMainAxis;
}

// ---- Custom implants and library entries ----

bool CImplantOverlay::SetCustomManufacturer(double upperDiameter, double lowerDiameter, double upperLength,
                                            double lowerLength, const std::wstring& strModelName,
                                            const std::wstring& strDescription) {
  m_strManufacturer = kCustomManufacturer;
  m_strProductLine = L"Custom";
  m_strSystemType = L"Custom";
  m_strModelName = strModelName;
  // Each call creates a new identifier, so the same dimensions entered twice count as two models.
  m_strModelUID = CreateGuidString();
  m_strProductLineDescription = strDescription;
  m_strModelDescription.clear();
  return SetParametricDimensions(upperDiameter, lowerDiameter, upperLength, lowerLength);
}

bool CImplantOverlay::SetParametricDimensions(double upperDiameter, double lowerDiameter, double upperLength,
                                              double lowerLength) {
  m_strFileName.clear();
  // There is no separate platform input for a parametric implant; the platform takes the upper
  // diameter.
  m_fmmPlatformDiameter = m_fmmEnossalDiameterUpper = AtLeastMinimum(upperDiameter);
  m_fmmEnossalDiameterLower = AtLeastMinimum(lowerDiameter);
  m_fmmEnossalLengthUpper = AtLeastMinimum(upperLength);
  m_fmmEnossalLengthLower = AtLeastMinimum(lowerLength);
  // One zero length stays 0 (a plain cylinder or frustum); two keep the minimum.
  if (upperLength == 0 && lowerLength != 0) m_fmmEnossalLengthUpper = 0;
  // Lengths 0 and 10 are stored as 0 and 10, while 0 and 0 become 2^-23 each, so the total stays
  // above zero. Only an exact zero is restored; a negative length keeps the minimum.
  if (lowerLength == 0 && upperLength != 0) m_fmmEnossalLengthLower = 0;
  // LoadModelMesh hands these axes to the solid together with the mesh, so they must be set along
  // with the generated bytes. The sub axis differs from the field's initial (0, 1, 0).
  m_v3DdSTLMainAxis = C3DVectorD(1, 0, 0);
  m_v3DdSTLSubAxis = C3DVectorD(0, 0, 1);
  // The generator takes radii, hence the halves: diameters 4 and 3 are passed as 2 and 1.5.
  m_strRawSTLData = BuildParametricImplantSTL(m_fmmEnossalDiameterUpper / 2, m_fmmEnossalDiameterLower / 2,
                                              m_fmmEnossalLengthUpper, m_fmmEnossalLengthLower, 20);
  m_bCustom = 1;
  return !m_strRawSTLData.empty();
}

bool CImplantOverlay::LoadParametricModel(const std::wstring& strPath, const std::wstring& strModelUID) {
  std::wstring text;
  if (!CXmlDocument::ReadTextFile(strPath, text) || !ReadParametricEntry(text, strModelUID)) return false;
  // The axes are not reset here as in SetParametricDimensions: they come from the entry, or stay
  // as they were when it has none.
  m_strRawSTLData = BuildParametricImplantSTL(m_fmmEnossalDiameterUpper / 2, m_fmmEnossalDiameterLower / 2,
                                              m_fmmEnossalLengthUpper, m_fmmEnossalLengthLower, 20);
  return !m_strRawSTLData.empty();
}

bool CImplantOverlay::LoadLibraryModel(const std::wstring& strPath, const std::wstring& strModelUID) {
  std::wstring text;
  // Only the entry's data is read; the model bytes stay as they are until LoadModelMesh looks for
  // the file by m_strModelUID.
  return CXmlDocument::ReadTextFile(strPath, text) && ReadLibraryEntry(text, strModelUID);
}

namespace {

// Walks ImplantDataList / Manufacturer / System / ProductLine / ProductNumber to the first entry
// whose GUID is the identifier; leaves the document inside nothing and the cursor on the entry.
struct CEntryPath {
  // Overwritten as the walk enters each element, so the four names belong together only when
  // FindImplantEntry returns true.
  std::wstring company, system, productLine, modelName;
};

bool FindImplantEntry(CXmlDocument& doc, const std::wstring& strModelUID, CEntryPath& path) {
  if (!doc.FindElement(L"ImplantDataList") || !doc.IntoElement()) return false;
  while (doc.FindElement(L"Manufacturer")) {
    path.company = doc.GetAttribute(doc.GetCurrentPos(), L"Company");
    doc.IntoElement();
    while (doc.FindElement(L"System")) {
      path.system = doc.GetAttribute(doc.GetCurrentPos(), L"Name");
      doc.IntoElement();
      while (doc.FindElement(L"ProductLine")) {
        path.productLine = doc.GetAttribute(doc.GetCurrentPos(), L"Type");
        doc.IntoElement();
        while (doc.FindElement(L"ProductNumber")) {
          if (doc.GetAttribute(doc.GetCurrentPos(), L"GUID") == strModelUID) {
            path.modelName = doc.GetAttribute(doc.GetCurrentPos(), L"No.");
            // Returning without the LeaveElement calls is deliberate: the cursor has to stay on
            // the entry, because EntryChild starts from it.
            return true;
          }
        }
        // Goes back up to the product line just searched, so that the next FindElement continues
        // with its following sibling.
        doc.LeaveElement();
      }
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  return false;
}

// A child element of the entry under the cursor, looked up among all its children.
bool EntryChild(CXmlDocument& doc, const wchar_t* name, std::wstring& text) {
  // Without this reset a lookup would continue behind the child found last, and the result would
  // depend on the order of the children in the file.
  doc.SetPosition(doc.GetParentPos(), doc.GetCurrentPos(), 0);  // from the first child on
  if (!doc.IntoElement()) return false;
  const bool found = doc.FindElement(name);
  // The text is assigned only when the child exists; callers rely on the return value, since
  // otherwise it still holds the previous child's text.
  if (found) text = doc.GetNodeText(doc.GetCurrentPos());
  // Puts the cursor back on the entry, ready for the next lookup.
  doc.LeaveElement();
  return found;
}

}  // namespace

bool CImplantOverlay::ReadLibraryEntry(const std::wstring& text, const std::wstring& strModelUID) {
  if (text.empty()) return false;
  m_bCustom = 0;
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CEntryPath path;
  if (!pDoc || !FindImplantEntry(*pDoc, strModelUID, path)) return false;
  CXmlDocument& doc = *pDoc;
  std::wstring value;
  // The file name is the one required child and is checked before the other fields are filled, so
  // an entry without it leaves the former model data in place, apart from m_bCustom.
  if (!EntryChild(doc, L"FileName", value)) return false;
  m_strFileName = value;
  m_strManufacturer = path.company;
  m_strProductLine = path.productLine;
  m_strSystemType = path.system;
  m_strModelName = path.modelName;
  m_strModelUID = strModelUID;
  // From here on children are optional, and a missing one keeps the field's earlier value, which
  // matters when an object that already held a model is read again.
  if (EntryChild(doc, L"PlatformDiameter", value)) m_fmmPlatformDiameter = ParseNumber(value);
  if (EntryChild(doc, L"EnossalDiameter", value))
    m_fmmEnossalDiameterUpper = m_fmmEnossalDiameterLower = AtLeastMinimum(ParseNumber(value));
  if (EntryChild(doc, L"EnossalLength", value)) {
    // A library entry has a single length, stored wholly as the lower part: 11.5 gives 0 + 11.5,
    // and GetTotalLength returns 11.5.
    m_fmmEnossalLengthLower = ParseNumber(value);
    m_fmmEnossalLengthUpper = 0;
  }
  // Hexadecimal digits in COLORREF order, blue first: "0000FF" is red.
  if (EntryChild(doc, L"Color", value))
    SetLineColor(static_cast<COLORREF>(std::wcstoul(value.c_str(), nullptr, 16)));
  if (EntryChild(doc, L"MainAxis", value)) m_v3DdSTLMainAxis = ParseAxisText(value);
  if (EntryChild(doc, L"SubAxis", value)) m_v3DdSTLSubAxis = ParseAxisText(value);
  if (EntryChild(doc, L"ImplantDescription", value)) m_strModelDescription = value;
  if (EntryChild(doc, L"ProductLineDescription", value)) m_strProductLineDescription = value;
  if (EntryChild(doc, L"Abutment", value)) m_strAbutment = value;
  return true;
}

bool CImplantOverlay::ReadParametricEntry(const std::wstring& text, const std::wstring& strModelUID) {
  if (text.empty()) return false;
  m_bCustom = 1;
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CEntryPath path;
  if (!pDoc || !FindImplantEntry(*pDoc, strModelUID, path)) return false;
  CXmlDocument& doc = *pDoc;
  m_strManufacturer = path.company;
  m_strProductLine = path.productLine;
  m_strSystemType = path.system;
  m_strModelName = path.modelName;
  m_strModelUID = strModelUID;
  m_strFileName.clear();
  std::wstring value;
  // The common diameter comes first so that the specific ones can override it: mmDiameter 4 with
  // mmDiameterLower 3 gives platform 4, upper 4 and lower 3.
  if (EntryChild(doc, L"mmDiameter", value))
    m_fmmPlatformDiameter = m_fmmEnossalDiameterUpper = m_fmmEnossalDiameterLower = AtLeastMinimum(ParseNumber(value));
  if (EntryChild(doc, L"mmDiameterUpper", value)) m_fmmEnossalDiameterUpper = AtLeastMinimum(ParseNumber(value));
  if (EntryChild(doc, L"mmDiameterLower", value)) m_fmmEnossalDiameterLower = AtLeastMinimum(ParseNumber(value));
  // Same order as for the diameters: mmHeight 12 alone gives 0 + 12, and a following mmHeightUpper
  // 4 and mmHeightLower 8 turn that into 4 + 8. Lengths are not raised to the minimum, so a stored
  // 0 stays 0.
  if (EntryChild(doc, L"mmHeight", value)) {
    m_fmmEnossalLengthLower = ParseNumber(value);
    m_fmmEnossalLengthUpper = 0;
  }
  if (EntryChild(doc, L"mmHeightUpper", value)) m_fmmEnossalLengthUpper = ParseNumber(value);
  if (EntryChild(doc, L"mmHeightLower", value)) m_fmmEnossalLengthLower = ParseNumber(value);
  if (EntryChild(doc, L"crColor", value)) SetLineColor(static_cast<COLORREF>(ParseElementInt(value)));
  if (EntryChild(doc, L"crHandle", value)) SetHandleColor(static_cast<COLORREF>(ParseElementInt(value)));
  if (EntryChild(doc, L"MainAxis", value)) m_v3DdSTLMainAxis = ParseAxisText(value);
  if (EntryChild(doc, L"SubAxis", value)) m_v3DdSTLSubAxis = ParseAxisText(value);
  // Radius and length can be set in either order, as each setter keeps the other value.
  if (EntryChild(doc, L"mmHandleRadius", value)) SetHandleRadius(ParseNumber(value));
  if (EntryChild(doc, L"mmHandleLength", value)) SetHandleLength(ParseNumber(value));
  if (EntryChild(doc, L"ImplantDescription", value)) {
    m_strProductLineDescription = value;
    m_strModelDescription.clear();
  }
  return true;
}

// ---- Texts ----

std::wstring CImplantOverlay::GetLabelText() const {
  const std::wstring name = szComments.empty() ? m_strModelName : szComments;
  // The single-precision value of 1e-6.
  const double tolerance = static_cast<double>(1e-6f);
  // A library implant shows just the upper diameter. A custom one with lengths 4 and 8 and
  // diameters 4 and 3.5 ends in "L:12.00 x D:4.00 x 3.50 mm".
  if (!m_bCustom || std::fabs(m_fmmEnossalDiameterUpper - m_fmmEnossalDiameterLower) < tolerance)
    return name + plat::FormatText(L"\r\nL:%.2f x D:%.2f mm", GetTotalLength(), m_fmmEnossalDiameterUpper);
  return name + plat::FormatText(L"\r\nL:%.2f x D:%.2f x %.2f mm", GetTotalLength(), m_fmmEnossalDiameterUpper,
                                 m_fmmEnossalDiameterLower);
}

void CImplantOverlay::LoadTextboxFormats() {
  CTextboxFormats& formats = TextboxFormats();
  formats.strFormat = ReadFormat(L"strImplantTextboxFormat", kDefaultTextboxFormat);
  formats.strFormat2 = ReadFormat(L"strImplantTextboxFormat2", kDefaultTextboxFormat2);
  formats.bLoaded = true;
}

std::wstring CImplantOverlay::GetDimensionText() const {
  CTextboxFormats& formats = TextboxFormats();
  // Loading on first use spares callers a start-up step; later registry changes show only after
  // LoadTextboxFormats is called again.
  if (!formats.bLoaded) LoadTextboxFormats();
  // The formats hold exactly the double conversions of their defaults (checked when read).
  if (m_bCustom && std::fabs(m_fmmEnossalDiameterUpper - m_fmmEnossalDiameterLower) >= static_cast<double>(1e-6f))
    return plat::FormatText(formats.strFormat2.c_str(), GetTotalLength(), m_fmmEnossalDiameterUpper,
                            m_fmmEnossalDiameterLower);
  // The arguments have a fixed order, total length before diameter, so a registry format can
  // change wording and precision but not which number comes first.
  return plat::FormatText(formats.strFormat.c_str(), GetTotalLength(), m_fmmEnossalDiameterUpper);
}
