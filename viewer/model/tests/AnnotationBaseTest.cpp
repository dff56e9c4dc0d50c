/*
 * Checks CAnnotationBase from its defaults and limits through registry settings, the font record
 * and its XML form to the drawing, hit testing and dragging of the label. Expected results are
 * numbers worked out by hand, bytes packed by a Python script, or pixels of in-memory images that
 * a CDC draws on. The drawing tests map the DC with its origin at the image centre and often with
 * mirrored axes, because labels must behave alike in each orientation. Tests that write settings
 * create a ScopedRegistry before the first write.
 */
#include "viewer/model/AnnotationBase.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/model/LogFontRecord.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"

namespace {

// The constructor takes its starting values from this key, so a value written here changes objects
// built afterwards. Tests of LoadSettings and SaveSettings use subkeys instead.
const std::wstring kAnnotationTestRoot = L"SOFTWARE\\Halvex\\Orvella\\Annotations";

// Qt needs a QGuiApplication before it can work with fonts or paint text, so the tests that draw
// labels call this first and ignore the result.
QGuiApplication& AnnotationApp() { return orvtest::QtApplication<QGuiApplication>(); }

// Asks twice: the first query has no buffer and only learns the size, the second fills a string of
// that size. A key that cannot be opened gives an empty string, which then fails the comparison
// with an expected record.
std::string AnnotationRawBinary(plat::HKEY root, const std::wstring& key, const std::wstring& name) {
  plat::HKEY h = nullptr;
  if (plat::RegOpenKeyExW(root, key.c_str(), 0, plat::KEY_READ, &h) != plat::ERROR_SUCCESS) return "";
  DWORD type = 0, size = 0;
  plat::RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
  std::string data(size, '\0');
  plat::RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  plat::RegCloseKey(h);
  return data;
}

// Reading the characters as unsigned keeps the table index in range: 0xE9 gives "e9", where a
// signed char would shift to a negative index. The digits are lower case because the result is
// compared with the script's output as text.
std::string AnnotationHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Takes two digits per byte, so "41e9" becomes 0x41 0xE9; a single digit left at the end is
// dropped.
std::string AnnotationUnhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The fixed seed gives the same picture on each run. Random pixels make a leftover or misplaced
// inversion show up in a comparison of whole images, and the alpha byte stays 0xFF.
QImage AnnotationNoise(int w, int h, unsigned seed) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  return image;
}

// An image window's DC: origin at the image centre, axes mirrored by the window-extent signs.
void AnnotationWindowMapping(CDC& dc, int width, int height, int signX, int signY) {
  // The mode comes first because GDI ignores window and viewport extents in MM_TEXT. With both
  // viewport extents at 1, an extent sign of -1 only mirrors: in a 120 pixel wide image, logical x
  // 30 lands at device 60 - 30 = 30 instead of 90.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(signX, signY);
  dc.SetViewportExt(1, 1);
  dc.SetViewportOrg(width / 2, height / 2);
}

}  // namespace

TEST(AnnotationBase, ConstructorDefaults) {
  orvtest::ScopedRegistry registry;
  const CAnnotationBase a(C3DVectorD(0, 0, 1), C3DVectorD(1, 2, 3), L"state", L"meta");
  // A COLORREF is laid out as 0x00BBGGRR, so 0xFFFF is yellow, and 0x2FF9 is red 249, green 47,
  // blue 0.
  EXPECT_EQ(a.GetLineColor(), 0xFFFFu);
  EXPECT_EQ(a.GetPointColor(), 0x2FF9u);
  EXPECT_EQ(a.logFont.lfHeight, -20);
  EXPECT_EQ(a.GetLineThickness(), 1);
  EXPECT_EQ(a.iPrecision, 2);
  EXPECT_EQ(a.GetValueFormat(), L"%.2f");
  EXPECT_TRUE(a.IsShowText());
  EXPECT_TRUE(a.IsShowTextOutline());
  EXPECT_EQ(a.v3DdPlanePoint, C3DVectorD(1, 2, 3));
  EXPECT_EQ(a.strMetaData, L"meta");
  EXPECT_EQ(a.strVolumeState, L"state");
  EXPECT_FALSE(a.IsTracking());
  EXPECT_TRUE(a.IsComplete());
}

// The thickness stays within 1 to 72 whether it is set directly or changed in steps. The update
// handlers disable the step that would leave this range, so they and the step methods have to
// agree on the two limits.
TEST(AnnotationBase, ThicknessLimitsAndSizeCommands) {
  CAnnotationBase a;
  a.SetLineThickness(0);
  EXPECT_EQ(a.GetLineThickness(), 1);
  CCmdUI decrease(32918), increase(32917);
  a.OnUpdateDecreaseSize(&decrease);
  a.OnUpdateIncreaseSize(&increase);
  // The comparison is with a filled optional, so a state the handler never set would fail here
  // too.
  EXPECT_EQ(decrease.m_enabled, std::optional<bool>(false));
  EXPECT_EQ(increase.m_enabled, std::optional<bool>(true));
  a.DecreaseSize();
  EXPECT_EQ(a.GetLineThickness(), 1);
  a.IncreaseSize();
  EXPECT_EQ(a.GetLineThickness(), 2);

  // The same command objects are used again, so both states must flip: decrease from disabled to
  // enabled, increase the other way.
  a.SetLineThickness(100);
  EXPECT_EQ(a.GetLineThickness(), 72);
  a.OnUpdateDecreaseSize(&decrease);
  a.OnUpdateIncreaseSize(&increase);
  EXPECT_EQ(decrease.m_enabled, std::optional<bool>(true));
  EXPECT_EQ(increase.m_enabled, std::optional<bool>(false));
  a.IncreaseSize();
  EXPECT_EQ(a.GetLineThickness(), 72);
  a.DecreaseSize();
  EXPECT_EQ(a.GetLineThickness(), 71);
}

