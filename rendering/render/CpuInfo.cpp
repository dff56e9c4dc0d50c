/*
 * Identifies the processor through CPUID and gathers the result, with clock and memory figures, in
 * one CCpuInfo. ReportCpuAndMemory drives the steps in a fixed order: vendor and signature come
 * first because the later steps choose their leaves and bit meanings by them, and the feature
 * flags come before the serial number and the processor count that depend on them. The register
 * reads go through Query, whose m_bFault latch stops the sequence after a failed read. The name
 * comes from the brand string or from the table kNames, which is searched by vendor, family and
 * model.
 */
#include "rendering/render/CpuInfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstring>

#include "platform/system/SystemInfo.h"
#include "platform/text/NumberText.h"

namespace {

// First extended leaf. HasExtendedLeaf also uses the value as a mask to strip the top bit.
constexpr std::uint32_t kExtendedBase = 0x80000000u;

bool Bit(std::uint32_t value, int bit) { return ((value >> bit) & 1u) != 0; }

// The text must have exactly the 12 characters CPUID delivers, trailing blanks included, because
// it is compared whole. Several texts may lead to one vendor.
struct VendorName {
  const char* text;
  int vendor;
};
constexpr VendorName kVendorNames[] = {
    {"GenuineIntel", CCpuInfo::kIntel},       {"UMC UMC UMC ", CCpuInfo::kUmc},
    {"AuthenticAMD", CCpuInfo::kAmd},         {"AMD ISBETTER", CCpuInfo::kAmd},
    {"CyrixInstead", CCpuInfo::kCyrix},       {"NexGenDriven", CCpuInfo::kNexGen},
    {"CentaurHauls", CCpuInfo::kCentaur},     {"RiseRiseRise", CCpuInfo::kRise},
    {"GenuineTMx86", CCpuInfo::kTransmeta},   {"TransmetaCPU", CCpuInfo::kTransmeta},
    {"Geode By NSC", CCpuInfo::kNationalSemiconductor},
};

// Name table. A row with model -1 is its family's fallback, a row with family -1 the vendor's.
struct NameRow {
  int vendor;
  int family;
  // For families 6 and 15 this is compared with the model after the extended model has been merged
  // in, so a row for a later processor needs the combined number.
  int model;
  const char* text;
};
// Among rows with the same vendor, family and model the first one wins, while for fallback rows
// the last one wins. The order matters only if such duplicates are added.
constexpr NameRow kNames[] = {
    {CCpuInfo::kIntel, 4, 0, "i80486DX-25/33"},
    {CCpuInfo::kIntel, 4, 1, "i80486DX-50"},
    {CCpuInfo::kIntel, 4, 2, "i80486SX"},
    {CCpuInfo::kIntel, 4, 3, "i80486DX2"},
    {CCpuInfo::kIntel, 4, 4, "i80486SL"},
    {CCpuInfo::kIntel, 4, 5, "i80486SX2"},
    {CCpuInfo::kIntel, 4, 7, "i80486DX2WB"},
    {CCpuInfo::kIntel, 4, 8, "i80486DX4"},
    {CCpuInfo::kIntel, 4, -1, "Unknown 80486 family"},
    {CCpuInfo::kIntel, 5, 1, "P5"},
    {CCpuInfo::kIntel, 5, 2, "P54C"},
    {CCpuInfo::kIntel, 5, 3, "P24T OverDrive"},
    {CCpuInfo::kIntel, 5, 4, "P55C"},
    {CCpuInfo::kIntel, 5, 7, "P54C"},
    {CCpuInfo::kIntel, 5, 8, "P55C (0.25 um)"},
    {CCpuInfo::kIntel, 5, -1, "Unknown Pentium family"},
    {CCpuInfo::kIntel, 6, 1, "Pentium Pro"},
    {CCpuInfo::kIntel, 6, 3, "Pentium II (0.28 um)"},
    {CCpuInfo::kIntel, 6, 5, "Pentium II (0.25 um)"},
    {CCpuInfo::kIntel, 6, 6, "Celeron with on-die L2 cache"},
    {CCpuInfo::kIntel, 6, 7, "Pentium III (0.25 um)"},
    {CCpuInfo::kIntel, 6, 8, "Pentium III (0.18 um)"},
    {CCpuInfo::kIntel, 6, 9, "Pentium M (0.13 um)"},
    {CCpuInfo::kIntel, 6, 10, "Pentium III Xeon (0.18 um)"},
    {CCpuInfo::kIntel, 6, 11, "Pentium III (0.13 um)"},
    {CCpuInfo::kIntel, 6, 13, "Pentium M (90 nm)"},
    {CCpuInfo::kIntel, 6, 14, "Core"},
    {CCpuInfo::kIntel, 6, 15, "Core2"},
    {CCpuInfo::kIntel, 6, -1, "Unknown P6 family"},
    {CCpuInfo::kIntel, 15, 0, "Pentium 4 (0.18 um)"},
    {CCpuInfo::kIntel, 15, 1, "Pentium 4 (0.18 um)"},
    {CCpuInfo::kIntel, 15, 2, "Pentium 4 (0.13 um)"},
    {CCpuInfo::kIntel, 15, 3, "Pentium 4 (90 nm)"},
    {CCpuInfo::kIntel, 15, 4, "Pentium 4 (90 nm)"},
    {CCpuInfo::kIntel, 15, 6, "Pentium D (Presler)"},
    {CCpuInfo::kIntel, 15, -1, "Unknown Pentium 4 family"},
    {CCpuInfo::kIntel, -1, -1, "Unknown Intel family"},
    {CCpuInfo::kAmd, 4, 3, "80486DX2"},
    {CCpuInfo::kAmd, 4, 8, "80486DX4"},
    {CCpuInfo::kAmd, 4, 14, "5x86"},
    {CCpuInfo::kAmd, 5, 0, "SSA5"},
    {CCpuInfo::kAmd, 5, 1, "5k86 (PR120, PR133)"},
    {CCpuInfo::kAmd, 5, 6, "K6 (0.30 um)"},
    {CCpuInfo::kAmd, 5, 7, "K6 (0.25 um)"},
    {CCpuInfo::kAmd, 5, 8, "K6-2"},
    {CCpuInfo::kAmd, 5, 9, "K6-III"},
    {CCpuInfo::kAmd, 6, 1, "Athlon (0.25 um)"},
    {CCpuInfo::kAmd, 6, 2, "Athlon (0.18 um)"},
    {CCpuInfo::kAmd, 6, 3, "Duron"},
    {CCpuInfo::kAmd, 6, 4, "Athlon (Thunderbird)"},
    {CCpuInfo::kAmd, 6, 6, "Athlon (Palomino)"},
    {CCpuInfo::kAmd, 6, 8, "Athlon (Thoroughbred)"},
    {CCpuInfo::kAmd, 6, 10, "Athlon (Barton)"},
    {CCpuInfo::kAmd, -1, -1, "Unknown AMD family"},
    {CCpuInfo::kCyrix, 4, 4, "MediaGX"},
    {CCpuInfo::kCyrix, 5, 2, "Cx6x86"},
    {CCpuInfo::kCyrix, 5, 4, "MediaGX MMX Enhanced"},
    {CCpuInfo::kCyrix, 6, 0, "MII (6x86MX)"},
    {CCpuInfo::kCyrix, -1, -1, "Unknown Cyrix family"},
    {CCpuInfo::kCentaur, 5, 4, "C6"},
    {CCpuInfo::kCentaur, 5, 8, "C2"},
    {CCpuInfo::kCentaur, 5, 9, "C3"},
    {CCpuInfo::kCentaur, -1, -1, "Unknown Centaur family"},
    {CCpuInfo::kTransmeta, 5, 4, "Crusoe TM3x00 and TM5x00"},
    {CCpuInfo::kTransmeta, -1, -1, "Unknown Transmeta family"},
    {CCpuInfo::kNexGen, 5, 0, "Nx586"},
    {CCpuInfo::kNexGen, -1, -1, "Unknown NexGen family"},
    {CCpuInfo::kRise, 5, 0, "mP6 (0.25 um)"},
    {CCpuInfo::kRise, 5, 2, "mP6 (0.18 um)"},
    {CCpuInfo::kRise, -1, -1, "Unknown Rise family"},
    {CCpuInfo::kUmc, 4, 1, "U5D"},
    {CCpuInfo::kUmc, 4, 2, "U5S"},
    {CCpuInfo::kUmc, -1, -1, "Unknown UMC family"},
    {CCpuInfo::kNationalSemiconductor, 5, 4, "GX1, GXLV, GXm"},
    {CCpuInfo::kNationalSemiconductor, 5, 5, "GX2"},
    {CCpuInfo::kNationalSemiconductor, -1, -1, "Unknown National Semiconductor family"},
};

}  // namespace

