// Implant placement: the standard database's look-up and model files (checked against xmllint on
// the same list), and SetImplantAt with the implant overlays faked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdTarget.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/ImplantDatabase.h"
#include "viewer/document/SellanDoc.h"

namespace doc_implant {

namespace fs = std::filesystem;
// The fixture writes strImplantDataFolder under this key in HKEY_LOCAL_MACHINE, and
// GetImplantDataFolder answers from that value.
constexpr const wchar_t* kImplantDbKey = L"SOFTWARE\\Halvex\\ImplantDB";

// The standard list: g1 first without a file name (passed over), g1 again, g2 whose model exists
// only enciphered, g3 whose file name steps up, g4 under an absolute company, g5 without any file.
constexpr const char* kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<ImplantDataList>
  <Manufacturer Company="Acme">
    <System Name="Bone Level">
      <ProductLine Type="Regular">
        <ProductNumber GUID="g1" No="A-10"/>
        <ProductNumber GUID="g0"><FileName>zero.stl</FileName></ProductNumber>
      </ProductLine>
      <ProductLine Type="Narrow">
        <ProductNumber GUID="g1" No="A-11"><Diameter>3.3</Diameter><FileName>a11.stl</FileName></ProductNumber>
      </ProductLine>
    </System>
  </Manufacturer>
  <Manufacturer Company="Zeta">
    <System Name="Tapered">
      <ProductLine Type="Short">
        <ProductNumber GUID="g2"><FileName>abc.stl</FileName></ProductNumber>
        <ProductNumber GUID="g3"><FileName>../x.stl</FileName></ProductNumber>
        <ProductNumber GUID="g5"><FileName>none.stl</FileName></ProductNumber>
        <ProductNumber GUID="g1"><FileName>late.stl</FileName></ProductNumber>
      </ProductLine>
    </System>
  </Manufacturer>
  <Manufacturer Company="/etc">
    <System Name="s"><ProductLine Type="t"><ProductNumber GUID="g4"><FileName>x.stl</FileName></ProductNumber></ProductLine></System>
  </Manufacturer>
</ImplantDataList>
)";

// Builds a temporary root with list.xml and a models tree laid out as company/system/product
// line/file, then points the registry at the tree. The placement fixture below derives from it, so
// both groups of tests work on the same list.
class ImplantDatabaseTest : public ::testing::Test {
 protected:
  // The reset comes first because the model folder is kept in the viewer globals once read.
  // Without it, a folder read by an earlier test would hide the one registered here.
  void SetUp() override {
    ResetViewerGlobals();
    std::ofstream(root / "list.xml") << kList;
    // What is created matters as much as what is not: abc exists just as .dat, none.stl is left
    // out, and x.stl sits one level above Short, exactly where g3's "../x.stl" would lead.
    for (const char* file : {"Acme/Bone Level/Narrow/a11.stl", "Acme/Bone Level/Regular/zero.stl",
                             "Zeta/Tapered/Short/abc.dat", "Zeta/Tapered/x.stl"}) {
      // An ofstream creates no directories, so the parents have to exist before the file is
      // opened.
      fs::create_directories((root / "models" / file).parent_path());
      std::ofstream(root / "models" / file) << "solid";
    }
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kImplantDbKey, L"strImplantDataFolder",
                               plat::FromUtf8((root / "models").string()));
  }
  void TearDown() override { ResetViewerGlobals(); }
  std::wstring List() const { return plat::FromUtf8((root / "list.xml").string()); }

  // As a member it is constructed before SetUp runs and outlives TearDown, so the registry writes
  // of a whole test fall within its lifetime.
  orvtest::ScopedRegistry registry;
  fs::path root = orvtest::MakeTempDir("implantdb");
};

