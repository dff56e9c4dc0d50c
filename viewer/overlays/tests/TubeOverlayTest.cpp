// The nerve-canal overlay as a model: point editing, part codes, property grid, settings, the
// context menu, the viewing-state element (checked with xmllint and iconv) and the diameter dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/TubeOverlay.h"
#include "viewer/imagedata/widgets/DecimalEdit.h"
#include "viewer/overlays/TubeRadiusDialog.h"

namespace tube_overlay_test {

using V = C3DVectorD;

// A tube of three control points along x with radii 1, 1.5, 2.
std::unique_ptr<CTubeOverlay> ThreePointTube() {
  // A radius is half a diameter, in millimetres like the coordinates. Adding at an index equal to
  // the point count appends and returns that index. The checks use EXPECT because ASSERT's bare
  // return does not compile in a function that returns a value.
  auto tube = std::make_unique<CTubeOverlay>(L"");
  EXPECT_EQ(tube->AddPoint(0, V(0, 0, 0), 1.0), 0);
  EXPECT_EQ(tube->AddPoint(1, V(10, 0, 0), 1.5), 1);
  EXPECT_EQ(tube->AddPoint(2, V(20, 5, 0), 2.0), 2);
  return tube;
}

// Returned by value, so a list taken here stays as it was when the tube is edited later.
std::vector<V> Points(const CTubeOverlay& tube) { return tube.GetTube().m_controlCurve.Points(); }

TEST(TubeOverlay, NewTubeDefaults) {
  CTubeOverlay tube(L"<STATE/>");
  EXPECT_EQ(tube.GetTypeName(), L"CTubeOverlay");
  EXPECT_EQ(tube.GetLineColor(), 0xC440C4u);
  // The tube keeps the line colour with an opaque top byte: 0xC440C4 becomes 0xFFC440C4.
  // SetLineColor has to update both, as the checks below show.
  EXPECT_EQ(tube.GetTube().m_dwColorOther, 0xFFC440C4u);
  EXPECT_EQ(tube.ucOpacityCS, 80);
  EXPECT_EQ(tube.ucOpacity3D, 80);
  EXPECT_TRUE(tube.szComments.empty());
  EXPECT_EQ(tube.GetSelectedPart(), -1);
  EXPECT_EQ(tube.GetTube().m_tfAccuracy, 0.1);
  tube.SetLineColor(0x123456);
  EXPECT_EQ(tube.GetTube().m_dwColorOther, 0xFF123456u);
  EXPECT_EQ(tube.GetLineColor(), 0x123456u);
  // Part codes interleave points and segments: 2 * i is control point i and 2 * i + 1 the segment
  // after it. So 4 is point 2 (kind 3), 5 the segment after point 2 (kind 2), and a negative code
  // is no part (kind 0).
  EXPECT_EQ(CTubeOverlay::GetPartKind(-3), 0);
  EXPECT_EQ(CTubeOverlay::GetPartKind(4), 3);
  EXPECT_EQ(CTubeOverlay::GetPartKind(5), 2);
}

TEST(TubeOverlayEditing, RefusedEditsLeaveTheTube) {
  auto tube = ThreePointTube();
  // A copy, not a reference: the accepted moves below rebuild the mesh, and the comparison at the
  // end needs the points from before.
  const auto samples = tube->GetTube().m_mesh.Points();
  // The point equal to the previous one, an index past the end, a negative index.
  EXPECT_EQ(tube->AddPoint(3, V(20, 5, 0), 1.0), -1);
  // With three points the highest index accepted is 3, which appends; 5 would leave a gap.
  EXPECT_EQ(tube->AddPoint(5, V(30, 5, 0), 1.0), -1);
  EXPECT_EQ(tube->AddPoint(-1, V(30, 5, 0), 1.0), -1);
  EXPECT_EQ(tube->GetControlPointCount(), 3);
  // Radii run parallel to the control points, so a refused add must not leave a radius behind
  // either; that would shift the pairing of later points.
  EXPECT_EQ(tube->GetTube().vecdRadius, (std::vector<double>{1.0, 1.5, 2.0}));
  // Moving: point 0 onto itself is refused (its "before" stands for point 0), others rebuild.
  EXPECT_EQ(tube->MovePoint(0, V(0, 0, 0)), -1);
  EXPECT_EQ(tube->MovePoint(1, V(10, 0, 0)), 1);
  EXPECT_EQ(tube->MovePoint(2, V(20, 5, 0)), 2);
  EXPECT_EQ(tube->MovePoint(1, V(20, 5, 0)), -1);  // onto a neighbour
  EXPECT_EQ(tube->MovePoint(2, V(10, 0, 0)), -1);
  EXPECT_EQ(tube->MovePoint(3, V(1, 1, 1)), -1);
  // Exact equality holds even though two of the moves rebuilt the mesh: the same points and radii
  // give the same samples.
  EXPECT_EQ(tube->GetTube().m_mesh.Points(), samples);
  EXPECT_EQ(tube->RemovePoint(3), -1);
  // Reading a radius outside the points gives 0.0 rather than failing, so a caller has to check
  // the index if 0 matters.
  EXPECT_EQ(tube->GetRadiusAt(3), 0.0);
  EXPECT_EQ(tube->GetRadiusAt(-1), 0.0);
}

TEST(TubeOverlayEditing, AcceptedEditsRebuild) {
  auto tube = ThreePointTube();
  EXPECT_EQ(tube->MovePoint(1, V(10, 3, 0)), 1);
  EXPECT_EQ(Points(*tube), (std::vector<V>{V(0, 0, 0), V(10, 3, 0), V(20, 5, 0)}));
  EXPECT_EQ(tube->GetRadiusAt(1), 1.5);  // the moved point keeps its radius
  // A rebuilt centre line must still have a sample for the moved control point; a negative index
  // would mean none was found.
  EXPECT_EQ(tube->GetTube().FindSampleIndices()[1] >= 0, true);
  // A radius outside the points sets nothing but the tube is rebuilt (stale samples refreshed).
  tube->GetTube().m_vecSampledSpheres.clear();
  tube->SetRadiusAt(7, 9.0);
  EXPECT_EQ(tube->GetTube().vecdRadius, (std::vector<double>{1.0, 1.5, 2.0}));
  EXPECT_FALSE(tube->GetTube().m_vecSampledSpheres.empty());
  tube->SetRadiusAt(2, 0.5);
  // The last sample takes the radius of the last control point, so this value shows that
  // SetRadiusAt resampled the tube as well as storing the number.
  EXPECT_EQ(tube->GetTube().m_vecSampledSpheres.back().GetRadius(), 0.5);
  EXPECT_EQ(tube->RemovePoint(0), 0);
  EXPECT_EQ(Points(*tube).front(), V(10, 3, 0));
  // Removing point 0 drops its radius with it: {1.0, 1.5, 0.5} becomes {1.5, 0.5}, and the old
  // point 1 becomes point 0.
  EXPECT_EQ(tube->GetTube().vecdRadius, (std::vector<double>{1.5, 0.5}));
}

TEST(TubeOverlayHits, PartsAndPlaneHit) {
  auto tube = ThreePointTube();
  // The position is 1.6 mm from control point 1, beyond its radius of 1.5 but within the extra 0.2
  // mm allowed for picking. The marker (2) comes first, then the segments on either side of it (1
  // and 3); the order is part of the check.
  EXPECT_EQ(tube->HitTestParts(V(10, 1.6, 0)), (std::vector<int>{2, 1, 3}));
  // Away from the markers and the samples: nothing.
  EXPECT_TRUE(tube->HitTestParts(V(5, 9, 0)).empty());
  tube->SetVisible(FALSE);
  EXPECT_TRUE(tube->HitTestParts(V(10, 1.6, 0)).empty());
  tube->SetVisible(TRUE);
  // An axial plane at z = 3 (normal +z): (5, 0) lies 3 mm above the tube; the line along the
  // normal meets it, the point test does not. (5, 9) misses both ways.
  C3DSlicePlane plane;
  plane.vectNormal = V(0, 0, 1);
  plane.vectVertical = V(0, 1, 0);
  plane.vectCenter = V(0, 0, 3);
  plane.fMMPerVoxel = 1.0;
  const V at = plane.PlaneToVolume(V(5, 0, 0));
  // Everything below relies on plane x running along volume x and on the plane's height being
  // added as z, so the test stops here if the plane is set up differently.
  ASSERT_EQ(at, V(5, 0, 3));
  EXPECT_TRUE(tube->HitTestParts(at).empty());
  const C2DVectorD scale(1, 1);
  EXPECT_TRUE(tube->HitTest(plane, scale, C2DVectorD(5, 0), nullptr));
  EXPECT_FALSE(tube->HitTest(plane, scale, C2DVectorD(5, 9), nullptr));
  // Below the tube the line meets it the other way along the normal.
  plane.vectCenter = V(0, 0, -3);
  EXPECT_TRUE(tube->HitTest(plane, scale, C2DVectorD(5, 0), nullptr));
}

TEST(TubeOverlayGrid, OpacityPercentAndDiameter) {
  CTubeOverlay tube(L"");
  CPropertyGridItem grid(CPropertyGridItem::Kind::Category, 0, L"");
  tube.FillExtendedPropertyGrid(&grid);
  // ASSERT, because the item is dereferenced in the lines that follow.
  ASSERT_NE(grid.FindItem(IDS_PROP_TUBE_DIAMETER), nullptr);
  EXPECT_EQ(grid.GetChild(0)->GetID(), IDS_PROP_TUBE_DIAMETER);
  // The diameter is a static member shared by all tubes, so this default appears only if every
  // test that changes it puts it back.
  EXPECT_EQ(grid.FindItem(IDS_PROP_TUBE_DIAMETER)->GetValue(), L"3.000");
  // 80 * 100 / 255 = 31.4, cut to 31.
  EXPECT_EQ(grid.FindItem(IDS_PROP_CROSS_SECTION_OPACITY)->GetNumber(), 31);  // 80 of 255
  EXPECT_EQ(grid.FindItem(IDS_PROP_3D_OPACITY)->GetNumber(), 31);
  struct Case {
    long percent;
    BYTE stored;
  };
  // Percent to byte also cuts: 31 * 255 / 100 = 79.05 gives 79, and 50 gives 127 from 127.5. A
  // stored 80 therefore shows as 31 and comes back as 79 when that 31 is applied.
  for (const Case c : {Case{31, 79}, Case{100, 255}, Case{0, 0}, Case{50, 127}}) {
    CPropertyGridItem* item = grid.FindItem(IDS_PROP_3D_OPACITY);
    item->SetNumber(c.percent);
    tube.OnPropertyGridItemChanged(item);
    EXPECT_EQ(tube.ucOpacity3D, c.stored) << c.percent;
  }
  grid.FindItem(IDS_PROP_CROSS_SECTION_OPACITY)->SetNumber(31);
  tube.OnPropertyGridItemChanged(grid.FindItem(IDS_PROP_CROSS_SECTION_OPACITY));
  EXPECT_EQ(tube.ucOpacityCS, 79);

  // The diameter changes only what later points get.
  auto traced = ThreePointTube();
  // Saved for the restore at the end of the test. The checks in between are EXPECTs, which carry
  // on after a failure, so the restore is still reached.
  const double before = CTubeOverlay::m_fmmDiameter;
  grid.FindItem(IDS_PROP_TUBE_DIAMETER)->SetValue(L"4.5");
  traced->OnPropertyGridItemChanged(grid.FindItem(IDS_PROP_TUBE_DIAMETER));
  EXPECT_EQ(CTubeOverlay::m_fmmDiameter, 4.5);
  EXPECT_EQ(traced->GetTube().vecdRadius, (std::vector<double>{1.0, 1.5, 2.0}));
  // AddPoint takes a radius, so the caller halves the diameter: 4.5 / 2 = 2.25.
  EXPECT_EQ(traced->AddPoint(3, V(30, 5, 0), CTubeOverlay::m_fmmDiameter / 2), 3);
  EXPECT_EQ(traced->GetRadiusAt(3), 2.25);
  // A locked tube takes no edit.
  traced->SetLocked(TRUE);
  grid.FindItem(IDS_PROP_TUBE_DIAMETER)->SetValue(L"9");
  traced->OnPropertyGridItemChanged(grid.FindItem(IDS_PROP_TUBE_DIAMETER));
  EXPECT_EQ(CTubeOverlay::m_fmmDiameter, 4.5);
  CTubeOverlay::m_fmmDiameter = before;
}

TEST(TubeOverlayMenu, CommandsFollowTheSelectedPart) {
  struct Case {
    int part;
    BOOL locked;
    // The commands still in the menu after UpdateContextMenu has removed those that do not fit the
    // part or the lock.
    std::vector<UINT> kept;
  };
  const std::vector<Case> cases = {
      {-1, FALSE, {}},
      {3, FALSE, {ID_TUBE_INSERT_CONTROL_POINT}},
      {2, FALSE, {ID_TUBE_REMOVE_CONTROL_POINT, ID_TUBE_EDIT_CONTROL_POINT}},
      {2, TRUE, {}},
  };
  for (const Case& c : cases) {
    CMenu menu;
    for (UINT id : {ID_TUBE_INSERT_CONTROL_POINT, ID_TUBE_EDIT_CONTROL_POINT, ID_TUBE_REMOVE_CONTROL_POINT})
      menu.AppendMenu(id, L"x");
    // The tube has no points. The selected part is taken as given, so the result depends on its
    // code and the lock alone.
    CTubeOverlay tube(L"");
    tube.SetSelectedPart(c.part);
    tube.SetLocked(c.locked);
    tube.UpdateContextMenu(&menu);
    std::vector<UINT> kept;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) kept.push_back(menu.GetMenuItemID(i));
    // Both lists are sorted so that the comparison ignores the order of the menu items.
    std::sort(kept.begin(), kept.end());
    std::vector<UINT> expected = c.kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << c.part << " " << c.locked;
  }
}