// Reads one leaf into regs in the order EAX, EBX, ECX, EDX. The registers are cleared first, so an
// unsupported leaf or another architecture shows up as zeros and not as a false result.
bool CCpuInfo::Cpuid(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Answers 0 (registers untouched) for a leaf above the processor's highest basic or extended leaf.
  __get_cpuid_count(leaf, subleaf, &regs[0], &regs[1], &regs[2], &regs[3]);
#else
  (void)leaf;
  (void)subleaf;
#endif
  return true;
}

// Once m_bFault is set, further calls return false without touching regs. Callers keep regs
// uninitialised, so they must test the result before they read them.
bool CCpuInfo::Query(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t regs[4]) {
  if (m_bFault) return false;
  if (Cpuid(leaf, subleaf, regs)) return true;
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  m_bFault = true;
  return false;
}

// Must run before the other readers. It returns the four-bit base model without the extended
// model; when a query fails, that is the value held from before.
int CCpuInfo::ReadVendorAndSignature() {
  std::uint32_t r[4];
  if (!Query(0, 0, r)) return m_signature.iModel;
  m_uiHighestLeaf = r[0];
  char text[12];
  // The vendor text is spread over the registers out of index order: "Genu" in EBX, "ineI" in EDX,
  // "ntel" in ECX.
  std::memcpy(text, &r[1], 4);  // EBX, EDX, ECX
  std::memcpy(text + 4, &r[3], 4);
  std::memcpy(text + 8, &r[2], 4);
  // The length is passed because the 12 bytes have no terminating zero.
  m_strVendor.assign(text, sizeof text);
  m_iVendor = kOtherVendor;
  for (const VendorName& v : kVendorNames)
    if (m_strVendor == v.text) m_iVendor = v.vendor;
  if (!Query(1, 0, r)) return m_signature.iModel;
  // Example: EAX = 0x000306A9 gives stepping 9, model 10, family 6, type 0, extended model 3 and
  // extended family 0.
  m_signature.iStepping = static_cast<int>(r[0] & 0xF);
  m_signature.iModel = static_cast<int>((r[0] >> 4) & 0xF);
  m_signature.iFamily = static_cast<int>((r[0] >> 8) & 0xF);
  m_signature.iType = static_cast<int>((r[0] >> 12) & 0xF);
  m_signature.iExtendedModel = static_cast<int>((r[0] >> 16) & 0xF);
  m_signature.iExtendedFamily = static_cast<int>((r[0] >> 20) & 0xFF);
  return m_signature.iModel;
}