// Uses xmllint as an independent judge: the same identifier is looked up by XPath and by
// LookupImplantModel, and the two answers must match, misses included.
TEST_F(ImplantDatabaseTest, LookupAgreesWithXmllint) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  // g1 is the telling case. Its first product has no FileName and is filtered out, the second
  // gives a11.stl, and late.stl comes too late to count. g9 is not in the list at all.
  for (const char* uid : {"g0", "g1", "g2", "g3", "g5", "g9"}) {
    // The first product of the identifier that has a file name, in document order.
    const std::string query = std::string("string((//ProductNumber[@GUID='") + uid + "'][FileName])[1]/FileName)";
    // XPath string() of an empty node set is an empty string, so an empty result stands for "not
    // found" once the trailing newline is stripped.
    std::string expected;
    orvtest::RunCommand("xmllint --xpath " + orvtest::Quote(query) + " " + orvtest::Quote(root / "list.xml") +
                            " 2>/dev/null",
                        &expected);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    CImplantModelEntry entry;
    const bool found = LookupImplantModel(List(), plat::FromUtf8(uid), entry);
    EXPECT_EQ(found, !expected.empty()) << uid;
    // Also checked after a miss: the file name of the fresh entry must then still be empty.
    EXPECT_EQ(plat::ToUtf8(entry.strFileName), expected) << uid;
  }
  CImplantModelEntry entry;
  ASSERT_TRUE(LookupImplantModel(List(), L"g1", entry));
  EXPECT_EQ(entry.strCompany, L"Acme");
  EXPECT_EQ(entry.strSystem, L"Bone Level");
  // Narrow rather than Regular shows that the company, system and line come from the ancestors of
  // the product that was picked, not from the first one with that GUID.
  EXPECT_EQ(entry.strProductLine, L"Narrow");
  EXPECT_FALSE(LookupImplantModel(List(), L"G1", entry));  // identifiers are case-sensitive
  EXPECT_FALSE(LookupImplantModel(L"", L"g1", entry));
  EXPECT_FALSE(LookupImplantModel(plat::FromUtf8((root / "missing.xml").string()), L"g1", entry));
}

// Goes one step further than the look-up. g3 and g5 are found in the list, yet give no model file,
// because the result also depends on the name staying inside its folder and on a file being there.
TEST_F(ImplantDatabaseTest, ModelFilesWithTheirEncipheredTwinAndSafeNamesOnly) {
  const fs::path models = root / "models";
  const struct {
    const wchar_t* uid;
    fs::path expected;  // empty: none
  } kCases[] = {{L"g1", models / "Acme/Bone Level/Narrow/a11.stl"},
                {L"g0", models / "Acme/Bone Level/Regular/zero.stl"},
                {L"g2", models / "Zeta/Tapered/Short/abc.dat"},  // abc.stl missing
                {L"g3", {}},                                      // "../x.stl" would reach a real file
                {L"g4", {}},                                      // an absolute company
                {L"g5", {}},                                      // neither file exists
                {L"g9", {}}};
  for (const auto& c : kCases)
    EXPECT_EQ(FindImplantModelFile(List(), c.uid), c.expected.empty() ? L"" : plat::FromUtf8(c.expected.string()))
        << plat::ToUtf8(c.uid);

  // The folder is kept once read; an empty value is read again.
  EXPECT_EQ(GetImplantDataFolder(), plat::FromUtf8(models.string()));
  // The value changes behind the kept folder, so the next call still has to return the old one.
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kImplantDbKey, L"strImplantDataFolder", L"/elsewhere");
  EXPECT_EQ(GetImplantDataFolder(), plat::FromUtf8(models.string()));
  // Drops the kept folder; without this the empty value written next would not be seen.
  ResetViewerGlobals();
  // An empty folder is not kept, which is why the value written further down takes effect without
  // another reset.
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kImplantDbKey, L"strImplantDataFolder", L"");
  EXPECT_EQ(GetImplantDataFolder(), L"");
  EXPECT_EQ(FindImplantModelFile(List(), L"g1"), L"");  // never below the working folder
  const orvtest::ScopedEnv env("IMPLANT_ROOT", root.string().c_str());
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kImplantDbKey, L"strImplantDataFolder", L"%IMPLANT_ROOT%/models");
  // The variable between percent signs is replaced by its value and the rest of the text is left
  // as written.
  EXPECT_EQ(GetImplantDataFolder(), plat::FromUtf8(root.string()) + L"/models");
}