TEST(TubeOverlaySettings, RoundTripThroughTheRegistry) {
  orvtest::ScopedRegistry registry;
  const std::wstring key = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\TubeOverlay";
  const double before = CTubeOverlay::m_fmmDiameter;
  CTubeOverlay saved(L"");
  saved.SetLineColor(0x102030);
  saved.SetPointColor(0x405060);
  saved.ucOpacityCS = 12;
  saved.ucOpacity3D = 200;
  CTubeOverlay::m_fmmDiameter = 2.75;
  saved.SaveSettings(HKEY_CURRENT_USER, key);
  // Changed between saving and loading: the diameter is static, so without this the loaded tube
  // would show 2.75 even if nothing had been read.
  CTubeOverlay::m_fmmDiameter = 1.0;
  CTubeOverlay loaded(L"");
  loaded.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(loaded.GetLineColor(), 0x102030u);
  EXPECT_EQ(loaded.GetPointColor(), 0x405060u);
  // Loading must also refresh the opaque copy of the colour held by the tube, not just the line
  // colour.
  EXPECT_EQ(loaded.GetTube().m_dwColorOther, 0xFF102030u);
  EXPECT_EQ(loaded.ucOpacityCS, 12);
  EXPECT_EQ(loaded.ucOpacity3D, 200);
  EXPECT_EQ(CTubeOverlay::m_fmmDiameter, 2.75);
  // A key without values keeps what the tube has.
  CTubeOverlay other(L"");
  other.LoadSettings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Nothing");
  EXPECT_EQ(other.GetLineColor(), 0xC440C4u);
  EXPECT_EQ(CTubeOverlay::m_fmmDiameter, 2.75);
  CTubeOverlay::m_fmmDiameter = before;
}