// Decides in two stages whether an extended leaf may be read. The vendor's family and model limits
// turn processors down without a query; the rest, unlisted vendors included, are asked for their
// highest extended leaf.
bool CCpuInfo::HasExtendedLeaf(std::uint32_t leaf) {
  const int family = m_signature.iFamily;
  const int model = m_signature.iModel;
  switch (m_iVendor) {
    case kAmd:
      if (family < 5 || (family == 5 && model < 6)) return false;
      break;
    case kIntel:
      if (family < 15) return false;
      break;
    case kCyrix:
      if (family < 5 || (family == 5 && model < 4) || (family == 6 && model < 5)) return false;
      break;
    case kCentaur:
      if (family < 5 || (family == 5 && model < 8)) return false;
      break;
    case kTransmeta:
      if (family < 5) return false;
      break;
    default:
      break;
  }
  std::uint32_t r[4];
  if (!Query(kExtendedBase, 0, r)) return false;
  // The top bit is removed on both sides, so a highest leaf of 0x80000008 against 0x80000004
  // compares 8 with 4. A processor that answers 0 has none of the leaves asked for here.
  return (r[0] & ~kExtendedBase) >= (leaf & ~kExtendedBase);
}

// Picks the most specific text in one pass over the table: the exact model, then the family's
// fallback, then the vendor's, then a fixed text for a vendor without rows.
void CCpuInfo::FillProcessorName() {
  const int family = m_signature.iFamily;
  // Families 6 and 15 carry the model's high bits in the extended model; the listed processors
  // all have 0 there, so later ones fall to their family's text instead of an old row.
  int model = m_signature.iModel;
  // Example: Intel family 6, model 10, extended model 3 gives 0x3A = 58. No row has that, so the
  // family text is used and not the row for model 10.
  if (family == 6 || family == 15) model |= m_signature.iExtendedModel << 4;
  const char* exact = nullptr;
  const char* familyText = nullptr;
  const char* vendorText = nullptr;
  for (const NameRow& row : kNames) {
    if (row.vendor != m_iVendor) continue;
    if (row.family == family && row.model == model && !exact) exact = row.text;
    if (row.family == family && row.model == -1) familyText = row.text;
    if (row.family == -1) vendorText = row.text;
  }
  m_strName = exact ? exact : familyText ? familyText : vendorText ? vendorText : "Unknown family";
}

