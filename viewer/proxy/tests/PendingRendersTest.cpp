/*
 * Runs tables of plane requests against CPendingRenders and compares, after each request, the job
 * identifiers it cancelled and the queue the plane is left with. Each step supersedes older jobs
 * first and then queues its own reply, so an expected queue already includes the new job.
 * Low-resolution steps keep at most one earlier job beside the new one, while a high-resolution
 * step empties the queue.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "viewer/proxy/PendingRenders.h"

namespace {

// A sequence of requests for planes; after each, what was cancelled and what each plane holds.
struct PrStep {
  const wchar_t* uid;
  bool highRes;
  const char* reply;  // job identifier of an asynchronous reply; null: nothing queued (sync)
  std::vector<std::string> cancelled;
  std::deque<std::string> queued;  // the plane's queue after the step
};

void PrRun(const char* name, const std::vector<PrStep>& steps) {
  CPendingRenders pending;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PrStep& s = steps[i];
    std::vector<std::string> cancelled;
    // Must come before Add, or the new job would count among the old ones: with j1 and j2 queued,
    // j1 is cancelled here and j3 joins j2 afterwards.
    pending.Supersede(s.uid, s.highRes, [&](const std::string& id) { cancelled.push_back(id); });
    // A high-resolution reply is not queued, so h1 in the tables never reaches Add.
    if (s.reply && !s.highRes) pending.Add(s.uid, s.reply);
    EXPECT_EQ(cancelled, s.cancelled) << name << " step " << i;
    const std::deque<std::string>* queue = pending.Find(s.uid);
    // An unknown plane and an emptied one both compare as an empty queue here; the last test tells
    // them apart.
    EXPECT_EQ(queue ? *queue : std::deque<std::string>{}, s.queued) << name << " step " << i;
  }
}

TEST(PendingRenders, LowResolutionKeepsTheNewestHighResolutionCancelsAll) {
  PrRun("three low-resolution requests",
        {{L"A", false, "j1", {}, {"j1"}},
         {L"A", false, "j2", {}, {"j1", "j2"}},  // the second cancels nothing
         {L"A", false, "j3", {"j1"}, {"j2", "j3"}}});
  PrRun("high resolution clears the plane and queues nothing",
        {{L"A", false, "j1", {}, {"j1"}},
         {L"A", false, "j2", {}, {"j1", "j2"}},
         {L"A", true, "h1", {"j1", "j2"}, {}},  // oldest first
         {L"A", false, "j3", {}, {"j3"}}});
  PrRun("planes are apart; keys compare case-sensitively",
        {{L"A", false, "a1", {}, {"a1"}},
         {L"a", false, "b1", {}, {"b1"}},
         {L"A", false, "a2", {}, {"a1", "a2"}},
         {L"a", true, "", {"b1"}, {}},
         {L"A", false, "a3", {"a1"}, {"a2", "a3"}}});
  PrRun("an empty job identifier is queued like any other",
        {{L"P", false, "", {}, {""}}, {L"P", false, "", {}, {"", ""}}, {L"P", false, "x", {""}, {"", "x"}}});
  PrRun("a request of an unknown plane cancels nothing",
        {{L"Q", true, nullptr, {}, {}}, {L"Q", false, nullptr, {}, {}}});
}

TEST(PendingRenders, EntriesStayAfterTheirQueueEmpties) {
  CPendingRenders pending;
  pending.Add(L"Z", "1");
  pending.Supersede(L"Z", true, [](const std::string&) {});
  ASSERT_NE(pending.Find(L"Z"), nullptr);
  EXPECT_TRUE(pending.Find(L"Z")->empty());
  EXPECT_EQ(pending.PlaneCount(), 1u);
  EXPECT_EQ(pending.Find(L"z"), nullptr);
}

}  // namespace
