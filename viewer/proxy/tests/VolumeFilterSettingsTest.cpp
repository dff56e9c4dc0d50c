// The volume filter record: its XML and registry forms, equality and the property items.
#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/RegistryValues.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/proxy/VolumeFilterSettings.h"

namespace {

// The key path carries no root: the tests write under HKEY_CURRENT_USER, and the record's own
// registry methods get this text alone.
constexpr const wchar_t* kVolumeKey = L"SOFTWARE\\Halvex\\Orvella\\Volume";

// Puts the children into an element named like the one the tests ask ReadXML for. An empty body
// gives an element that is present but has no children, which is not the same case as a missing
// element.
std::wstring Element(const wchar_t* body) {
  return std::wstring(L"<DV_STATUS><CVolumeFilterSettings>") + body + L"</CVolumeFilterSettings></DV_STATUS>";
}

// The same out-of-range numbers go in by both ways: binning 9 and median -3 become 6 and 0 from
// XML but come back unchanged from the registry.
TEST(VolumeFilterSettings, XmlClampsBinningAndMedianWhileTheRegistryKeepsThem) {
  struct Case {
    const wchar_t* body;
    int binning, filter, median;
  };
  // The first two bodies hit both ends of each range, binning 1 to 6 and median 0 to 5, while
  // filter 7 passes as it is.
  for (const Case& c : {Case{L"<iBinning>9</iBinning><eVolumeFilter>1</eVolumeFilter><iVolumeMedian>-3</iVolumeMedian>",
                             6, 1, 0},
                        Case{L"<iBinning>0</iBinning><eVolumeFilter>7</eVolumeFilter><iVolumeMedian>8</iVolumeMedian>",
                             1, 7, 5},
                        // Children in another order, one missing, one not a number.
                        Case{L"<iVolumeMedian>3</iVolumeMedian><iBinning>x</iBinning>", 1, 0, 3}}) {
    // Starts at filter 1, binning 4, median 4. In the third body the missing filter becomes 0
    // instead of keeping 1, and the unreadable binning ends at the lower limit 1 instead of
    // keeping 4.
    CVolumeFilterSettings s(1, 4, 4);
    s.ReadXML(Element(c.body), L"CVolumeFilterSettings");
    EXPECT_EQ(s.iBinning, c.binning) << c.body;
    EXPECT_EQ(s.eFilter, c.filter) << c.body;
    EXPECT_EQ(s.iMedian, c.median) << c.body;
  }

  orvtest::ScopedRegistry registry;
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kVolumeKey, L"iBinning", 9);
  // Stored as the unsigned 4294967293, so the load has to take the value as signed to give -3
  // again.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kVolumeKey, L"iMedian", static_cast<DWORD>(-3));
  CVolumeFilterSettings fromRegistry;
  EXPECT_TRUE(fromRegistry.LoadRegistry(kVolumeKey));
  EXPECT_EQ(fromRegistry.iBinning, 9);
  EXPECT_EQ(fromRegistry.iMedian, -3);
  EXPECT_EQ(fromRegistry.eFilter, 2);  // missing: kept
  CVolumeFilterSettings absent;
  EXPECT_FALSE(absent.LoadRegistry(L"SOFTWARE\\Halvex\\Orvella\\Nowhere"));
  // A null key answers TRUE, unlike the key above that does not exist.
  EXPECT_TRUE(absent.LoadRegistry(nullptr));
}

