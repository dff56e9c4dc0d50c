// Fuzz harness of the data-management service's JSON replies as the client reads them
// (KORVOClient.h): the bytes are a reply body, parsed as the HTTP library parses it, then judged by
// CJsonResult and read as a task-info reply and as a root-list reply.
#include <string>
#include <system_error>
#include <vector>

#include "datamgmt/KORVOClient.h"
#include "datamgmt/RESTParams.h"
#include "platform/fuzz/FuzzHarness.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  std::error_code error;
  const web::json::value reply = web::json::value::parse(std::string(orvfuzz::AsText(data, size)), error);
  if (error) return;
  const CJsonResult result(reply);
  if (!result.IsSuccess() || !result.HasResult()) return;
  const web::json::value body = result.GetResult();
  const std::wstring path = korvo::PathOfTaskInfo(body);
  FUZZ_REQUIRE(path.empty() || (body.is_object() && body.at(U("path")).is_string()), "path from no string");
  const std::vector<std::wstring> roots = korvo::RootsOfRootList(body);
  if (!roots.empty()) {
    const auto& list = body.at(U("rootDataDirectory")).as_array();
    FUZZ_REQUIRE(roots.size() == list.size(), "roots left out of " + std::to_string(list.size()));
  }
}

// Replies in the service's shapes, written with the JSON library: a task's folder, a root list,
// and a failure code.
std::vector<std::string> FuzzSeeds() {
  web::json::value info = web::json::value::object();
  info[U("code")] = web::json::value::number(200);
  info[U("result")][U("path")] = web::json::value::string(U("//server/share/CT_20240101.120000"));
  web::json::value roots = web::json::value::object();
  roots[U("code")] = web::json::value::number(200);
  roots[U("result")][U("rootDataDirectory")][0] = web::json::value::string(U("/data/ct"));
  roots[U("result")][U("rootDataDirectory")][1] = web::json::value::string(U("//server/\u00E9t\u00E9"));
  web::json::value failed = web::json::value::object();
  failed[U("code")] = web::json::value::number(404);
  failed[U("message")] = web::json::value::string(U("no such task"));
  return {info.serialize(), roots.serialize(), failed.serialize()};
}
