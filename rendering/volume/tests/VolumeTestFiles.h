// Fixtures of the CT volume tests: volume files built byte by byte, a recording progress callback,
// a private registry per test.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Registry/Registry.h"
#include "nodetree/Node.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/CallBack.h"

namespace voltest {

inline std::string Int32Bytes(std::int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

inline std::string LengthText(const std::string& text) { return Int32Bytes(static_cast<std::int32_t>(text.size())) + text; }

// Header node text: a root "Volume" with the child "Attribute" holding one child per key.
inline std::string HeaderText(const std::map<std::string, std::string>& values, const CNode* extra = nullptr) {
  CNode root("Volume");
  CNode& attr = root.GetOrCreatePath("Attribute");
  for (const auto& [key, value] : values) attr.GetOrCreatePath(key).Attribute("value").AssignValue(value);
  if (extra) attr.AddChild(*extra);
  return root.WriteXmlString();
}

// The parts of a current volume file; Bytes() joins them.
struct VolumeFile {
  std::string version = "QvVolumeVersion=1";
  std::string header = HeaderText({{"tfA", "1"}, {"tfB", "0"}, {"strVolumeId", "1.0"}});
  std::string arrayId = "CArray3D";
  int bounds[6] = {0, 1, 0, 1, 0, 1};
  std::vector<std::int16_t> samples = std::vector<std::int16_t>(8, 0);

  // Samples (x, y, z) = f(x, y, z) over the bounds, in file order (y planes, x rows, z fastest).
  template <class F>
  void Fill(int x0, int x1, int y0, int y1, int z0, int z1, F f) {
    const int b[6] = {x0, x1, y0, y1, z0, z1};
    std::memcpy(bounds, b, sizeof b);
    samples.clear();
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) samples.push_back(static_cast<std::int16_t>(f(x, y, z)));
  }

  std::string Bytes() const {
    std::string s = LengthText(version) + LengthText(header) + LengthText(arrayId);
    for (int b : bounds) s += Int32Bytes(b);
    s.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    return s;
  }
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using orvtest::ReadFile;

// The legacy pair in a folder: Volume.0 with the twelve header lines, Volume.1 with float samples.
inline void WriteLegacyPair(const std::filesystem::path& folder, const int bounds[6], const std::vector<float>& samples,
                            const std::string& headerLines = "30\n40\n10\n0.5\n2\n10\n0.25\n0.25\n0.3\n10\n10\n12\n") {
  std::filesystem::create_directories(folder);
  WriteFile(folder / "Volume.0", "Legacy header\n" + headerLines);
  std::string bytes = LengthText("CArray3D");
  for (int i = 0; i < 6; ++i) bytes += Int32Bytes(bounds[i]);
  bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
  WriteFile(folder / "Volume.1", bytes);
}

// Records every percentage; answers false (stop) from call number iStopAt on (1-based).
class CRecordingCallBack : public CCallBack {
 public:
  explicit CRecordingCallBack(int iStopAt = 0) : m_iStopAt(iStopAt) {}
  bool Progress(double dPercent) override {
    m_percents.push_back(dPercent);
    return m_iStopAt <= 0 || static_cast<int>(m_percents.size()) < m_iStopAt;
  }
  std::vector<double> m_percents;
  int m_iStopAt;
};

// A fresh, empty registry for the lifetime of the object.
using ScopedRegistry = orvtest::ScopedRegistry;

inline constexpr const wchar_t* kRavoDebug = L"Software\\Halvex\\Ravo\\Debug";
inline constexpr const wchar_t* kDicomDebug = L"Software\\Halvex\\zrkd_v1.1\\Debug";

}  // namespace voltest
