// Number text written while the process runs under a comma-decimal locale is byte for byte what
// the C locale writes, and reads back to the same numbers: node text and records, registry doubles,
// vector text, volume headers (current and legacy), CSV records, log lines and time stamps.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/BinaryStorage/CsvStream.h"
#include "foundation/Registry/Registry.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "geometry/SplineCurve.h"
#include "geometry/Vector3D.h"
#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "nodetree/Saver.h"
#include "platform/testsupport/CommaLocale.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeShort.h"
#include "rendering/volume/VolumeText.h"
#include "tools/demo/DentalPhantom.h"

namespace fs = std::filesystem;

namespace {

// What make() gives with the process in the C locale (the comma locale again after).
template <class Make>
auto UnderC(Make make) {
  // The guard lives until make() has produced its value, and the comma locale comes back when it
  // is destroyed. All formatting or parsing to be compared must therefore happen inside make(),
  // not in the caller.
  const orvtest::ProcessLocale c("C");
  EXPECT_TRUE(c.Active());
  return make();
}

const CNode& Child(const CNode& node, const char* name) {
  static const CNode missing("missing");
  const CNode* child = node.FindChild(name);
  EXPECT_NE(child, nullptr) << name;
  return child ? *child : missing;
}

// -12345.0 equals no number these tests expect, so a missing attribute shows up as a failed
// comparison and not as a null dereference.
double ValueOf(const CNode& node, const char* name) {
  const CNameValue* value = Child(node, name).FindAttribute("value");
  return value ? value->GetDouble() : -12345.0;
}

demo::PhantomOptions TinyPhantom() {
  demo::PhantomOptions o;
  // 24 cells of 0.3 give the length 7.2 that the header test looks for.
  o.nx = o.ny = 24;
  o.nz = 16;
  o.voxel = 0.3;  // no exact binary form: "%.9g" decides the text
  o.noise = 0.0;
  return o;
}

// The header values a volume load keeps.
std::vector<float> LoadedValues(CVolumeShort<>& v) {
  // Slope and intercept are narrowed to float so that one vector comparison covers all the values.
  // The test reads index 0 as the x grid size and index 3 as the x length, so the order matters.
  return {v.m_tfXGridSize, v.m_tfYGridSize, v.m_tfZGridSize, v.m_tfXLen, v.m_tfYLen, v.m_tfZLen,
          v.m_tfStatRadius, v.m_tfStatZMax, v.m_tfStatZMin, v.m_tfAntiAliasAngleInDegree, v.m_tfFMin,
          v.m_tfFMax, static_cast<float>(v.GetHuSlope()), static_cast<float>(v.GetHuIntercept())};
}

}  // namespace

TEST(NumberTextRoundTrip, NodeTextAndRecords) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  // The writer is a lambda so that the same code can run once under the comma locale and once
  // through UnderC.
  const auto nodeText = [] {
    CNode root("Params");
    root.GetOrCreatePath("dLength").Attribute("value").SetDouble(0.1);
    root.GetOrCreatePath("fGain").Attribute("value").SetFloat(1.25f);
    root.GetOrCreatePath("dTiny").Attribute("value").SetDouble(-1.5e-7);
    return root.WriteXmlString();
  };
  const double values[] = {0.1, -2.5e10};
  const auto recordText = [&] {
    CSaveToString saver(0);
    for (const double v : values) {
      saver.BeginField("dValue");
      saver.WriteDouble(v);
      saver.EndField();
    }
    return saver.GetString();
  };
  const std::string xml = nodeText();
  EXPECT_EQ(xml, UnderC(nodeText));
  EXPECT_NE(xml.find("\"0.1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("\"-1.5e-07\""), std::string::npos) << xml;
  EXPECT_EQ(CNameValue(2.5).GetValue(), "2.5");
  const std::string record = recordText();
  EXPECT_EQ(record, UnderC(recordText));
  // The comma is also the field separator here: a decimal comma would turn 0.1 into two fields.
  // 0.1 is written with twenty decimals, which show its binary error, and -2.5e10 comes out as a
  // whole number without a fraction.
  EXPECT_EQ(record, "dValue,0.10000000000000000555\r\ndValue,-25000000000\r\n");

  std::istringstream in(xml);
  const CNode back(in);
  ASSERT_EQ(back.GetParseResult(), 0);
  EXPECT_EQ(ValueOf(back, "dLength"), 0.1);
  EXPECT_EQ(static_cast<float>(ValueOf(back, "fGain")), 1.25f);
  EXPECT_EQ(ValueOf(back, "dTiny"), -1.5e-7);
  // The fields are read in the order they were written. Exact comparison is right because twenty
  // decimals are enough to bring 0.1 back to the same double.
  CLoadFromString loader(record, 0);
  for (const double v : values) {
    loader.BeginField();
    EXPECT_EQ(loader.ReadDouble(), v);
    loader.EndField();
  }
}

