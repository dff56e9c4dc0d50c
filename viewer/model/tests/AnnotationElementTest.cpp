/*
 * Exercises how line-family annotations are read from XML and written back. One test lets a Python
 * script write reference elements, reads them into shapes created by class name, then hands each
 * shape's own XML to the same script for comparison. Another sends a line with its fields set
 * through its own writer and reader. The others feed hand-built markup to the readers, often after
 * setting a field to a value that an ignored element would leave behind, and compare the plane
 * form with the plane's own mapping.
 */
#include "viewer/model/AnnotationElement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/AnnotationLine.h"
#include "viewer/model/LogFontRecord.h"
#include "viewer/model/SlicePlane.h"

namespace {

// A shape of the line family created by class name, as the collections create them.
std::unique_ptr<CLine2D> ElementShape(const std::string& className) {
  // CreateObject hands back a raw pointer that this helper must take over. If the object is not a
  // CLine2D the cast gives null, so the object is deleted here and the caller gets an empty
  // pointer; deleting null is harmless. Callers have to check the result before using it.
  CObject* p = CRuntimeClass::CreateObject(className);
  auto* shape = dynamic_cast<CLine2D*>(p);
  if (!shape) delete p;
  return std::unique_ptr<CLine2D>(shape);
}

// SetFromXML takes wide text, so the UTF-8 bytes are decoded first; characters outside ASCII
// depend on this step.
std::wstring ElementFileText(const std::filesystem::path& path) {
  return plat::FromUtf8(orvtest::ReadFile(path));
}

// Binary mode keeps the line breaks as the writer made them. The stream is a temporary that ends
// with the statement, so the file is closed before the comparing script opens it.
void ElementWriteFile(const std::filesystem::path& path, const std::wstring& text) {
  std::ofstream(path, std::ios::binary) << plat::ToUtf8(text);
}

// An element with the given children after POINTS (each "<name>text</name>" or raw markup).
std::wstring ElementWith(const std::wstring& points, const std::wstring& rest,
                         const std::wstring& attributes = L" value=\"CLine2D\" uid=\"u-1\" version=\"2\"") {
  // The attributes are joined straight to the tag name, so a caller's own value must begin with a
  // space. POINTS is written even when it is empty, and the children in rest keep their given
  // order, which matters because the reader looks for them in sequence.
  return L"<ANNOTATION" + attributes + L"><POINTS>" + points + L"</POINTS>" + rest + L"</ANNOTATION>";
}

// Exact comparison without a tolerance, for values that should come through unchanged. Positions
// computed through a plane are compared with EXPECT_NEAR instead.
bool ElementSameVector(const C3DVectorD& a, const C3DVectorD& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// Elements written from the element's tables by a separate generator are read field by field,
// and what the object writes back equals the generator's element, element by element.
TEST(AnnotationElement, GeneratedElementsReadAndWriteBack) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  const auto dir = orvtest::MakeTempDir("element");
  const std::string script = orvtest::Quote(orvtest::Script("annotation_elements.py"));
  // These must agree with the vectors the script writes, in the same order. CAngle is written with
  // five and keeps four, so (9, 9, 9) has to be dropped on reading.
  const std::vector<C3DVectorD> generated = {
      {1.5, 0.0, -2.25}, {10.125, 20.0, 3.0}, {-4.0, 7.75, 0.5}, {6.0, -8.5, 1.0}, {9.0, 9.0, 9.0}};
  const struct {
    const char* kind;
    int version;
    int written;   // Vectors in the element
    int kept;      // vertices the shape keeps
    // With two vertices the version 1 arrow comes back swapped: vertex 0 is the second generated
    // vector and vertex 1 the first.
    bool reversed; // the arrow's version step
    // The rows of version 1 expect -11 and those of version 2 expect -20, so the element's version
    // takes part in how the font height is read.
    int height;    // pixels after reading
  } cases[] = {
      {"CLine2D", 1, 3, 3, false, -11},        {"CLine2D", 2, 3, 3, false, -20},
      {"CAngle", 2, 5, 4, false, -20},         {"CAnnotationLine", 2, 2, 2, false, -20},
      {"CAnnotationArrow", 1, 2, 2, true, -11}, {"CAnnotationArrow", 2, 2, 2, false, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " version " + std::to_string(c.version));
    const auto in = dir / (std::string(c.kind) + std::to_string(c.version) + ".xml");
    const std::string args = std::string(c.kind) + " " + std::to_string(c.version) + " " + std::to_string(c.written);
    // Stops the test if the script fails, since the steps after it would read a file that may not
    // exist.
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + script + " write " + args + " " +
                                  orvtest::Quote(in)),
              0);
    std::unique_ptr<CLine2D> shape = ElementShape(c.kind);
    ASSERT_TRUE(shape);
    shape->SetFromXML(ElementFileText(in));

