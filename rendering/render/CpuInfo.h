// Processor identification through CPUID. ReportCpuAndMemory fills a CCpuInfo: vendor, signature,
// feature flags, processor counts, the frequency figure, cache sizes, name, serial number and the
// total physical memory, and prints the extended-memory line to standard output. CPUID goes through
// the virtual Cpuid, so a subclass can answer from a table; Cpuid answering false stands for a
// processor fault, which ends the identification with what was filled so far (answer 0).
// Families and models are the signature's base fields (bits 8-11 and 4-7) unless said otherwise.
// One object is filled on one thread; the const accessors may then be read from any thread.
#pragma once
#include <cstdint>
#include <string>

class CCpuInfo;

// Fills the record; 1, or 0 when a processor fault interrupted the identification.
int ReportCpuAndMemory(CCpuInfo& info);

class CCpuInfo {
 public:
  enum Vendor {
    kAmd = 0,
    kIntel = 1,
    kNationalSemiconductor = 2,
    kUmc = 3,
    kCyrix = 4,
    kNexGen = 5,
    kCentaur = 6,
    kRise = 7,
    kTransmeta = 8,
    kOtherVendor = 9,
  };
  // Leaf 1 EAX.
  struct Signature {
    int iStepping = 0;        // bits 0-3
    int iModel = 0;           // 4-7
    int iFamily = 0;          // 8-11
    int iType = 0;            // 12-15
    int iExtendedModel = 0;   // 16-19
    int iExtendedFamily = 0;  // 20-27
  };
  // Leaf 1 EDX.
  struct Features {
    bool bFpu = false;             // bit 0
    bool bTsc = false;             // 4
    bool bApic = false;            // 9
    bool bMtrr = false;            // 12
    bool bCmov = false;            // 15
    bool bSerialNumber = false;    // 18
    bool bAcpi = false;            // 22
    bool bMmx = false;             // 23
    bool bSse = false;             // 25
    bool bSse2 = false;            // 26
    bool bHyperThreading = false;  // 28, Intel only
    bool bThermalMonitor = false;  // 29
    bool bIa64 = false;            // 30
  };
  // Leaf 0x80000001 EDX, read for vendors other than Intel.
  struct ExtendedFeatures {
    bool b3DNow = false;           // bit 31
    bool b3DNowExtensions = false; // 30
    bool bMultiProcessor = false;  // 19
    bool bExtendedMmx = false;     // 22 (AMD), 24 (Cyrix); false for other vendors
    bool bAmdMmxExtensions = false;  // 22, AMD only
  };

  CCpuInfo() = default;
  virtual ~CCpuInfo() = default;

  // Leaf 0 (highest basic leaf, vendor text and code) and the leaf 1 signature; answers the model.
  int ReadVendorAndSignature();
  // Whether the extended leaf may be queried: false for the old families that have none, else
  // whether leaf 0x80000000 reports it (both compared with bit 31 cleared).
  bool HasExtendedLeaf(std::uint32_t leaf);
  // The processor name from the name table by vendor, family and model.
  void FillProcessorName();

  int GetVendor() const { return m_iVendor; }
  const std::string& VendorText() const { return m_strVendor; }  // 12 characters of leaf 0
  const Signature& GetSignature() const { return m_signature; }
  const Features& GetFeatures() const { return m_features; }
  const ExtendedFeatures& GetExtendedFeatures() const { return m_extended; }
  bool HasSse() const { return m_features.bSse; }
  bool HasSse2() const { return m_features.bSse2; }
  int LogicalPerPackage() const { return m_iLogicalPerPackage; }
  int ApicId() const { return m_iApicId; }  // -1 when not read
  // Performance-counter counts per second / 1000 (10^6 here: the counter runs in nanoseconds).
  std::int64_t FrequencyFigure() const { return m_i64FrequencyFigure; }
  // The processor clock in MHz: the first processor's "cpu MHz" of /proc/cpuinfo when the system
  // reports one (the clock at identification time; frequency scaling moves it), else the frequency
  // figure / 1000.
  double FrequencyMHz() const;
  int L1CacheKB() const { return m_iL1Cache; }  // -1 when not available
  int L2CacheKB() const { return m_iL2Cache; }
  int L3CacheKB() const { return m_iL3Cache; }  // always -1
  const std::string& ProcessorName() const { return m_strName; }
  const std::string& SerialNumber() const { return m_strSerialNumber; }  // empty without the flag
  int PhysicalProcessors() const { return m_iPhysicalProcessors; }
  int CoresPerPackage() const { return m_iCoresPerPackage; }
  std::uint64_t TotalMemoryMB() const { return m_ui64TotalMemoryMB; }

 protected:
  // CPUID of the leaf and subleaf into EAX, EBX, ECX, EDX; false for a processor fault. Leaves the
  // processor does not have answer zeros.
  virtual bool Cpuid(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t regs[4]);

 private:
  friend int ReportCpuAndMemory(CCpuInfo& info);

  bool Query(std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t regs[4]);
  void ReadFeatures();
  void ReadCaches();
  void ReadBrandString();
  void ReadExtendedFeatures();
  void ReadCoresPerPackage();
  void ReadSerialNumber();

  bool m_bFault = false;
  std::uint32_t m_uiHighestLeaf = 0;
  int m_iVendor = kOtherVendor;
  std::string m_strVendor;
  Signature m_signature;
  Features m_features;
  ExtendedFeatures m_extended;
  int m_iLogicalPerPackage = 1;
  int m_iApicId = -1;
  std::int64_t m_i64FrequencyFigure = 0;
  double m_dClockMHz = 0;
  int m_iL1Cache = -1;
  int m_iL2Cache = -1;
  int m_iL3Cache = -1;
  std::string m_strName;
  std::string m_strSerialNumber;
  int m_iPhysicalProcessors = 1;
  int m_iCoresPerPackage = 1;
  std::uint64_t m_ui64TotalMemoryMB = 0;
};
