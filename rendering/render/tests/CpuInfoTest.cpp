/*
 * Checks processor identification against CPUID answers taken from a table, so that processors of
 * many vendors can be played on one machine. A test fills the table, then either reads just the
 * vendor and signature or runs the whole identification through Report, and compares the getters.
 * The whole run gives 1 when it completes and 0 when a leaf faults, keeping what was filled before
 * the fault. The last test uses the real processor and memory instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/system/SystemInfo.h"
#include "rendering/render/CpuInfo.h"

namespace {

using Regs = std::array<std::uint32_t, 4>;  // EAX, EBX, ECX, EDX

// A processor answering CPUID from a table: leaves not in it answer zeros, leaves in the fault set
// fail as an unsupported instruction would.
class TableCpu : public CCpuInfo {
 public:
  // Keyed by leaf and subleaf, so one leaf can answer differently for each subleaf.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Regs> m_leaves;
  // Holds leaves only: a fault applies to every subleaf and wins over an entry in the table.
  std::set<std::uint32_t> m_faults;

  // A later call for the same leaf and subleaf replaces the earlier one, so a test that wants its
  // own leaf 1 must set it after Identity.
  void Set(std::uint32_t leaf, Regs regs, std::uint32_t subleaf = 0) { m_leaves[{leaf, subleaf}] = regs; }

  // Leaf 0 with the vendor text and the highest basic leaf; leaf 1 with the signature.
  void Identity(const char* vendor, std::uint32_t highestLeaf, int family, int model, int extendedModel = 0,
                std::uint32_t edx = 0, std::uint32_t ebx = 0) {
    Regs r{highestLeaf, 0, 0, 0};
    // CPUID spreads the vendor text over EBX, EDX, ECX in that order, so the middle four
    // characters go to index 3: "Genu", "ineI", "ntel". The text must have at least 12 characters.
    std::memcpy(&r[1], vendor, 4);
    std::memcpy(&r[3], vendor + 4, 4);
    std::memcpy(&r[2], vendor + 8, 4);
    Set(0, r);
    // Model sits in bits 4-7, family in 8-11, extended model in 16-19; family 15 with model 2
    // gives 0xF20. Values above 15 would spill into the neighbouring field.
    const auto eax = static_cast<std::uint32_t>(model << 4 | family << 8 | extendedModel << 16);
    Set(1, {eax, ebx, 0, edx});
  }

  // The 48-byte brand string in leaves 0x80000002..4, and the highest extended leaf.
  void Brand(const std::string& text, std::uint32_t highestExtended = 0x80000008u) {
    Set(0x80000000u, {highestExtended, 0, 0, 0});
    // Zeroed first, so a text shorter than 48 bytes ends in zero bytes.
    char bytes[48] = {};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 48));
    for (std::uint32_t i = 0; i < 3; ++i) {
      Regs r;
      std::memcpy(r.data(), bytes + 16 * i, 16);
      // All three leaves are stored even if highestExtended is lower, so code that ignored that
      // limit would still find the text and fail the test.
      Set(0x80000002u + i, r);
    }
  }

 protected:
  bool Cpuid(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t regs[4]) override {
    // The registers stay untouched on a fault, so the caller may use them only after a true
    // result.
    if (m_faults.count(leaf)) return false;
    const auto it = m_leaves.find({leaf, subleaf});
    const Regs r = it == m_leaves.end() ? Regs{} : it->second;
    std::memcpy(regs, r.data(), sizeof r);
    return true;
  }
};

// Identification with the console line swallowed.
int Report(CCpuInfo& info) {
  testing::internal::CaptureStdout();
  const int result = ReportCpuAndMemory(info);
  // Ends the capture; gtest allows only one capture of stdout at a time, so it must be closed
  // before the next Report.
  testing::internal::GetCapturedStdout();
  return result;
}

// Bit positions in EDX of leaf 1.
constexpr std::uint32_t kSse = 1u << 25, kSse2 = 1u << 26, kSerial = 1u << 18, kHyperThreading = 1u << 28,
                        kApic = 1u << 9;

}  // namespace

TEST(CpuInfo, VendorTextsAndSignature) {
  // Several texts may share a code, as the two AMD ones do. 9 is the answer for a text that is not
  // recognised; the lower-case entry shows that the comparison heeds case.
  const std::pair<const char*, int> vendors[] = {
      {"GenuineIntel", 1}, {"UMC UMC UMC ", 3}, {"AuthenticAMD", 0}, {"AMD ISBETTER", 0}, {"CyrixInstead", 4},
      {"NexGenDriven", 5}, {"CentaurHauls", 6}, {"RiseRiseRise", 7}, {"GenuineTMx86", 8}, {"TransmetaCPU", 8},
      {"Geode By NSC", 2}, {"HygonGenuine", 9}, {"genuineintel", 9},
  };
  for (const auto& [text, code] : vendors) {
    TableCpu cpu;
    cpu.Identity(text, 1, 6, 0);
    // stepping 5, model 12, family 6, type 2, extended model 10, extended family 0x3F
    cpu.Set(1, {0x03FA26C5u, 0, 0, 0});
    // The result is the four-bit model alone: 12, not 10 * 16 + 12 = 172 with the extended model
    // joined in.
    EXPECT_EQ(cpu.ReadVendorAndSignature(), 12) << text;
    EXPECT_EQ(cpu.GetVendor(), code) << text;
    EXPECT_EQ(cpu.VendorText(), text);
    const CCpuInfo::Signature& s = cpu.GetSignature();
    EXPECT_EQ(s.iStepping, 5);
    EXPECT_EQ(s.iFamily, 6);
    EXPECT_EQ(s.iType, 2);
    EXPECT_EQ(s.iExtendedModel, 10);
    EXPECT_EQ(s.iExtendedFamily, 0x3F);
  }
}

TEST(CpuInfo, FeatureFlags) {
  TableCpu cpu;
  // The complement of the second processor below, which has SSE2 alone; together they show that
  // neither SSE flag is read from the other's bit.
  cpu.Identity("AuthenticAMD", 1, 6, 4, 0, ~kSse2);  // every leaf 1 EDX bit but SSE2
  ASSERT_EQ(Report(cpu), 1);
  EXPECT_TRUE(cpu.HasSse());
  EXPECT_FALSE(cpu.HasSse2());
  const CCpuInfo::Features& f = cpu.GetFeatures();
  EXPECT_TRUE(f.bFpu && f.bTsc && f.bApic && f.bMtrr && f.bCmov && f.bSerialNumber && f.bAcpi && f.bMmx &&
              f.bThermalMonitor && f.bIa64);
  EXPECT_FALSE(f.bHyperThreading);  // Intel only
  EXPECT_EQ(cpu.LogicalPerPackage(), 1);
  EXPECT_EQ(cpu.ApicId(), -1);

  TableCpu bare;
  bare.Identity("GenuineIntel", 1, 15, 2, 0, kSse2);
  ASSERT_EQ(Report(bare), 1);
  EXPECT_FALSE(bare.HasSse());
  EXPECT_TRUE(bare.HasSse2());
  EXPECT_FALSE(bare.GetFeatures().bFpu);
}

TEST(CpuInfo, HyperThreadingCounts) {
  struct Case {
    const char* vendor;
    std::uint32_t edx;
    // Bits 16-23 give the logical processors and bits 24-31 the APIC identifier: 0x07020000 means
    // 2 and 7.
    std::uint32_t ebx;
    int logical, apic;
  };
  const Case cases[] = {
      {"GenuineIntel", kHyperThreading | kApic, 0x07020000u, 2, 7},
      {"GenuineIntel", kHyperThreading, 0x07040000u, 4, -1},  // no APIC: no identifier
      {"GenuineIntel", kHyperThreading | kApic, 0x03000000u, 1, 3},  // 0 logical processors counts as 1
      {"GenuineIntel", kApic, 0x07020000u, 1, -1},
      {"AuthenticAMD", kHyperThreading | kApic, 0x07020000u, 1, -1},
  };
  // The count comes from the machine running the test, not from the table, so the expected package
  // count has to be computed from it.
  const int processors = plat::GetProcessorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vendor << " " << std::hex << c.edx << " " << c.ebx);
    TableCpu cpu;
    cpu.Identity(c.vendor, 1, 15, 2, 0, c.edx, c.ebx);
    ASSERT_EQ(Report(cpu), 1);
    EXPECT_EQ(cpu.GetFeatures().bHyperThreading, c.vendor[0] == 'G' && (c.edx & kHyperThreading) != 0);
    EXPECT_EQ(cpu.LogicalPerPackage(), c.logical);
    EXPECT_EQ(cpu.ApicId(), c.apic);
    // On a machine with 2 processors and 4 logical ones per package the division gives 0, which
    // must be raised to 1.
    EXPECT_EQ(cpu.PhysicalProcessors(), std::max(1, processors / c.logical));
  }
}

TEST(CpuInfo, ExtendedLeafAvailability) {
  struct Case {
    const char* vendor;
    int family, model;
    std::uint32_t leaf;
    bool available;
  };
  // The entries mostly sit in pairs on either side of a vendor's boundary. For Cyrix the model
  // needed depends on the family: 5/4 is enough, while 6/4 is not and 6/5 is.
  const Case cases[] = {
      {"AuthenticAMD", 4, 9, 0x80000001u, false}, {"AuthenticAMD", 5, 5, 0x80000001u, false},
      {"AuthenticAMD", 5, 6, 0x80000001u, true},  {"GenuineIntel", 6, 15, 0x80000001u, false},
      {"GenuineIntel", 15, 0, 0x80000001u, true}, {"CyrixInstead", 4, 9, 0x80000001u, false},
      {"CyrixInstead", 5, 3, 0x80000001u, false}, {"CyrixInstead", 5, 4, 0x80000001u, true},
      {"CyrixInstead", 6, 4, 0x80000001u, false}, {"CyrixInstead", 6, 5, 0x80000001u, true},
      {"CentaurHauls", 5, 7, 0x80000001u, false}, {"CentaurHauls", 5, 8, 0x80000001u, true},
      {"CentaurHauls", 6, 0, 0x80000001u, true},  {"GenuineTMx86", 4, 0, 0x80000001u, false},
      {"GenuineTMx86", 5, 4, 0x80000001u, true},  {"RiseRiseRise", 3, 0, 0x80000001u, true},
      // Compared with the highest extended leaf 0x80000006, bit 31 cleared on both sides.
      {"AuthenticAMD", 6, 0, 0x80000006u, true},  {"AuthenticAMD", 6, 0, 0x80000007u, false},
      {"AuthenticAMD", 6, 0, 0x00000006u, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vendor << " " << c.family << "/" << c.model << " " << std::hex << c.leaf);
    TableCpu cpu;
    cpu.Identity(c.vendor, 1, c.family, c.model);
    // High enough to cover 0x80000001, so for that leaf the vendor, family and model alone decide.
    cpu.Set(0x80000000u, {0x80000006u, 0, 0, 0});
    // Must run first, since the availability rule depends on the vendor and signature it fills.
    cpu.ReadVendorAndSignature();
    EXPECT_EQ(cpu.HasExtendedLeaf(c.leaf), c.available);
  }
}

TEST(CpuInfo, ProcessorName) {
  // An Intel brand string starting with blanks is kept without them (trailing blanks stay).
  TableCpu intel;
  intel.Identity("GenuineIntel", 1, 15, 6);
  intel.Brand("              Intel(R) Pentium(R) D CPU 3.40GHz ");
  ASSERT_EQ(Report(intel), 1);
  EXPECT_EQ(intel.ProcessorName(), "Intel(R) Pentium(R) D CPU 3.40GHz ");

  // All blanks: nothing remains.
  TableCpu blank;
  blank.Identity("GenuineIntel", 1, 15, 6);
  // Fills all 48 bytes without a terminating zero, so trimming has to stop at the end of the
  // buffer.
  blank.Brand(std::string(48, ' '));
  ASSERT_EQ(Report(blank), 1);
  EXPECT_EQ(blank.ProcessorName(), "");

  // Other vendors, an Intel family without extended leaves, and leaves only up to 0x80000003:
  // the name table.
  struct Case {
    const char* vendor;
    int family, model;
    // 0x80000003 is one short of the last brand leaf, so the string counts as unavailable,
    // although this Intel family is one that has extended leaves.
    std::uint32_t highestExtended;
    const char* name;
  };
  const Case cases[] = {
      {"AuthenticAMD", 5, 8, 0x80000008u, "K6-2"},
      {"GenuineIntel", 6, 15, 0x80000008u, "Core2"},
      {"GenuineIntel", 15, 6, 0x80000003u, "Pentium D (Presler)"},
      {"CentaurHauls", 5, 9, 0x80000008u, "C3"},
  };
  for (const Case& c : cases) {
    TableCpu cpu;
    cpu.Identity(c.vendor, 1, c.family, c.model);
    // Each case does have a brand string in the table, so taking it by mistake would give "Brand
    // String" in place of the expected name.
    cpu.Brand("  Brand String", c.highestExtended);
    ASSERT_EQ(Report(cpu), 1);
    EXPECT_EQ(cpu.ProcessorName(), c.name) << c.vendor << " " << c.family << "/" << c.model;
  }
}

TEST(CpuInfo, NameTable) {
  struct Case {
    const char* vendor;
    // Needed to tell later models apart: model 15 with extended model 1 is 0x1F and must not be
    // taken for the Core2 at 15.
    int family, model, extendedModel;
    const char* name;
  };
  const Case cases[] = {
      {"GenuineIntel", 4, 3, 0, "i80486DX2"},
      {"GenuineIntel", 5, 2, 0, "P54C"},
      {"GenuineIntel", 5, 7, 0, "P54C"},
      {"GenuineIntel", 6, 14, 0, "Core"},
      {"GenuineIntel", 6, 15, 0, "Core2"},
      {"GenuineIntel", 15, 6, 0, "Pentium D (Presler)"},
      {"AuthenticAMD", 5, 8, 0, "K6-2"},
      {"CyrixInstead", 5, 2, 0, "Cx6x86"},
      {"CentaurHauls", 5, 9, 0, "C3"},
      {"GenuineTMx86", 5, 4, 0, "Crusoe TM3x00 and TM5x00"},
      {"TransmetaCPU", 5, 4, 0, "Crusoe TM3x00 and TM5x00"},
      // Models not listed: the family's or the vendor's text.
      {"GenuineIntel", 6, 12, 0, "Unknown P6 family"},
      {"GenuineIntel", 6, 15, 1, "Unknown P6 family"},  // a later model with the same low bits
      {"GenuineIntel", 3, 0, 0, "Unknown Intel family"},
      {"AuthenticAMD", 15, 1, 0, "Unknown AMD family"},
      {"HygonGenuine", 6, 14, 0, "Unknown family"},
  };
  for (const Case& c : cases) {
    TableCpu cpu;
    cpu.Identity(c.vendor, 1, c.family, c.model, c.extendedModel);
    cpu.ReadVendorAndSignature();
    // Relies on the vendor and signature read just before. Leaf 0x80000000 is not in the table and
    // answers zeros, so no brand string competes with the names.
    cpu.FillProcessorName();
    EXPECT_EQ(cpu.ProcessorName(), c.name) << c.vendor << " " << c.family << "/" << c.model;
  }
}

TEST(CpuInfo, CachesAndExtendedFlags) {
  TableCpu amd;
  amd.Identity("AuthenticAMD", 1, 6, 4);
  amd.Set(0x80000000u, {0x80000006u, 0, 0, 0});
  // Bit 24 is clear, yet both MMX flags are expected, so on AMD neither may depend on it.
  amd.Set(0x80000001u, {0, 0, 0, 1u << 31 | 1u << 30 | 1u << 19 | 1u << 22});
  // The top byte of ECX and of EDX holds a size in KB, and the two are added: 64 + 32 = 96. The
  // low 24 bits are filled to show that they are dropped.
  amd.Set(0x80000005u, {0, 0, 64u << 24 | 0x123456, 32u << 24 | 0x654321});
  // The L2 size in KB is the upper half of ECX, here 256; the 0x1234 below it must not leak in.
  amd.Set(0x80000006u, {0, 0, 256u << 16 | 0x1234, 0});
  ASSERT_EQ(Report(amd), 1);
  EXPECT_EQ(amd.L1CacheKB(), 96);
  EXPECT_EQ(amd.L2CacheKB(), 256);
  EXPECT_EQ(amd.L3CacheKB(), -1);
  const CCpuInfo::ExtendedFeatures& e = amd.GetExtendedFeatures();
  EXPECT_TRUE(e.b3DNow && e.b3DNowExtensions && e.bMultiProcessor && e.bExtendedMmx && e.bAmdMmxExtensions);

  // Cyrix: extended MMX from bit 24; bit 22 means nothing there.
  TableCpu cyrix;
  cyrix.Identity("CyrixInstead", 1, 6, 5);
  cyrix.Set(0x80000000u, {0x80000001u, 0, 0, 0});
  cyrix.Set(0x80000001u, {0, 0, 0, 1u << 24 | 1u << 22});
  ASSERT_EQ(Report(cyrix), 1);
  EXPECT_TRUE(cyrix.GetExtendedFeatures().bExtendedMmx);
  EXPECT_FALSE(cyrix.GetExtendedFeatures().bAmdMmxExtensions);
  EXPECT_EQ(cyrix.L1CacheKB(), -1);  // 0x80000005 beyond the highest extended leaf
  EXPECT_EQ(cyrix.L2CacheKB(), -1);

  // Intel: the extended flags are not read.
  TableCpu intel;
  intel.Identity("GenuineIntel", 1, 15, 4);
  intel.Set(0x80000000u, {0x80000008u, 0, 0, 0});
  // All bits are set, and Intel family 15 does have this leaf, so flags that stay false show that
  // the vendor decides.
  intel.Set(0x80000001u, {0, 0, 0, 0xFFFFFFFFu});
  ASSERT_EQ(Report(intel), 1);
  EXPECT_FALSE(intel.GetExtendedFeatures().b3DNow);
  EXPECT_FALSE(intel.GetExtendedFeatures().bMultiProcessor);
}

TEST(CpuInfo, CoresPerPackage) {
  struct Case {
    std::uint32_t highestLeaf;
    // Bits 26-31 hold the core count less one and bits 0-4 the cache type: 7 << 26 | 0x21 is type
    // 1 with 7 + 1 = 8 cores.
    std::uint32_t leaf4Eax;
    int cores;
  };
  const Case cases[] = {
      {4, 7u << 26 | 0x21, 8},  // subleaf 0: data cache
      {11, 0u << 26 | 0x02, 1},
      {4, 7u << 26 | 0x20, 1},  // cache type 0: no cache described
      {3, 7u << 26 | 0x21, 1},  // leaf 4 beyond the highest basic leaf
  };
  for (const Case& c : cases) {
    TableCpu cpu;
    cpu.Identity("GenuineIntel", c.highestLeaf, 6, 15);
    cpu.Set(4, {c.leaf4Eax, 0, 0, 0});
    // Reading this one by mistake would give 15 + 1 = 16 cores, a number no case expects.
    cpu.Set(4, {0x3FFFFFFFu, 0, 0, 0}, 1);  // other subleaves are not read
    ASSERT_EQ(Report(cpu), 1);
    EXPECT_EQ(cpu.CoresPerPackage(), c.cores) << c.highestLeaf << " " << std::hex << c.leaf4Eax;
  }
}

TEST(CpuInfo, SerialNumber) {
  TableCpu cpu;
  cpu.Identity("GenuineIntel", 3, 6, 7, 0, kSerial);
  // The text is built from EBX, ECX and EDX in that order, as lower-case groups of four digits
  // with leading zeros kept. EAX is filled with ones to show that it is left out.
  cpu.Set(3, {0xFFFFFFFFu, 0x01234567u, 0x89ABCDEFu, 0x00FF10A0u});
  ASSERT_EQ(Report(cpu), 1);
  EXPECT_EQ(cpu.SerialNumber(), "0123-4567-89ab-cdef-00ff-10a0");

  TableCpu without;
  without.Identity("GenuineIntel", 3, 6, 7);
  // The leaf is within range and has an answer, so only the clear feature bit keeps the number
  // empty.
  without.Set(3, {0, 0x01234567u, 0x89ABCDEFu, 0x00FF10A0u});
  ASSERT_EQ(Report(without), 1);
  EXPECT_EQ(without.SerialNumber(), "");
}

TEST(CpuInfo, FaultKeepsWhatWasFilled) {
  TableCpu atSignature;
  atSignature.Identity("AuthenticAMD", 1, 6, 4, 0, kSse);
  // Leaf 0 still answers, so the vendor is known while the family and the flags keep their initial
  // values.
  atSignature.m_faults = {1};
  EXPECT_EQ(Report(atSignature), 0);
  EXPECT_EQ(atSignature.GetVendor(), CCpuInfo::kAmd);
  EXPECT_EQ(atSignature.GetSignature().iFamily, 0);
  EXPECT_FALSE(atSignature.HasSse());

  // A fault at the serial number: everything before it is there, the memory is not.
  TableCpu atSerial;
  // The highest leaf is 4, so both the core count and the serial number are within reach. The
  // count from leaf 4 being present although leaf 3 faults shows that the serial number is read
  // later.
  atSerial.Identity("GenuineIntel", 4, 6, 14, 0, kSse | kSerial);
  atSerial.Set(4, {3u << 26 | 1, 0, 0, 0});
  atSerial.m_faults = {3};
  EXPECT_EQ(Report(atSerial), 0);
  EXPECT_TRUE(atSerial.HasSse());
  EXPECT_EQ(atSerial.ProcessorName(), "Core");
  EXPECT_EQ(atSerial.CoresPerPackage(), 4);
  EXPECT_EQ(atSerial.SerialNumber(), "");
  EXPECT_EQ(atSerial.TotalMemoryMB(), 0u);

  TableCpu atExtended;
  atExtended.Identity("AuthenticAMD", 1, 6, 4);
  // Stops the run before any name is chosen, so even the name table's text for this vendor is
  // missing.
  atExtended.m_faults = {0x80000000u};
  EXPECT_EQ(Report(atExtended), 0);
  EXPECT_EQ(atExtended.L1CacheKB(), -1);
  EXPECT_EQ(atExtended.ProcessorName(), "");
}

TEST(CpuInfo, ThisProcessorAndMachine) {
  CCpuInfo info;
  testing::internal::CaptureStdout();
  const int result = ReportCpuAndMemory(info);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 1);
  // The extended virtual memory is 0, as on Windows; the field is 7 wide.
  EXPECT_EQ(console, "There are       0 free Kbytes of extended memory.\n");
  EXPECT_EQ(info.VendorText().size(), 12u);
#if defined(__x86_64__)
  // SSE and SSE2 belong to the base x86-64 instruction set, so every such machine must report
  // them.
  EXPECT_TRUE(info.HasSse());
  EXPECT_TRUE(info.HasSse2());
  EXPECT_NE(info.GetSignature().iFamily, 0);
#endif
  EXPECT_EQ(info.FrequencyFigure(), 1000000);
  EXPECT_GT(info.FrequencyMHz(), 0.0);
  EXPECT_GE(info.LogicalPerPackage(), 1);
  EXPECT_GE(info.PhysicalProcessors(), 1);
  EXPECT_GE(info.CoresPerPackage(), 1);
  EXPECT_FALSE(info.ProcessorName().empty());
  plat::MemoryStatus status;
  ASSERT_TRUE(plat::GetMemoryStatus(status));
  // Whole MB, rounded up.
  EXPECT_GE(info.TotalMemoryMB() << 20, status.ullTotalPhys);
  // With the check above, this pins the rounding: one byte over 16384 MB must give 16385, while
  // exactly 16384 MB must stay 16384.
  EXPECT_LT((info.TotalMemoryMB() - 1) << 20, status.ullTotalPhys);
}
