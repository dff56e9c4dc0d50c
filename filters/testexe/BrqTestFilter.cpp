// The enhancement executable of the filter tests. Its one argument is the base path of the work
// files ("<work folder>/_BRQ_"), or a work folder, whose files are then "_OPF_.0" and "_OPF_.1"; it
// reads the 14 numbers of base + ".0" and the image of base + ".1",
// runs the in-process enhancement and writes the result back over base + ".1".
// ORVELLA_BRQ_TEST_MODE: "exit" ends at once with code 3; "hang" never ends; "third" also leaves a
// third file in the work folder. ORVELLA_BRQ_TEST_RECORD names a folder that receives a copy of the
// parameter file and the argument, named after the work folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "filters/BrqFilter.h"
#include "filters/OutProcessFilter.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

class CBrqTestFilter : public COutProcessFilter<CArray2D<float>> {
 public:
  CBrqTestFilter(const std::wstring& folder, const std::wstring& stem) : COutProcessFilter(folder, stem) {}

  void ReadParams(const std::wstring& path) override {
    std::ifstream in(plat::ToNativePath(path), std::ios::binary);
    std::string line;
    for (float CBrqFilterParams::*field : CBrqFilterParams::kNumbers)
      if (std::getline(in, line)) m_params.*field = static_cast<float>(plat::ParseDouble(line));
  }
  void WriteParams(const std::wstring& /*path*/) override {}
  bool Apply(CArray2D<float>& image) override { return ApplyBrqFrequencyFilter(m_params, image, std::string()); }

 private:
  CBrqFilterParams m_params;
};

void Record(const char* folder, const std::string& base) {
  const std::wstring wbase = plat::FromUtf8(base);
  const bool isFolder = plat::IsDirectory(wbase);
  const std::string name = plat::ToUtf8(plat::FileNameOf(isFolder ? plat::WithoutTrailingSeparator(wbase) : plat::FolderOf(wbase)));
  std::ifstream params(isFolder ? base + "/_OPF_.0" : base + ".0", std::ios::binary);
  std::ofstream(std::string(folder) + "/" + name + ".0", std::ios::binary) << params.rdbuf();
  std::ofstream(std::string(folder) + "/" + name + ".arg", std::ios::binary) << base;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string base = argv[1];
  const char* mode = std::getenv("ORVELLA_BRQ_TEST_MODE");
  const std::string m = mode ? mode : "";
  if (m == "exit") return 3;
  if (m == "hang")
    for (;;) ::pause();
  if (const char* record = std::getenv("ORVELLA_BRQ_TEST_RECORD")) Record(record, base);
  try {
    const std::wstring wbase = plat::FromUtf8(base);
    const bool folder = plat::IsDirectory(wbase);
    CBrqTestFilter filter(folder ? wbase : plat::FolderOf(wbase), folder ? L"_OPF_" : plat::FileNameOf(wbase));
    CArray2D<float> image;
    if (!filter.RunFromWorkFiles(image)) return 1;
    if (m == "third") std::ofstream(folder ? base + "/extra.txt" : base + ".extra") << "third\n";
  } catch (const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 4;
  }
  return 0;
}