TEST(NumberTextRoundTrip, RegistryDoubles) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  const orvtest::ScopedRegistry registry;
  // Each run writes under its own key, so the second cannot pass by reading back what the first
  // one stored.
  const auto write = [](const wchar_t* subKey) {
    CRegistryEx key(HKEY_CURRENT_USER, subKey, 1);
    EXPECT_TRUE(key.WriteDouble(L"dVoxel", 0.3));
    EXPECT_TRUE(key.WriteFloat(L"fGain", 1.1f));
    return key.ReadString(L"dVoxel", L"") + L"|" + key.ReadString(L"fGain", L"");
  };
  const std::wstring texts = write(L"Software\\Halvex\\Comma");
  EXPECT_EQ(texts, UnderC([&] { return write(L"Software\\Halvex\\C"); }));
  EXPECT_EQ(texts, L"0.300000000000000|1.1000000");

  CRegistryEx key(HKEY_CURRENT_USER, L"Software\\Halvex\\Comma", 0);
  EXPECT_EQ(key.GetDouble(L"dVoxel", 0.0), 0.3);
  // 1.1f is slightly more than 1.1, but its stored text "1.1000000" reads as the double 1.1. The
  // two agree only after the cast back to float.
  EXPECT_EQ(static_cast<float>(key.GetDouble(L"fGain", 0.0)), 1.1f);
  EXPECT_EQ(key.GetDouble(L"dMissing", 2.75), 2.75);  // the default goes through its text
  // Leading blanks, an exponent and a trailing unit are all accepted: -0.125e1 is -1.25 and " mm"
  // is ignored.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"Software\\Halvex\\Comma", L"dSlope", L"  -0.125e1 mm");
  EXPECT_EQ(key.GetDouble(L"dSlope", 0.0), -1.25);

  const CRegistry reader(HKEY_CURRENT_USER, L"Software\\Halvex\\Comma", 2);
  // The volume code has its own registry reader, which must agree with CRegistryEx on stored
  // values and on defaults.
  EXPECT_EQ(voltext::ReadRegistryDouble(reader, L"dVoxel", 0.0), 0.3);
  EXPECT_EQ(voltext::ReadRegistryDouble(reader, L"dMissing", 0.0625), 0.0625);
}

TEST(NumberTextRoundTrip, VectorTextAndCurves) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  // Halves, quarters and eighths are exact in binary, so fifteen decimals lose nothing and the
  // parsed vector can be compared exactly.
  const CVector3D<double> v(-0.5, 0.25, 12.125);
  const auto texts = [&] {
    CLineApproximation<double> curve;
    curve.Append(v);
    curve.Append({1.0 / 3.0, 2e-9, -7.0});
    return std::vector<std::string>{v.ToText(",", "%.15f"), v.ToText(", ", "%+.2f"), curve.ToXml()};
  };
  const std::vector<std::string> text = texts();
  EXPECT_EQ(text, UnderC(texts));
  EXPECT_EQ(v.ToText(",", "%.15f"), "-0.500000000000000,0.250000000000000,12.125000000000000");
  // 12.125 lies exactly between two results, and the tie goes to the even digit: 12.12, not 12.13.
  EXPECT_EQ(v.ToText(", ", "%+.2f"), "-0.50, +0.25, +12.12");

  EXPECT_EQ(ParseVector3D(",", v.ToText(",", "%.15f")), v);
  EXPECT_EQ(CVector3D<float>(";", "1.5;-2.25;1e-3"), CVector3D<float>(1.5f, -2.25f, 1e-3f));
  // One third and 6.02e23 have no short decimal form. Seventeen significant digits are enough to
  // restore any double exactly.
  const CVector3D<double> exact(0.1, -1.0 / 3.0, 6.02e23);
  EXPECT_EQ(ParseVector3D("|", exact.ToText("|", "%.17g")), exact);

  CLineApproximation<double> curve;
  curve.FromXml(text[2]);
  ASSERT_EQ(curve.Count(), 2);
  EXPECT_EQ(curve.PointAt(0), v);
  // The curve's XML keeps fifteen decimals, so one third returns as 0.333333333333333, while 2e-9
  // still fits.
  EXPECT_EQ(curve.PointAt(1), CVector3D<double>(0.333333333333333, 0.000000002, -7.0));
}

