// Fuzz harness of the shared addenda file as CMovedCtTaskInfo updates it (MovedCtTaskInfo.h): the
// bytes are the file found in the addenda folder; a task is recorded in it, then a task-directory
// cache merges the file and must find the recorded folder, and at most the entry limit remains.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datamgmt/CtTaskDirectoryCache.h"
#include "datamgmt/MovedCtTaskInfo.h"
#include "foundation/BinaryStorage/SharedSystemConstant.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMovedId = "CT_20240105.101010";
constexpr const char* kMovedFolder = "//server/share/moved, here #. too";

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const fs::path dir = orvfuzz::FreshScratchFolder("addenda");
  const fs::path file = dir / CCtTaskDirectoryCache::kAddendaFileName;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  {
    CMovedCtTaskInfo moved;
    moved.SetCacheAddendaDirectory(dir.wstring());
    moved.MergeRemoteDirectoryCacheAddenda(kMovedId, kMovedFolder);
  }
  CSharedSystemConstant shared;
  shared.SetReadOnly(true);
  FUZZ_REQUIRE(shared.ReadFromFile(file.wstring()), "addenda file not read back");
  FUZZ_REQUIRE(static_cast<int>(shared.GetTable().size()) <= CMovedCtTaskInfo::kMaxEntries,
               "addenda file holds " + std::to_string(shared.GetTable().size()) + " entries");

  CCtTaskDirectoryCache cache;
  cache.SetFileMutexTimeout(1000);
  cache.MergeAddenda(dir.wstring());
  FUZZ_REQUIRE(cache.GetstrValue(kMovedId, "?") == kMovedFolder,
               "the cache merged " + cache.GetstrValue(kMovedId, "?"));
}

// Addenda files the shared writer made: a few entries, and one at the entry limit.
std::vector<std::string> FuzzSeeds() {
  const fs::path dir = orvfuzz::FreshScratchFolder("seed");
  const std::wstring file = (dir / CCtTaskDirectoryCache::kAddendaFileName).wstring();
  std::vector<std::string> seeds;
  for (const int count : {3, CMovedCtTaskInfo::kMaxEntries}) {
    CSharedSystemConstant ssc;
    for (int i = 0; i < count; ++i)
      ssc.SetValue(L"CT_2024010" + std::to_wstring(i), "//server/share/CT_2024010" + std::to_string(i));
    ssc.SetValue(L"\u65E5\u672C", "/data/\x95\x5C");
    ssc.WriteToFile(file);
    ssc.SetReadOnly(true);
    seeds.push_back(orvfuzz::ReadWhole(plat::ToUtf8(file)));
  }
  return seeds;
}