// ---------------------------------------------------------------------------------------------
// Placement

int g_implantsAlive = 0;

// Stands in for a placed implant. What the placement sets on it lands in plain fields the tests
// can read, and g_implantsAlive follows construction and destruction, so a leaked or doubly
// deleted implant shows up as a wrong count.
class CFakeImplant : public C3DObjectBase {
 public:
  explicit CFakeImplant(std::wstring id) {
    uid = std::move(id);
    ++g_implantsAlive;
  }
  // Written out because a defaulted copy would not raise the counter, while the destructor would
  // still lower it. m_bSelected is left out, so a copy starts unselected; a new field has to be
  // added to this list by hand.
  CFakeImplant(const CFakeImplant& other)
      : C3DObjectBase(other), model(other.model), custom(other.custom), solid(other.solid), main(other.main),
        sub(other.sub), position(other.position) {
    ++g_implantsAlive;
  }
  ~CFakeImplant() override { --g_implantsAlive; }
  BOOL IsSelected() const override { return m_bSelected; }
  void SetSelected(BOOL b) override { m_bSelected = b; }

  std::wstring model;
  bool custom = false;
  COLORREF solid = 0;
  C3DVectorD main, sub, position;
  BOOL m_bSelected = FALSE;
};

// A cast to a reference throws std::bad_cast if the object is of another type, so a wrong object
// ends the test instead of being misread.
CFakeImplant& Fake(C3DObjectBase& o) { return dynamic_cast<CFakeImplant&>(o); }

// Keeps the messages sent to the main window in order of arrival, so a test can check their number
// and arguments.
class CMainWindow : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    posts.push_back({message, wParam, lParam});
    return 0;
  }
  struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Post> posts;
};

// Replaces the overlay side of a placement. The two maps act as the custom and the standard
// database, loads records which of them was asked and with which path, and the dialog fields
// script the next dialog run.
class CFakePlacement : public IImplantPlacement {
 public:
  bool IsCustomImplantModel(const std::wstring& uid) override { return custom.count(uid) > 0; }
  std::wstring GetCustomImplantDatabasePath() override { return L"custom.xml"; }
  std::unique_ptr<C3DObjectBase> CreateImplant(const std::wstring& state) override {
    // Numbered from new1 upwards, so a created implant can be told from "old" of Existing and
    // "chosen" of the dialog.
    auto p = std::make_unique<CFakeImplant>(L"new" + std::to_wstring(++created));
    p->strVolumeState = state;
    return p;
  }
  std::unique_ptr<C3DObjectBase> CopyImplant(const C3DObjectBase& implant) override {
    return std::make_unique<CFakeImplant>(dynamic_cast<const CFakeImplant&>(implant));
  }
  // Meant for identifiers that IsCustomImplantModel has accepted: operator[] would add an empty
  // name for an unknown one, which would count as custom from then on.
  bool LoadParametricModel(C3DObjectBase& implant, const std::wstring& path, const std::wstring& uid) override {
    loads.push_back(L"custom " + path + L" " + uid);
    Fake(implant).model = custom[uid];
    Fake(implant).custom = true;
    Fake(implant).solid = 0x123456;
    return true;
  }
  bool LoadLibraryModel(C3DObjectBase& implant, const std::wstring& path, const std::wstring& uid) override {
    // Recorded before the identifier is checked, so a failed attempt is listed too.
    loads.push_back(L"library " + path + L" " + uid);
    // Reports an unknown identifier such as "nowhere" as a failure and leaves the implant
    // untouched.
    if (!library.count(uid)) return false;
    Fake(implant).model = library[uid];
    Fake(implant).solid = 0x654321;
    return true;
  }
  void LoadModelMesh(C3DObjectBase&) override {}
  COLORREF GetImplantColor(const C3DObjectBase& implant) override { return dynamic_cast<const CFakeImplant&>(implant).solid; }
  // The added top byte makes a call visible: 0x123456 becomes 0xFF123456, whereas a colour that
  // was merely loaded keeps a zero there.
  void SetImplantColor(C3DObjectBase& implant, COLORREF color) override { Fake(implant).solid = color | 0xFF000000u; }
  void SetPosition(C3DObjectBase& implant, const C3DVectorD& p) override { Fake(implant).position = p; }
  void SetAxes(C3DObjectBase& implant, const C3DVectorD& m, const C3DVectorD& s) override {
    Fake(implant).main = m;
    Fake(implant).sub = s;
  }
  bool IsCustomImplant(const C3DObjectBase& implant) override { return dynamic_cast<const CFakeImplant&>(implant).custom; }
  std::wstring GetModelName(const C3DObjectBase& implant) override { return dynamic_cast<const CFakeImplant&>(implant).model; }
  // Notes what the dialog was given and answers as scripted. The choice of a model and the OK or
  // Cancel result are set independently of each other.
  bool RunImplantDialog(CSellanDoc& doc, const C3DVectorD& m, const C3DVectorD&, const C3DVectorD&,
                        C3DObjectBase* pImplant, bool& bFavouritesChanged) override {
    dialogMain = m;
    dialogImplant = pImplant;
    bFavouritesChanged = favouritesChanged;
    if (dialogModel) {
      // Not deleted here: the raw pointer is handed over to the document's pending slot, and the
      // count of living implants checks that it is released.
      auto* p = new CFakeImplant(L"chosen");
      p->model = dialogModel;
      doc.m_implants.SetPendingObject(p);
    }
    return dialogOk;
  }
  std::vector<ImplantFavourite> LoadFavourites() override { return {}; }
  CCmdTarget* GetMainWindow() override { return &mainWindow; }