// ---- Viewing state ----

std::string WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is handed to another program. Binary mode keeps the bytes unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// The exit code is not looked at and error text is dropped, so compare the result with a non-empty
// expected value; a failed query then shows up as a mismatch. Trailing newlines are stripped
// because xmllint ends its output with one.
std::string XPath(const std::string& file, const std::string& query) {
  std::string out;
  orvtest::RunCommand("xmllint --xpath " + orvtest::Quote(query) + " " + orvtest::Quote(file) + " 2>/dev/null", &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(TubeOverlayXml, ElementRoundTripAgreesWithXmllintAndIconv) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  ORVTEST_REQUIRE_PROGRAM("iconv");
  auto tube = ThreePointTube();
  tube->SetLineColor(0x00FF00);
  tube->ucOpacityCS = 33;
  tube->ucOpacity3D = 201;
  tube->szComments = L"canal \u795E\u7D4C";
  // This is markup, not text: it is written as child elements, which the query for Zoom below
  // walks into.
  tube->strVolumeState = L"<VOLUME_STATE><Zoom>2</Zoom></VOLUME_STATE>";
  tube->SetLocked(TRUE);
  const std::wstring xml = tube->GetXML();
  const auto dir = orvtest::MakeTempDir("tubexml");
  const std::string file = WriteFile(dir / "tube.xml", plat::ToUtf8(xml));
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/@value)"), "CTubeOverlay");
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/@uid)"), plat::ToUtf8(tube->uid));
  EXPECT_EQ(XPath(file, "count(/OBJECT_3D/InternalObjectData/CTube2/vecdRadius/dRadius)"), "3");
  // XPath counts from 1, so Point[3] is control point 2.
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/InternalObjectData/CTube2/CLineApproximation/CSplineCurve/Point[3]/@value)"),
            "20.000000000000000,5.000000000000000,0.000000000000000");
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/InternalObjectData/CTube2/dwColorOther/@value)"), "0XFF00FF00");
  // The same green in another notation: 0x00FF00 is 65280 in decimal, without the opaque top byte
  // that dwColorOther carries.
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/crColor)"), "65280");
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/bLocked)"), "TRUE");
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/byteOpacity3D)"), "201");
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/strVolumeState/VOLUME_STATE/Zoom)"), "2");
  EXPECT_EQ(XPath(file, "string(/OBJECT_3D/szComments)"), plat::ToUtf8(tube->szComments));

  // The tube's own node text is Shift_JIS with its declaration.
  const std::string node = tube->GetTube().ToNode().WriteXmlString();
  // rfind with start position 0 can match only at the beginning, so this tests a prefix.
  EXPECT_EQ(node.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>", 0), 0u);
  const std::string nodeFile = WriteFile(dir / "node.xml", node);
  std::string converted;
  // iconv fails on bytes that are invalid in the source encoding, so exit code 0 is the check
  // here.
  EXPECT_EQ(orvtest::RunCommand("iconv -f SHIFT_JIS -t UTF-8 " + orvtest::Quote(nodeFile), &converted), 0);
  EXPECT_EQ(XPath(nodeFile, "string(/CTube2/tfTension/@value)"), "0.500000000000000");

  CTubeOverlay back(L"");
  back.SetFromXML(xml);
  EXPECT_EQ(back.uid, tube->uid);
  EXPECT_EQ(Points(back), Points(*tube));
  EXPECT_EQ(back.GetTube().vecdRadius, tube->GetTube().vecdRadius);
  EXPECT_EQ(back.GetTube().m_mesh.Points(), tube->GetTube().m_mesh.Points());
  EXPECT_EQ(back.GetLineColor(), 0x00FF00u);
  EXPECT_EQ(back.ucOpacityCS, 33);
  EXPECT_EQ(back.ucOpacity3D, 201);
  EXPECT_EQ(back.szComments, tube->szComments);
  // The state's markup as the element holds it, with its line break.
  EXPECT_EQ(back.strVolumeState.rfind(tube->strVolumeState, 0), 0u);
  EXPECT_TRUE(back.IsLocked());
  // Comparing the whole text also covers values without a check of their own, and shows that the
  // line break gained by the volume state does not grow with each round trip.
  EXPECT_EQ(back.GetXML(), xml);
}

