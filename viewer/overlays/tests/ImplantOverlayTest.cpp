// The implant overlay as an object: dimensions and labels, library and custom entries, the
// OBJECT_3D element (checked with xmllint and iconv), the property grid, the context menu and the
// tool settings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "crypto/Crypto.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/shell/FeatureSet.h"

namespace implant_overlay_test {

using V = C3DVectorD;
// The floor for stored dimensions. It is small enough to print as 0.00 in labels and 0.000 in the
// property grid, so the tests compare stored values with kMin and shown texts with zero.
constexpr double kMin = CImplantOverlay::kMinimumDimension;

// Gives the tests a finished custom implant. The checks in here don't stop the test, so a refused
// dimension set still returns an object. Clearing the comments first matters because the label
// puts them before the model name C-1.
std::unique_ptr<CImplantOverlay> Custom(double upperDiameter, double lowerDiameter, double upperLength,
                                        double lowerLength) {
  auto implant = std::make_unique<CImplantOverlay>();
  implant->szComments.clear();  // labelled by the model name
  EXPECT_TRUE(implant->SetCustomManufacturer(upperDiameter, lowerDiameter, upperLength, lowerLength, L"C-1",
                                             L"own"));
  // Turns the generated STL text into facets and derives extent and handle size from it. Without
  // this call the facet counts and handle lengths checked later would not be there.
  implant->LoadModelMesh();
  return implant;
}

// A library file with two manufacturers; the entry of the second holds every element.
std::wstring LibraryText(const std::wstring& enossalDiameter, const std::wstring& fileName = L"a11.stl") {
  // The identifiers 'G1' and 'g1' differ only in case, which lets a test prove that lookup is
  // case-sensitive. SubAxis has just two components on purpose, and the first manufacturer forces
  // the reader to look beyond the first branch.
  return L"<?xml version='1.0' encoding='UTF-8'?>\n<ImplantDataList>"
         L"<Manufacturer Company='First'><System Name='S'><ProductLine Type='P'>"
         L"<ProductNumber GUID='g0' No.='X-0'><FileName>x.stl</FileName></ProductNumber>"
         L"</ProductLine></System></Manufacturer>"
         L"<Manufacturer Company='Acme'><System Name='Bone Level'><ProductLine Type='Narrow'>"
         L"<ProductNumber GUID='G1' No.='A-10'><FileName>a10.stl</FileName></ProductNumber>"
         L"<ProductNumber GUID='g1' No.='A-11'><ImplantDescription>short</ImplantDescription>"
         L"<EnossalLength>10</EnossalLength><EnossalDiameter>" + enossalDiameter +
         L"</EnossalDiameter><PlatformDiameter>4.5</PlatformDiameter><Color>ff8040</Color>"
         L"<MainAxis>0,0,1</MainAxis><SubAxis>1,0</SubAxis><ProductLineDescription>line</ProductLineDescription>"
         L"<Abutment>abut</Abutment><FileName>" + fileName + L"</FileName></ProductNumber>"
         L"</ProductLine></System></Manufacturer></ImplantDataList>";
}

// Follows four input dimensions through clamping, the label, the generated STL text and the mesh.
// It then checks how the mesh sets the handle and what happens when the mesh cannot be built.
TEST(ImplantOverlay, ParametricDimensionsAndLabels) {
  // Columns a and b are the upper and lower diameters, c and d the upper and lower lengths as
  // passed in; the next two are the lengths expected after storing. The first row differs by
  // 0.0000005 between diameters and must still count as one diameter in the label.
  const struct {
    double a, b, c, d;
    // A single zero length stays 0, so an implant may consist of one section. Only when both are
    // zero do both rise to kMin, as in the row 4, 4, 0, 0. A negative length rises to kMin even
    // beside a positive one: 2 and -3 become 2 and kMin.
    double upperLength, lowerLength;
    const wchar_t* label;
  } cases[] = {
      {4, 4.0000005, 2, 8, 2, 8, L"C-1\r\nL:10.00 x D:4.00 mm"},
      {4, 3.5, 2, 8, 2, 8, L"C-1\r\nL:10.00 x D:4.00 x 3.50 mm"},
      {4, 3, 0, 10, 0, 10, L"C-1\r\nL:10.00 x D:4.00 x 3.00 mm"},
      {4, 3, 10, 0, 10, 0, L"C-1\r\nL:10.00 x D:4.00 x 3.00 mm"},
      {4, 4, 0, 0, kMin, kMin, L"C-1\r\nL:0.00 x D:4.00 mm"},
      {0, -1, 2, -3, 2, kMin, L"C-1\r\nL:2.00 x D:0.00 mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
    auto implant = Custom(c.a, c.b, c.c, c.d);
    EXPECT_EQ(implant->m_fmmEnossalLengthUpper, c.upperLength);
    EXPECT_EQ(implant->m_fmmEnossalLengthLower, c.lowerLength);
    // Diameters have no zero exception: 0 and -1 both become kMin, which is why that row's label
    // shows a single D:0.00. The platform diameter follows the upper diameter.
    EXPECT_EQ(implant->m_fmmEnossalDiameterUpper, std::max(c.a, kMin));
    EXPECT_EQ(implant->m_fmmPlatformDiameter, std::max(c.a, kMin));
    EXPECT_EQ(implant->m_fmmEnossalDiameterLower, std::max(c.b, kMin));
    EXPECT_EQ(implant->GetLabelText(), c.label);
    EXPECT_EQ(implant->GetComments(), c.label);
    EXPECT_EQ(implant->m_bCustom, 1);
    // The generator runs with 20 segments and yields six facets for each, 20 * 6 = 120. The count
    // holds for rows with a zero length too, so flat sections are not dropped.
    EXPECT_EQ(implant->m_implant.Facets().size(), 120u);
    // The generator takes radii, hence the halves, and the comparison is on the whole text. Any
    // change in number formatting or facet order in the stored STL shows up here.
    EXPECT_EQ(implant->m_strRawSTLData,
              BuildParametricImplantSTL(implant->m_fmmEnossalDiameterUpper / 2,
                                        implant->m_fmmEnossalDiameterLower / 2, c.upperLength, c.lowerLength, 20));
  }
  // The comments name the implant before the model name.
  auto named = Custom(4, 4, 0, 10);
  // Set after the mesh was built: the label is put together from the current comments when asked
  // for, so no reload is needed. The comments replace C-1 in the first line and leave the
  // dimension line alone.
  named->szComments = L"Left 36";
  EXPECT_EQ(named->GetLabelText(), L"Left 36\r\nL:10.00 x D:4.00 mm");
  EXPECT_EQ(named->m_strManufacturer, L"Halvex");
  EXPECT_EQ(named->m_strProductLine, L"Custom");
  // 36 characters is the length of a GUID text without braces: 32 hex digits and four hyphens.
  EXPECT_EQ(named->m_strModelUID.size(), 36u);
  // The mesh sizes the handle: R = sqrt(5^2 + 2^2), -2R..2R, radius 2R / 50.
  const double r = std::sqrt(29.0);
  EXPECT_NEAR(named->GetHandleLength(), 4 * r, 1e-6);
  EXPECT_NEAR(named->GetHandleRadius(), 2 * r / 50, 1e-6);
  double radius = 0, lowest = 0, highest = 0;
  // The extent is measured from the middle of the model: the sections 0 and 10 give -5..5, not
  // 0..10. The zero start values make sure the three results really come from this call.
  named->GetModelExtent(radius, lowest, highest);
  EXPECT_NEAR(radius, 2, 1e-6);
  EXPECT_NEAR(lowest, -5, 1e-6);
  EXPECT_NEAR(highest, 5, 1e-6);

  // A model whose axes the solid refuses leaves the mesh, bounds and handle as they were.
  const struct {
    const char* name;
    // Two ways in which a pair of axes fails to define an orientation: a zero vector has no
    // direction, and (2, 0, 0) is only a multiple of (1, 0, 0).
    C3DVectorD main, sub;
  } refused[] = {{"no main axis", V(0, 0, 0), V(0, 1, 0)}, {"parallel axes", V(1, 0, 0), V(2, 0, 0)}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // A clearly different model, four segments and a total length of 2. If the refused load
    // replaced anything, the facet count would leave 120 and the highest point would fall from 5.
    named->m_strRawSTLData = BuildParametricImplantSTL(1, 1, 0, 2, 4);
    named->m_v3DdSTLMainAxis = c.main;
    named->m_v3DdSTLSubAxis = c.sub;
    named->LoadModelMesh();
    EXPECT_EQ(named->m_implant.Facets().size(), 120u);
    EXPECT_NEAR(named->GetHandleLength(), 4 * r, 1e-6);
    named->GetModelExtent(radius, lowest, highest);
    EXPECT_NEAR(highest, 5, 1e-6);
  }
}

// Reads entries from both kinds of database text and checks which element ends up in which field.
// Only the entries are read here; no mesh is loaded.
TEST(ImplantOverlay, LibraryAndCustomEntries) {
  // A diameter of 0 in the library is accepted and raised to kMin, like a custom one, instead of
  // making the entry fail.
  struct {
    const wchar_t* diameter;
    double stored;
    const wchar_t* label;
  } const cases[] = {{L"4.1", 4.1, L"A-11\r\nL:10.00 x D:4.10 mm"}, {L"0", kMin, L"A-11\r\nL:10.00 x D:0.00 mm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diameter);
    // A new object for every row, so that no value read for the previous diameter can satisfy the
    // checks.
    CImplantOverlay implant;
    implant.szComments.clear();
    ASSERT_TRUE(implant.ReadLibraryEntry(LibraryText(c.diameter), L"g1"));
    // A library entry has one enossal diameter, and it fills both the upper and the lower field.
    // That is why the label shows a single D value.
    EXPECT_EQ(implant.m_fmmEnossalDiameterUpper, c.stored);
    EXPECT_EQ(implant.m_fmmEnossalDiameterLower, c.stored);
    EXPECT_EQ(implant.GetLabelText(), c.label);
    EXPECT_EQ(implant.m_bCustom, 0);
    EXPECT_EQ(implant.m_strManufacturer, L"Acme");
    EXPECT_EQ(implant.m_strSystemType, L"Bone Level");
    EXPECT_EQ(implant.m_strProductLine, L"Narrow");
    EXPECT_EQ(implant.m_strModelName, L"A-11");
    EXPECT_EQ(implant.m_strModelUID, L"g1");
    EXPECT_EQ(implant.m_strFileName, L"a11.stl");
    EXPECT_EQ(implant.m_fmmPlatformDiameter, 4.5);
    // The single enossal length of a library entry goes to the lower section and the upper one is
    // 0. The total of 10 in the label is therefore 0 + 10.
    EXPECT_EQ(implant.m_fmmEnossalLengthLower, 10);
    EXPECT_EQ(implant.m_fmmEnossalLengthUpper, 0);
    // The library colour text is hexadecimal and keeps its digit order: ff8040 becomes 0xFF8040.
    // The custom entry below writes its colours as decimal numbers.
    EXPECT_EQ(implant.GetLineColor(), 0xFF8040u);
    EXPECT_EQ(implant.m_v3DdSTLMainAxis, V(0, 0, 1));
    // The text was "1,0"; the missing third component is read as 0.
    EXPECT_EQ(implant.m_v3DdSTLSubAxis, V(1, 0, 0));
    EXPECT_EQ(implant.m_strModelDescription, L"short");
    EXPECT_EQ(implant.m_strProductLineDescription, L"line");
    EXPECT_EQ(implant.m_strAbutment, L"abut");
  }
  CImplantOverlay implant;
  // Empty text and an identifier that no entry carries both give a plain false.
  EXPECT_FALSE(implant.ReadLibraryEntry(L"", L"g1"));
  EXPECT_FALSE(implant.ReadLibraryEntry(LibraryText(L"4"), L"G2"));
  // The identifier is compared as exact text.
  ASSERT_TRUE(implant.ReadLibraryEntry(LibraryText(L"4"), L"G1"));
  EXPECT_EQ(implant.m_strModelName, L"A-10");
  // Without FileName a library entry fails.
  const std::wstring noFile = L"<ImplantDataList><Manufacturer Company='M'><System Name='S'><ProductLine Type='P'>"
                              L"<ProductNumber GUID='n' No.='N'><EnossalDiameter>3</EnossalDiameter></ProductNumber>"
                              L"</ProductLine></System></Manufacturer></ImplantDataList>";
  // The entry is found and has a diameter, so the missing file name alone makes the read fail. A
  // library implant has no other source for its shape.
  EXPECT_FALSE(implant.ReadLibraryEntry(noFile, L"n"));

  // A custom database entry of the second manufacturer, with its own handle.
  const std::wstring custom =
      L"<ImplantDataList><Manufacturer Company='One'><System Name='Custom'><ProductLine Type='Custom'>"
      L"<ProductNumber GUID='c0' No.='Z'><mmDiameter>3</mmDiameter></ProductNumber></ProductLine></System></Manufacturer>"
      L"<Manufacturer Company='Two'><System Name='Custom'><ProductLine Type='Custom'>"
      L"<ProductNumber GUID='c1' No.='Mine'><mmDiameter>4</mmDiameter><mmDiameterLower>3</mmDiameterLower>"
      L"<mmHeight>12</mmHeight><mmHeightUpper>2</mmHeightUpper><mmHeightLower>10</mmHeightLower>"
      L"<crColor>255</crColor><crHandle>65280</crHandle><mmHandleRadius>0.25</mmHandleRadius>"
      L"<mmHandleLength>40</mmHandleLength><ImplantDescription>mine</ImplantDescription></ProductNumber>"
      L"</ProductLine></System></Manufacturer></ImplantDataList>";
  CImplantOverlay own;
  // The entry sits under the second manufacturer while both use the same system and product line
  // names, so a search that stopped at the first Custom branch would miss c1.
  ASSERT_TRUE(own.ReadParametricEntry(custom, L"c1"));
  EXPECT_EQ(own.m_strManufacturer, L"Two");
  EXPECT_EQ(own.m_strModelName, L"Mine");
  EXPECT_EQ(own.m_bCustom, 1);
  EXPECT_EQ(own.m_fmmEnossalDiameterUpper, 4);
  EXPECT_EQ(own.m_fmmEnossalDiameterLower, 3);
  EXPECT_EQ(own.m_fmmEnossalLengthUpper, 2);
  EXPECT_EQ(own.m_fmmEnossalLengthLower, 10);
  // Decimal values: 255 is 0x0000FF and 65280 is 0x00FF00.
  EXPECT_EQ(own.GetLineColor(), 255u);
  EXPECT_EQ(own.GetPointColor(), 65280u);
  // The top byte is set although 65280 has none. GetPointColor gives the colour without it, so
  // code that compares handle colours must know which of the two forms it holds.
  EXPECT_EQ(own.m_implant.GetHandleColor() >> 24, 0xFFu);
  // The entry brings its own handle size, which is taken as it stands; a size derived from the
  // mesh would depend on the dimensions instead.
  EXPECT_EQ(own.GetHandleRadius(), 0.25);
  EXPECT_EQ(own.GetHandleLength(), 40);
  // In a custom entry ImplantDescription fills the product line description, whereas the library
  // entry above puts the same element into the model description.
  EXPECT_EQ(own.m_strProductLineDescription, L"mine");
  EXPECT_TRUE(own.m_strFileName.empty());
}

// Base for tests that need model files on disk. The registry guard is a member, so it exists
// before SetUp writes the pass phrase and lasts until after TearDown.
class ImplantFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same phrase is given to the cipher that writes the test model, so the overlay can
    // decipher that file.
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kDataPassPhraseValue, L"test key");
    m_root = orvtest::MakeTempDir("implants");
    ViewerGlobals().strImplantDataFolder = m_root.wstring();
  }
  void TearDown() override {
    // Both the data folder and the database path live outside the fixture and would otherwise
    // carry over into later tests of the same process.
    ViewerGlobals().strImplantDataFolder.clear();
    CSellanDoc::SetImplantDatabasePath(L"");
  }