  // "both" is in the two maps to show which one wins. g1 is also in the XML list, so a placed g1
  // has a real model file; s1 and s2 are known to this map alone.
  std::map<std::wstring, std::wstring> custom{{L"c1", L"Custom 4x10"}, {L"both", L"Custom both"}};
  std::map<std::wstring, std::wstring> library{{L"s1", L"Std A"}, {L"s2", L"Std B"}, {L"both", L"Std both"}, {L"g1", L"A-11"}};
  std::vector<std::wstring> loads;
  int created = 0;
  bool dialogOk = false, favouritesChanged = false;
  // Null means that the dialog chooses no implant.
  const wchar_t* dialogModel = nullptr;
  C3DVectorD dialogMain;
  // For comparison with other pointers only. The copy it points to may already be deleted when the
  // dialog call is over, so it must not be dereferenced.
  C3DObjectBase* dialogImplant = nullptr;
  CMainWindow mainWindow;
};

// Records the hints, and the old implant's visibility when the hint 0 arrives.
class CHintView : public plat::ui::IDocumentView {
 public:
  virtual ~CHintView() = default;
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject*) override {
    hints.push_back(lHint);
    if (lHint == 0 && pWatched) watchedVisible.push_back(pWatched->IsVisible() != FALSE);
  }
  void OnDocumentAttached(CDocument*) override {}
  std::vector<LPARAM> hints;
  C3DObjectBase* pWatched = nullptr;
  std::vector<bool> watchedVisible;
};