TEST(TubeOverlayXml, ReadingToleratesMissingAndExtraValues) {
  const std::wstring xml =
      L"<OBJECT_3D value=\"CTubeOverlay\" uid=\"u-1\">"
      L"<bLocked>true</bLocked>"
      L"<InternalObjectData><CTube2><CLineApproximation><CSplineCurve>"
      L"<Point value=\"0,0,0\"/><Point value=\"5,0,0\"/><Point value=\"9,1\"/>"
      L"</CSplineCurve></CLineApproximation>"
      L"<vecdRadius><dRadius value=\"2.5\"/></vecdRadius></CTube2></InternalObjectData>"
      L"<bVisible>true</bVisible></OBJECT_3D>";
  CTubeOverlay tube(L"");
  // Hidden beforehand, so that being visible afterwards can only come from the bVisible element.
  tube.SetVisible(FALSE);
  tube.SetFromXML(xml);
  EXPECT_EQ(tube.uid, L"u-1");
  EXPECT_EQ(tube.version, 1);
  EXPECT_TRUE(tube.IsVisible());
  // The spelling matters for bLocked: "TRUE", as GetXML writes it, locks the tube, while the
  // lower-case "true" here does not.
  EXPECT_FALSE(tube.IsLocked());
  EXPECT_EQ(Points(tube).back(), V(9, 1, 0));
  // One radius for three points: the missing ones are filled with 1.0, just as the missing z of
  // the last point became 0.
  EXPECT_EQ(tube.GetTube().vecdRadius, (std::vector<double>{2.5, 1.0, 1.0}));
  // A missing accuracy reads as 1.0; it does not keep the 0.1 of a new tube.
  EXPECT_EQ(tube.GetTube().m_tfAccuracy, 1.0);
  EXPECT_EQ(tube.GetTube().m_tfTension, 0.5);
  EXPECT_EQ(tube.GetLineColor(), 0u);  // no crColor
  EXPECT_EQ(tube.ucOpacityCS, 80);     // kept
  EXPECT_FALSE(tube.GetTube().m_vecSampledSpheres.empty());

  const std::wstring extra =
      L"<OBJECT_3D value=\"CTubeOverlay\"><InternalObjectData><CTube2><CLineApproximation><CSplineCurve>"
      L"<Point value=\"0,0,0\"/></CSplineCurve></CLineApproximation><vecdRadius>"
      L"<dRadius value=\"0.5\"/><dRadius value=\"7\"/></vecdRadius><tfTension value=\"0.25\"/></CTube2>"
      L"</InternalObjectData></OBJECT_3D>";
  CTubeOverlay small(L"");
  small.SetFromXML(extra);
  // One point with two radii: the surplus 7 is dropped, keeping one radius per point.
  EXPECT_EQ(small.GetTube().vecdRadius, std::vector<double>{0.5});
  EXPECT_EQ(small.GetTube().m_tfTension, 0.25);
}