  orvtest::ScopedRegistry m_registry;
  std::filesystem::path m_root;
};

// A text file for xmllint (UTF-8) and the result of running a reference on it.
int CheckWith(const std::string& command, const std::filesystem::path& file, std::string* output = nullptr) {
  // Error output is joined to the normal output so that a failing check can print the tool's own
  // message. The result is compared with 0 by the callers.
  return orvtest::RunCommand(command + " " + orvtest::Quote(file) + " 2>&1", output);
}

// Compares two implants field by field, including the uid and the raw STL text. Doubles are
// compared exactly, so callers must use values that survive being written as text. Selection is
// left out and has to be checked separately.
void ExpectSameImplant(const CImplantOverlay& a, const CImplantOverlay& b) {
  EXPECT_EQ(a.uid, b.uid);
  EXPECT_EQ(a.m_strManufacturer, b.m_strManufacturer);
  EXPECT_EQ(a.m_strSystemType, b.m_strSystemType);
  EXPECT_EQ(a.m_strProductLine, b.m_strProductLine);
  EXPECT_EQ(a.m_strModelName, b.m_strModelName);
  EXPECT_EQ(a.m_strFileName, b.m_strFileName);
  EXPECT_EQ(a.m_strModelUID, b.m_strModelUID);
  EXPECT_EQ(a.m_strLabel, b.m_strLabel);
  EXPECT_EQ(a.m_strProductLineDescription, b.m_strProductLineDescription);
  EXPECT_EQ(a.m_strModelDescription, b.m_strModelDescription);
  EXPECT_EQ(a.m_strAbutment, b.m_strAbutment);
  EXPECT_EQ(a.szComments, b.szComments);
  EXPECT_EQ(a.m_fmmPlatformDiameter, b.m_fmmPlatformDiameter);
  EXPECT_EQ(a.m_fmmEnossalDiameterUpper, b.m_fmmEnossalDiameterUpper);
  EXPECT_EQ(a.m_fmmEnossalDiameterLower, b.m_fmmEnossalDiameterLower);
  EXPECT_EQ(a.m_fmmEnossalLengthUpper, b.m_fmmEnossalLengthUpper);
  EXPECT_EQ(a.m_fmmEnossalLengthLower, b.m_fmmEnossalLengthLower);
  EXPECT_EQ(a.m_v3DdSTLMainAxis, b.m_v3DdSTLMainAxis);
  EXPECT_EQ(a.m_v3DdSTLSubAxis, b.m_v3DdSTLSubAxis);
  EXPECT_EQ(a.m_implant.GetImplantColor(), b.m_implant.GetImplantColor());
  EXPECT_EQ(a.m_implant.GetHandleColor(), b.m_implant.GetHandleColor());
  EXPECT_EQ(a.m_byteOpacityCS, b.m_byteOpacityCS);
  EXPECT_EQ(a.m_byteOpacity3D, b.m_byteOpacity3D);
  EXPECT_EQ(a.GetHandleLength(), b.GetHandleLength());
  EXPECT_EQ(a.GetHandleRadius(), b.GetHandleRadius());
  EXPECT_EQ(a.m_lstTextBoxUID, b.m_lstTextBoxUID);
  EXPECT_EQ(a.m_bCustom, b.m_bCustom);
  EXPECT_EQ(a.m_implant.v3dtfPosition, b.m_implant.v3dtfPosition);
  EXPECT_EQ(a.m_implant.v3dtfMainDirection, b.m_implant.v3dtfMainDirection);
  EXPECT_EQ(a.m_implant.v3dtfSubDirection, b.m_implant.v3dtfSubDirection);
  EXPECT_EQ(a.IsVisible(), b.IsVisible());
  EXPECT_EQ(a.IsLocked(), b.IsLocked());
  EXPECT_EQ(a.strVolumeState, b.strVolumeState);
  EXPECT_EQ(a.m_strRawSTLData, b.m_strRawSTLData);
  // Must be fatal, because the loop below indexes both facet lists with the size of the first. It
  // leaves only this function; the calling test goes on.
  ASSERT_EQ(a.m_implant.Facets().size(), b.m_implant.Facets().size());
  for (std::size_t i = 0; i < a.m_implant.Facets().size(); ++i)
    for (int v = 0; v < 3; ++v) EXPECT_EQ(a.m_implant.Facets()[i].vertex[v], b.m_implant.Facets()[i].vertex[v]);
}

