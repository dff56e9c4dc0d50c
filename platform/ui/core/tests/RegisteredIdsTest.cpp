/*
 * Checks the table that turns names into numbers for window messages and clipboard formats. Both
 * kinds share one numbering, so equal names give equal numbers whichever function registers them.
 * Some tests use the process-wide table through the Windows-style functions; the others build an
 * AtomTable of their own, where numbers start at kFirstId and can be predicted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/core/RegisteredIds.h"

using plat::ui::AtomTable;

namespace {
// Registered while this file's statics are built, before main.
const UINT kStaticMessage = RegisterWindowMessageW(L"WMU_STATIC_INIT_TEST_6A1F");
}  // namespace

TEST(RegisteredIds, SameNameSameNumberFromStaticInitialisation) {
  EXPECT_GE(kStaticMessage, 0xC000u);
  // The number given before main must still hold, so the shared table cannot depend on the order
  // in which files build their statics.
  EXPECT_EQ(RegisterWindowMessageW(L"WMU_STATIC_INIT_TEST_6A1F"), kStaticMessage);
}

TEST(RegisteredIds, NamesAreTheIdentityUpToLetterCase) {
  AtomTable table;
  const UINT first = table.Add(L"WMU_A_29EF881F_CE13_41ea");
  EXPECT_EQ(first, AtomTable::kFirstId);
  struct Case {
    const wchar_t* name;
    bool same;
  } cases[] = {
      {L"WMU_A_29EF881F_CE13_41ea", true},
      {L"wmu_a_29ef881f_ce13_41EA", true},   // atoms ignore the case of letters
      {L"WMU_A_29EF881F-CE13_41ea", false},  // a hyphen for an underscore is another name
      {L"WMU_A_29EF881F_CE13_41ea ", false},
      {L"WMU_A_29EF881F_CE13_41e", false},
  };
  // The first two names match the one already stored and use no number; the other three take
  // kFirstId + 1 to + 3, which leaves + 4 for the next new name.
  for (const Case& c : cases) {
    const UINT id = table.Add(c.name);
    EXPECT_EQ(id == first, c.same) << c.name;
    EXPECT_NE(id, 0u) << c.name;
  }
  // Numbers are handed out in order, and the first spelling is the one kept.
  EXPECT_EQ(table.Add(L"next"), AtomTable::kFirstId + 4);
  EXPECT_EQ(table.NameOf(first), L"WMU_A_29EF881F_CE13_41ea");
  EXPECT_EQ(table.Find(L"WMU_A_29ef881f_CE13_41ea"), first);
  EXPECT_EQ(table.Find(L"never registered"), 0u);
  EXPECT_EQ(table.NameOf(0x1234), L"");
}

TEST(RegisteredIds, EmptyNamesAndAFullTableGiveZero) {
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterClipboardFormatW(L""), 0u);

  AtomTable table;
  // Both ends of the range are usable, hence the + 1.
  const UINT capacity = AtomTable::kLastId - AtomTable::kFirstId + 1;
  for (UINT i = 0; i < capacity; ++i) ASSERT_NE(table.Add(L"n" + std::to_wstring(i)), 0u) << i;
  EXPECT_EQ(table.Add(L"one too many"), 0u);
  EXPECT_EQ(table.Add(L"n0"), AtomTable::kFirstId);  // known names still answer
  // Even in the full table the upper-case N finds the last name stored with a small n, which holds
  // kLastId.
  EXPECT_EQ(table.Add(L"N" + std::to_wstring(capacity - 1)), AtomTable::kLastId);
}

TEST(RegisteredIds, ThreadsRacingOnTheSameNamesAgree) {
  AtomTable table;
  std::vector<std::wstring> names;
  for (int i = 0; i < 300; ++i) names.push_back(L"WMU_RACE_" + std::to_wstring(i));
  constexpr int kThreads = 8;
  std::vector<std::map<std::wstring, UINT>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::wstring> order = names;
      std::shuffle(order.begin(), order.end(), std::mt19937(t));
      // Each thread writes its own map, created before the threads start, so the table is the one
      // object they contend for.
      for (const auto& n : order) seen[t][n] = table.Add(n);
    });
  }
  for (auto& th : threads) th.join();
  std::vector<UINT> ids;
  for (const auto& [name, id] : seen[0]) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two names share a number";
  EXPECT_EQ(ids.front(), AtomTable::kFirstId);
  // 300 different numbers between these two ends leave no gap: a thread that lost a race did not
  // use up a number.
  EXPECT_EQ(ids.back(), AtomTable::kFirstId + 299);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

TEST(RegisteredIds, ClipboardFormatsShareTheMessageNumbersAndTravelAsMimeTypes) {
  const UINT format = RegisterClipboardFormatW(L"ZRKDATA_TEST_901FD8F8_BACC_458e");
  EXPECT_EQ(RegisterWindowMessageW(L"ZRKDATA_TEST_901FD8F8_BACC_458e"), format);
  EXPECT_EQ(GetClipboardFormatNameW(format), L"ZRKDATA_TEST_901FD8F8_BACC_458e");
  EXPECT_EQ(GetClipboardFormatNameW(1), L"");  // a standard format has no registered name

  const std::string mime = plat::ui::ClipboardFormatMimeType(format);
  EXPECT_EQ(mime, "application/x-halvex-cf-ZRKDATA_TEST_901FD8F8_BACC_458e");
  // The name survives the trip through the MIME type, so a receiver gets the same number back.
  EXPECT_EQ(plat::ui::ClipboardFormatFromMimeType(mime), format);
  // A type another program offers registers its name here.
  const UINT dropped = plat::ui::ClipboardFormatFromMimeType("application/x-halvex-cf-Token_X");
  EXPECT_NE(dropped, 0u);
  EXPECT_EQ(RegisterClipboardFormatW(L"Token_X"), dropped);
  EXPECT_EQ(plat::ui::ClipboardFormatFromMimeType("text/plain"), 0u);
  // The prefix with no name behind it is refused, as an empty name is.
  EXPECT_EQ(plat::ui::ClipboardFormatFromMimeType("application/x-halvex-cf-"), 0u);
  EXPECT_EQ(plat::ui::ClipboardFormatMimeType(1), "");
}