// ---- Diameter dialog ----

TEST(TubeRadiusDialog, OkClampsToTheLimits) {
  // Qt needs its application object before any widget is created.
  orvtest::QtApp();
  struct Case {
    const char* typed;
    double value;
  };
  for (const Case c : {Case{"0.01", 0.08}, Case{"55", 40.0}, Case{"3.25", 3.25}}) {
    CTubeRadiusDialog dialog;
    dialog.m_dValue = 5.0;
    QString shown;
    // DoModal blocks until the dialog closes, so the input is queued first and runs once the
    // dialog's event loop starts. Capturing by reference works because DoModal returns before
    // these locals go out of scope.
    QTimer::singleShot(0, [&] {
      QLineEdit* line = dialog.GetEdit();
      shown = line->text();
      // Typing then replaces the initial 5.00 instead of being inserted into it.
      line->selectAll();
      QTest::keyClicks(line, c.typed);
      dialog.m_ok.Click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, QString("5.00"));
    // The limits are 0.08 and 40: 0.01 is raised, 55 is lowered, and 3.25 passes through
    // unchanged. OK still closes the dialog when the value had to be clamped.
    EXPECT_DOUBLE_EQ(dialog.m_dValue, c.value) << c.typed;
  }
  CTubeRadiusDialog cancelled;
  cancelled.m_dValue = 2.0;
  QTimer::singleShot(0, [&] {
    QLineEdit* line = cancelled.GetEdit();
    QTest::keyClicks(line, "9");
    QTest::keyClick(line, Qt::Key_Escape);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // Escape discards the typed 9, so the member keeps the value set before the dialog opened.
  EXPECT_EQ(cancelled.m_dValue, 2.0);
}

}  // namespace tube_overlay_test