    EXPECT_EQ(shape->uid, L"5b0c9d2e-1f3a-4c6b-8d7e-9f0a1b2c3d4e");
    // A version 1 arrow is raised to 2 when its vertices are swapped, so a second read does not
    // swap them again. A version 1 CLine2D stays at 1.
    EXPECT_EQ(shape->version, std::string(c.kind) == "CAnnotationArrow" ? 2 : c.version);
    // Fatal on a mismatch, because the loop below indexes the vertices up to this count.
    ASSERT_EQ(shape->GetPointCount(), c.kept);
    for (int i = 0; i < c.kept; ++i) {
      const C3DVectorD& expected = generated[static_cast<std::size_t>(c.reversed ? c.kept - 1 - i : i)];
      EXPECT_TRUE(ElementSameVector(shape->GetVertices()[static_cast<std::size_t>(i)], expected)) << i;
    }
    EXPECT_TRUE(ElementSameVector(shape->m_v3DLabelAnchor, C3DVectorD(3.0, -4.5, 0.25)));
    EXPECT_FALSE(shape->IsVisible());
    EXPECT_TRUE(shape->IsLocked());
    EXPECT_EQ(shape->szComments, L"Zahn 36 & <distal>");
    EXPECT_EQ(shape->dtDate.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(shape->dtDate.Format(L"%Y-%m-%d %H:%M:%S"), L"2019-03-14 09:26:53");
    EXPECT_EQ(shape->GetLineColor(), 0x00FF00u);
    EXPECT_EQ(shape->GetLineThickness(), 3);
    EXPECT_EQ(shape->GetPointColor(), 0x0000FFu);
    EXPECT_EQ(shape->logFont.lfHeight, c.height);
    EXPECT_EQ(shape->logFont.lfWeight, 700);
    EXPECT_EQ(shape->logFont.lfPitchAndFamily, 34);
    EXPECT_EQ(GetLogFontFaceName(shape->logFont), L"Arial");
    EXPECT_TRUE(ElementSameVector(shape->v3DdPlaneNormal, C3DVectorD(0, 0, 1)));
    EXPECT_TRUE(ElementSameVector(shape->v3DdPlanePoint, C3DVectorD(12.5, 13.5, 14.5)));
    // The nested element is kept as markup text with its attributes, not broken up into fields.
    EXPECT_EQ(shape->strVolumeState, L"<VolumeState id=\"7\"><Window level=\"40\" width=\"400\" /></VolumeState>");
    EXPECT_EQ(shape->strMetaData, L"meta:1");
    EXPECT_FALSE(shape->IsShowTextOutline());
    EXPECT_TRUE(shape->IsComplete());

    // The suffix keeps the shape's output apart from the generated input of the same case.
    const auto out = dir / (std::string(c.kind) + std::to_string(c.version) + "-ours.xml");
    ElementWriteFile(out, shape->GetXML());
    std::string diff;
    // The script gets the same kind, version and count as in the write call, so it can rebuild the
    // element to compare with. What it prints is shown when the comparison fails.
    EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + script + " compare " + args + " " +
                                      orvtest::Quote(out),
                                  &diff),
              0)
        << diff;
  }
}