// Decodes leaf 1. ReadSerialNumber relies on bSerialNumber from here, and ReportCpuAndMemory
// divides by m_iLogicalPerPackage, which therefore must not become 0.
void CCpuInfo::ReadFeatures() {
  std::uint32_t r[4];
  if (!Query(1, 0, r)) return;
  const std::uint32_t edx = r[3];
  const bool intel = m_iVendor == kIntel;
  m_features.bFpu = Bit(edx, 0);
  m_features.bTsc = Bit(edx, 4);
  m_features.bApic = Bit(edx, 9);
  m_features.bMtrr = Bit(edx, 12);
  m_features.bCmov = Bit(edx, 15);
  m_features.bSerialNumber = Bit(edx, 18);
  m_features.bAcpi = Bit(edx, 22);
  m_features.bMmx = Bit(edx, 23);
  m_features.bSse = Bit(edx, 25);
  m_features.bSse2 = Bit(edx, 26);
  // The bit is honoured for Intel only; other vendors keep one logical processor per package.
  m_features.bHyperThreading = intel && Bit(edx, 28);
  m_features.bThermalMonitor = Bit(edx, 29);
  m_features.bIa64 = Bit(edx, 30);
  m_iLogicalPerPackage = 1;
  if (m_features.bHyperThreading) {
    // A processor that reports 0 logical processors still has one.
    const int logical = static_cast<int>((r[1] >> 16) & 0xFF);
    m_iLogicalPerPackage = logical > 0 ? logical : 1;
    // The top byte of EBX is the APIC id. Without an APIC, or without hyper-threading, m_iApicId
    // keeps its earlier value.
    if (m_features.bApic) m_iApicId = static_cast<int>(r[1] >> 24);
  }
}

void CCpuInfo::ReadCaches() {
  std::uint32_t r[4];
  // The top bytes of ECX and EDX hold the data and instruction cache sizes in KB, so 64 and 64 add
  // up to 128. If the leaf is not available the field is left as it was.
  if (HasExtendedLeaf(kExtendedBase + 5) && Query(kExtendedBase + 5, 0, r))
    m_iL1Cache = static_cast<int>((r[2] >> 24) + (r[3] >> 24));
  if (HasExtendedLeaf(kExtendedBase + 6) && Query(kExtendedBase + 6, 0, r))
    m_iL2Cache = static_cast<int>(r[2] >> 16);
}

void CCpuInfo::ReadBrandString() {
  if (HasExtendedLeaf(kExtendedBase + 2) && HasExtendedLeaf(kExtendedBase + 3) &&
      HasExtendedLeaf(kExtendedBase + 4)) {
    // Three leaves of 16 bytes fill 48 characters; the last byte stays 0 and ends the string even
    // when the processor uses all 48.
    char text[49] = {};
    for (std::uint32_t i = 0; i < 3; ++i) {
      std::uint32_t r[4];
      if (!Query(kExtendedBase + 2 + i, 0, r)) return;
      // Each leaf delivers its text in register order, so the four registers are copied as one
      // block to offset 0, 16 or 32.
      std::memcpy(text + 16 * i, r, 16);
    }
    m_strName = text;
    if (m_iVendor == kIntel) {
      // Intel pads the brand string with leading blanks. If it holds nothing but blanks,
      // find_first_not_of gives npos and the whole name is erased.
      const std::size_t first = m_strName.find_first_not_of(' ');
      m_strName.erase(0, first == std::string::npos ? m_strName.size() : first);
      return;
    }
  }
  // A failed query inside HasExtendedLeaf also arrives here as a plain false; the test keeps the
  // name unchanged in that case.
  if (!m_bFault) FillProcessorName();
}