TEST(VolumeFilterSettings, XmlWithoutTheElementKeepsValuesAndRoundTrips) {
  CVolumeFilterSettings s;
  s.ReadXML(Element(L"<iBinning>3</iBinning><eVolumeFilter>1</eVolumeFilter><iVolumeMedian>4</iVolumeMedian>"),
            L"CVolumeFilterSettings");
  // Another element's name, an element that is never closed and an empty text must each leave
  // filter 1, binning 3 and median 4 from the read above.
  for (const std::wstring& text : {std::wstring(L"<DV_STATUS><CSliceFilterSettings/></DV_STATUS>"),
                                   std::wstring(L"<DV_STATUS><CVolumeFilterSettings>"), std::wstring()}) {
    s.ReadXML(text, L"CVolumeFilterSettings");
    EXPECT_TRUE(s.IsEqual(CVolumeFilterSettings(1, 3, 4))) << text;
  }
  // The element is present but the name is null. Had it been read, the missing binning would not
  // have stayed 3.
  s.ReadXML(Element(L""), nullptr);
  EXPECT_EQ(s.iBinning, 3);

  const std::wstring written = s.WriteXML(L"CSliceFilterSettings");
  // Differs from the written record in all three values, so equality shows that each one was read
  // back.
  CVolumeFilterSettings back(2, 1, 2);
  back.ReadXML(written, L"CSliceFilterSettings");
  EXPECT_TRUE(back.IsEqual(s)) << written;
  EXPECT_EQ(s.WriteXML(nullptr), L"");

  // Saved and read back through the registry.
  orvtest::ScopedRegistry registry;
  s.SaveRegistry(kVolumeKey);
  CVolumeFilterSettings stored;
  ASSERT_TRUE(stored.LoadRegistry(kVolumeKey));
  EXPECT_TRUE(stored.IsEqual(s));
}

TEST(VolumeFilterSettings, EqualityIgnoresTheEditableFlagAndDefaultsAreMeanMedianTwo) {
  CVolumeFilterSettings a;
  EXPECT_EQ(a.eFilter, 2);
  EXPECT_EQ(a.iBinning, 1);
  EXPECT_EQ(a.iMedian, 2);
  CVolumeFilterSettings b = a;
  b.bEditable = false;
  EXPECT_TRUE(a.IsEqual(b));
  // Each record differs from the default 2, 1, 2 in a single value: filter, then binning, then
  // median.
  for (CVolumeFilterSettings c : {CVolumeFilterSettings(1, 1, 2), CVolumeFilterSettings(2, 2, 2),
                                  CVolumeFilterSettings(2, 1, 3)})
    EXPECT_FALSE(a.IsEqual(c));
}

TEST(VolumeFilterSettings, PropertyItemsFollowTheFilterAndTheEditableFlag) {
  for (int filter : {1, 2}) {
    CPropertyGridItem category(CPropertyGridItem::Kind::Category, 464);
    const CVolumeFilterSettings s(filter, 3, 4);
    s.AddPropertyItems(&category);
    // Stops the test here on a wrong count, before the items found below are dereferenced.
    ASSERT_EQ(category.GetChildCount(), 3);
    EXPECT_EQ(category.FindItem(317)->GetNumber(), filter);
    EXPECT_EQ(category.FindItem(317)->GetValue(), filter == 1 ? L"Median" : L"Mean");
    // Item 318, the median, can be edited only with filter 1; item 460, the binning, with both
    // filters.
    EXPECT_EQ(category.FindItem(318)->GetReadOnly() != FALSE, filter != 1) << filter;
    EXPECT_FALSE(category.FindItem(460)->GetReadOnly());

    // Edited values are clamped; a settings record that is not editable takes nothing.
    category.FindItem(318)->SetNumber(9);
    // With filter 2 the median item is read-only, yet SetNumber still changes it: the edited
    // record below gets 5 for both filters.
    category.FindItem(460)->SetNumber(0);
    CVolumeFilterSettings locked(s);
    locked.bEditable = false;
    locked.ReadPropertyItems(&category);
    EXPECT_TRUE(locked.IsEqual(s));
    CVolumeFilterSettings edited(s);
    edited.ReadPropertyItems(&category);
    EXPECT_EQ(edited.iMedian, 5);
    EXPECT_EQ(edited.iBinning, 1);

    // Resetting restores the values the items were added with.
    CVolumeFilterSettings::ResetPropertyItems(&category);
    // Starts with another binning and median than the 3 and 4 of the added record, so they can
    // only come from the reset items.
    CVolumeFilterSettings reset(2, 1, 2);
    reset.ReadPropertyItems(&category);
    EXPECT_TRUE(reset.IsEqual(s));
  }
}

}  // namespace