TEST(NumberTextRoundTrip, VolumeHeaders) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  const demo::PhantomOptions options = TinyPhantom();
  const std::string header = demo::MakeDemoHeader(options).Text();
  EXPECT_EQ(header, UnderC([&] { return demo::MakeDemoHeader(options).Text(); }));
  std::istringstream in(header);
  const CNode root(in);
  ASSERT_EQ(root.GetParseResult(), 0);
  const CNode& attr = Child(root, "Attribute");
  EXPECT_EQ(voltext::ChildValue(attr, "tfXGridSize"), "0.3");
  EXPECT_EQ(voltext::ChildValue(attr, "tfXLen"), "7.2");
  EXPECT_EQ(voltext::ParseNumber(voltext::ChildValue(attr, "tfA")), demo::kTfA);

  // Both file forms, written and loaded under each locale.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy pair" : "volume file");
    const fs::path commaDir = orvtest::MakeTempDir("comma");
    const fs::path cDir = orvtest::MakeTempDir("c");
    // The same phantom is written twice, to separate folders, once under each locale, so that the
    // header files can be compared byte by byte.
    demo::WriteDemoTask(commaDir.wstring(), options, legacy);
    UnderC([&] { return demo::WriteDemoTask(cDir.wstring(), options, legacy); });
    const char* headerFile = legacy ? "Volume.0" : "CT_0.vol";
    const std::string bytes = orvtest::ReadFile(commaDir / headerFile);
    // Without this check two empty results would compare equal and hide a file that was never
    // written.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, orvtest::ReadFile(cDir / headerFile));

    // The legacy loader takes the folder, the current one the path of the volume file. The values
    // are copied out before the local volume is destroyed.
    const auto load = [&](const fs::path& dir) {
      CVolumeShort<> volume;
      const int rc = legacy ? volume.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0})
                            : volume.LoadZoomedVolumeByXZPlane((dir / "CT_0.vol").wstring(), {1, 0, 0});
      EXPECT_EQ(rc, 0) << volume.m_strError;
      return LoadedValues(volume);
    };
    const std::vector<float> loaded = load(commaDir);
    // The file written under the comma locale is loaded under both, which tests reading apart from
    // writing.
    EXPECT_EQ(loaded, UnderC([&] { return load(commaDir); }));
    EXPECT_EQ(loaded[0], 0.3f);
    EXPECT_EQ(loaded[3], 7.2f);
  }
}

TEST(NumberTextRoundTrip, CsvRecords) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  const fs::path dir = orvtest::MakeTempDir("csv");
  // The stream is local to the lambda, so the file is complete and closed before the test reads
  // it.
  const auto write = [](const fs::path& path) {
    CofstreamCsv_<0> out(path.wstring());
    out << FormatString("%.9g", 0.3) << FormatString("%.15f", -2.5) << std::string("a,b");
    out.EndLine();
    out << FormatString("%g", 1.0e-5);
    out.EndLine();
    return true;
  };
  write(dir / "comma.csv");
  UnderC([&] { return write(dir / "c.csv"); });
  const std::string bytes = orvtest::ReadFile(dir / "comma.csv");
  EXPECT_EQ(bytes, orvtest::ReadFile(dir / "c.csv"));
  // A comma inside a text field is stored as "#." so that it does not end the field; reading turns
  // it back, as the check of c shows.
  EXPECT_EQ(bytes, "0.3,-2.500000000000000,a#.b\r\n1e-05\r\n");

  CifstreamCsv_<0> in((dir / "comma.csv").wstring());
  std::string a, b, c, d;
  in >> a >> b >> c;
  // The first record is used up after three fields; the fourth value stands on the next line and
  // needs this step first.
  in.SkipLine();
  in >> d;
  EXPECT_EQ(voltext::ParseNumber(a), 0.3);
  EXPECT_EQ(voltext::ParseNumber(b), -2.5);
  EXPECT_EQ(c, "a,b");
  EXPECT_EQ(voltext::ParseNumber(d), 1.0e-5);
}

TEST(NumberTextRoundTrip, LogLines) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  // %g keeps six significant digits, so 1234567 becomes 1.23457e+06.
  EXPECT_EQ(FormatString("%f|%g|%.3e", 0.5, 1234567.0, -0.00125), "0.500000|1.23457e+06|-1.250e-03");
  EXPECT_EQ(FormatWString(L"%ls = %f", L"tfA", 0.0001), L"tfA = 0.000100");
  // Day and month names of the C locale, where the process locale names them "Mo" and "Mär".
  EXPECT_TRUE(std::regex_match(std::wstring(CTimeString(L"%a %b %Y")),
                               std::wregex(L"(Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                                           L"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4}")));

  const fs::path dir = orvtest::MakeTempDir("log");
  const int channel =
      CSmartLog_::GetiLogFileAccessKey(plat::FromUtf8((dir / "Numbers").string()), "", L"", false, false, false);
  // A negative channel means that no log file was opened, and the checks below would have nothing
  // to read.
  ASSERT_GE(channel, 0);
  {
    // The log object lives in an inner block so that it is destroyed, with its closing work done,
    // before the file is read.
    CSmartLog_ log(channel, L"nT01| Scope(fmmVoxelSize = %f)", 0.25);
    log.LogFormatLineW(L"nT02| tfA = %f, tfB = %g", 0.0001, 0.2);
    log.PrintfToWide("nT03| sigma = %.2f", 1.5);
  }
  // Only fragments are searched for, so whatever else the log puts on a line does not matter.
  const std::string text = orvtest::ReadFile(plat::ToUtf8(CSmartLog_::GetFilePath(channel)));
  for (const char* line : {"Scope(fmmVoxelSize = 0.250000)", "tfA = 0.000100, tfB = 0.2", "sigma = 1.50"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
