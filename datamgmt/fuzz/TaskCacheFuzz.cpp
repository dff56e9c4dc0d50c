// Fuzz harness of the task-directory cache's files (CtTaskDirectoryCache.h). The first byte picks
// the file the other bytes become: even the cache file "CtTaskId2Directory.csv", odd the local
// addenda file "CtTaskId2DirectoryAddenda.csv" beside it, merged into the cache. The table is then
// flushed to the cache file and must read back the same.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datamgmt/CtTaskDirectoryCache.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::pair<std::string, std::string>>;

std::string Describe(const Table& t) {
  std::string s;
  for (const auto& [k, v] : t) s += "[" + k + "|" + v.first + "|" + v.second + "]";
  return s;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const fs::path dir = orvfuzz::FreshScratchFolder("cache");
  const bool bAddenda = data[0] % 2 == 1;
  const fs::path file = dir / (bAddenda ? CCtTaskDirectoryCache::kAddendaFileName : CCtTaskDirectoryCache::kCacheFileName);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

  CCtTaskDirectoryCache cache;
  cache.SetFileMutexTimeout(1000);
  if (bAddenda) {
    CSystemConstant_Simple addenda(1000);
    if (!addenda.ReadFromFile(file.wstring(), true)) return;
    FUZZ_REQUIRE(!cache.ReadFromFile(dir.wstring()), "a missing cache file was read");
    cache.MergeAddenda(dir.wstring());
    for (const auto& [id, entry] : addenda)
      FUZZ_REQUIRE(cache.GetstrValue(id, "?") == entry.first, "addenda entry " + id + " not merged");
    // The addenda file is written back as it was read.
    CSystemConstant_Simple again(1000);
    FUZZ_REQUIRE(again.ReadFromFile(file.wstring(), true), "addenda file not read back");
    FUZZ_REQUIRE(static_cast<const Table&>(again) == static_cast<const Table&>(addenda),
                 "addenda came back as " + Describe(again) + " from " + Describe(addenda));
  } else if (!cache.ReadFromFile(dir.wstring())) {
    return;
  }
  cache.Flush();
  CCtTaskDirectoryCache back;
  back.SetFileMutexTimeout(1000);
  FUZZ_REQUIRE(back.ReadFromFile(dir.wstring()), "flushed cache file not read");
  FUZZ_REQUIRE(static_cast<const Table&>(back) == static_cast<const Table&>(cache),
               "cache came back as " + Describe(back) + " from " + Describe(cache));
}

// A cache file and an addenda file our writers made.
std::vector<std::string> FuzzSeeds() {
  const fs::path dir = orvfuzz::FreshScratchFolder("seed");
  std::vector<std::string> seeds;
  {
    CCtTaskDirectoryCache cache;
    cache.ReadFromFile(dir.wstring());
    cache.Register("CT_20240101.120000", "/data/ct/CT_20240101.120000");
    cache.Register("CT_20240102.080000", "//server/share/CT_20240102,a #. b");
    cache.Register("\x95\x5C\x83\x5C", "/data/\x95\x5C");
    cache.Flush();
    seeds.push_back(std::string(1, '\0') + orvfuzz::ReadWhole((dir / CCtTaskDirectoryCache::kCacheFileName).string()));
  }
  {
    CSystemConstant_Simple addenda;
    addenda.SetstrValue("PA_20240103.090000", "/data/pa/PA_20240103.090000");
    addenda.SetstrValue("CT_1", "");
    const fs::path file = dir / CCtTaskDirectoryCache::kAddendaFileName;
    addenda.WriteToFile(file.wstring());
    seeds.push_back(std::string(1, '\1') + orvfuzz::ReadWhole(file.string()));
  }
  return seeds;
}