// Every stored field comes back; the font height in pixels up to the two roundings.
TEST(AnnotationElement, WrittenLineReadsBack) {
  const struct {
    // Heights need not survive exactly: -11 comes back as -10, while -20 and -16 come back
    // unchanged.
    int pixels, back;
  } fonts[] = {{-20, -20}, {-11, -10}, {-16, -16}};
  for (const auto& f : fonts) {
    CLine2D line(C3DVectorD(0.25, -0.5, 1), C3DVectorD(1, 2, 3), L"<S a=\"1\"/>", L"m");
    line.AddPoint(C3DVectorD(0.1, 1.0 / 3.0, -7));
    // Puts a large and a tiny coordinate into one vertex, to try the number format at both ends.
    line.AddPoint(C3DVectorD(123456.789, 0, 1e-9));
    line.CompleteShape();
    line.m_v3DLabelAnchor = C3DVectorD(-1.25, 2.5, 3.75);
    line.SetVisible(FALSE);
    line.SetLocked(TRUE);
    // Holds two characters that XML must escape and one outside ASCII.
    line.szComments = L"a<b & \u6b6f";
    line.dtDate = COleDateTime(2024, 2, 29, 23, 59, 58);
    // The three colour bytes differ, so exchanging red and blue on the way would show.
    line.SetLineColor(0x00ABCDEF);
    line.SetPointColor(0x00010203);
    line.SetLineThickness(7);
    line.logFont.lfHeight = f.pixels;
    line.SetShowTextOutline(FALSE);
    line.strMetaData = L"meta data";

    CLine2D back;
    back.SetFromXML(line.GetXML());
    EXPECT_EQ(back.uid, line.uid);
    EXPECT_EQ(back.version, 2);
    ASSERT_EQ(back.GetPointCount(), 2);
    // The inner loop steps from x to y and z through a pointer, which relies on the three lying
    // next to each other as doubles. The tolerance is absolute, about 1.2e-10, sized for the
    // largest coordinate.
    for (std::size_t i = 0; i < 2; ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((&back.GetVertices()[i].x)[k], (&line.GetVertices()[i].x)[k], 1e-15 * 123456.789);
    EXPECT_TRUE(ElementSameVector(back.m_v3DLabelAnchor, line.m_v3DLabelAnchor));
    EXPECT_FALSE(back.IsVisible());
    EXPECT_TRUE(back.IsLocked());
    EXPECT_EQ(back.szComments, line.szComments);
    EXPECT_EQ(back.dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2024.02.29.23.59.58");
    EXPECT_EQ(back.GetLineColor(), 0x00ABCDEFu);
    EXPECT_EQ(back.GetPointColor(), 0x00010203u);
    EXPECT_EQ(back.GetLineThickness(), 7);
    EXPECT_EQ(back.logFont.lfHeight, f.back) << f.pixels;
    EXPECT_TRUE(ElementSameVector(back.v3DdPlaneNormal, line.v3DdPlaneNormal));
    EXPECT_TRUE(ElementSameVector(back.v3DdPlanePoint, line.v3DdPlanePoint));
    // The document class hands out an element's markup with the line break that follows it.
    EXPECT_EQ(back.strVolumeState.substr(0, 10), L"<S a=\"1\"/>");
    // The stored markup is ten characters long, so the search starts right after it and accepts
    // nothing but line-break characters.
    EXPECT_EQ(back.strVolumeState.find_first_not_of(L"\r\n", 10), std::wstring::npos);
    EXPECT_EQ(back.strMetaData, L"meta data");
    EXPECT_FALSE(back.IsShowTextOutline());
  }
}

TEST(AnnotationElement, ReaderEdgeCases) {
  // Vectors: missing parts are 0, parts after the third are ignored.
  {
    CLine2D line;
    line.SetFromXML(ElementWith(L"<Vector>1,2</Vector><Vector>1,2,3,4</Vector><Vector></Vector>", L""));
    ASSERT_EQ(line.GetPointCount(), 3);
    EXPECT_TRUE(ElementSameVector(line.GetVertices()[0], C3DVectorD(1, 2, 0)));
    EXPECT_TRUE(ElementSameVector(line.GetVertices()[1], C3DVectorD(1, 2, 3)));
    EXPECT_TRUE(ElementSameVector(line.GetVertices()[2], C3DVectorD(0, 0, 0)));
  }
  // Booleans and thickness limits.
  const struct {
    const wchar_t* text;
    BOOL visible;
  } bools[] = {{L"TRUE", TRUE}, {L"True", TRUE}, {L"true", TRUE}, {L"yes", FALSE}, {L"1", FALSE}, {L" TRUE", FALSE}};
  for (const auto& b : bools) {
    CLine2D line;
    // Starts from the opposite value, so a reader that ignored the element would fail in each row.
    line.SetVisible(!b.visible);
    line.SetFromXML(ElementWith(L"", std::wstring(L"<bVisible>") + b.text + L"</bVisible>"));
    EXPECT_EQ(line.IsVisible(), b.visible) << b.text;
  }
  const struct {
    const wchar_t* text;
    // The result is held between 1 and 72. Leading digits count, so "5px" gives 5, and text
    // without a number ends at 1.
    int thickness;
  } thick[] = {{L"0", 1}, {L"100", 72}, {L"5px", 5}, {L"x", 1}, {L"-3", 1}, {L"72", 72}};
  for (const auto& t : thick) {
    CLine2D line;
    // 9 is none of the expected results, so an element that was not read shows up.
    line.SetLineThickness(9);
    line.SetFromXML(ElementWith(L"", std::wstring(L"<iLineThickness>") + t.text + L"</iLineThickness>"));
    EXPECT_EQ(line.GetLineThickness(), t.thickness) << t.text;
  }
  // The element after crPoints is the font, whatever its name: a plane normal there is consumed.
  {
    CLine2D line;
    const LOGFONTW before = line.logFont;
    line.v3DdPlaneNormal = C3DVectorD(7, 7, 7);
    // The normal's text is taken in the font's place, so the 7, 7, 7 set above stays. The plane
    // point after it is still read, and the text, not being a font, changes nothing in logFont.
    line.SetFromXML(ElementWith(L"", L"<crPoints>5</crPoints><v3DdPlaneNormal>0,0,1</v3DdPlaneNormal>"
                                     L"<v3DdPlanePoint>1,2,3</v3DdPlanePoint>"));
    EXPECT_EQ(line.GetPointColor(), 5u);
    EXPECT_TRUE(ElementSameVector(line.v3DdPlaneNormal, C3DVectorD(7, 7, 7)));
    EXPECT_TRUE(ElementSameVector(line.v3DdPlanePoint, C3DVectorD(1, 2, 3)));
    EXPECT_EQ(line.logFont.lfHeight, before.lfHeight);
    EXPECT_EQ(GetLogFontFaceName(line.logFont), GetLogFontFaceName(before));
  }
  {
    // A foreign element with font-like children leaves the font alone.
    CLine2D line;
    const LONG height = line.logFont.lfHeight;
    // Here FONT fills the font's place, so the plane normal that follows is read as itself, unlike
    // in the block above.
    line.SetFromXML(ElementWith(L"", L"<crPoints>5</crPoints><FONT><lfHeight>-30</lfHeight></FONT>"
                                     L"<v3DdPlaneNormal>0,1,0</v3DdPlaneNormal>"));
    EXPECT_EQ(line.logFont.lfHeight, height);
    EXPECT_TRUE(ElementSameVector(line.v3DdPlaneNormal, C3DVectorD(0, 1, 0)));
  }
  // Children out of the written order are not seen: crLine before szComments is passed over.
  {
    CLine2D line;
    line.SetLineColor(0x123);
    // Looking for szComments moves past crLine, and the search does not turn back for it. A child
    // that is not found does not stop later ones: crPoints is still read.
    line.SetFromXML(ElementWith(L"", L"<crLine>17</crLine><szComments>late</szComments><crPoints>4</crPoints>"));
    EXPECT_EQ(line.szComments, L"late");
    EXPECT_EQ(line.GetLineColor(), 0x123u);
    EXPECT_EQ(line.GetPointColor(), 4u);
  }
  // Dates: six numbers that convert and convert back, else invalid with the value kept.
  const struct {
    const wchar_t* element;
    bool valid;
  } dates[] = {
      {L"<dtDate>2019.03.14.09.26.53</dtDate>", true}, {L"<dtDate> 2019. 3.14.9.26.53</dtDate>", true},
      {L"<dtDate>2019.02.29.00.00.00</dtDate>", false}, {L"<dtDate>2019.13.01.00.00.00</dtDate>", false},
      {L"<dtDate>2019.03.14</dtDate>", false},         {L"<dtDate>Invalid DateTime</dtDate>", false},
      {L"<dtDate></dtDate>", false},                   {L"", false},
  };
  for (const auto& d : dates) {
    CLine2D line;
    line.dtDate = COleDateTime(2000, 1, 2, 3, 4, 5);
    // The raw value is saved because an invalid date has to be compared by its number, not by its
    // status.
    const double before = line.dtDate.m_dt;
    line.SetFromXML(ElementWith(L"", d.element));
    EXPECT_EQ(line.dtDate.GetStatus() == COleDateTime::valid, d.valid) << d.element;
    if (!d.valid) {
      EXPECT_EQ(line.dtDate.m_dt, before) << d.element;
    }
  }
  // Version: absent attribute or absent element gives 1; the uid is kept when empty.
  {
    CLine2D line;
    const std::wstring uid = line.uid;
    line.SetFromXML(ElementWith(L"<Vector>1,1,1</Vector>", L"", L" value=\"CLine2D\" uid=\"\""));
    EXPECT_EQ(line.version, 1);
    EXPECT_EQ(line.uid, uid);
    CLine2D other;
    // The root is not ANNOTATION, so its vector is not taken, yet the shape still ends up
    // complete.
    other.SetFromXML(L"<SOMETHING><POINTS><Vector>1,1,1</Vector></POINTS></SOMETHING>");
    EXPECT_EQ(other.version, 1);
    EXPECT_EQ(other.GetPointCount(), 0);
    EXPECT_TRUE(other.IsComplete());
  }
}

// The plane form: vertices are plane positions with y reversed, the text box is not reversed.
TEST(AnnotationElement, PlaneFormMapsThroughThePlane) {
  // The normal is not the z axis, the centre is off the origin and the scale is not 1, so leaving
  // out any of these in the mapping would move the vertices.
  C3DSlicePlane plane;
  plane.vectNormal = C3DVectorD(0, 1, 0);
  plane.vectVertical = C3DVectorD(0, 0, 1);
  plane.vectCenter = C3DVectorD(10, 20, 30);
  plane.fMMPerVoxel = 0.5;
  CAngle angle;
  angle.SetFromPlaneXML(
      ElementWith(L"<Vector>1,2,9</Vector><Vector>3,4</Vector><Vector>0,0</Vector><Vector>-1,5</Vector>",
                  L"<TextBox>1,2,0</TextBox><szComments>not read</szComments><strMetaData>md</strMetaData>"
                  L"<bShowTextOutline>false</bShowTextOutline><bShowText>FALSE</bShowText>",
                  L" value=\"CAngle\" uid=\"plane-1\" version=\"2\""),
      plane);
  EXPECT_EQ(angle.uid, L"plane-1");
  ASSERT_EQ(angle.GetPointCount(), 4);
  // From the element's vectors, 1,2,9 becomes (1, -2, 0): y changes sign and the third part is
  // dropped.
  const C3DVectorD planePoints[] = {{1, -2, 0}, {3, -4, 0}, {0, 0, 0}, {-1, -5, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    // The expected point comes from the plane's own PlaneToVolume, so this checks how the reader
    // uses the mapping, not the mapping itself.
    const C3DVectorD expected = plane.PlaneToVolume(planePoints[i]);
    EXPECT_NEAR(angle.GetVertices()[i].x, expected.x, 1e-12);
    EXPECT_NEAR(angle.GetVertices()[i].y, expected.y, 1e-12);
    EXPECT_NEAR(angle.GetVertices()[i].z, expected.z, 1e-12);
    // Back on the plane the y axis is the element's reversed.
    const C3DVectorD onPlane = plane.VolumeToPlane(angle.GetVertices()[i]);
    EXPECT_NEAR(onPlane.y, planePoints[i].y, 1e-12);
  }
  // The text box was given as 1,2 and returns as y = 2, where a vertex would return as -2.
  const C3DVectorD box = plane.VolumeToPlane(angle.m_v3DLabelAnchor);
  EXPECT_NEAR(box.x, 1, 1e-12);
  EXPECT_NEAR(box.y, 2, 1e-12);
  EXPECT_NE(angle.szComments, L"not read");
  EXPECT_EQ(angle.strMetaData, L"md");
  EXPECT_FALSE(angle.IsShowTextOutline());
  EXPECT_FALSE(angle.IsShowText());
  EXPECT_TRUE(angle.IsComplete());
}