// The registry stores -3 as the DWORD 0xFFFFFFFD. It has to be taken as a signed number and raised
// to 0, since a negative number is no valid precision in a printf format.
TEST(AnnotationBase, NegativePrecisionGivesNoDecimals) {
  orvtest::ScopedRegistry registry;
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kAnnotationTestRoot, L"iPrecision", static_cast<DWORD>(-3));
  // Built after the value was written, because the constructor reads it only at that moment.
  const CAnnotationBase fromSettings;
  EXPECT_EQ(fromSettings.iPrecision, 0);
  EXPECT_EQ(fromSettings.GetValueFormat(), L"%.0f");
  // The tool key's value is read by LoadSettings with the same rule.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Tool", L"iPrecision", 4);
  CAnnotationBase tool;
  tool.LoadSettings(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Tool");
  EXPECT_EQ(tool.GetValueFormat(), L"%.4f");
  // The object holds precision 4 from the load before, so "%.0f" afterwards shows that the
  // negative value was read and limited, not skipped.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Tool", L"iPrecision", static_cast<DWORD>(-1));
  tool.LoadSettings(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Tool");
  EXPECT_EQ(tool.GetValueFormat(), L"%.0f");
}

// Compares PackLogFont with a record packed independently by a Python script from the same numbers
// (700 is FW_BOLD, 34 is 0x22), so a mistake shared by PackLogFont and UnpackLogFont cannot go
// unnoticed. The round trip at the end then checks UnpackLogFont.
TEST(AnnotationBase, LogFontRecordEqualsPythonStructPacking) {
  ORVTEST_REQUIRE_PYTHON("struct");
  LOGFONTW lf;
  // Neighbouring fields hold different values throughout, so two neighbours packed in the wrong
  // order change the bytes.
  lf.lfHeight = -17;
  lf.lfWidth = 3;
  lf.lfEscapement = 900;
  lf.lfOrientation = -450;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  lf.lfUnderline = 0;
  lf.lfStrikeOut = 1;
  lf.lfCharSet = 128;
  lf.lfOutPrecision = 3;
  lf.lfClipPrecision = 2;
  lf.lfQuality = 5;
  lf.lfPitchAndFamily = 0x22;
  // Each face name is given twice: as wide text for the font, and with its non-ASCII characters
  // escaped so that the command line stays plain ASCII.
  const struct {
    const wchar_t* face;
    const char* escaped;
  } faces[] = {{L"Arial", "Arial"},
               {L"Courier New \u00e9", "Courier New \\u00e9"},
               {L"\u30e1\u30a4\u30ea\u30aa", "\\u30e1\\u30a4\\u30ea\\u30aa"}};
  for (const auto& f : faces) {
    SetLogFontFaceName(lf, f.face);
    std::string hex;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("logfont_record_reference.py")) +
                                      " -17 3 900 -450 700 1 0 1 128 3 2 5 34 " + orvtest::Quote(f.escaped),
                                  &hex),
              0);
    // The script's output ends with a line break that is no part of the record.
    hex.erase(hex.find_last_not_of("\r\n") + 1);
    const auto packed = PackLogFont(lf);
    EXPECT_EQ(AnnotationHex(std::string(packed.begin(), packed.end())), hex) << f.escaped;
  }
  const auto packed2 = PackLogFont(lf);
  LOGFONTW back;
  ASSERT_TRUE(UnpackLogFont(packed2.data(), packed2.size(), back));
  // Comparing the whole structures also covers the units behind the terminator of the face name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&back), sizeof back),
            std::string(reinterpret_cast<const char*>(&lf), sizeof lf));
}