void CCpuInfo::ReadExtendedFeatures() {
  if (m_iVendor == kIntel || !HasExtendedLeaf(kExtendedBase + 1)) return;
  std::uint32_t r[4];
  if (!Query(kExtendedBase + 1, 0, r)) return;
  const std::uint32_t edx = r[3];
  m_extended.b3DNow = Bit(edx, 31);
  m_extended.b3DNowExtensions = Bit(edx, 30);
  m_extended.bMultiProcessor = Bit(edx, 19);
  // The meaning of these bits depends on the vendor: extended MMX is bit 22 on AMD but bit 24 on
  // Cyrix.
  m_extended.bExtendedMmx = (m_iVendor == kAmd && Bit(edx, 22)) || (m_iVendor == kCyrix && Bit(edx, 24));
  m_extended.bAmdMmxExtensions = m_iVendor == kAmd && Bit(edx, 22);
}

void CCpuInfo::ReadCoresPerPackage() {
  // Leaf 4 exists only when the highest basic leaf is at least 4. Its top six EAX bits hold the
  // core count less one, so 3 means 4 cores; otherwise m_iCoresPerPackage keeps its value.
  if (m_uiHighestLeaf <= 3) return;
  std::uint32_t r[4];
  // Subleaf 0 describes a cache when its type (EAX bits 0-4) is not 0.
  if (Query(4, 0, r) && (r[0] & 0x1F) != 0) m_iCoresPerPackage = static_cast<int>(r[0] >> 26) + 1;
}

void CCpuInfo::ReadSerialNumber() {
  if (!m_features.bSerialNumber) return;
  std::uint32_t r[4];
  if (!Query(3, 0, r)) return;
  // Byte 3 is the most significant, so EBX = 0x12345678 prints as 1234-5678, followed by ECX and
  // EDX in the same way.
  const auto b = [&r](int reg, int byte) { return static_cast<unsigned>((r[reg] >> (8 * byte)) & 0xFF); };
  m_strSerialNumber = plat::FormatText("%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x", b(1, 3), b(1, 2),
                                       b(1, 1), b(1, 0), b(2, 3), b(2, 2), b(2, 1), b(2, 0), b(3, 3), b(3, 2),
                                       b(3, 1), b(3, 0));
}

// Prefers the processor clock. When that is not positive it falls back to the performance
// counter's rate: 10,000,000 per second is stored as 10,000 and gives 10.0.
double CCpuInfo::FrequencyMHz() const {
  return m_dClockMHz > 0 ? m_dClockMHz : static_cast<double>(m_i64FrequencyFigure) / 1000.0;
}

// Returns 1 after all steps, or 0 at the first fault. On 0 the fields filled so far stay set,
// later ones keep their earlier values, and no memory line is printed.
int ReportCpuAndMemory(CCpuInfo& info) {
  // Clears the latch of an earlier run; otherwise Query would refuse every read on a reused
  // object.
  info.m_bFault = false;
  info.ReadVendorAndSignature();
  if (info.m_bFault) return 0;
  info.ReadFeatures();
  if (info.m_bFault) return 0;
  // The steady clock is always there, so the tick-count fallback of a missing counter never applies.
  info.m_i64FrequencyFigure = plat::PerformanceCounterFrequency() / 1000;
  info.m_dClockMHz = plat::GetProcessorMHz();
  info.ReadCaches();
  if (info.m_bFault) return 0;
  info.ReadBrandString();
  if (info.m_bFault) return 0;
  info.ReadExtendedFeatures();
  if (info.m_bFault) return 0;
  info.ReadCoresPerPackage();
  if (info.m_bFault) return 0;
  // Integer division as the figure is defined; at least one when the processor announces more
  // logical processors per package than this process may use.
  const int physical = plat::GetProcessorCount() / info.m_iLogicalPerPackage;
  // Examples: 8 usable processors with 2 per package give 4; 2 usable with 16 per package divide
  // to 0 and are raised to 1.
  info.m_iPhysicalProcessors = physical > 0 ? physical : 1;
  info.ReadSerialNumber();
  if (info.m_bFault) return 0;
  plat::MemoryStatus status;
  plat::GetMemoryStatus(status);  // zeros when /proc/meminfo cannot be read
  // Adding one less than a megabyte before the shift rounds up: 1,048,577 bytes give 2, while 0
  // stays 0.
  info.m_ui64TotalMemoryMB = (status.ullTotalPhys + (1u << 20) - 1) >> 20;
  const std::string line = plat::FormatText("There are %*lld free Kbytes of extended memory.\n", 7,
                                            static_cast<long long>(status.ullAvailExtendedVirtual / 1024));
  std::fputs(line.c_str(), stdout);
  // Pushes the line out at once, even where stdout is a pipe or file and would hold it back.
  std::fflush(stdout);
  return 1;
}