// Adds a document with the faked placement, a recording view and an open log channel. Implants are
// counted from zero in SetUp and must be back at zero once the document is destroyed.
class ImplantPlacementTest : public ImplantDatabaseTest {
 protected:
  void SetUp() override {
    ImplantDatabaseTest::SetUp();
    orvtest::QtApplication<QCoreApplication>();
    // Opened just when no channel of that name exists, so one log file can serve several tests;
    // the logging test therefore reads from the file's current end.
    if (CSmartLog_::GetLogChannelId("Orvella") < 0)
      CSmartLog_::GetiLogFileAccessKey(orvtest::W(orvtest::MakeTempDir("implantlog") / "Orvella.log"), "Orvella", L"",
                                       false, true, false);
    g_implantsAlive = 0;
    doc = std::make_unique<CSellanDoc>();
    auto placement = std::make_unique<CFakePlacement>();
    // Taken before the move, since the document owns the placement afterwards. The pointer is
    // valid as long as the document keeps it.
    fake = placement.get();
    doc->SetImplantPlacement(std::move(placement));
    doc->AddView(&view);
    // Set on the class, not on the document, so it outlasts the document and has to be cleared in
    // TearDown.
    CSellanDoc::SetImplantDatabasePath(List());
  }
  void TearDown() override {
    // Destroyed by hand first: view is declared after doc, so the implicit order would destroy the
    // view while the document still refers to it. It also has to be gone before the count is
    // checked.
    doc.reset();
    EXPECT_EQ(g_implantsAlive, 0);
    CSellanDoc::SetImplantDatabasePath(L"");
    ImplantDatabaseTest::TearDown();
  }
  // A placed implant of the model, selected, with a user comment.
  CFakeImplant* Existing(const wchar_t* model) {
    auto* p = new CFakeImplant(L"old");
    p->model = model;
    p->szComments = L"my label";
    doc->m_implants.AddObject(p, TRUE, FALSE);
    // The selection decides which implant a placement replaces, hides or copies for the dialog.
    doc->m_implants.SetSelection(p, FALSE);
    view.pWatched = p;
    return p;
  }
  // Uses EXPECT because the ASSERT macros need a function returning void. Callers check for null,
  // which is returned when the document is empty.
  CFakeImplant* Only() {
    EXPECT_EQ(doc->m_implants.GetCount(), 1u);
    return doc->m_implants.IsEmpty() ? nullptr : &Fake(*doc->m_implants.GetObjects().front());
  }
  // The default axis already points down and is applied as given. Passing the address of uid
  // selects the placement by identifier; a null pointer opens the dialog.
  void Place(const std::wstring& uid, const C3DVectorD& main = {0, 0, -1}) {
    doc->SetImplantAt(main, {1, 0, 0}, {10, 20, 30}, &uid);
  }

  std::unique_ptr<CSellanDoc> doc;
  CFakePlacement* fake = nullptr;
  CHintView view;
};

TEST_F(ImplantPlacementTest, NewImplantFromEitherDatabase) {
  Place(L"g1", {0.6, 0, 0.8});
  CFakeImplant* placed = Only();
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->model, L"A-11");
  EXPECT_EQ(placed->szComments, L"A-11");
  EXPECT_EQ(placed->position, C3DVectorD(10, 20, 30));
  // The main axis has z = 0.8, above zero, so its three components change sign; the sub axis stays
  // as given.
  EXPECT_EQ(placed->main, C3DVectorD(-0.6, -0, -0.8));
  EXPECT_EQ(placed->sub, C3DVectorD(1, 0, 0));
  EXPECT_EQ(placed->solid, 0x654321u);  // a library implant keeps the template's colours
  EXPECT_EQ(placed->GetRenderingMethod(), 0);
  EXPECT_FALSE(placed->IsSelected());
  // The model file the implant finds for the rendering engine, in the folder tree.
  EXPECT_EQ(CSellanDoc::FindImplantModelFile(L"g1"),
            plat::FromUtf8((root / "models/Acme/Bone Level/Narrow/a11.stl").string()));
  // No hint 0 here, because no implant was selected that had to be hidden first.
  EXPECT_EQ(view.hints, (std::vector<LPARAM>{0x800088, 0x8000}));
  EXPECT_EQ(doc->m_implants.GetPendingObject(), nullptr);
  EXPECT_TRUE(doc->IsModified());

  // A custom identifier never reaches the standard list, even when it lists it too.
  doc->m_implants.RemoveAll();
  fake->loads.clear();
  Place(L"both");
  // A single entry proves that the standard list was not tried before or after the custom one.
  EXPECT_EQ(fake->loads, std::vector<std::wstring>{L"custom custom.xml both"});
  placed = Only();
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->solid, 0xFF123456u);  // its own colour, opaque
  fake->loads.clear();
  doc->m_implants.RemoveAll();
  Place(L"s1");
  EXPECT_EQ(fake->loads, std::vector<std::wstring>{L"library " + List() + L" s1"});
}

