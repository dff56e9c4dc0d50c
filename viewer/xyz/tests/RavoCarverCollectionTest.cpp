// The sculpt records: the engine calls of sculpt, undo, reset and replay (recorded), the XML form
// against xmllint, and the six-digit diameter.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/RavoCarverCollection.h"
#include "RecordingProxy.h"

namespace carver_test {

using Calls = std::vector<std::string>;

// Each test drives a carver collection on a fresh document and looks at three outcomes: the engine
// calls the proxy noted as text, the update hints the attached recorder received, and the
// document's modified flag.
class CarverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    doc->AddView(&views);
    // Tests read IsModified() to see what the collection did, so the set-up must not leave the
    // flag set.
    doc->SetModifiedFlag(FALSE);
  }
  void TearDown() override {
    doc.reset();
    ResetViewerGlobals();
  }
  // Diameters 4, 8 and 12 reach the engine as radii 2, 4 and 6. The third record differs in type,
  // so a mix-up of records shows in the recorded calls.
  void AddThree(CRavoCarverCollection& c) {
    c.AddSculpt(CRavoCarverData({1, 2, 3}, 4, 1), true);
    c.AddSculpt(CRavoCarverData({5, 6, 7}, 8, 1), true);
    c.AddSculpt(CRavoCarverData({9, 10, 11}, 12, 2), true);
  }
  orvtest::ScopedRegistry registry;
  xyztest::CRecordingProxy proxy;
  xyztest::CHintRecorder views;
  // The document keeps the address of the recorder above. Members are destroyed in reverse order,
  // so this one, declared last, goes first.
  std::unique_ptr<CSellanDoc> doc;
};

TEST_F(CarverTest, SculptUndoAndResetReachTheEngineOnce) {
  CRavoCarverCollection carvers(doc.get());
  carvers.UndoLastSculpt(true);
  carvers.ResetSculpting(true);
  EXPECT_TRUE(proxy.Take().empty()) << "an empty list calls nothing";
  EXPECT_FALSE(doc->IsModified());

  AddThree(carvers);
  EXPECT_EQ(proxy.Take(), (Calls{"sculpt 1.000000,2.000000,3.000000 r=2.000000 t=1",
                                 "sculpt 5.000000,6.000000,7.000000 r=4.000000 t=1",
                                 "sculpt 9.000000,10.000000,11.000000 r=6.000000 t=2"}));
  // One hint per added sculpt, not one for the group.
  EXPECT_EQ(views.hints, (std::vector<LPARAM>(3, 0x200FF)));
  EXPECT_TRUE(doc->IsModified());

  // Undo drops the newest record: of diameters 4, 8 and 12 the last goes, and index 1 with 8 is
  // the new end of the list.
  carvers.UndoLastSculpt(true);
  EXPECT_EQ(proxy.Take(), (Calls{"undo last"}));
  ASSERT_EQ(carvers.GetCount(), 2u);
  EXPECT_EQ(carvers.GetAt(1).DiameterMM, 8);

  views.hints.clear();
  // FALSE silences the views but not the engine, which still gets its undo call.
  carvers.ResetSculpting(false);
  EXPECT_EQ(proxy.Take(), (Calls{"undo all"}));
  EXPECT_TRUE(carvers.IsEmpty());
  EXPECT_TRUE(views.hints.empty());
}

TEST_F(CarverTest, TheImageWindowsCarveListSculptsOnlyWhenAsked) {
  CRavoCarverCollection carvers(doc.get());
  ICarveList& list = carvers;
  list.AddSculpt(CRavoCarverData({1, 2, 3}, 4, 1), TRUE);
  EXPECT_EQ(proxy.Take(), (Calls{"sculpt 1.000000,2.000000,3.000000 r=2.000000 t=1"}));
  EXPECT_EQ(views.hints, (std::vector<LPARAM>{0x200FF}));
  // Without the request the record is still stored, as the count of two shows; just the engine
  // call is left out.
  list.AddSculpt(CRavoCarverData({5, 6, 7}, 8, 1), FALSE);
  EXPECT_TRUE(proxy.Take().empty());
  EXPECT_EQ(carvers.GetCount(), 2u);
}

