/*
 * Checks how object collections own, order, select, remove, read and write their objects, and what
 * they report to their document. CollectionRecordingDoc notes the hints, flags and implant calls
 * it receives; CollectionProbe counts living instances, so a test can see when a collection has
 * deleted something. For boxes, implants, cubes and tubes, small test classes are registered by
 * name and test collections return those names, so reading XML creates them. The instance count
 * and the overlay log are shared between tests: probes must be gone at the end, and the log is
 * cleared before each use.
 */
#include "viewer/model/ObjectCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/RenderContext.h"
#include "viewer/model/SlicePlane.h"

namespace {

// Records what the collections ask of their document.
class CollectionRecordingDoc : public IObjectDocument {
 public:
  // The object pointer is kept as an address for comparison. After a removal the object behind it
  // may be gone, so it must not be followed.
  struct Update {
    LPARAM hint;
    C3DObjectBase* object;
  };
  void UpdateAllViews(LPARAM lHint, C3DObjectBase* pHint) override { updates.push_back({lHint, pHint}); }
  // Only calls with TRUE are counted, so the number tells how often a change was reported.
  void SetModifiedFlag(BOOL bModified) override { modified += bModified ? 1 : 0; }
  void ClearViewingState() override { ++cleared; }
  // Templates are looked up by type name. Without an entry the result is null, which the arrow in
  // the reading test relies on: it has no template.
  const C3DObjectBase* GetToolTemplate(const std::wstring& name) const override {
    auto it = templates.find(name);
    return it == templates.end() ? nullptr : it->second;
  }
  // A quarter of a millimetre per voxel makes the conversions easy to follow: 10 mm are 40 voxels.
  double GetVoxelSizeMM() const override { return 0.25; }
  int Get3DRenderingMode() const override { return 1; }
  CAnnotationCollection* GetFirstAnnotationCollection() override { return labels; }
  // The uid is copied into the log as text, so entries stay readable after the implant has been
  // deleted.
  void LoadImplant(C3DObjectBase* p) override { engine.push_back(L"load " + p->uid); }
  void UnloadImplant(const std::wstring& uid) override { engine.push_back(L"unload " + uid); }
  void LeaveAirwayLayout() override { ++leftAirway; }
  DWORD GetFeatureSet() const override { return features; }

  // Not owned. It stays null unless a test links a label collection, as the implant test does.
  CAnnotationCollection* labels = nullptr;
  std::vector<std::wstring> engine;
  DWORD features = 0x1FF;

  std::vector<Update> updates;
  int modified = 0;
  int cleared = 0;
  int leftAirway = 0;
  // The templates are borrowed too and belong to the test that enters them.
  std::map<std::wstring, const C3DObjectBase*> templates;
};

// An object that records drawing and hit tests and counts the living instances.
class CollectionProbe : public C3DObjectBase {
 public:
  // Without a log the probe serves only for counting. With one, each draw, pass and hit test
  // leaves an entry, which gives the exact order of the calls.
  explicit CollectionProbe(const std::wstring& id, std::vector<std::wstring>* log = nullptr) : m_log(log) {
    uid = id;
    ++alive;
  }
  ~CollectionProbe() override { --alive; }
  void Draw2D(const C3DSlicePlane&, const C2DVectorD&, CDC*, DWORD) override {
    if (m_log) m_log->push_back(uid);
  }
  BOOL HitTest(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) override {
    // Logged before the answer, so a miss leaves an entry as well and the log shows how far the
    // search went.
    if (m_log) m_log->push_back(L"hit " + uid);
    return hits;
  }
  BOOL IsSelected() const override { return selected; }
  void SetSelected(BOOL b) override { selected = b; }
  void OnCollectionPass() override {
    if (m_log) m_log->push_back(L"pass " + uid);
  }

  // One count for all tests in the process. A probe left over in one test would upset the counts
  // expected in the next.
  static inline int alive = 0;
  BOOL hits = FALSE;
  BOOL selected = FALSE;

 private:
  // Borrowed, so the vector has to outlive every probe that writes to it.
  std::vector<std::wstring>* m_log;
};

std::wstring CollectionFixture() {
  // The file is read as UTF-8 bytes and widened before it reaches the XML classes.
  return plat::FromUtf8(orvtest::ReadFile(std::filesystem::path(ORVELLA_TEST_DATA) / "dv_status_objects.xml"));
}

// The markup of a top-level child of DV_STATUS.
std::wstring CollectionSeriesMarkup(const std::wstring& state, const wchar_t* name) {
  CXmlDocument doc;
  doc.SetText(state);
  // A missing root or child gives empty text, which ReadAnnotationXML treats as nothing to read.
  if (!doc.FindElement(L"DV_STATUS") || !doc.FindChildElement(name)) return {};
  return doc.GetElementMarkup(doc.GetChildPos());
}

int CollectionXPathCount(const std::filesystem::path& file, const std::string& xpath) {
  std::string out;
  // A failed run returns -1, a value that no count can have, so it shows up as a mismatch in the
  // calling test.
  if (orvtest::RunCommand("xmllint --xpath " + orvtest::Quote(xpath) + " " + orvtest::Quote(file), &out) != 0)
    return -1;
  return std::stoi(out);
}

// The hint expected when an object is removed with notification; the plain and the implant
// collection share it.
constexpr LPARAM kRemoveHint = UpdateHint::REMOVE | UpdateHint::OBJECTS_3D | UpdateHint::RENDER | UpdateHint::RAVO;

}  // namespace

