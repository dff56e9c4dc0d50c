// Lists the saved viewing states of a data set as the viewer's data-set gallery sees them.
//
//   dvstatus list <folder> <volume id>
//
// One line per catalogue entry in date order: "YYYY-MM-DD hh:mm:ss <label> <identifier to open>".
// Exit status 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "platform/text/Text.h"
#include "viewer/document/SellanDocFiles.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "list") {
    std::fprintf(stderr, "usage: dvstatus list <folder> <volume id>\n");
    return 2;
  }
  StatusCatalogue catalogue;
  CollectStatusCatalogue(plat::FromUtf8(argv[2]), plat::FromUtf8(argv[3]), catalogue);
  for (const auto& [date, entry] : catalogue) {
    const std::wstring line = date.Format(L"%Y-%m-%d %H:%M:%S ") + entry.first + L" " + entry.second + L"\n";
    std::fputs(plat::ToUtf8(line).c_str(), stdout);
  }
  return 0;
}