// The turn depends on the sign of z alone: 0.8 negates the whole vector, -0.8 leaves it, and so
// does exactly 0. The -0 components compare equal to 0.
TEST_F(ImplantPlacementTest, MainAxisPointingUpIsTurned) {
  const struct {
    C3DVectorD given, applied;
  } kAxes[] = {{{0, 0.6, 0.8}, {-0, -0.6, -0.8}}, {{0, 0.6, -0.8}, {0, 0.6, -0.8}}, {{1, 0, 0}, {1, 0, 0}}};
  for (const auto& a : kAxes) {
    doc->m_implants.RemoveAll();
    Place(L"s1", a.given);
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->main, a.applied) << a.given.z;
  }
  // The dialog gets the axes as given.
  doc->SetImplantAt({0, 0.6, 0.8}, {1, 0, 0}, {0, 0, 0}, nullptr);
  EXPECT_EQ(fake->dialogMain, C3DVectorD(0, 0.6, 0.8));
}

// Starts from a selected "Std A" labelled by the user. s1 is the same model, so the label
// survives; s2 is "Std B", so the model name takes its place.
TEST_F(ImplantPlacementTest, ReplacingKeepsTheCommentOfTheSameModel) {
  const struct {
    const wchar_t* uid;
    const wchar_t* comment;
  } kCases[] = {{L"s1", L"my label"}, {L"s2", L"Std B"}};
  for (const auto& c : kCases) {
    doc->m_implants.RemoveAll();
    Existing(L"Std A");
    Place(c.uid);
    CFakeImplant* placed = Only();
    ASSERT_NE(placed, nullptr);
    // The replacement is a new object, not the old one edited in place.
    EXPECT_NE(placed->uid, L"old");
    EXPECT_EQ(placed->szComments, c.comment) << c.uid;
    EXPECT_TRUE(placed->IsVisible());
  }
  EXPECT_EQ(g_implantsAlive, 1);  // the replaced implants are gone
}

// The look-up runs with the selected implant hidden, and its failure has to undo that. The same
// object must come back, visible and with its comment.
TEST_F(ImplantPlacementTest, UnknownIdentifierHidesThenShowsTheSelectedImplant) {
  CFakeImplant* old = Existing(L"Std A");
  const std::wstring before = old->szComments;
  Place(L"nowhere");
  // One hint 0 arrived, and the old implant was invisible at that moment.
  EXPECT_EQ(view.watchedVisible, std::vector<bool>{false});
  ASSERT_EQ(Only(), old);
  EXPECT_TRUE(old->IsVisible());
  EXPECT_EQ(old->szComments, before);
  EXPECT_EQ(view.hints, (std::vector<LPARAM>{0, 0x8000}));
  EXPECT_EQ(g_implantsAlive, 1);  // the copy made while it was hidden is gone
}