// A record has 92 bytes: five 4-byte numbers (20), eight single bytes and a face name of 32
// two-byte units (64). A value of another size is ignored as a whole, so the font keeps its
// earlier fields instead of taking some of them.
TEST(AnnotationBase, RegistryFontRecordOnlyAt92Bytes) {
  ORVTEST_REQUIRE_PYTHON("struct");
  orvtest::ScopedRegistry registry;
  const std::wstring key = kAnnotationTestRoot + L"\\Rectangle";
  std::string hex;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("logfont_record_reference.py")) +
                                    " -24 0 0 0 400 0 1 0 1 0 0 4 0 Tahoma",
                                &hex),
            0);
  hex.erase(hex.find_last_not_of("\r\n") + 1);
  const std::string record = AnnotationUnhex(hex);

  CAnnotationBase a;
  const LOGFONTW before = a.logFont;
  // First 60 bytes, which end inside the face name, then 94 bytes, a full record with two more
  // behind it. Both must leave the font as it was.
  orvtest::SetRegistryValue(HKEY_CURRENT_USER, key, L"logFont", plat::REG_BINARY, record.substr(0, 60));
  a.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.logFont), sizeof a.logFont),
            std::string(reinterpret_cast<const char*>(&before), sizeof before));
  orvtest::SetRegistryValue(HKEY_CURRENT_USER, key, L"logFont", plat::REG_BINARY, record + "xx");
  a.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(a.logFont.lfHeight, before.lfHeight);

  orvtest::SetRegistryValue(HKEY_CURRENT_USER, key, L"logFont", plat::REG_BINARY, record);
  // 500 lies above the limit; loading applies the same bound as SetLineThickness and gives 72.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"iLineThickness", 500);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"bShowTextboxOutline", 0);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key, L"bShowText", 0);
  a.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(a.logFont.lfHeight, -24);
  EXPECT_EQ(a.logFont.lfWeight, 400);
  EXPECT_EQ(a.logFont.lfUnderline, 1);
  EXPECT_EQ(a.logFont.lfQuality, 4);
  EXPECT_EQ(GetLogFontFaceName(a.logFont), L"Tahoma");
  EXPECT_EQ(a.GetLineThickness(), 72);
  EXPECT_FALSE(a.IsShowTextOutline());
  EXPECT_FALSE(a.IsShowText());

  // Saving writes the same record back, byte for byte.
  a.SaveSettings(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Saved");
  // The raw bytes are checked before they are loaded again, since a load alone would not notice a
  // writer and a reader that are wrong in the same way.
  EXPECT_EQ(AnnotationHex(AnnotationRawBinary(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Saved", L"logFont")), hex);
  // A new object starts with thickness 1 and its text shown, so the values expected below can only
  // come from the saved key.
  CAnnotationBase b;
  b.LoadSettings(HKEY_CURRENT_USER, kAnnotationTestRoot + L"\\Saved");
  EXPECT_EQ(b.GetLineThickness(), 72);
  EXPECT_FALSE(b.IsShowText());
  EXPECT_EQ(GetLogFontFaceName(b.logFont), L"Tahoma");
}

// The face name field has 32 units and the last one is kept for the terminator, so 31 characters
// remain whichever way the name arrives: set directly, unpacked from a record or read from XML.
TEST(AnnotationBase, FaceNamesAreCutTo31Characters) {
  LOGFONTW lf;
  const std::wstring longFace(40, L'F');
  SetLogFontFaceName(lf, longFace);
  EXPECT_EQ(GetLogFontFaceName(lf), std::wstring(31, L'F'));
  // A stored record whose 32 units carry no terminator.
  auto record = PackLogFont(lf);
  // The face name starts at byte 28, after 20 bytes of numbers and 8 single bytes. Its last unit,
  // number 31, lies 62 bytes further on, and writing its low byte replaces the terminator with
  // 'G'. Unpacking must put a terminator back, or reading the name would run past the field.
  record[28 + 62] = 'G';
  ASSERT_TRUE(UnpackLogFont(record.data(), record.size(), lf));
  EXPECT_EQ(GetLogFontFaceName(lf), std::wstring(31, L'F'));
  // The XML reader cuts too.
  CAnnotationBase::ReadLogFontXML(L"<LOGFONT><lfFaceName>" + std::wstring(35, L'x') + L"</lfFaceName></LOGFONT>",
                                  lf, FALSE);
  EXPECT_EQ(GetLogFontFaceName(lf), std::wstring(31, L'x'));
}

// Fixes the XML form as a whole: the order of the children, the escaping of the face name, and the
// height in points. The order matters to the reader as well, because it looks for each child only
// behind the last one it found.
TEST(AnnotationBase, LogFontElementOrderAndPointConversion) {
  LOGFONTW lf;
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfCharSet = 128;
  SetLogFontFaceName(lf, L"A&B");
  // TRUE asks for the conversion to points at 96 dpi: 16 × 72 / 96 = 12, written as -12. Reading
  // with the same arguments turns it back: 12 × 96 / 72 = 16, stored as -16.
  const std::wstring xml = CAnnotationBase::WriteLogFontXML(lf, TRUE, 96);
  EXPECT_EQ(xml,
            L"<LOGFONT><lfEscapement>0</lfEscapement><lfCharSet>128</lfCharSet><lfFaceName>A&amp;B</lfFaceName>"
            L"<lfHeight>-12</lfHeight><lfItalic>1</lfItalic><lfOrientation>0</lfOrientation>"
            L"<lfOutPrecision>0</lfOutPrecision><lfPitchAndFamily>0</lfPitchAndFamily><lfQuality>0</lfQuality>"
            L"<lfStrikeOut>0</lfStrikeOut><lfUnderline>0</lfUnderline><lfWeight>700</lfWeight>"
            L"<lfWidth>0</lfWidth><lfClipPrecision>0</lfClipPrecision></LOGFONT>");
  EXPECT_EQ(lf.lfHeight, -16);  // the font itself is not changed
  LOGFONTW back;
  CAnnotationBase::ReadLogFontXML(xml, back, TRUE, 96);
  EXPECT_EQ(back.lfHeight, -16);
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(back.lfCharSet, 128);
  EXPECT_EQ(GetLogFontFaceName(back), L"A&B");
  // Without conversion the height is kept; positive heights become negative points.
  EXPECT_NE(CAnnotationBase::WriteLogFontXML(lf, FALSE, 96).find(L"<lfHeight>-16</lfHeight>"), std::wstring::npos);
  lf.lfHeight = 13;  // 13 × 72 / 96 = 9.75 → 10
  EXPECT_NE(CAnnotationBase::WriteLogFontXML(lf, TRUE, 96).find(L"<lfHeight>-10</lfHeight>"), std::wstring::npos);
  // Reading: -|h × dpi / 72| truncated (10 × 96 / 72 = 13.33 → -13); missing children keep fields;
  // children out of order are found only after the last one found.
  LOGFONTW partial;
  // The weight is set beforehand to show that a field without a child in the text keeps its value.
  partial.lfWeight = 123;
  CAnnotationBase::ReadLogFontXML(L"<LOGFONT><lfHeight>10</lfHeight></LOGFONT>", partial, TRUE, 96);
  EXPECT_EQ(partial.lfHeight, -13);
  EXPECT_EQ(partial.lfWeight, 123);
  // lfEscapement comes first in the order: once it is found, the lfHeight before it is not.
  CAnnotationBase::ReadLogFontXML(
      L"<LOGFONT><lfHeight>50</lfHeight><lfEscapement>9</lfEscapement><lfWeight>300</lfWeight></LOGFONT>", partial,
      TRUE, 96);
  // Had the 50 been read, the height would now be -66 (50 × 96 / 72 = 66.67, truncated).
  EXPECT_EQ(partial.lfHeight, -13);
  EXPECT_EQ(partial.lfEscapement, 9);
  EXPECT_EQ(partial.lfWeight, 300);
  // Text without a LOGFONT element leaves the font untouched.
  CAnnotationBase::ReadLogFontXML(L"<OTHER/>", partial, TRUE, 96);
  EXPECT_EQ(partial.lfHeight, -13);
}

// Each coordinate becomes p × scale / 2^step, and an object converts its point only once. The
// normal is a direction and is left alone.
TEST(AnnotationBase, LegacyPlanePointConvertsOnce) {
  struct Case {
    int step;
    double scale;
    C3DVectorD from, to;
  };
  // Worked through: 40 × 0.2 / 4 = 2 for step 2; a negative step multiplies, so step -1 turns 1
  // into 2; step 33 counts as 1 and gives 8 / 2 = 4; step 0 only scales, 8 × 0.5 = 4.
  const std::vector<Case> cases = {
      {2, 0.2, {40, 40, 40}, {2, 2, 2}},
      {-1, 1.0, {1, -2, 3}, {2, -4, 6}},
      {33, 1.0, {8, 8, 8}, {4, 4, 4}},  // the exponent is taken modulo 32
      {0, 0.5, {8, 6, 4}, {4, 3, 2}},
  };
  for (const Case& c : cases) {
    CAnnotationBase a(C3DVectorD(0, 0, 1), c.from, L"", L"");
    a.ConvertLegacyPlanePoint(c.step, c.scale);
    EXPECT_NEAR(a.v3DdPlanePoint.x, c.to.x, 1e-12) << c.step;
    EXPECT_NEAR(a.v3DdPlanePoint.y, c.to.y, 1e-12) << c.step;
    EXPECT_NEAR(a.v3DdPlanePoint.z, c.to.z, 1e-12) << c.step;
    EXPECT_EQ(a.v3DdPlaneNormal, C3DVectorD(0, 0, 1));
    const C3DVectorD once = a.v3DdPlanePoint;
    // A second conversion would take the first case from 2 to 2 × 0.2 / 4 = 0.1. The comparison is
    // exact because the repeated call must not touch the point at all.
    a.ConvertLegacyPlanePoint(c.step, c.scale);
    EXPECT_EQ(a.v3DdPlanePoint, once);
  }
}

// PlaneToDevice returns the same point for all four sign pairs. The mirroring is left to the DC,
// which applies it when it maps the point to pixels; a sign applied in both places would cancel
// out.
TEST(AnnotationBase, PlaneToDeviceUndoesMirroredExtents) {
  QImage image(200, 100, QImage::Format_RGB32);
  const C2DVectorD scale{2.0, 3.0};
  for (const int sx : {1, -1})
    for (const int sy : {1, -1}) {
      CDC dc(&image);
      AnnotationWindowMapping(dc, 200, 100, sx, sy);
      // 10.25 × 2 = 20.5 → 21 and -4.5 × 3 = -13.5 → -14: halves away from zero.
      const POINT p = CAnnotationBase::PlaneToDevice(scale, 10.25, -4.5, &dc);
      EXPECT_EQ(p.x, 21) << sx << sy;
      EXPECT_EQ(p.y, -14) << sx << sy;
      // The device point itself is mirrored.
      POINT device{21, -14};
      // LPtoDP adds the origin (100, 50) and the signs: for sx = -1 and sy = 1 the point (21, -14)
      // lands on pixel (79, 36).
      dc.LPtoDP(&device);
      EXPECT_EQ(device.x, 100 + sx * 21);
      EXPECT_EQ(device.y, 50 + sy * -14);
    }
  // The plain quotients are 6 / -2 = -3 and -2 / 4 = -0.5; the results expected here are their
  // positive counterparts.
  const C2DVectorD offset = CAnnotationBase::DeviceOffsetToPlane(C2DVectorD{-2.0, 4.0}, 6, -2);
  EXPECT_DOUBLE_EQ(offset.x, 3.0);
  EXPECT_DOUBLE_EQ(offset.y, 0.5);
}

// R2_NOT inverts the pixels it touches, so the same rectangle drawn again removes itself without a
// saved background. The drag feedback relies on this.
TEST(AnnotationBase, TrackerRectangleDrawnTwiceLeavesTheImage) {
  AnnotationApp();
  const QImage original = AnnotationNoise(120, 90, 7);
  QImage image = original;
  CDC dc(&image);
  AnnotationWindowMapping(dc, 120, 90, -1, 1);
  CAnnotationBase a;
  a.DrawTrackerRect(R2_NOT, &dc, RECT{-20, -10, 30, 25});
  EXPECT_NE(image, original);
  // The ring, not the inside, was inverted; the DC's state is back.
  // Mirrored in x: the ring spans device x 30 (logical 30) to 79 (logical -20 excluded edge).
  EXPECT_EQ(image.pixel(30, 35) & 0xFFFFFF, ~original.pixel(30, 35) & 0xFFFFFF);
  EXPECT_EQ(image.pixel(80, 35), original.pixel(80, 35));
  // Device (60, 45) is the logical origin, well inside the rectangle.
  EXPECT_EQ(image.pixel(60, 45), original.pixel(60, 45));
  // Later drawing on the same DC depends on this: with R2_NOT left in place, a pen would invert
  // instead of painting its colour.
  EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
  EXPECT_TRUE(dc.HasBrush());
  a.DrawTrackerRect(R2_NOT, &dc, RECT{-20, -10, 30, 25});
  EXPECT_EQ(image, original);
}

// Follows a label drag through its three calls. BeginMoveTextBox takes the box under the pointer
// and draws its frame, TrackPos shifts the frame by the distance the pointer has moved, and
// EndTrack closes the drag and, on commit, stores the new corner as the anchor. The plane has its
// centre at the origin and the scale is 1, so plane and logical units are equal and the rectangles
// can be read off directly.
TEST(AnnotationBase, LabelDragFeedbackAndCommit) {
  AnnotationApp();
  C3DSlicePlane plane;
  plane.vectNormal = C3DVectorD(0, 0, 1);
  plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.vectCenter = C3DVectorD(0, 0, 0);
  plane.iRequestedHeightPx = plane.iHeightPx = 100;
  plane.fHeightVx = 100;
  // Wide enough that the label lies in the open at each place it is taken.
  const QImage original = AnnotationNoise(240, 120, 11);
  QImage image = original;
  CDC dc(&image);
  AnnotationWindowMapping(dc, 240, 120, 1, 1);
  const C2DVectorD scale{1.0, 1.0};

  CAnnotationBase a(plane.vectNormal, C3DVectorD(0, 0, 0), L"", L"");
  a.m_strLabel = L"12.5 mm";
  a.m_v3DLabelAnchor = plane.PlaneToVolume(C3DVectorD(10, 5, 0));
  a.SetShowText(FALSE);
  // With its text hidden the label cannot be taken. The two calls below then find no drag running
  // and report FALSE instead of changing anything.
  EXPECT_FALSE(a.BeginMoveTextBox(plane, scale, 12, 8, &dc));
  a.SetShowText(TRUE);
  EXPECT_FALSE(a.TrackPos(plane, scale, 0, 0, &dc));
  EXPECT_FALSE(a.EndTrack(&plane, TRUE));

  ASSERT_TRUE(a.BeginMoveTextBox(plane, scale, 12, 8, &dc));
  EXPECT_TRUE(a.IsTracking());
  EXPECT_TRUE(a.IsFeedbackDrawn());
  const RECT start = a.GetDragRect();
  EXPECT_EQ(start.left, 10);
  EXPECT_EQ(start.top, 5);
  EXPECT_GT(start.right, start.left);
  // The box begins at x = 10, so x = 12 hits it and x = 9 misses.
  EXPECT_TRUE(a.HitTestTextBox(plane, scale, C2DVectorD{12, 8}, &dc));
  EXPECT_FALSE(a.HitTestTextBox(plane, scale, C2DVectorD{9, 8}, &dc));

  // The pointer goes from (12, 8) to (32, 28), a shift of (20, 20), which takes the corner from
  // (10, 5) to (30, 25). The point where the label was held stays under the pointer.
  ASSERT_TRUE(a.TrackPos(plane, scale, 32, 28, &dc));
  const RECT moved = a.GetDragRect();
  EXPECT_EQ(moved.left, 30);
  EXPECT_EQ(moved.top, 25);
  // The same position again erases and redraws the same rectangle.
  ASSERT_TRUE(a.TrackPos(plane, scale, 32, 28, &dc));
  // Both the start and the moved rectangles are inverted now; inverting them restores the image.
  QImage check = image;
  CDC checkDc(&check);
  AnnotationWindowMapping(checkDc, 240, 120, 1, 1);
  // Done on a copy, so the picture that carries the feedback is not altered. An extra or missing
  // inversion in the repeated TrackPos would leave a frame behind here.
  a.DrawTrackerRect(R2_NOT, &checkDc, start);
  a.DrawTrackerRect(R2_NOT, &checkDc, moved);
  EXPECT_EQ(check, original);

  ASSERT_TRUE(a.EndTrack(&plane, TRUE));
  EXPECT_FALSE(a.IsTracking());
  // The anchor is stored in volume coordinates and has to go back through the plane before it can
  // be compared with the frame's corner.
  const C3DVectorD anchor = plane.VolumeToPlane(a.m_v3DLabelAnchor);
  EXPECT_NEAR(anchor.x, 30, 1e-9);
  EXPECT_NEAR(anchor.y, 25, 1e-9);

  // A drag begun while another runs discards the running one.
  ASSERT_TRUE(a.BeginMoveTextBox(plane, scale, 31, 26, &dc));
  ASSERT_TRUE(a.TrackPos(plane, scale, 70, 70, &dc));
  ASSERT_TRUE(a.BeginMoveTextBox(plane, scale, 31, 26, &dc));
  // If the first drag had been kept, its frame would still stand at 30 + (70 - 31) = 69.
  EXPECT_EQ(a.GetDragRect().left, 30);
  // Without a plane the call still ends the drag and returns TRUE, and the anchor keeps its place.
  ASSERT_TRUE(a.EndTrack(nullptr, TRUE));
  EXPECT_NEAR(plane.VolumeToPlane(a.m_v3DLabelAnchor).x, 30, 1e-9);
  // Without commit the anchor stays.
  ASSERT_TRUE(a.BeginMoveTextBox(plane, scale, 31, 26, &dc));
  ASSERT_TRUE(a.TrackPos(plane, scale, 60, 60, &dc));
  // A commit would have moved the anchor to 30 + (60 - 31) = 59.
  ASSERT_TRUE(a.EndTrack(&plane, FALSE));
  EXPECT_NEAR(plane.VolumeToPlane(a.m_v3DLabelAnchor).x, 30, 1e-9);
}

// A label box that would run over an edge of the picture moves back inside it, in plain and
// mirrored windows alike; a DC over a scratch image with the window's clip answers the same box.
TEST(AnnotationBase, LabelBoxStaysInsideThePicture) {
  AnnotationApp();
  CAnnotationBase a;
  a.logFont.lfHeight = -14;
  const std::wstring text = L"39.53 mm";
  const C2DVectorD unit{1, 1};
  QImage image(160, 120, QImage::Format_RGB32);
  for (const auto& [sx, sy] : {std::pair{1, -1}, std::pair{-1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
    CDC dc(&image);
    AnnotationWindowMapping(dc, 160, 120, sx, sy);
    // The first anchor leaves room on all sides, so the box starts exactly there and gives its
    // natural size. That size depends on the installed fonts, so the expected boxes are built from
    // it instead of from fixed numbers.
    const CRect free = a.DrawTextBox(text, C2DVectorD{-20, -10}, 1.0, unit, &dc);
    ASSERT_EQ(free, CRect(-20, -10, free.right, free.bottom)) << sx << sy;
    const CSize size(free.Width(), free.Height());
    // The width has to exceed 5 for the box at x = 75 to cross the edge at 80; otherwise the first
    // case would test nothing.
    ASSERT_GT(size.cx, 20);
    struct Case {
      C2DVectorD anchor;
      CRect expected;
    };
    // With the origin in the centre of 160 × 120 pixels, the picture covers -80 to 80 in x and -60
    // to 60 in y for each pair of signs, so one table serves all four mappings. The box keeps its
    // size and is only shifted.
    const Case cases[] = {
        {{75, 10}, CRect(80 - size.cx, 10, 80, 10 + size.cy)},                 // past the right edge
        {{-20, 55}, CRect(-20, 60 - size.cy, -20 + size.cx, 60)},              // past the bottom
        {{-95, -70}, CRect(-80, -60, -80 + size.cx, -60 + size.cy)},           // before left and top
        {{200, 200}, CRect(80 - size.cx, 60 - size.cy, 80, 60)},               // far outside
    };
    for (const Case& c : cases) {
      EXPECT_EQ(CRect(a.DrawTextBox(text, c.anchor, 1.0, unit, &dc)), c.expected)
          << sx << sy << " anchor " << c.anchor.x << "," << c.anchor.y;
      // This image has a single pixel, so the limits cannot come from its size. They have to come
      // from the clip rectangle, which is given in device pixels and is therefore not centred on
      // 0.
      QImage scratch(1, 1, QImage::Format_RGB32);
      CDC hitDc(&scratch);
      AnnotationWindowMapping(hitDc, 160, 120, sx, sy);
      const CRect client(0, 0, 160, 120);
      hitDc.SelectClipRgn(&client);
      EXPECT_EQ(CRect(a.DrawTextBox(text, c.anchor, 1.0, unit, &hitDc)), c.expected) << sx << sy;
    }
  }
}

// A label shown moved inside the window is hit where it shows; let go where it was taken it keeps
// its stored anchor, moved it lands where it was dropped.
TEST(AnnotationBase, LabelAgainstTheEdgeIsTakenWhereItShows) {
  AnnotationApp();
  C3DSlicePlane plane;
  plane.vectNormal = C3DVectorD(0, 0, 1);
  plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.iRequestedHeightPx = plane.iHeightPx = 100;
  plane.fHeightVx = 100;
  QImage image(160, 120, QImage::Format_RGB32);
  CDC dc(&image);
  AnnotationWindowMapping(dc, 160, 120, 1, -1);
  // Two logical units per plane unit: the picture's right edge, logical 80, lies at plane x = 40.
  const C2DVectorD scale{2.0, 2.0};
  CAnnotationBase a(plane.vectNormal, C3DVectorD(0, 0, 0), L"", L"");
  a.m_strLabel = L"39.53 mm";
  // Stored 6 plane units (12 pixels) right of the picture's edge.
  const C3DVectorD stored = plane.PlaneToVolume(C3DVectorD(46, 5, 0));
  a.m_v3DLabelAnchor = stored;
  const CRect shown = a.DrawTextBox(a.m_strLabel, C2DVectorD{46, 5}, 1.0, scale, &dc);
  ASSERT_EQ(shown.right, 80);
  // Two logical units inside the box's left edge, divided by the scale to get a plane coordinate.
  // The miss below is taken three units outside the same edge.
  const double xInside = (shown.left + 2) / 2.0;  // drawn there, left of the anchor
  EXPECT_TRUE(a.HitTestTextBox(plane, scale, C2DVectorD{xInside, 6}, &dc));
  EXPECT_FALSE(a.HitTestTextBox(plane, scale, C2DVectorD{(shown.left - 3) / 2.0, 6}, &dc));

  ASSERT_TRUE(a.BeginMoveTextBox(plane, scale, xInside, 6, &dc));
  EXPECT_EQ(CRect(a.GetDragRect()), shown);
  ASSERT_TRUE(a.TrackPos(plane, scale, xInside, 6, &dc));
  ASSERT_TRUE(a.EndTrack(&plane, TRUE));
  // Compared exactly: a drag without movement must not write the anchor back from the shifted box,
  // or a mere click would pull the label to where the edge had pushed it.
  EXPECT_EQ(a.m_v3DLabelAnchor, stored);

  // Dragged 10 units left and 5 down: the box lands where the feedback showed it.
  ASSERT_TRUE(a.BeginMoveTextBox(plane, scale, xInside, 6, &dc));
  // With a y extent of -1, a smaller y lies lower in the picture. The shift of (-10, -5) plane
  // units becomes (-20, -10) logical units at scale 2.
  ASSERT_TRUE(a.TrackPos(plane, scale, xInside - 10, 1, &dc));
  const CRect dropped = a.GetDragRect();
  EXPECT_EQ(dropped, CRect(shown.left - 20, shown.top - 10, shown.right - 20, shown.bottom - 10));
  ASSERT_TRUE(a.EndTrack(&plane, TRUE));
  const C3DVectorD anchor = plane.VolumeToPlane(a.m_v3DLabelAnchor);
  // Drawing from the stored anchor must give the box the feedback showed. The anchor therefore has
  // to come from the shifted box; the old anchor plus the shift would put the label further right.
  EXPECT_EQ(CRect(a.DrawTextBox(a.m_strLabel, C2DVectorD{anchor.x, anchor.y}, 1.0, scale, &dc)), dropped);
}

TEST(AnnotationBase, HitTestNeedsACoincidentVisiblePlane) {
  AnnotationApp();
  C3DSlicePlane plane;
  plane.vectNormal = C3DVectorD(0, 0, 1);
  plane.vectVertical = C3DVectorD(0, 1, 0);
  // Half of this voxel size is the distance within which planes count as the same: 0.1 mm. The
  // second object, at z = 0.11, lies just beyond it.
  plane.fMMPerVoxel = 0.2;
  plane.iRequestedHeightPx = 100;
  plane.fHeightVx = 100;
  QImage image(100, 100, QImage::Format_RGB32);
  CDC dc(&image);
  AnnotationWindowMapping(dc, 100, 100, 1, 1);
  CAnnotationBase a(plane.vectNormal, C3DVectorD(0, 0, 0), L"", L"");
  a.m_strLabel = L"label";
  a.m_v3DLabelAnchor = plane.PlaneToVolume(C3DVectorD(0, 0, 0));
  const C2DVectorD scale{1, 1};
  // A hit comes first, so the miss that follows can only be due to the label being hidden.
  EXPECT_TRUE(a.HitTestTextBox(plane, scale, C2DVectorD{2, 2}, &dc));
  a.SetVisible(FALSE);
  EXPECT_FALSE(a.HitTestTextBox(plane, scale, C2DVectorD{2, 2}, &dc));
  a.SetVisible(TRUE);
  // Parallel but farther than the coincidence distance (0.5 × 0.2 mm).
  CAnnotationBase far(plane.vectNormal, C3DVectorD(0, 0, 0.11), L"", L"");
  far.m_strLabel = L"label";
  EXPECT_FALSE(far.HitTestTextBox(plane, scale, C2DVectorD{2, 2}, &dc));
}

// The result is negative whatever the sign of the stored height, since a negative LOGFONT height
// means the character height. The zoom multiplies it only when the fixed size is switched off.
TEST(AnnotationBase, LabelFontFollowsZoomUnlessFixed) {
  CAnnotationBase a;
  a.logFont.lfHeight = 15;
  EXPECT_EQ(a.GetLabelFont(2.5).lfHeight, -15);
  a.m_bFixedLabelSize = 0;
  EXPECT_EQ(a.GetLabelFont(2.5).lfHeight, -38);  // 37.5 → 38
  // 15 × 0.01 rounds to 0, and a font height of 0 would make GDI choose its default size, so the
  // smallest real height is used.
  EXPECT_EQ(a.GetLabelFont(0.01).lfHeight, -1);  // a zero height becomes -1
  C3DSlicePlane plane;
  plane.iRequestedHeightPx = 400;
  plane.fHeightVx = 100;
  // The zoom is the requested pixels divided by voxels times binning: 400 / (100 × 2) = 2. The
  // binning is static and shared by all annotations; setting 0 below stores 1, which also keeps
  // the divisor from becoming zero and leaves no binning behind for other tests.
  CAnnotationBase::SetSliceBinning(2);
  EXPECT_DOUBLE_EQ(CAnnotationBase::GetSliceZoom(plane), 2.0);
  CAnnotationBase::SetSliceBinning(0);
  EXPECT_EQ(CAnnotationBase::GetSliceBinning(), 1);
  EXPECT_DOUBLE_EQ(CAnnotationBase::GetSliceZoom(plane), 4.0);
}

// The view is mirrored but the text must not be. The label drawn through a mirrored DC is compared
// pixel by pixel with text painted by Qt alone, and a flipped copy of that image proves that the
// comparison would notice mirrored letters.
TEST(AnnotationBase, LabelInAMirroredViewReadsUpright) {
  ORVTEST_REQUIRE_PROGRAM("compare");
  AnnotationApp();
  const std::filesystem::path dir = orvtest::MakeTempDir("label");
  CAnnotationBase a;
  a.SetLineColor(RGB(255, 255, 0));
  SetLogFontFaceName(a.logFont, L"Arial");
  a.logFont.lfHeight = -20;
  const std::wstring text = L"42.0 mm";

  // Drawn through a horizontally mirrored window DC.
  QImage mirrored(200, 80, QImage::Format_RGB32);
  mirrored.fill(Qt::black);
  CDC dc(&mirrored);
  AnnotationWindowMapping(dc, 200, 80, -1, 1);
  const RECT box = a.DrawTextBox(text, C2DVectorD{-60, -15}, 1.0, C2DVectorD{1, 1}, &dc);
  // No inversion, outline or leader here, because the golden image holds nothing but the text.
  a.DrawLabel(text, box, 1.0, &dc, FALSE, FALSE, nullptr, DT_NOPREFIX);
  // DrawLabel must hand the DC back still mirrored, or whatever is drawn next would land on the
  // wrong side.
  EXPECT_EQ(dc.GetWindowExt(), CSize(-1, 1));
  ASSERT_TRUE(mirrored.save(QString::fromStdString((dir / "mirrored.png").string())));

  // The golden image: the same text drawn upright by Qt alone where the mirrored view shows the box.
  QImage golden(200, 80, QImage::Format_RGB32);
  golden.fill(Qt::black);
  {
    // The inner block ends the painter before the image is saved and mirrored.
    QPainter painter(&golden);
    LOGFONTW font = a.logFont;
    painter.setFont(plat::ui::FontFromLogFont(font));
    painter.setPen(QColor(255, 255, 0));
    // The box's left edge at x = -60 lies at device 100 + 60 = 160 after mirroring; the text runs
    // to the left of it by its width, as its rectangle is mirrored too.
    const int width = box.right - box.left, height = box.bottom - box.top;
    painter.setClipRect(QRect(160 - width, 40 - 15, width, height));
    painter.drawText(QRect(160 - width, 40 - 15, width, height), Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdWString(text));
  }
  ASSERT_TRUE(golden.save(QString::fromStdString((dir / "golden.png").string())));
  QImage flipped = golden.mirrored(true, false);
  ASSERT_TRUE(flipped.save(QString::fromStdString((dir / "flipped.png").string())));

  std::string out;
  // ImageMagick's compare exits with 0 for equal images and prints the number of differing pixels
  // to the error stream, which is why that stream is redirected into the output.
  const auto compare = [&](const char* other) {
    return orvtest::RunCommand("compare -metric AE " + orvtest::Quote((dir / "mirrored.png").string()) + " " +
                                   orvtest::Quote((dir / other).string()) + " " +
                                   orvtest::Quote((dir / "diff.png").string()) + " 2>&1",
                               &out);
  };
  EXPECT_EQ(compare("golden.png"), 0) << out;
  // Only the leading digits are compared, so text printed behind the count does no harm.
  EXPECT_EQ(out.substr(0, out.find_first_not_of("0123456789")), "0") << out;
  // A mirrored text would differ from the golden image.
  EXPECT_NE(compare("flipped.png"), 0) << out;
}

TEST(AnnotationBase, CopyFromAndPropertyGrid) {
  CAnnotationBase source, target;
  source.SetLineColor(0x010203);
  source.logFont.lfHeight = -33;
  source.SetLineThickness(5);
  source.SetShowText(FALSE);
  source.SetShowTextOutline(FALSE);
  target.CopyFrom(&source);
  EXPECT_EQ(target.GetLineColor(), 0x010203u);
  EXPECT_EQ(target.logFont.lfHeight, -33);
  EXPECT_EQ(target.GetLineThickness(), 5);
  EXPECT_FALSE(target.IsShowText());
  EXPECT_FALSE(target.IsShowTextOutline());
  // From a plain object only the base settings come over.
  C3DObjectBase plain;
  plain.SetLineColor(0x0A0B0C);
  target.CopyFrom(&plain);
  EXPECT_EQ(target.GetLineColor(), 0x0A0B0Cu);
  // The plain object knows no thickness, so the 5 from the first copy must remain.
  EXPECT_EQ(target.GetLineThickness(), 5);

  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0, L"Annotation");
  // Locked before the grid is filled, because the items take their read-only state while they are
  // being made.
  target.SetLocked(TRUE);
  target.FillPropertyGrid(&category);
  ASSERT_EQ(category.GetChildCount(), 2);
  const CPropertyGridItem* font = category.GetChild(1);
  EXPECT_EQ(font->GetID(), IDS_PROP_FONT);
  EXPECT_EQ(font->GetCaption(), L"Font");
  // The height still comes from the first copy and the colour from the second; the font item shows
  // both.
  EXPECT_EQ(font->GetFont().lfHeight, -33);
  EXPECT_EQ(font->GetColor(), 0x0A0B0Cu);
  EXPECT_TRUE(font->GetReadOnly());

  CPropertyGridItem thickness(CPropertyGridItem::Kind::Number, IDS_PROP_THICKNESS);
  // Above the limit on purpose: an edit in the grid passes through the same bound and ends at 72.
  thickness.SetNumber(200);
  CPropertyGridItem showText(CPropertyGridItem::Kind::Check, IDS_PROP_SHOW_TEXT);
  showText.SetBool(TRUE);
  CPropertyGridItem outline(CPropertyGridItem::Kind::Check, IDS_PROP_TEXTBOX_OUTLINE);
  outline.SetBool(TRUE);
  CPropertyGridItem color(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR);
  color.SetColor(0x112233);
  CPropertyGridItem newFont(CPropertyGridItem::Kind::Font, IDS_PROP_FONT);
  LOGFONTW lf;
  lf.lfHeight = -9;
  newFont.SetFont(lf);
  for (CPropertyGridItem* item : {&thickness, &showText, &outline, &color, &newFont})
    target.OnPropertyGridItemChanged(item);
  EXPECT_EQ(target.GetLineThickness(), 5);  // locked: nothing applied
  target.SetLocked(FALSE);
  for (CPropertyGridItem* item : {&thickness, &showText, &outline, &color, &newFont})
    target.OnPropertyGridItemChanged(item);
  EXPECT_EQ(target.GetLineThickness(), 72);
  EXPECT_TRUE(target.IsShowText());
  EXPECT_TRUE(target.IsShowTextOutline());
  // The font item is applied after the colour item and was given no colour of its own, so this
  // also shows that a new font leaves the colour alone.
  EXPECT_EQ(target.GetLineColor(), 0x112233u);
  EXPECT_EQ(target.logFont.lfHeight, -9);
}

namespace {
// Reports itself as unfinished at all times, so that the label of an annotation still being drawn
// can be tested without adding points.
class AnnotationUnfinished : public CAnnotationBase {
 public:
  BOOL IsComplete() const override { return FALSE; }
};
}  // namespace

TEST(AnnotationBase, LabelOutlineLeaderAndSilentCases) {
  AnnotationApp();
  const RECT box{0, 0, 40, 20};
  const POINT leader{100, 100};
  // Each call draws on a fresh black image, so the results can be compared as whole pictures. It
  // also checks that the pen style and background mode are back at their defaults, although a
  // dotted pen was in use.
  const auto draw = [&](CAnnotationBase& a, const std::wstring& text, BOOL invert) {
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    AnnotationWindowMapping(dc, 200, 200, 1, 1);  // origin (100, 100)
    a.DrawLabel(text, box, 1.0, &dc, invert, TRUE, &leader, DT_NOPREFIX);
    EXPECT_EQ(dc.GetPenStyle(), PS_SOLID);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    return image;
  };
  CAnnotationBase a;
  a.SetLineColor(RGB(255, 255, 0));
  const QImage drawn = draw(a, L"5 mm", FALSE);
  // A dotted outline: every other pixel of the top edge, starting at the corner.
  EXPECT_EQ(drawn.pixel(100, 100) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(drawn.pixel(101, 100) & 0xFFFFFF, 0u);
  EXPECT_EQ(drawn.pixel(102, 100) & 0xFFFFFF, 0xFFFF00u);
  // The leader runs from its point to the nearer corner (right, bottom here).
  // (Its start, device (200, 200), lies outside the image; it ends at device (140, 120).)
  int onLeader = 0;
  // The difference of products is zero on the line from (140, 120) to (200, 200), for example 30 ×
  // 80 - 40 × 60 at (170, 160). Divided by the line's length of 100 it is the distance in pixels,
  // so 80 admits pixels within 0.8 of the line. Starting at y = 121 keeps the outline's bottom
  // edge out of the count.
  for (int y = 121; y < 200; ++y)
    for (int x = 140; x < 200; ++x)
      if ((drawn.pixel(x, y) & 0xFFFFFF) != 0 && std::abs((x - 140) * 80 - (y - 120) * 60) <= 80) ++onLeader;
  EXPECT_GE(onLeader, 30);  // dotted: about half of its 80 pixels
  // Nothing far from the leader in that corner.
  EXPECT_EQ(drawn.pixel(195, 130) & 0xFFFFFF, 0u);
  // Inverted colour.
  const QImage inverted = draw(a, L"5 mm", TRUE);
  // A QImage pixel reads as 0xRRGGBB, the reverse of a COLORREF, so yellow is 0xFFFF00 here and
  // its inverse is pure blue.
  EXPECT_EQ(inverted.pixel(100, 100) & 0xFFFFFF, 0x0000FFu);

  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::black);
  // With nothing to write, the outline and the leader must stay away too; the whole image is
  // compared to catch either. Hidden text and an unfinished annotation follow the same rule.
  EXPECT_EQ(draw(a, L"", FALSE), blank);
  a.SetShowText(FALSE);
  EXPECT_EQ(draw(a, L"5 mm", FALSE), blank);
  // A new object shows its text by default, so only the unfinished state can keep this label away.
  AnnotationUnfinished unfinished;
  EXPECT_EQ(draw(unfinished, L"5 mm", FALSE), blank);
}