// Writes a custom and a library implant as XML with model data, reads each back into an empty
// object and expects the same state. The copy constructor and the node for the rendering library
// are checked on the same custom implant.
TEST_F(ImplantFiles, ObjectElementRoundTripsWithModelData) {
  // A custom implant, dimensions exact in "%g".
  auto custom = Custom(4.5, 3.25, 2, 9.5);
  custom->MoveTo(10, 20.5, -3);
  custom->SetAxis(V(0, 0, -1), V(1, 0, 0));
  custom->SetLineColor(0x123456);
  custom->SetHandleColor(0x00FF00);
  // Replaces the length derived from the mesh. That one contains a square root and would lose
  // digits in "%g", which keeps six, so the exact comparison after reading would fail.
  custom->SetHandleLength(30);
  custom->SetHandleRadius(0.75);
  custom->m_byteOpacityCS = 200;
  custom->m_byteOpacity3D = 17;
  // A character outside ASCII here and markup characters in the comments below: the round trip
  // fails if either encoding or escaping goes wrong.
  custom->m_strLabel = L"label \u65E5";
  custom->szComments = L"Left <36> & co";
  custom->m_lstTextBoxUID = {L"t-1", L"t-2"};
  custom->strVolumeState = L"<InternalState><a value=\"1\"/></InternalState>";
  custom->SetVisible(FALSE);

  // A library implant whose model file is enciphered with the test key.
  const std::string plainModel = BuildParametricImplantSTL(2, 1.5, 3, 8, 12);
  // The folders repeat the manufacturer, system and product line of entry g1. A changed name in
  // LibraryText has to be changed here as well.
  const auto modelFolder = m_root / "Acme" / "Bone Level" / "Narrow";
  std::filesystem::create_directories(modelFolder);
  std::ofstream(m_root / "plain.stl", std::ios::binary) << plainModel;
  MFC::CCrypto cipher("test key");
  // The entry names a11.stl, but the enciphered file carries the extension .dat under the same
  // base name.
  ASSERT_TRUE(cipher.EncryptFile((m_root / "plain.stl").wstring(), (modelFolder / "a11.dat").wstring()));
  const auto database = m_root / "ImplantDatabase.xml";
  std::ofstream(database) << plat::ToUtf8(LibraryText(L"4.1"));
  CSellanDoc::SetImplantDatabasePath(database.wstring());
  CImplantOverlay library;
  ASSERT_TRUE(library.LoadLibraryModel(database.wstring(), L"g1"));
  library.LoadModelMesh();
  // Equality with the plain text shows that the file was found and deciphered completely. These
  // checks are fatal since the library case below would be meaningless without its model.
  ASSERT_EQ(library.m_strRawSTLData, plainModel);
  // Twelve segments give 12 * 6 = 72 facets. The count differs from the 120 of a parametric mesh,
  // so a model rebuilt from dimensions could not pass for the one from the file.
  ASSERT_EQ(library.m_implant.Facets().size(), 72u);
  library.MoveTo(1, 2, 3);
  library.SetHandleLength(24);  // sizes exact in "%g"
  library.SetHandleRadius(0.25);

  const struct {
    const char* name;
    CImplantOverlay* implant;
    const wchar_t* dataType;
  } cases[] = {{"custom", custom.get(), L"datatype=\"STL\""}, {"library", &library, L"datatype=\"DAT\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The argument asks for the model data to be included. GetXML leaves it out, as the search for
    // strRawSTLData confirms.
    const std::wstring xml = c.implant->WriteObjectXML(true);
    EXPECT_NE(xml.find(c.dataType), std::wstring::npos);
    EXPECT_EQ(c.implant->GetXML().find(L"strRawSTLData"), std::wstring::npos);
    // Read without the library: the model comes from the element alone.
    CSellanDoc::SetImplantDatabasePath(L"");
    CImplantOverlay back;
    back.SetFromXML(xml);
    ExpectSameImplant(*c.implant, back);
    EXPECT_FALSE(back.IsSelected());
    // Puts the path back before the next case, because it was cleared for reading and is shared by
    // all overlays.
    CSellanDoc::SetImplantDatabasePath(database.wstring());

    ORVTEST_REQUIRE_PROGRAM("xmllint");
    const auto file = orvtest::MakeTempDir("object") / "object.xml";
    std::ofstream(file, std::ios::binary) << plat::ToUtf8(xml);
    std::string report;
    EXPECT_EQ(CheckWith("xmllint --noout", file, &report), 0) << report;
  }

  // The copy: a new uid, everything else the same.
  CImplantOverlay copy(*custom);
  EXPECT_NE(copy.uid, custom->uid);
  // The shared comparison includes the uid, so it is made equal after its difference has been
  // checked. What remains is then tested as a true copy.
  copy.uid = custom->uid;
  ExpectSameImplant(*custom, copy);

  // The solid's node for the rendering library: Shift_JIS node text with the identifier.
  custom->uid = L"imp-\u65E5";
  // Selection is what the node reports as handle mode: a selected implant gives eHandleMode the
  // value 1.
  custom->SetSelected(TRUE);
  const std::string node = custom->BuildLoadImplantNode().WriteXmlString();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: nothing may precede the declaration.
  EXPECT_EQ(node.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>", 0), 0u);
  // U+65E5 is the two bytes 93 FA in Shift_JIS. The text must already be in that encoding, in
  // agreement with the declaration.
  EXPECT_NE(node.find("strImplantId=\"imp-\x93\xFA\""), std::string::npos) << node;
  EXPECT_NE(node.find("<eHandleMode value=\"1\""), std::string::npos) << node;
  ORVTEST_REQUIRE_PROGRAM("iconv");
  const auto nodeFile = orvtest::MakeTempDir("node") / "implant.xml";
  std::ofstream(nodeFile, std::ios::binary) << node;
  std::string converted;
  EXPECT_EQ(CheckWith("iconv -f SHIFT_JIS -t UTF-8", nodeFile, &converted), 0) << converted;
  // The same character as UTF-8, E6 97 A5. Converting the file back shows that the bytes as a
  // whole are valid Shift_JIS, not just the identifier.
  EXPECT_NE(converted.find("imp-\xE6\x97\xA5"), std::string::npos) << converted;
}

// Reads an element that carries no model data and whose flags are spelled in lower case, so both
// the flag rules and the rebuilding of the mesh are covered.
TEST(ImplantOverlay, ObjectElementWithoutModelDataAndLenientFlags) {
  auto custom = Custom(4, 3, 1, 7);
  std::wstring xml = custom->GetXML();
  // The element as an older writer left it: flags in lower case.
  for (const auto& [from, to] : {std::pair<std::wstring, std::wstring>{L"<bVisible>TRUE", L"<bVisible>true"},
                                 {L"<bLocked>FALSE", L"<bLocked>true"}}) {
    const std::size_t at = xml.find(from);
    // Stops if the writer no longer spells the flag this way; otherwise the replacement would not
    // happen and the test would say nothing about lower case.
    ASSERT_NE(at, std::wstring::npos);
    xml.replace(at, from.size(), to);
  }
  CImplantOverlay back;
  back.SetFromXML(xml);
  // The two flags treat the same word differently: "true" in lower case leaves the implant visible
  // but does not lock it.
  EXPECT_TRUE(back.IsVisible());
  EXPECT_FALSE(back.IsLocked());
  // No model data and no file name: custom, the mesh rebuilt from the four dimensions.
  EXPECT_EQ(back.m_bCustom, 1);
  // The text is identical to the original's, since the same dimensions 4, 3, 1 and 7 go through
  // the same generator.
  EXPECT_EQ(back.m_strRawSTLData, custom->m_strRawSTLData);
  EXPECT_EQ(back.m_implant.Facets().size(), 120u);
  EXPECT_EQ(back.m_fmmEnossalLengthUpper, 1);
  EXPECT_EQ(back.m_fmmEnossalDiameterLower, 3);
}

// Sends two implants through the collection's series text. The reader has to create objects of the
// right class from that text alone.
TEST(ImplantOverlay, SeriesReaderCreatesImplantsByClassName) {
  auto custom = Custom(4, 3, 1, 7);
  auto second = Custom(5, 5, 0, 12);
  CImplantOverlayCollection written;
  // release() gives the pointer away, so from here on the test neither frees nor uses the implant.
  written.AddObject(custom.release(), TRUE, FALSE);
  written.AddObject(second.release(), TRUE, FALSE);
  const std::wstring series = written.GetSeriesXML();
  CImplantOverlayCollection read;
  read.SetSeriesFromXML(series);
  ASSERT_EQ(read.GetCount(), 2u);
  for (C3DObjectBase* object : read.GetObjects()) {
    // The collection hands out base pointers. A null result here would mean that the reader
    // created some other class, and the check is fatal because the pointer is used next.
    auto* implant = dynamic_cast<CImplantOverlay*>(object);
    ASSERT_NE(implant, nullptr);
    EXPECT_TRUE(implant->HasModelData());
    EXPECT_EQ(implant->m_implant.Facets().size(), 120u);
    // Without a document the feature set lacks implant planning: read locked.
    EXPECT_TRUE(implant->IsLocked());
  }
}

// Finds an item below the category by its resource identifier; null means that the grid does not
// have it, which several checks rely on.
CPropertyGridItem* Item(CPropertyGridItem& category, UINT id) { return category.FindItem(id); }

// Covers the grid in both directions: which items appear for custom, locked and library implants,
// and how an edited item changes the implant. Setting an item's value alone does nothing to the
// implant; the change handler has to be called with that item.
TEST(ImplantOverlay, PropertyGrid) {
  auto custom = Custom(4, 4, 2, 10);
  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0, L"Implant");
  custom->FillPropertyGrid(&category);
  for (UINT id : {IDS_PROP_IMPLANT_MODEL, IDS_PROP_IMPLANT_DESCRIPTION, IDS_PROP_IMPLANT_UPPER_DIAMETER,
                  IDS_PROP_IMPLANT_LOWER_DIAMETER, IDS_PROP_IMPLANT_UPPER_LENGTH, IDS_PROP_IMPLANT_LOWER_LENGTH,
                  IDS_PROP_IMPLANT_TOTAL_LENGTH, IDS_PROP_IMPLANT_HANDLE_COLOR, IDS_PROP_IMPLANT_OPACITY_3D}) {
    ASSERT_NE(Item(category, id), nullptr) << id;
    EXPECT_FALSE(Item(category, id)->GetReadOnly()) << id;
  }
  // These belong to library implants only; the end of the test finds them there as read-only
  // items.
  for (UINT id : {IDS_PROP_IMPLANT_PLATFORM_DIAMETER, IDS_PROP_IMPLANT_ENOSSAL_DIAMETER, IDS_PROP_IMPLANT_ENOSSAL_LENGTH})
    EXPECT_EQ(Item(category, id), nullptr) << id;
  EXPECT_EQ(Item(category, IDS_PROP_IMPLANT_TOTAL_LENGTH)->GetCaption(), L"Total Length [mm]");
  EXPECT_EQ(Item(category, IDS_PROP_IMPLANT_TOTAL_LENGTH)->GetValue(), L"12.000");

  // Total length split in the proportion of the two lengths, halves when they are equal.
  CPropertyGridItem* total = Item(category, IDS_PROP_IMPLANT_TOTAL_LENGTH);
  total->SetValue(L"18");
  custom->OnPropertyGridItemChanged(total);
  // From 2 and 10 to a total of 18: 18 * 2 / 12 = 3 and 18 * 10 / 12 = 15.
  EXPECT_DOUBLE_EQ(custom->m_fmmEnossalLengthUpper, 3);
  EXPECT_DOUBLE_EQ(custom->m_fmmEnossalLengthLower, 15);
  // The handler also refreshes the items that depend on the edited one, so the grid never shows
  // the old parts beside the new total.
  EXPECT_EQ(Item(category, IDS_PROP_IMPLANT_UPPER_LENGTH)->GetValue(), L"3.000");
  EXPECT_EQ(Item(category, IDS_PROP_IMPLANT_LOWER_LENGTH)->GetValue(), L"15.000");
  auto even = Custom(4, 4, 5, 5);
  CPropertyGridItem evenCategory(CPropertyGridItem::Kind::Category, 0, L"Implant");
  even->FillPropertyGrid(&evenCategory);
  Item(evenCategory, IDS_PROP_IMPLANT_TOTAL_LENGTH)->SetValue(L"18");
  even->OnPropertyGridItemChanged(Item(evenCategory, IDS_PROP_IMPLANT_TOTAL_LENGTH));
  EXPECT_EQ(even->m_fmmEnossalLengthUpper, 9);
  EXPECT_EQ(even->m_fmmEnossalLengthLower, 9);

  // A dimension edit rebuilds the mesh; the stored value is shown.
  CPropertyGridItem* upper = Item(category, IDS_PROP_IMPLANT_UPPER_DIAMETER);
  upper->SetValue(L"0");
  custom->OnPropertyGridItemChanged(upper);
  EXPECT_EQ(custom->m_fmmEnossalDiameterUpper, kMin);
  // The item was set to "0" and now shows the stored minimum in three decimals.
  EXPECT_EQ(upper->GetValue(), L"0.000");
  CPropertyGridItem* lowerLength = Item(category, IDS_PROP_IMPLANT_LOWER_LENGTH);
  // Reading stops at the comma, so the decimals are lost without an error. With the upper length
  // still 3 from the earlier edit, the total becomes 10.
  lowerLength->SetValue(L"7,5");  // read in the C locale: 7
  custom->OnPropertyGridItemChanged(lowerLength);
  EXPECT_EQ(custom->m_fmmEnossalLengthLower, 7);
  EXPECT_EQ(Item(category, IDS_PROP_IMPLANT_TOTAL_LENGTH)->GetValue(), L"10.000");
  EXPECT_EQ(custom->m_implant.Facets().size(), 120u);

  // Opacity percentages: stored as bytes, shown again as percent, clamped to 0..100.
  const struct {
    long percent;
    BYTE stored;
    long shown;
  } opacities[] = {{50, 127, 50}, {100, 255, 100}, {0, 0, 0}, {150, 255, 100}, {-5, 0, 0}, {33, 84, 33}};
  CPropertyGridItem* opacity = Item(category, IDS_PROP_IMPLANT_OPACITY_3D);
  CPropertyGridItem* opacityCS = Item(category, IDS_PROP_IMPLANT_OPACITY_CS);
  for (const auto& o : opacities) {
    SCOPED_TRACE(o.percent);
    opacity->SetNumber(o.percent);
    custom->OnPropertyGridItemChanged(opacity);
    EXPECT_EQ(custom->m_byteOpacity3D, o.stored);
    EXPECT_EQ(opacity->GetNumber(), o.shown);
    opacityCS->SetNumber(o.percent);
    custom->OnPropertyGridItemChanged(opacityCS);
    EXPECT_EQ(custom->m_byteOpacityCS, o.stored);
  }

  // A locked implant shows read-only items and ignores every edit.
  custom->SetLocked(TRUE);
  // A new category, because the read-only state is checked on items filled in after locking.
  CPropertyGridItem locked(CPropertyGridItem::Kind::Category, 0, L"Implant");
  custom->FillPropertyGrid(&locked);
  for (UINT id : {IDS_PROP_IMPLANT_MODEL, IDS_PROP_IMPLANT_TOTAL_LENGTH, IDS_PROP_COLOR, IDS_PROP_IMPLANT_HANDLE_RADIUS,
                  IDS_PROP_IMPLANT_OPACITY_CS})
    EXPECT_TRUE(Item(locked, id)->GetReadOnly()) << id;
  const double lengthBefore = custom->m_fmmEnossalLengthLower;
  // The item accepts the value even though it is read-only, so the refusal must come from the
  // change handler. This is what keeps a locked implant unchanged if a grid still sends an edit.
  Item(locked, IDS_PROP_IMPLANT_TOTAL_LENGTH)->SetValue(L"30");
  custom->OnPropertyGridItemChanged(Item(locked, IDS_PROP_IMPLANT_TOTAL_LENGTH));
  Item(locked, IDS_PROP_IMPLANT_MODEL)->SetValue(L"renamed");
  custom->OnPropertyGridItemChanged(Item(locked, IDS_PROP_IMPLANT_MODEL));
  Item(locked, IDS_PROP_COLOR)->SetColor(0x0000FF);
  custom->OnPropertyGridItemChanged(Item(locked, IDS_PROP_COLOR));
  EXPECT_EQ(custom->m_fmmEnossalLengthLower, lengthBefore);
  EXPECT_EQ(custom->m_strModelName, L"C-1");
  EXPECT_NE(custom->GetLineColor(), 0x0000FFu);

  // A library implant: the three read-only dimensions, no "Model".
  CImplantOverlay library;
  ASSERT_TRUE(library.ReadLibraryEntry(LibraryText(L"4.1"), L"g1"));
  CPropertyGridItem libraryCategory(CPropertyGridItem::Kind::Category, 0, L"Implant");
  library.FillPropertyGrid(&libraryCategory);
  EXPECT_EQ(Item(libraryCategory, IDS_PROP_IMPLANT_MODEL), nullptr);
  EXPECT_EQ(Item(libraryCategory, IDS_PROP_IMPLANT_UPPER_DIAMETER), nullptr);
  for (UINT id : {IDS_PROP_IMPLANT_PLATFORM_DIAMETER, IDS_PROP_IMPLANT_ENOSSAL_DIAMETER, IDS_PROP_IMPLANT_ENOSSAL_LENGTH}) {
    ASSERT_NE(Item(libraryCategory, id), nullptr) << id;
    EXPECT_TRUE(Item(libraryCategory, id)->GetReadOnly()) << id;
  }
  EXPECT_EQ(Item(libraryCategory, IDS_PROP_IMPLANT_ENOSSAL_DIAMETER)->GetValue(), L"4.100");
  // The handle items apply to library implants too.
  CPropertyGridItem* handleLength = Item(libraryCategory, IDS_PROP_IMPLANT_HANDLE_LENGTH);
  handleLength->SetValue(L"24");
  library.OnPropertyGridItemChanged(handleLength);
  // The handle reaches equally far to both sides of the centre: a length of 24 becomes -12..12.
  EXPECT_EQ(library.m_implant.m_handle.GetMaxMainAxis(), 12);
  EXPECT_EQ(library.m_implant.m_handle.GetMinMainAxis(), -12);
}

// Checks when the context menu offers the properties, and which handle and opacity settings pass
// through the registry and CopyFrom.
TEST(ImplantOverlay, ContextMenuAndToolSettings) {
  orvtest::ScopedRegistry registry;
  auto implant = Custom(4, 4, 0, 10);
  // Loads the menu anew on each call, since UpdateContextMenu changes the one it is given and a
  // removed command would stay missing. The plain null check is needed because fatal assertions
  // cannot be used in a function that returns a value.
  const auto hasProperties = [&](CImplantOverlay& object) {
    std::unique_ptr<CMenu> menu = CMenu::LoadMenu(IDR_OBJECT_CONTEXT_MENU);
    CMenu* sub = menu ? menu->GetSubMenu(object.GetContextMenuIndex()) : nullptr;
    EXPECT_NE(sub, nullptr);
    if (!sub) return false;
    object.UpdateContextMenu(sub);
    for (int i = 0; i < sub->GetMenuItemCount(); ++i)
      if (sub->GetMenuItemID(i) == ID_OBJECT_PROPERTIES) return true;
    return false;
  };
  SetEnabledFeatures(FEATURE_ALL);
  EXPECT_TRUE(hasProperties(*implant));
  implant->SetLocked(TRUE);
  EXPECT_FALSE(hasProperties(*implant));
  implant->SetLocked(FALSE);
  // Clears a single feature bit. The implant is unlocked again by now, so the missing feature
  // alone hides the command.
  SetEnabledFeatures(FEATURE_ALL & ~FEATURE_IMPLANT_PLANNING);
  EXPECT_FALSE(hasProperties(*implant));
  // The feature set is global and not tied to the implant, so it is put back for whatever runs
  // next.
  SetEnabledFeatures(FEATURE_ALL);

  // Without values the current settings stay.
  implant->SetHandleColor(0x102030);
  implant->SetHandleLength(33);
  implant->SetHandleRadius(0.4);
  // Unusual numbers are chosen so that a value reset by loading cannot match by chance.
  implant->m_byteOpacityCS = 11;
  implant->m_byteOpacity3D = 22;
  implant->LoadSettings(HKEY_CURRENT_USER, kImplantOverlayKey);
  EXPECT_EQ(implant->GetPointColor(), 0x102030u);
  EXPECT_DOUBLE_EQ(implant->GetHandleLength(), 33);
  EXPECT_DOUBLE_EQ(implant->GetHandleRadius(), 0.4);
  EXPECT_EQ(implant->m_byteOpacityCS, 11);
  EXPECT_EQ(implant->m_byteOpacity3D, 22);

  // Saved and loaded into another implant, the same values; nothing of the base.
  implant->SaveSettings(HKEY_CURRENT_USER, kImplantOverlayKey);
  CImplantOverlay other;
  other.LoadSettings(HKEY_CURRENT_USER, kImplantOverlayKey);
  EXPECT_EQ(other.GetPointColor(), 0x102030u);
  // Loading sets the top byte of the handle colour as well, as reading a custom database entry
  // does.
  EXPECT_EQ(other.m_implant.GetHandleColor() >> 24, 0xFFu);
  EXPECT_DOUBLE_EQ(other.GetHandleLength(), 33);
  EXPECT_DOUBLE_EQ(other.GetHandleRadius(), 0.4);
  EXPECT_EQ(other.m_byteOpacityCS, 11);
  EXPECT_EQ(other.m_byteOpacity3D, 22);
  // Still white: the implant colour is not among the saved tool settings.
  EXPECT_EQ(other.GetLineColor(), 0xFFFFFFu);
  // The tool settings reach a new implant through CopyFrom: never the implant colour.
  CImplantOverlay fresh;
  // Gives the target a colour that differs from the white of the source, so a copied implant
  // colour would be noticed.
  fresh.SetLineColor(0x0000FF);
  fresh.CopyFrom(&other);
  EXPECT_EQ(fresh.GetLineColor(), 0x0000FFu);
  EXPECT_EQ(fresh.GetPointColor(), 0x102030u);
  // Half of the copied length 33; the handle geometry itself is updated, not just a stored number.
  EXPECT_DOUBLE_EQ(fresh.m_implant.m_handle.GetMaxMainAxis(), 16.5);
  EXPECT_EQ(fresh.m_byteOpacity3D, 22);
  // A low byte of a larger opacity value.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kImplantOverlayKey, L"ucOpacityCS", 0x1234);
  fresh.LoadSettings(HKEY_CURRENT_USER, kImplantOverlayKey);
  // 0x1234 is cut to its low byte, 0x34, and not clamped to 255 as the percentages in the property
  // grid are.
  EXPECT_EQ(fresh.m_byteOpacityCS, 0x34);
}

// Checks where the dimension text format comes from and which formats are refused. A format from
// the registry is used for printing numbers, so it must hold exactly the conversions that the code
// supplies arguments for.
TEST(ImplantOverlay, TextboxFormatsFromTheRegistry) {
  orvtest::ScopedRegistry registry;
  auto custom = Custom(4, 3.5, 2, 10);
  auto single = Custom(4, 4, 2, 10);
  // The user's format goes before the machine's, and the built-in one is used when neither is
  // usable. The three arguments are total length, upper diameter and lower diameter: 2 + 10 = 12,
  // 4 and 3.5. An escaped percent sign is allowed, while %s, %n, a * width or a missing conversion
  // make the format unusable.
  const struct {
    const wchar_t* machine;
    const wchar_t* user;
    const wchar_t* expectedTwo;
  } cases[] = {
      {nullptr, nullptr, L"L:12.00mm\r\nD:4.00x3.50mm"},
      {L"%.1f/%.1f/%.1f", nullptr, L"12.0/4.0/3.5"},
      {L"%.1f/%.1f/%.1f", L"%g|%g|%g %%", L"12|4|3.5 %"},
      {nullptr, L"%s %.2f %.2f", L"L:12.00mm\r\nD:4.00x3.50mm"},   // not a float conversion
      {nullptr, L"%.2f %.2f", L"L:12.00mm\r\nD:4.00x3.50mm"},      // one conversion short
      {nullptr, L"%.2f %.2f %.2f %n", L"L:12.00mm\r\nD:4.00x3.50mm"},
      {nullptr, L"%*f %f %f", L"L:12.00mm\r\nD:4.00x3.50mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.user ? plat::ToUtf8(c.user) : "-"));
    // A registry scope for each row, so that a machine or user value of one row does not decide
    // the result of the next.
    orvtest::ScopedRegistry fresh;
    if (c.machine) orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, kImplantOverlayKey, L"strImplantTextboxFormat2", c.machine);
    if (c.user) orvtest::SetRegistryString(HKEY_CURRENT_USER, kImplantOverlayKey, L"strImplantTextboxFormat2", c.user);
    // The formats are shared by all implants and read only on request. Both existing objects
    // therefore use the new format at once, but a registry change without this call would have no
    // effect.
    CImplantOverlay::LoadTextboxFormats();
    EXPECT_EQ(custom->GetDimensionText(), c.expectedTwo);
    // Equal diameters use a format of their own, so no value written for the two-diameter format
    // may alter this text.
    EXPECT_EQ(single->GetDimensionText(), L"L:12.00mm\r\nD:4.00mm");
  }
  // The shared formats outlive this test. Reading them again after the last row's scope has ended
  // keeps its values from reaching other tests.
  CImplantOverlay::LoadTextboxFormats();
}

}  // namespace implant_overlay_test