TEST_F(CarverTest, ReadingUndoesAllThenReplaysOldestFirstUnmodified) {
  // The source has no document and adds with false; it serves to produce the text that is read
  // below.
  CRavoCarverCollection source(nullptr);
  source.AddSculpt(CRavoCarverData({0.5, -1.25, 3}, 1.234567891, 1), false);
  source.AddSculpt(CRavoCarverData({7, 8, 9}, 2, 3), false);
  const std::wstring text = source.WriteXML();
  proxy.Take();

  CRavoCarverCollection carvers(doc.get());
  AddThree(carvers);
  // Records, flag and hints of the three additions are cleared here, so what follows comes from
  // ReadXML alone.
  proxy.Take();
  doc->SetModifiedFlag(FALSE);
  views.hints.clear();
  carvers.ReadXML(text);
  // The radius shows that the replay uses the diameter as written: 1.23457 / 2 is 0.617285,
  // whereas the unrounded 1.234567891 / 2 would print as 0.617284.
  EXPECT_EQ(proxy.Take(), (Calls{"undo all", "sculpt 0.500000,-1.250000,3.000000 r=0.617285 t=1",
                                 "sculpt 7.000000,8.000000,9.000000 r=1.000000 t=3"}));
  EXPECT_EQ(views.hints, (std::vector<LPARAM>{0x200FF})) << "only the undo-all updates the views";
  EXPECT_FALSE(doc->IsModified());
  ASSERT_EQ(carvers.GetCount(), 2u);
  EXPECT_EQ(carvers.GetAt(0).DiameterMM, 1.23457);
  EXPECT_EQ(carvers.GetAt(1).eSculptType, 3);
}

TEST_F(CarverTest, XmlFormChecksWithXmllint) {
  CRavoCarverCollection carvers(nullptr);
  EXPECT_EQ(carvers.WriteXML(), L"") << "no RAVO_CARVER_SERIES for an empty list";
  // The coordinates are exact in binary, so fifteen decimals print without rounding noise. The
  // diameter has more than six digits to force the rounding.
  carvers.AddSculpt(CRavoCarverData({1.5, 2.25, -3.125}, 1.234567891, 1), false);
  carvers.AddSculpt(CRavoCarverData({10, 20, 30}, 100, 1), false);
  const std::string text = plat::ToUtf8(carvers.WriteXML());
  EXPECT_NE(text.find("<DiameterMM>1.23457</DiameterMM>"), std::string::npos) << text;

  ORVTEST_REQUIRE_PROGRAM("xmllint");
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "carvers.xml";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // xmllint opens it.
  std::ofstream(path) << text;
  struct Query { const char* xpath; const char* expected; };
  const Query queries[] = {
      {"count(/RAVO_CARVER_SERIES/RavoCarverData)", "2"},
      {"string(/RAVO_CARVER_SERIES/RavoCarverData[1]/Vector)", "1.500000000000000,2.250000000000000,-3.125000000000000"},
      {"string(/RAVO_CARVER_SERIES/RavoCarverData[1]/DiameterMM)", "1.23457"},
      {"string(/RAVO_CARVER_SERIES/RavoCarverData[2]/DiameterMM)", "100"},
      {"string(/RAVO_CARVER_SERIES/RavoCarverData[2]/eSculptType)", "1"},
      {"count(/RAVO_CARVER_SERIES/RavoCarverData[1]/*)", "3"},
  };
  for (const Query& q : queries) {
    std::string out;
    EXPECT_EQ(orvtest::RunCommand("xmllint --xpath " + orvtest::Quote(q.xpath) + " " + orvtest::Quote(path), &out), 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_EQ(out, q.expected) << q.xpath;
  }
}

TEST(CarverData, ReadsChildrenInAnyOrderAndDefaultsTheMissing) {
  struct Case { const wchar_t* text; double x, y, z, d; int type; };
  // An empty place in the vector keeps its position: "1,,2" gives y = 0 and z = 2. A missing
  // diameter becomes 0 and a missing type 1, also when the element is a foreign one or the text is
  // no XML.
  const Case cases[] = {
      {L"<RavoCarverData><eSculptType>2</eSculptType><DiameterMM>3.5</DiameterMM>"
       L"<Vector>1,2,3</Vector></RavoCarverData>", 1, 2, 3, 3.5, 2},
      {L"<RavoCarverData><Vector>4.5</Vector></RavoCarverData>", 4.5, 0, 0, 0, 1},
      {L"<RavoCarverData><Vector>1,,2</Vector><DiameterMM>2</DiameterMM></RavoCarverData>", 1, 0, 2, 2, 1},
      {L"<Other/>", 0, 0, 0, 0, 1},
      {L"not xml", 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The nines match no expected value, so a field that ReadXML left untouched would fail the
    // comparison.
    CRavoCarverData record({9, 9, 9}, 9, 9);
    record.ReadXML(c.text);
    EXPECT_EQ(record.Vector.x, c.x) << plat::ToUtf8(c.text);
    EXPECT_EQ(record.Vector.y, c.y) << plat::ToUtf8(c.text);
    EXPECT_EQ(record.Vector.z, c.z) << plat::ToUtf8(c.text);
    EXPECT_EQ(record.DiameterMM, c.d) << plat::ToUtf8(c.text);
    EXPECT_EQ(record.eSculptType, c.type) << plat::ToUtf8(c.text);
  }
}

}  // namespace carver_test