TEST(ObjectCollection, ReadsTheAnnotationSeriesOfAViewingState) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  CollectionRecordingDoc doc;
  // The two templates get different thicknesses, 5 and 9, so a line that took the angle's template
  // would be noticed.
  CLine2D lineTemplate;
  lineTemplate.SetLineThickness(5);
  lineTemplate.SetShowText(FALSE);
  CAngle angleTemplate;
  angleTemplate.SetLineThickness(9);
  doc.templates[L"CLine2D"] = &lineTemplate;
  doc.templates[L"CAngle"] = &angleTemplate;

  CAnnotationCollection slices;
  slices.SetDocument(&doc);
  // Objects held before reading go, locked ones too.
  auto* before = new CollectionProbe(L"old");
  before->SetLocked(TRUE);
  // The second argument puts the object at the tail, the third switches the notification off.
  slices.AddObject(before, TRUE, FALSE);

  const std::wstring state = CollectionFixture();
  const COleDateTime stateDate(2021, 6, 1, 8, 30, 0);
  // The whole state has no series element at its top level: nothing changes.
  slices.ReadAnnotationXML(state, stateDate);
  // Since the count alone could hide an exchange, the next steps also check that the old probe is
  // deleted only by the matching series, and that the viewing state was cleared once and not
  // twice.
  ASSERT_EQ(slices.GetCount(), 1u);
  slices.ReadAnnotationXML(CollectionSeriesMarkup(state, L"ANNOTATION_SERIES"), stateDate);
  EXPECT_EQ(CollectionProbe::alive, 0);
  EXPECT_EQ(doc.cleared, 1);

  std::vector<std::wstring> uids;
  for (const C3DObjectBase* p : slices.GetObjects()) uids.push_back(p->uid);
  // The list order is the order of the elements in the file; the casts below depend on it.
  EXPECT_EQ(uids, (std::vector<std::wstring>{L"line-1", L"angle-1", L"arrow-1", L"line-2"}));
  const auto& objects = slices.GetObjects();
  auto it = objects.begin();
  const auto* line = dynamic_cast<const CLine2D*>(*it++);
  const auto* angle = dynamic_cast<const CAngle*>(*it++);
  const auto* arrow = dynamic_cast<const CAnnotationArrow*>(*it++);
  const auto* line2 = dynamic_cast<const CLine2D*>(*it++);
  // All four casts are checked together before any member is read.
  ASSERT_TRUE(line && angle && arrow && line2);
  EXPECT_TRUE(line->IsLocked());
  // This element has a valid date of its own, so the state's date must not replace it.
  EXPECT_EQ(line->dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2020.01.02.03.04.05");
  EXPECT_EQ(line->GetLineColor(), 255u);
  EXPECT_EQ(line->GetLineThickness(), 5);  // from the tool's template
  EXPECT_FALSE(line->IsShowText());
  EXPECT_EQ(angle->GetLineThickness(), 9);
  // Invalid or missing dates take the state's date.
  for (const C3DObjectBase* p : {static_cast<const C3DObjectBase*>(angle), static_cast<const C3DObjectBase*>(arrow),
                                 static_cast<const C3DObjectBase*>(line2)}) {
    EXPECT_EQ(p->dtDate.GetStatus(), COleDateTime::valid) << p->uid;
    EXPECT_EQ(p->dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2021.06.01.08.30.00") << p->uid;
  }
  // An arrow without a version holds its head last and is turned round.
  ASSERT_EQ(arrow->GetPointCount(), 2);
  // The tail at x = 0 and the head at x = 5 show the turn, and version 2 keeps it from being
  // repeated when the arrow is written and read again.
  EXPECT_EQ(arrow->GetVertices()[0].x, 0.0);
  EXPECT_EQ(arrow->GetVertices()[1].x, 5.0);
  EXPECT_EQ(arrow->version, 2);
  // Reading appends without notification.
  for (const auto& u : doc.updates) EXPECT_NE(u.hint & UpdateHint::SET, UpdateHint::SET);

  CAnnotationCollection panorama;
  panorama.SetDocument(&doc);
  // The series name decides which element a collection accepts, so two collections can share one
  // viewing state.
  panorama.SetSeriesName(L"PANORAMA_ANNOTATION_SERIES");
  panorama.ReadAnnotationXML(CollectionSeriesMarkup(state, L"PANORAMA_ANNOTATION_SERIES"), stateDate);
  ASSERT_EQ(panorama.GetCount(), 1u);
  EXPECT_EQ(panorama.GetObjects().front()->dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2019.02.03.04.05.06");
  // The slice collection's series is not the panorama's.
  panorama.ReadAnnotationXML(CollectionSeriesMarkup(state, L"ANNOTATION_SERIES"), stateDate);
  // A foreign series leaves the held object in place instead of emptying the collection.
  EXPECT_EQ(panorama.GetCount(), 1u);

  // Written back: one series element with the objects in list order, as xmllint counts them.
  const auto dir = orvtest::MakeTempDir("series");
  const auto file = dir / "series.xml";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // xmllint opens the file.
  std::ofstream(file, std::ios::binary) << plat::ToUtf8(slices.GetSeriesXML());
  // An independent parser checks the text, so a mistake shared by the project's own reader and
  // writer can't cancel itself out.
  EXPECT_EQ(CollectionXPathCount(file, "count(/ANNOTATION_SERIES)"), 1);
  EXPECT_EQ(CollectionXPathCount(file, "count(/ANNOTATION_SERIES/ANNOTATION)"), 4);
  EXPECT_EQ(CollectionXPathCount(file, "count(/ANNOTATION_SERIES/ANNOTATION[2][@value='CAngle']/POINTS/Vector)"), 4);
  EXPECT_EQ(CollectionXPathCount(file, "count(//ANNOTATION[@value='CAnnotationArrow'][@version='2'])"), 1);
  EXPECT_EQ(CollectionXPathCount(file, "count(//ANNOTATION[@uid='line-1'][bLocked='TRUE'])"), 1);
  // And read again by a fresh collection, the same objects.
  CAnnotationCollection again;
  // This collection has no document, so reading must also work without templates and without
  // anyone to notify.
  again.ReadAnnotationXML(slices.GetSeriesXML(), stateDate);
  ASSERT_EQ(again.GetCount(), 4u);
  EXPECT_EQ(again.GetObjects().back()->uid, L"line-2");
}

TEST(ObjectCollection, EmptyCollectionWritesNothingAndTheCacheParsesOnce) {
  CAnnotationCollection empty;
  EXPECT_EQ(empty.GetSeriesXML(), L"");
  C3DObjectCollection base;
  base.AddObject(new CollectionProbe(L"x"), TRUE, FALSE);
  // The base collection writes nothing even though it holds an object.
  EXPECT_EQ(base.GetSeriesXML(), L"");
  // An empty state leaves a collection as it is.
  CAnnotationCollection holding;
  holding.AddObject(new CollectionProbe(L"kept"), TRUE, FALSE);
  holding.ReadAnnotationXML(L"", COleDateTime());
  EXPECT_EQ(holding.GetCount(), 1u);

  const std::wstring text = L"<ANNOTATION_SERIES><ANNOTATION value=\"CLine2D\" uid=\"c\"/></ANNOTATION_SERIES>";
  // The parse counter runs for the whole process, so only its growth is compared.
  const int parses = GetCachedXmlDocumentParseCount();
  CAnnotationCollection a, b;
  a.ReadAnnotationXML(text, COleDateTime());
  b.ReadAnnotationXML(text, COleDateTime());
  // Two collections read equal text, but it is parsed once; each still builds its own object from
  // it.
  EXPECT_EQ(GetCachedXmlDocumentParseCount(), parses + 1);
  EXPECT_EQ(a.GetCount(), 1u);
  EXPECT_EQ(b.GetCount(), 1u);
  // One added space makes it a different text for the cache, although the XML means the same, and
  // a second parse follows.
  b.ReadAnnotationXML(text + L" ", COleDateTime());
  EXPECT_EQ(GetCachedXmlDocumentParseCount(), parses + 2);
}

TEST(ObjectCollection, RemoveByUidPendingAndLockRules) {
  CollectionRecordingDoc doc;
  {
    C3DObjectCollection c;
    c.SetDocument(&doc);
    // The collection takes over both probes. The plain pointers stay usable only until the removal
    // of the object they name.
    auto* a = new CollectionProbe(L"a");
    auto* b = new CollectionProbe(L"b");
    c.AddObject(a, TRUE, FALSE);
    c.AddObject(b, TRUE, FALSE);
    // A pending object not in the list is deleted by the removal of its uid.
    c.SetPendingObject(new CollectionProbe(L"p"));
    // Two listed probes and the pending one, which the collection owns as well.
    EXPECT_EQ(CollectionProbe::alive, 3);
    doc.updates.clear();
    c.RemoveByUID(L"p", TRUE);
    EXPECT_EQ(c.GetPendingObject(), nullptr);
    EXPECT_EQ(CollectionProbe::alive, 2);
    // The views never learned of the pending object, so its removal is silent even with
    // notification asked for.
    EXPECT_TRUE(doc.updates.empty());
    // A listed pending object: removed once, pending cleared, views told before deletion.
    c.SetPendingObject(b);
    // Selected as well as pending, so that the removal has two states to clear and must still send
    // a single update.
    b->selected = TRUE;
    const int modified = doc.modified;
    c.RemoveByUID(L"b", TRUE);
    EXPECT_EQ(c.GetPendingObject(), nullptr);
    EXPECT_EQ(CollectionProbe::alive, 1);
    ASSERT_EQ(doc.updates.size(), 1u);
    EXPECT_EQ(doc.updates[0].hint, kRemoveHint);
    // b has been deleted by now, so only its address is compared.
    EXPECT_EQ(doc.updates[0].object, b);
    EXPECT_EQ(doc.modified, modified + 1);
    // A locked object stays; another pending object is left alone.
    a->SetLocked(TRUE);
    auto* other = new CollectionProbe(L"q");
    c.SetPendingObject(other);
    c.RemoveByUID(L"a", TRUE);
    // The lock has to hold for both ways of removal, by uid and by pointer.
    c.RemoveObject(a);
    EXPECT_EQ(c.GetCount(), 1u);
    EXPECT_EQ(c.GetPendingObject(), other);
    // A locked object never becomes the pending one; the previous one outside the list goes.
    auto* locked = new CollectionProbe(L"l");
    locked->SetLocked(TRUE);
    c.SetPendingObject(locked);
    EXPECT_EQ(c.GetPendingObject(), nullptr);
    // The two left are the listed a and the locked probe. The former pending q was deleted because
    // no list held it.
    EXPECT_EQ(CollectionProbe::alive, 2);
    // The collection refused this probe and never owned it, so the test frees it.
    delete locked;
    // Unknown uid: nothing.
    c.RemoveByUID(L"none", TRUE);
    EXPECT_EQ(c.GetCount(), 1u);
    // RemoveAll takes locked objects too.
    doc.updates.clear();
    // One update covers the whole removal. It carries no object and no remove flag, unlike the
    // removal of a single object.
    c.RemoveAll();
    EXPECT_EQ(c.GetCount(), 0u);
    ASSERT_EQ(doc.updates.size(), 1u);
    EXPECT_EQ(doc.updates[0].hint, UpdateHint::OBJECTS_3D);
    EXPECT_EQ(doc.cleared, 1);
    // Emptying an already empty collection must not clear the viewing state again, so the count
    // stays at 1.
    c.RemoveAll();
    EXPECT_EQ(doc.cleared, 1);
  }
  // The destructor frees the pending object outside the list.
  {
    C3DObjectCollection c;
    c.AddObject(new CollectionProbe(L"x"), TRUE, FALSE);
    c.SetPendingObject(new CollectionProbe(L"y"));
  }
  // Both the listed and the pending probe are gone once the scope closes, as are those of the
  // first part.
  EXPECT_EQ(CollectionProbe::alive, 0);
}

TEST(ObjectCollection, OrderSelectionAndNotifications) {
  CollectionRecordingDoc doc;
  std::vector<std::wstring> log;
  // Declared after the document and the log, so it is destroyed first while its probes can still
  // reach both.
  C3DObjectCollection c;
  c.SetDocument(&doc);
  auto* first = new CollectionProbe(L"1", &log);
  auto* second = new CollectionProbe(L"2", &log);
  auto* head = new CollectionProbe(L"0", &log);
  // With TRUE as second argument an object goes to the tail, with FALSE to the head, so the three
  // calls give the order 0, 1, 2. The third argument asks for the update.
  c.AddObject(first, TRUE, TRUE);
  c.AddObject(second, TRUE, FALSE);
  c.AddObject(head, FALSE, TRUE);
  ASSERT_EQ(doc.updates.size(), 2u);
  EXPECT_EQ(doc.updates[0].hint, UpdateHint::OBJECTS_3D | UpdateHint::SET);
  EXPECT_EQ(doc.updates[1].object, head);
  // The document is marked as modified for each of the three, including the one added without an
  // update.
  EXPECT_EQ(doc.modified, 3);
  EXPECT_EQ(c.GetObjects().front(), head);

  // Drawing and the pass run from the tail, so the head is drawn last; hit tests from the head.
  C3DSlicePlane plane;
  // The context is null, which the probes never touch.
  c.DrawAll(plane, C2DVectorD{1, 1}, nullptr, 0);
  c.PassAll();
  second->hits = TRUE;
  first->hits = TRUE;
  // Both 1 and 2 would report a hit. The walk from the head meets 1 first and stops, which is why
  // the log below has no entry for 2.
  EXPECT_EQ(c.HitTest(plane, C2DVectorD{1, 1}, C2DVectorD{0, 0}, nullptr), first);
  EXPECT_EQ(log, (std::vector<std::wstring>{L"2", L"1", L"0", L"pass 2", L"pass 1", L"pass 0", L"hit 0", L"hit 1"}));
  EXPECT_EQ(c.FindByUID(L"2"), second);
  EXPECT_EQ(c.FindByUID(L"X"), nullptr);

  // One selection; the result says whether anything was or is selected.
  doc.updates.clear();
  // Nothing was selected and nothing becomes selected, so the result is FALSE and no update goes
  // out although one was asked for.
  EXPECT_FALSE(c.SetSelection(nullptr, TRUE));
  EXPECT_TRUE(doc.updates.empty());
  EXPECT_TRUE(c.SetSelection(second, TRUE));
  EXPECT_EQ(c.GetSelected(), second);
  // A silent change: the previous object is deselected all the same, but no update is added.
  EXPECT_TRUE(c.SetSelection(first, FALSE));
  EXPECT_FALSE(second->selected);
  EXPECT_EQ(c.GetSelected(), first);
  // TRUE although nothing is selected afterwards, because the call took a selection away.
  EXPECT_TRUE(c.SetSelection(nullptr, TRUE));
  EXPECT_EQ(c.GetSelected(), nullptr);
  // Of the three successful calls only the first and the last asked for an update.
  ASSERT_EQ(doc.updates.size(), 2u);
  EXPECT_EQ(doc.updates[0].hint, UpdateHint::OBJECTS_3D | UpdateHint::SELECTION);
  EXPECT_EQ(doc.updates[0].object, second);
  EXPECT_EQ(doc.updates[1].object, nullptr);
  // Removing the selected object clears the selection without its own update.
  c.SetSelection(first, FALSE);
  doc.updates.clear();
  // Notification is off here; were the lost selection announced separately, an update would still
  // show up.
  c.RemoveByUID(L"1", FALSE);
  EXPECT_TRUE(doc.updates.empty());
  EXPECT_EQ(c.GetSelected(), nullptr);
}

TEST(ObjectCollection, ShowTextForAllAndDragImageSize) {
  CollectionRecordingDoc doc;
  C3DObjectCollection c;
  c.SetDocument(&doc);
  auto* line = new CLine2D;
  c.AddObject(line, TRUE, FALSE);
  // A probe is no line, so it checks that the loop over the list copes with objects of another
  // kind.
  c.AddObject(new CollectionProbe(L"p"), TRUE, FALSE);
  c.SetShowTextForAll(FALSE, FALSE);
  EXPECT_FALSE(line->IsShowText());
  // The setting is applied without notification; the next call checks that asking for one gives a
  // single update for the whole list.
  EXPECT_TRUE(doc.updates.empty());
  c.SetShowTextForAll(TRUE, TRUE);
  EXPECT_TRUE(line->IsShowText());
  ASSERT_EQ(doc.updates.size(), 1u);
  EXPECT_EQ(doc.updates[0].hint, UpdateHint::OBJECTS_3D);

  // Legacy plane points: annotations only, once each.
  line->v3DdPlanePoint = C3DVectorD(8, 8, 8);
  c.ConvertLegacyPlanePoints(1, 3);
  // The repeated call must leave the converted point alone; otherwise the value compared below
  // would have moved on from 12.
  c.ConvertLegacyPlanePoints(1, 3);
  EXPECT_EQ(line->v3DdPlanePoint.x, 12.0);

  const struct {
    int w, h, size;
  } sizes[] = {{1920, 1080, 108}, {1280, 1029, 102}, {500, 900, 64}, {0, 1080, 96}, {-5, 10, 96}, {9000, 8000, 800}};
  // The size is a tenth of the shorter side, rounded down and never below 64: 1029 gives 102, and
  // 500 gives 50, raised to 64. If either side is zero or negative the result is 96.
  for (const auto& s : sizes) EXPECT_EQ(GetScreenBasedSize(s.w, s.h), s.size) << s.w << "x" << s.h;
}

namespace {

// Stand-ins of the box classes: a base every box derives from, the airway box and another box type.
class CCollectionTestBox : public C3DObjectBase {
  // Registers the class under its name, so a collection can create it while reading XML.
  DECLARE_SERIAL(CCollectionTestBox)

 public:
  // Takes only the uid and the date. Text without an element leaves the object as constructed.
  void SetFromXML(const std::wstring& text) override {
    CXmlDocument doc;
    doc.SetText(text);
    if (!doc.FindElement(nullptr)) return;
    uid = doc.GetAttribute(doc.GetCurrentPos(), L"uid");
    ParseElementDate(doc.GetAttribute(doc.GetCurrentPos(), L"date"), dtDate);
  }
  // The type name comes from a virtual call, so each derived box is written under its own name
  // without an override of this method.
  std::wstring GetXML() const override { return L"<ANNOTATION value=\"" + GetTypeName() + L"\" uid=\"" + uid + L"\"/>"; }
};
IMPLEMENT_SERIAL(CCollectionTestBox, C3DObjectBase, 0)

class CCollectionTestAirway : public CCollectionTestBox {
  DECLARE_SERIAL(CCollectionTestAirway)

 public:
  // The type name differs from the C++ class name on purpose: the tests can then tell which of the
  // two a collection compares.
  std::wstring GetTypeName() const override { return L"CAnnotationAirway"; }
};
IMPLEMENT_SERIAL(CCollectionTestAirway, CCollectionTestBox, 0)

class CCollectionTestOtherBox : public CCollectionTestBox {
  DECLARE_SERIAL(CCollectionTestOtherBox)

 public:
  std::wstring GetTypeName() const override { return L"COtherBox"; }
};
IMPLEMENT_SERIAL(CCollectionTestOtherBox, CCollectionTestBox, 0)

class CCollectionMarking : public CMarkingAnnotationCollection {
 protected:
  // Names the base that a box must derive from to be accepted; the second name is the class
  // created for elements that are read.
  const char* GetBoxBaseClassName() const override { return "CCollectionTestBox"; }
  const char* GetBoxClassName() const override { return "CCollectionTestAirway"; }
};

// Returns its argument, so a new box can get its uid inside the AddObject call that takes it over.
C3DObjectBase* CollectionBox(C3DObjectBase* box, const wchar_t* id) {
  box->uid = id;
  return box;
}

}  // namespace

TEST(ObjectCollection, MarkingCollectionHoldsOneBoxOfEachType) {
  CollectionRecordingDoc doc;
  CCollectionMarking marking;
  marking.SetDocument(&doc);
  // A refused object stays with the caller, which is why the test holds it in a unique_ptr and
  // passes only the plain pointer.
  auto line = std::make_unique<CLine2D>();
  EXPECT_FALSE(marking.AddObject(line.get(), TRUE, TRUE));
  EXPECT_EQ(marking.GetCount(), 0u);
  EXPECT_EQ(marking.GetSeriesXML(), L"");

  // A second box of a type replaces the first.
  EXPECT_TRUE(marking.AddObject(CollectionBox(new CCollectionTestAirway, L"a1"), TRUE, FALSE));
  EXPECT_TRUE(marking.AddObject(CollectionBox(new CCollectionTestOtherBox, L"o1"), TRUE, FALSE));
  doc.updates.clear();
  // Only the box of the same type is exchanged, so the count stays at 2 and the other box remains.
  EXPECT_TRUE(marking.AddObject(CollectionBox(new CCollectionTestAirway, L"a2"), TRUE, TRUE));
  ASSERT_EQ(marking.GetCount(), 2u);
  EXPECT_EQ(marking.FindByUID(L"a1"), nullptr);
  EXPECT_TRUE(marking.FindByUID(L"a2"));
  ASSERT_EQ(doc.updates.size(), 2u);
  // The replaced box is announced first, then the new one. This remove hint has no RAVO flag,
  // unlike the one of the plain collection.
  EXPECT_EQ(doc.updates[0].hint, UpdateHint::REMOVE | UpdateHint::OBJECTS_3D | UpdateHint::RENDER);
  EXPECT_EQ(doc.updates[1].hint, UpdateHint::OBJECTS_3D | UpdateHint::SET);

  // Removing a box leaves the airway layout instead of deleting it.
  const int modified = doc.modified;
  // The count stays at 2, but the document is told to leave the layout once and is still marked as
  // modified.
  marking.RemoveByUID(L"a2", TRUE);
  EXPECT_EQ(doc.leftAirway, 1);
  EXPECT_EQ(marking.GetCount(), 2u);
  EXPECT_EQ(doc.modified, modified + 1);

  // Only airway children are read; the state's date fills in a missing one.
  marking.ReadSeriesXML(L"<MARKING_ANNOTATION_SERIES><ANNOTATION value=\"CAnnotationAirway\" uid=\"r1\"/>"
                        L"<ANNOTATION value=\"CLine2D\" uid=\"l\"/><ANNOTATION value=\"COtherBox\" uid=\"x\"/>"
                        L"</MARKING_ANNOTATION_SERIES>",
                        COleDateTime(2022, 5, 6, 7, 8, 9));
  // Both earlier boxes are gone, and two of the three elements were skipped. The element of the
  // other box type is ignored here even though AddObject accepts such a box.
  ASSERT_EQ(marking.GetCount(), 1u);
  EXPECT_EQ(marking.GetObjects().front()->uid, L"r1");
  EXPECT_EQ(marking.GetObjects().front()->dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2022.05.06.07.08.09");
  EXPECT_EQ(marking.GetSeriesXML().find(L"<MARKING_ANNOTATION_SERIES>"), 0u);

  // By class name: exactly that class, not its base or a sibling.
  EXPECT_TRUE(marking.AddObject(CollectionBox(new CCollectionTestOtherBox, L"o2"), TRUE, FALSE));
  // The list now holds r1 and o2. Both derive from this class, but neither has it as its type
  // name, so nothing is removed.
  marking.RemoveAllOfClass(L"CCollectionTestBox");
  EXPECT_EQ(marking.GetCount(), 2u);
  // The text matched is the type name; the C++ class of this box is called
  // CCollectionTestOtherBox.
  marking.RemoveAllOfClass(L"COtherBox");
  ASSERT_EQ(marking.GetCount(), 1u);
  EXPECT_EQ(marking.GetObjects().front()->uid, L"r1");
}

namespace {

// Stand-ins of the overlay classes: attributes uid, model, locked, labels (comma-separated),
// selected; rendering is logged.
std::vector<std::wstring> g_collectionOverlayLog;

// The second base is the interface through which the implant collection reaches model data,
// labels, rendering and hit tests, so any class that has both bases can be collected.
class CCollectionTestImplant : public C3DObjectBase, public IImplantOverlayObject {
  DECLARE_SERIAL(CCollectionTestImplant)

 public:
  void SetFromXML(const std::wstring& text) override {
    CXmlDocument doc;
    doc.SetText(text);
    if (!doc.FindElement(nullptr)) return;
    const int pos = doc.GetCurrentPos();
    uid = doc.GetAttribute(pos, L"uid");
    model = doc.GetAttribute(pos, L"model");
    // Only the exact text 1 locks the implant; a missing attribute leaves it unlocked.
    bLocked = doc.GetAttribute(pos, L"locked") == L"1";
    std::wstring list = doc.GetAttribute(pos, L"labels");
    // Splits at commas: L1,gone,L2 is cut at positions 2 and 7, and the rest from 8 is the last
    // label. An empty attribute skips the loop, so it gives no label instead of one empty label.
    for (std::size_t start = 0; !list.empty() && start <= list.size();) {
      const std::size_t end = list.find(L',', start);
      // Without a further comma the length is npos, and substr takes everything up to the end.
      labels.push_back(list.substr(start, end == std::wstring::npos ? end : end - start));
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  std::wstring GetXML() const override {
    std::wstring list;
    // The comma goes in front of every label but the first, so none trails at the end.
    for (const auto& l : labels) list += (list.empty() ? L"" : L",") + l;
    return L"<IMPLANT uid=\"" + uid + L"\" model=\"" + model + L"\" labels=\"" + list + L"\"/>";
  }
  BOOL IsSelected() const override { return selected; }
  void SetSelected(BOOL b) override { selected = b; }
  // An implant without model text counts as having no data, and the collection drops it on
  // reading.
  bool HasModelData() const override { return !model.empty(); }
  // Returned by reference, so the collection can shorten the list itself; GetXML then writes what
  // is left.
  std::vector<std::wstring>& GetLinkedLabelUids() override { return labels; }
  // An entry holds the uid, the colour handed in and the rendering method at the moment of
  // drawing.
  void Render(CRenderContext*, COLORREF color, BOOL) override {
    g_collectionOverlayLog.push_back(uid + L" " + std::to_wstring(color) + L" m" + std::to_wstring(GetRenderingMethod()));
  }
  // Only the x of the first point counts. The default of -1 keeps implants out of hits until a
  // test sets a value.
  BOOL HitTestBodyAndHandle(const C3DVectorD& a, const C3DVectorD&) override { return a.x == hitX; }

  std::wstring model;
  std::vector<std::wstring> labels;
  BOOL selected = FALSE;
  double hitX = -1;
};
IMPLEMENT_SERIAL(CCollectionTestImplant, C3DObjectBase, 0)

class CCollectionTestCube : public C3DObjectBase, public IPartialSliceCubeObject {
  DECLARE_SERIAL(CCollectionTestCube)

 public:
  void SetFromXML(const std::wstring& text) override {
    CXmlDocument doc;
    doc.SetText(text);
    if (!doc.FindElement(nullptr)) return;
    const int pos = doc.GetCurrentPos();
    uid = doc.GetAttribute(pos, L"uid");
    attitude.v3dpoi = ParseVectorText(doc.GetAttribute(pos, L"poi"));
    // The distance is a single number but is read with the vector parser, and only its x is used.
    // That lets the same code read back the three-part text that GetXML writes.
    attitude.fDistanceToEye = ParseVectorText(doc.GetAttribute(pos, L"eye")).x;
  }
  std::wstring GetXML() const override {
    // Writes the values as they stand in memory. The change to millimetres has to be made by the
    // collection before this call.
    return L"<CUBE uid=\"" + uid + L"\" poi=\"" + FormatVectorText(attitude.v3dpoi) + L"\" eye=\"" +
           FormatVectorText(C3DVectorD(attitude.fDistanceToEye, 0, 0)) + L"\"/>";
  }
  CAttitude& GetCubeAttitude() override { return attitude; }
  void SetFromAttitude(const CAttitude& a, double s, double m) override {
    attitude.v3dpoi = a.v3dpoi;
    // Two sides get the size itself and the third the size times the factor: 50 and 0.5 give 50,
    // 50, 25.
    attitude.v3dcuboid = C3DVectorD(s, s, s * m);
  }
  void SetDisplayListNames(int first, int second) override {
    // Both names go into one entry, so the log also shows that they are set before the section is
    // drawn.
    g_collectionOverlayLog.push_back(L"lists " + std::to_wstring(first) + L" " + std::to_wstring(second));
  }
  void RenderSection(const C3DSlicePlane*, int mode) override {
    g_collectionOverlayLog.push_back(L"section " + uid + L" " + std::to_wstring(mode));
  }

  CAttitude attitude;
};
IMPLEMENT_SERIAL(CCollectionTestCube, C3DObjectBase, 0)

class CCollectionTestTube : public C3DObjectBase, public ITubeOverlayObject {
  DECLARE_SERIAL(CCollectionTestTube)

 public:
  void SetFromXML(const std::wstring& text) override {
    CXmlDocument doc;
    doc.SetText(text);
    if (doc.FindElement(nullptr)) uid = doc.GetAttribute(doc.GetCurrentPos(), L"uid");
  }
  std::wstring GetXML() const override { return L"<TUBE uid=\"" + uid + L"\"/>"; }
  BOOL IsSelected() const override { return selected; }
  void SetSelected(BOOL b) override { selected = b; }
  // Only the sum is kept, enough to show that both values arrive: 1 and 2 give 3.
  void SetDisplayValues(double a, double b) override { values = a + b; }
  void Render(CRenderContext*, COLORREF color, BOOL) override {
    g_collectionOverlayLog.push_back(uid + L" " + std::to_wstring(color) + L" " + std::to_wstring(static_cast<int>(values)) +
                                     L" m" + std::to_wstring(GetRenderingMethod()));
  }
  std::vector<int> GetHitList(const C3DVectorD& point) override {
    // A hit is a list with at least one entry; an empty list is a miss.
    return point.x == hitX ? std::vector<int>{0} : std::vector<int>{};
  }

  BOOL selected = FALSE;
  double values = 0;
  double hitX = -1;
};
IMPLEMENT_SERIAL(CCollectionTestTube, C3DObjectBase, 0)

class CCollectionTubes : public CTubeOverlayCollection {
 protected:
  // Makes the collection create the test tube while reading; the two collections below do the same
  // for their objects.
  const char* GetObjectClassName() const override { return "CCollectionTestTube"; }
};

class CCollectionImplants : public CImplantOverlayCollection {
 protected:
  const char* GetObjectClassName() const override { return "CCollectionTestImplant"; }
};

class CCollectionCubes : public CPartialSliceCubeCollection {
 protected:
  const char* GetObjectClassName() const override { return "CCollectionTestCube"; }
};

}  // namespace

TEST(ObjectCollection, ImplantsKeepEngineAndLinkedLabelsInStep) {
  CollectionRecordingDoc doc;
  CAnnotationCollection labels;
  labels.SetDocument(&doc);
  // Implants find their labels through the document, so this link has to be made before any series
  // is read.
  doc.labels = &labels;
  for (const wchar_t* uid : {L"L1", L"L2", L"L3"}) labels.AddObject(new CollectionProbe(uid), TRUE, FALSE);

  CCollectionImplants implants;
  implants.SetDocument(&doc);
  // The first implant names a label that does not exist, the second has no model, and the third is
  // locked and has a label of its own.
  const std::wstring series =
      L"<IMPLANT_SERIES><IMPLANT uid=\"i1\" model=\"m\" labels=\"L1,gone,L2\"/>"
      L"<IMPLANT uid=\"i2\" model=\"\"/><IMPLANT uid=\"i3\" model=\"m\" locked=\"1\" labels=\"L3\"/>"
      L"</IMPLANT_SERIES>";
  // Differs from the default 0x1FF only in the bit 0x002.
  doc.features = 0x1FD;  // no implant planning: every implant read is locked
  implants.SetSeriesFromXML(series);
  ASSERT_EQ(implants.GetCount(), 2u);  // the one without model data is dropped
  for (C3DObjectBase* p : implants.GetObjects()) {
    // The first implant has no locked attribute, so here its lock comes from the missing feature.
    EXPECT_TRUE(p->IsLocked());
    EXPECT_EQ(p->GetRenderingMethod(), 1);
  }
  // The dropped implant must not appear, since loading it would leave the engine with something no
  // list holds.
  EXPECT_EQ(doc.engine, (std::vector<std::wstring>{L"load i1", L"load i3"}));
  doc.features = 0x1FF;
  // The held implants are both locked, yet reading replaces them and takes their labels along. The
  // lock guards against single removals, not against a new series.
  implants.SetSeriesFromXML(series);
  // Reading removed the implants held before, and with them their labels.
  EXPECT_EQ(labels.GetCount(), 0u);
  // The labels are put back because the steps below need them for the implants just read.
  for (const wchar_t* uid : {L"L1", L"L2", L"L3"}) labels.AddObject(new CollectionProbe(uid), TRUE, FALSE);
  auto* i1 = dynamic_cast<CCollectionTestImplant*>(implants.FindByUID(L"i1"));
  ASSERT_TRUE(i1);
  EXPECT_FALSE(i1->IsLocked());
  // With the feature present, the lock comes from the element alone.
  EXPECT_TRUE(implants.FindByUID(L"i3")->IsLocked());

  // Writing drops the labels the first annotation collection does not hold.
  const std::wstring written = implants.GetSeriesXML();
  // The name gone has been dropped and the order of the others kept.
  EXPECT_NE(written.find(L"labels=\"L1,L2\""), std::wstring::npos) << written;

  // Removing an implant removes its labels (without notification) and unloads it; a locked one stays.
  doc.engine.clear();
  doc.updates.clear();
  implants.RemoveByUID(L"i3", TRUE);
  EXPECT_EQ(implants.GetCount(), 2u);
  // A refused removal must leave the label alone too; otherwise the locked implant would lose its
  // text.
  EXPECT_TRUE(labels.FindByUID(L"L3"));
  implants.RemoveByUID(L"i1", TRUE);
  EXPECT_EQ(implants.GetCount(), 1u);
  EXPECT_EQ(labels.FindByUID(L"L1"), nullptr);
  EXPECT_EQ(labels.FindByUID(L"L2"), nullptr);
  EXPECT_TRUE(labels.FindByUID(L"L3"));
  EXPECT_EQ(doc.engine, (std::vector<std::wstring>{L"unload i1"}));
  // Two labels and one implant were removed, but only the implant is announced.
  ASSERT_EQ(doc.updates.size(), 1u);
  EXPECT_EQ(doc.updates[0].hint, kRemoveHint);

  // Selection adds the render hints; rendering runs from the tail with the selected colour.
  auto* added = new CCollectionTestImplant;
  added->uid = L"i4";
  added->model = L"m";
  // Placed at the head, so the list is now i4, i3, and drawing from the tail starts with i3.
  implants.AddObject(added, FALSE, TRUE);
  EXPECT_EQ(doc.engine.back(), L"load i4");
  doc.updates.clear();
  implants.SetSelection(added, TRUE);
  ASSERT_EQ(doc.updates.size(), 1u);
  EXPECT_EQ(doc.updates[0].hint, UpdateHint::OBJECTS_3D | UpdateHint::SELECTION | UpdateHint::RENDER | UpdateHint::RAVO);
  auto* pending = new CCollectionTestImplant;
  // No model is given: this object only waits as the pending one, outside the list.
  pending->uid = L"i5";
  implants.SetPendingObject(pending);
  g_collectionOverlayLog.clear();
  implants.RenderAll(nullptr, 0, 10, 20, FALSE);
  // The selected i4 gets colour 20 and the others 10. The pending i5 comes last although it is not
  // in the list. The second argument, 0, appears as the rendering method of all three, even of i3,
  // which was read with 1.
  EXPECT_EQ(g_collectionOverlayLog, (std::vector<std::wstring>{L"i3 10 m0", L"i4 20 m0", L"i5 10 m0"}));
  added->hitX = 3;
  EXPECT_EQ(implants.HitTest3D(C3DVectorD(3, 0, 0), C3DVectorD(0, 0, 0)), added);
  EXPECT_EQ(implants.HitTest3D(C3DVectorD(4, 0, 0), C3DVectorD(0, 0, 0)), nullptr);

  // Replacing swaps the engine's implant and the list entry.
  auto* replacement = new CCollectionTestImplant;
  replacement->uid = L"i6";
  doc.engine.clear();
  // The old implant is unloaded before the new one is loaded, and the replacement takes its place
  // at the head. The test does not touch the old pointer afterwards.
  implants.ReplaceImplant(added, replacement, FALSE);
  EXPECT_EQ(doc.engine, (std::vector<std::wstring>{L"unload i4", L"load i6"}));
  EXPECT_EQ(implants.GetObjects().front(), replacement);

  // RemoveAll unloads every implant and removes every linked label, locked ones included.
  doc.engine.clear();
  implants.RemoveAll();
  EXPECT_EQ(implants.GetCount(), 0u);
  // The entries follow the list from the head. The locked i3 is included, and its label goes with
  // it.
  EXPECT_EQ(doc.engine, (std::vector<std::wstring>{L"unload i6", L"unload i3"}));
  EXPECT_EQ(labels.FindByUID(L"L3"), nullptr);
}

TEST(ObjectCollection, CubesAreStoredInMillimetres) {
  CollectionRecordingDoc doc;  // 0.25 mm per voxel
  CCollectionCubes cubes;
  cubes.SetDocument(&doc);
  cubes.SetSeriesFromXML(L"<PARTIAL_SLICE_CUBE_SERIES><CUBE uid=\"c1\" poi=\"10,20,-30\" eye=\"100\"/>"
                         L"</PARTIAL_SLICE_CUBE_SERIES>");
  ASSERT_EQ(cubes.GetCount(), 1u);
  auto* cube = dynamic_cast<CCollectionTestCube*>(cubes.GetObjects().front());
  ASSERT_TRUE(cube);
  // Files hold millimetres and memory holds voxels: 10 / 0.25 = 40, -30 / 0.25 = -120, and the eye
  // distance 100 / 0.25 = 400.
  EXPECT_EQ(cube->attitude.v3dpoi.x, 40.0);
  EXPECT_EQ(cube->attitude.v3dpoi.z, -120.0);
  EXPECT_EQ(cube->attitude.fDistanceToEye, 400.0);
  // Writing has to give the original millimetres again, so the values are divided back before the
  // text is made.
  const std::wstring written = cubes.GetSeriesXML();
  EXPECT_NE(written.find(L"poi=\"10.000000000000000,20.000000000000000,-30.000000000000000\""), std::wstring::npos)
      << written;
  // A cube left in millimetres would shrink to a quarter with every save, so the state after
  // writing is checked too.
  EXPECT_EQ(cube->attitude.v3dpoi.x, 40.0);  // back in voxels
  g_collectionOverlayLog.clear();
  C3DSlicePlane plane;
  CRenderContext context(plane, 100);
  cubes.RenderAll(&context);
  // The context was made with 100, and the lists are expected as 104 and 105. They must be set
  // before the section is drawn.
  EXPECT_EQ(g_collectionOverlayLog, (std::vector<std::wstring>{L"lists 104 105", L"section c1 1"}));

  CAttitude attitude;
  attitude.v3dpoi = C3DVectorD(7, 8, 9);
  // The caller owns the new cube. It is not added to the collection, whose count stays at 1 below.
  std::unique_ptr<C3DObjectBase> made(cubes.CreateFromSlicePlane(attitude, 50, 0.5, L"<state/>"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->strVolumeState, L"<state/>");
  EXPECT_EQ(dynamic_cast<CCollectionTestCube*>(made.get())->attitude.v3dcuboid, C3DVectorD(50, 50, 25));
  // The position is taken over as given, without the conversion that applies to stored cubes.
  EXPECT_EQ(dynamic_cast<CCollectionTestCube*>(made.get())->attitude.v3dpoi, C3DVectorD(7, 8, 9));
  EXPECT_EQ(cubes.GetCount(), 1u);
}

TEST(ObjectCollection, TubesReadRenderAndHitTest) {
  CollectionRecordingDoc doc;
  CCollectionTubes tubes;
  tubes.SetDocument(&doc);
  tubes.SetSeriesFromXML(L"<IMPLANT_SERIES><TUBE uid=\"x\"/></IMPLANT_SERIES>");
  // The series name of the implants is not accepted, even though the element inside would suit
  // this collection.
  EXPECT_EQ(tubes.GetCount(), 0u);
  tubes.SetSeriesFromXML(L"<NERVE_CANAL_SERIES><TUBE uid=\"t1\"/><TUBE uid=\"t2\"/></NERVE_CANAL_SERIES>");
  ASSERT_EQ(tubes.GetCount(), 2u);
  // Tubes are not reported to the implant engine, unlike the implants above.
  EXPECT_TRUE(doc.engine.empty());
  auto* t2 = dynamic_cast<CCollectionTestTube*>(tubes.FindByUID(L"t2"));
  ASSERT_TRUE(t2);
  t2->selected = TRUE;
  g_collectionOverlayLog.clear();
  tubes.RenderAll(nullptr, 1, 2, 10, 20, FALSE);
  // Drawn from the tail, so t2 comes first, in the selected colour 20. The 3 is the sum of the
  // display values 1 and 2.
  EXPECT_EQ(g_collectionOverlayLog, (std::vector<std::wstring>{L"t2 20 3 m1", L"t1 10 3 m1"}));
  t2->hitX = 5;
  // Both tubes are candidates, but t1 still has its default of -1 and can't match.
  EXPECT_EQ(tubes.HitTest3D(C3DVectorD(5, 0, 0)), t2);
  EXPECT_EQ(tubes.HitTest3D(C3DVectorD(6, 0, 0)), nullptr);
  const std::wstring written = tubes.GetSeriesXML();
  EXPECT_EQ(written.find(L"<NERVE_CANAL_SERIES>"), 0u);
  // Although drawing runs from the tail, writing keeps the list order, so reading the text again
  // gives the same sequence.
  EXPECT_LT(written.find(L"t1"), written.find(L"t2"));
}