TEST_F(ImplantPlacementTest, DialogOutcomes) {
  // Cancelled: the selected implant is shown again and the copy handed to the dialog is deleted.
  CFakeImplant* old = Existing(L"Std A");
  fake->favouritesChanged = true;
  doc->SetImplantAt({0, 0, 1}, {1, 0, 0}, {1, 2, 3}, nullptr);
  ASSERT_NE(fake->dialogImplant, nullptr);
  // The dialog works on a copy, so cancelling cannot alter the placed implant.
  EXPECT_NE(fake->dialogImplant, old);
  EXPECT_EQ(Only(), old);
  EXPECT_TRUE(old->IsVisible());
  EXPECT_EQ(g_implantsAlive, 1);
  // The message to the main window travels through the event queue, so the queue is run before the
  // posts are counted.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(fake->mainWindow.posts.size(), 1u);
  EXPECT_EQ(fake->mainWindow.posts[0].message, WMU_UPDATE_GALLERY);
  EXPECT_EQ(fake->mainWindow.posts[0].wParam, reinterpret_cast<WPARAM>(doc.get()));
  EXPECT_EQ(fake->mainWindow.posts[0].lParam, 33643);

  // OK with another model chosen: it replaces the selected implant and takes its model name.
  fake->favouritesChanged = false;
  fake->dialogOk = true;
  fake->dialogModel = L"Std B";
  // Selected again so that the second run has an implant to replace.
  doc->m_implants.SetSelection(old, FALSE);
  doc->SetImplantAt({0, 0, 1}, {1, 0, 0}, {1, 2, 3}, nullptr);
  CFakeImplant* placed = Only();
  ASSERT_NE(placed, nullptr);
  // The object the dialog left in the pending slot is itself placed, not a further copy of it.
  EXPECT_EQ(placed->uid, L"chosen");
  EXPECT_EQ(placed->szComments, L"Std B");
  EXPECT_EQ(g_implantsAlive, 1);

  // OK without any implant selected or chosen: nothing is added.
  doc->m_implants.RemoveAll();
  // dialogOk is still true from the step before, so this is OK with nothing chosen.
  fake->dialogModel = nullptr;
  doc->SetImplantAt({0, 0, 1}, {1, 0, 0}, {1, 2, 3}, nullptr);
  EXPECT_EQ(fake->dialogImplant, nullptr);
  EXPECT_TRUE(doc->m_implants.IsEmpty());
  EXPECT_EQ(view.hints.back(), 0x8000);
}

// Each step a placement logs stands one level inside the placement's scope, and the thread's depth
// is where it was once the placement is over, with an identifier and through the dialog.
TEST_F(ImplantPlacementTest, StepsAreLoggedInsideThePlacementsScope) {
  const int channel = CSmartLog_::GetLogChannelId("Orvella");
  ASSERT_GE(channel, 0);
  const std::string file = orvtest::Narrow(CSmartLog_::GetFilePath(channel));
  // Remembers the end of the file, so lines of earlier tests are not searched.
  const std::size_t from = orvtest::ReadFile(file).size();
  { CSmartLog_ probe(channel, L"IP01| Before()"); }
  Place(L"g1");
  doc->SetImplantAt({0, 0, 1}, {1, 0, 0}, {1, 2, 3}, nullptr);
  { CSmartLog_ probe(channel, L"IP02| After()"); }
  const std::string text = orvtest::ReadFile(file).substr(from);
  // The indentation of the next line that holds the text; the search goes on after that line.
  std::size_t at = 0;
  // Returns how far the text stands behind the second bar of its line, or -1 if it is missing.
  // With the bar in column 20 and the text in column 26 the result is 4. Because the search moves
  // on, the lines must be asked for in the order they were logged.
  const auto indent = [&](const std::string& what) -> long {
    const std::size_t pos = text.find(what, at);
    if (pos == std::string::npos) return -1;
    // On the first line rfind gives npos, and adding 1 wraps to 0, the start of the text.
    const std::size_t start = text.rfind('\n', pos) + 1;
    const std::size_t bar = text.find('|', text.find('|', start) + 1);
    at = text.find('\n', pos);
    return static_cast<long>(pos - bar - 2);
  };
  const long base = indent("Before() {");
  ASSERT_GE(base, 0) << text;
  const struct {
    const char* line;
    long level;
  } kExpected[] = {{"CSellanDoc::SetImplantAt(", 0},
                   {"Creating implant from UID...", 1},
                   {"Searching for implant in standard implant database", 1},
                   {"Implant created successfully", 1},
                   {"Implant created or modified", 1},
                   {"} // CSellanDoc::SetImplantAt", 0},
                   {"CSellanDoc::SetImplantAt(", 0},
                   {"Showing implant selection dialog", 1},
                   {"} // CSellanDoc::SetImplantAt", 0},
                   {"After() {", 0}};
  // One level is four columns. A scope that failed to restore the depth would push "After() {" to
  // base + 4 or beyond.
  for (const auto& e : kExpected) EXPECT_EQ(indent(e.line), base + 4 * e.level) << e.line << "\n" << text;
}

}  // namespace doc_implant
