// The text channel 0 of this test program gained while the object lived. The library's internal
// classes log on the process's first channel; it is registered here when nothing has yet.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"

namespace korvotest {

class Channel0Log {
 public:
  Channel0Log() {
    if (CSmartLog_::GetFilePath(0).empty()) {
      const auto folder = orvtest::ProcessTempRoot() / "korvo-channel0-log";
      std::filesystem::create_directories(folder);
      CSmartLog_::GetiLogFileAccessKey(orvtest::W(folder / "channel0.log"), "KorvoTestChannel0", L"", false, false,
                                       false);
    }
    m_size = orvtest::ReadFile(CSmartLog_::GetFilePath(0)).size();
  }
  std::string NewText() const { return orvtest::ReadFile(CSmartLog_::GetFilePath(0)).substr(m_size); }

 private:
  std::size_t m_size = 0;
};

}  // namespace korvotest
