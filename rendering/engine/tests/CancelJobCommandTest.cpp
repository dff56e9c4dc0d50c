// "CancelJob" through the exports: libRavoE.so itself, and the queue probe library, whose test
// commands make engines with test jobs to cancel.
#include <gtest/gtest.h>

#include <string>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "rendering/engine/tests/EngineTestTools.h"

namespace {

using enginetest::CLoadedLibrary;

// root becomes the record's own name, which the command checks, so a test can vary it apart from
// the name of the export it calls.
std::string CancelParam(const std::string& root, const std::string& instanceId, const std::string& threadId) {
  CNode node(root);
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(instanceId);
  node.GetOrCreatePath("strThreadId").Attribute("value").AssignValue(threadId);
  CXmlBin param;
  param.SetNode(node);
  return param.SaveToString();
}

struct CReply {
  std::string strResult;  // "ulReturnValue" as written
  std::string strError, strThreadId, strInstanceId;
  bool operator==(const CReply&) const = default;
};

// Google Test prints a failed comparison through this operator; without it the message would show
// the object's raw bytes.
std::ostream& operator<<(std::ostream& os, const CReply& r) {
  return os << "{" << r.strResult << ", \"" << r.strError << "\", \"" << r.strThreadId << "\", \""
            << r.strInstanceId << "\"}";
}

CReply ReadReply(const std::string& text) {
  CXmlBin reply;
  // An unreadable reply and a missing child get words of their own, so neither can pass for a
  // value that is present but empty.
  if (!reply.LoadFromText(text)) return {"unreadable", "", "", ""};
  const CNode node = reply.GetNode();
  auto value = [&](const char* name) {
    const CNode* child = node.FindChild(name);
    return child ? child->GetAttribute("value").GetValue() : std::string("missing");
  };
  return {value("ulReturnValue"), value("strErrorString"), value("strThreadId"), value("strInstanceId")};
}

const CReply kOk{"0", "OK", "", ""};
// 4294967295 is -1 as an unsigned 32-bit number. kNg and kNoEngine share it and differ in the
// error text: "NG" for a refused parameter, nothing for an engine id that is not found.
const CReply kNg{"4294967295", "NG", "", ""};
const CReply kNoEngine{"4294967295", "", "", ""};

TEST(CancelJobCommand, LibraryAnswersByRootNameAndInstance) {
  CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  // A wrong root name gives NG although the engine does not exist either, while the right name
  // with empty values gets as far as the engine lookup. The name has to match exactly, in length
  // and letter case.
  const struct {
    const char* what;
    std::string param;
    CReply expected;
  } cases[] = {
      {"no such engine", CancelParam("CancelJob", "CRavoEngine_{none}", "Job_1"), kNoEngine},
      {"no parameters", CancelParam("CancelJob", "", ""), kNoEngine},
      {"extra letter", CancelParam("CancelJobs", "CRavoEngine_{none}", "Job_1"), kNg},
      {"letter case", CancelParam("canceljob", "CRavoEngine_{none}", "Job_1"), kNg},
      {"plain XML, not a record", "<CancelJob><strThreadId value=\"J\"/></CancelJob>", kNg},
      {"empty text", "", kNg},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadReply(lib.Reply("CancelJob", c.param)), c.expected) << c.what;
}

TEST(CancelJobCommand, CancelsQueuedAndRunningJobsOfAnEngine) {
  CLoadedLibrary lib(frametest::BinFile("libRavoEQueueProbe.so"));
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  const std::string id = lib.Reply("ProbeNewEngine", "");
  ASSERT_EQ(id.rfind("CRavoEngine_", 0), 0u) << id;
  auto cancel = [&](const std::string& job) { return ReadReply(lib.Reply("CancelJob", CancelParam("CancelJob", id, job))); };
  auto waitFor = [&](const std::string& line) { return lib.Reply("ProbeWaitFor", id + "|" + line) == "yes"; };

  // The word after the bar sets how a job runs. In the log below, Load_1 ends once the gate is
  // open, Render_3 when it is cancelled and Render_4 by itself.
  for (const char* job : {"Load_1|hold", "Movie_2|quick", "Render_3|poll", "Render_4|quick"})
    ASSERT_EQ(lib.Reply("ProbeEnqueue", id + "|" + job), "queued");
  // Load_1 has to be running before the first cancel: it holds up the queue, so Movie_2 is certain
  // to be still waiting.
  ASSERT_TRUE(waitFor("start Load_1"));

  EXPECT_EQ(cancel("Movie_2"), kOk);  // queued: gone at once
  EXPECT_NE(lib.Reply("ProbeLog", id).find("released Movie_2\n"), std::string::npos);
  EXPECT_EQ(cancel("Nothing_9"), kOk);  // unknown: nothing changes
  EXPECT_EQ(cancel("Movie_2"), kOk);    // again: nothing left to cancel
  // Names the running Load_1 under a wrong root name; its later aborted=0 shows that the refused
  // request did not touch it.
  EXPECT_EQ(ReadReply(lib.Reply("CancelJob", CancelParam("CancelJobX", id, "Load_1"))), kNg);

  lib.Reply("ProbeOpenGate", id);
  // Without this wait the cancel could find Render_3 still queued and remove it unrun, as happened
  // to Movie_2.
  ASSERT_TRUE(waitFor("start Render_3"));
  EXPECT_EQ(cancel("Render_3"), kOk);  // running: asked to stop
  ASSERT_TRUE(waitFor("released Render_4"));

  // Movie_2 has a release but no start or end. The others run one at a time in the order queued,
  // and the cancel of Render_3 does not carry over to Render_4.
  EXPECT_EQ(lib.Reply("ProbeLog", id),
            "start Load_1\n"
            "released Movie_2\n"
            "end Load_1 aborted=0\n"
            "released Load_1\n"
            "start Render_3\n"
            "end Render_3 aborted=1\n"
            "released Render_3\n"
            "start Render_4\n"
            "end Render_4 aborted=0\n"
            "released Render_4\n");
  EXPECT_EQ(lib.Reply("ProbeDelete", id), "deleted");
  // With the engine deleted its id is not found; while it existed, a job it did not know was still
  // answered with OK.
  EXPECT_EQ(cancel("Render_4"), kNoEngine);
}

}  // namespace
