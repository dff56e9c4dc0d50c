// The volume load of an engine: the command's job, the choice of the file form, the binning that
// fits into memory, the two reads, the ray caster's holder and the state every render starts from.
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <vector>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "nodetree/Node.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/render/CheckMemorySize.h"
#include "rendering/render/Organ.h"

namespace {

// Added to each reserve that is needed, so a size of 0 can only mean a block that is not wanted.
constexpr std::uint64_t kReserveMargin = 1000000;
// Exclusive: 9 is the highest binning tried.
constexpr int kBinningLimit = 10;

// The load's reserve blocks: allocated before anything is read, each released just before the
// structure it stands for is made.
struct CLoadReserve {
  // Indexes both arrays below. The order is also the order of allocation, and kCount must stay
  // last.
  enum Block { kSlice, kRavo, kWork1, kWork2, kGrid, kCount };
  std::uint64_t size[kCount] = {};
  void* block[kCount] = {};

  // Covers the early returns of the load: whatever is still reserved goes with the object.
  ~CLoadReserve() { ReleaseAll(); }
  // Freeing null does nothing and the pointer is cleared, so a block may be released again, as
  // ReleaseAll does after single releases.
  void Release(Block b) {
    std::free(block[b]);
    block[b] = nullptr;
  }
  void ReleaseAll() {
    for (int b = 0; b < kCount; ++b) Release(static_cast<Block>(b));
  }
  // S is the file size, L its divisor, B and R the binnings of the slice and the rendering volume.
  // With S = 1,024,000,000, L = 1, B = 2 and one shared volume: slice 128,000,000, each work array
  // 64,000,000 and grid 1,000,000, each plus the margin. R may be 0 when bSeparate is false, so it
  // is used as a divisor only when bSeparate is true.
  void Compute(std::uint64_t S, std::uint64_t L, int B, int R, bool bSeparate) {
    const auto cube = [](int b) { return static_cast<std::uint64_t>(b) * b * b; };
    size[kSlice] = S / cube(B) / L + kReserveMargin;
    size[kRavo] = bSeparate ? S / cube(R) / L + kReserveMargin : 0;
    size[kWork1] = size[kWork2] = (S / 2) / cube(B) / L + kReserveMargin;
    size[kGrid] = (S / 128) / cube(bSeparate ? R : B) / L + kReserveMargin;
  }
  // One pass in the order slice, rendering volume, work arrays, grid; false at the first failure.
  bool Allocate(CSmartLog_& log, int B) {
    for (int b = 0; b < kCount; ++b) {
      if (size[b] == 0) continue;
      block[b] = std::malloc(static_cast<std::size_t>(size[b]));
      // The blocks already obtained stay held. The caller has to release them before it tries
      // again, or the next pass would overwrite their pointers.
      if (!block[b]) {
        log.PrintfToWide("Lv20| iBinning: %d, Failed to allocate memory size %lldB(%dMB)", B,
                         static_cast<long long>(size[b]), static_cast<int>(size[b] / 1000000));
        return false;
      }
      if (b != kRavo)
        log.PrintfToWide("Lv21| iBinning: %d, Success to allocate memory size %lldB(%dMB) at 0X%p", B,
                         static_cast<long long>(size[b]), static_cast<int>(size[b] / 1000000), block[b]);
    }
    return true;
  }
};

bool IsAborted(const CLoadVolumeParams& p) { return p.IsAborted(); }

// An unreadable size counts as 0, which shrinks the reserves to their margins; the read itself
// then decides.
std::uint64_t FileSize(const std::wstring& path) {
  std::uint64_t size = 0;
  return plat::GetFileSize(path, size) ? size : 0;
}

}  // namespace

// ---- the command's side ---------------------------------------------------------------------

CInitialLutDescription CInitialLutDescription::FromXml(const std::string& strXml) {
  CInitialLutDescription d;
  std::istringstream in(strXml);
  const CNode root(in);
  // The look is taken from CVOI2 inside CMultiVOI. When either is missing, each lookup below
  // yields an empty text.
  const CNode* multi = root.FindChild("CMultiVOI");
  const CNode* voi = multi ? multi->FindChild("CVOI2") : nullptr;
  auto value = [voi](const char* name) -> std::string {
    const CNode* child = voi ? voi->FindChild(name) : nullptr;
    return child ? child->GetAttribute("value").GetValue() : std::string();
  };
  d.wstrName = DecodeHexWide(value("strhexwstrName"));
  d.fOpacity = static_cast<float>(plat::ParseDouble(value("fOpacity").c_str()));
  d.iOpacityCurveType = StringToInt(value("iOpacityCurveType"));
  d.fWindowSharpness = static_cast<float>(plat::ParseDouble(value("fWindowSharpness").c_str()));
  if (voi) {
    for (const CNode& child : voi->Children()) {
      // The element occurs once per colour, so the children are walked and the "pos" attribute
      // tells base colour 0 from second colour 1. Other positions are passed over.
      if (child.GetName() != "dwColor") continue;
      // Base 0 lets the prefix decide: "0xFFFFC0" and "16777152" give the same colour.
      const auto color = static_cast<std::uint32_t>(std::strtoul(child.GetAttribute("value").GetValue().c_str(), nullptr, 0));
      const int pos = StringToInt(child.GetAttribute("pos").GetValue());
      if (pos == 0) d.dwBaseColor = color;
      if (pos == 1) d.dwSecondColor = color;
    }
  }
  return d;
}

// Packs the request into a job and queues it. The return value 0 says only that the job was
// queued: the result of the load reaches the main window through InsiderLoadVolume.
int CRavoEngine::LoadVolume(const std::wstring& rwstrFullPathNameVolume, int iFilterType, int iBinning, int iRadius,
                            int iFilterTypeForRavo, int iBinningForRavo, int iRadiusForRavo,
                            const std::string& rstrComments, const std::string& rstrInitialLutXml,
                            std::string& rstrThreadId, const std::string& strEncodedMetaData) {
  CSmartLog_ log(m_iLogChannel, L"Lv01| CRavoEngine::LoadVolume()");
  log.LogFormatLineW(L"Lv02| rwstrFullPathNameVolume = %ls", rwstrFullPathNameVolume.c_str());
  log.PrintfToWide("Lv03| iFilterType = %d, iBinning = %d, iRadius = %d", iFilterType, iBinning, iRadius);
  log.PrintfToWide("Lv04| iFilterTypeForRavo = %d, iBinningForRavo = %d, iRadiusForRavo = %d", iFilterTypeForRavo,
                   iBinningForRavo, iRadiusForRavo);
  log.PrintfToWide("Lv05| rstrComments = %s", rstrComments.c_str());
  auto pParams = std::make_unique<CLoadVolumeParams>();
  pParams->wstrFullPathNameVolume = rwstrFullPathNameVolume;
  pParams->iFilterType = iFilterType;
  pParams->iBinning = iBinning;
  pParams->iRadius = iRadius;
  pParams->iFilterTypeForRavo = iFilterTypeForRavo;
  pParams->iBinningForRavo = iBinningForRavo;
  pParams->iRadiusForRavo = iRadiusForRavo;
  // Without a text the description keeps its defaults, and SetupInitialLut decides from its
  // opacity which look to use.
  if (!rstrInitialLutXml.empty()) pParams->initialLut = CInitialLutDescription::FromXml(rstrInitialLutXml);
  pParams->strComments = rstrComments;
  // Built from the path alone, so two loads of one file carry the same id.
  pParams->strThreadId = "LoadVolume_" + plat::WideToCodePage(rwstrFullPathNameVolume, plat::CP_SJIS);
  pParams->strInstanceId = m_strInstanceId;
  pParams->m_strEncodedMetaData = strEncodedMetaData;
  // Copied out first, because the parameters are moved away in the call that follows.
  rstrThreadId = pParams->strThreadId;
  Enqueue(rstrThreadId, &CRavoEngine::InsiderLoadVolume, std::move(pParams));
  return 0;
}

// Runs the queued job. Apart from parameters of the wrong type it returns 0 even when the load
// fails; the outcome travels in the window message. An engine that is not initialized or a job
// already aborted skips the load but is still reported.
int CRavoEngine::InsiderLoadVolume(ThreadQueueParam* pvParams) {
  CSmartLog_ log(m_iLogChannel, L"Lv06| CRavoEngine::InsiderLoadVolume(pvParams = %p)", static_cast<void*>(pvParams));
  auto* pParams = dynamic_cast<CLoadVolumeParams*>(pvParams);
  if (!pParams) {
    log.PrintfToWide("Lv07| Null pointer.");
    return -1;
  }
  // The message needs parameters that outlive the job, so the load works on a copy. Changes to the
  // binning and the error text land there, not in the queued object.
  auto pCopy = std::make_unique<CLoadVolumeParams>(*pParams);
  int iResult = -1;
  if (!m_bInitialized) {
    log.PrintfToWide("Lv08| Not Initialized.");
  } else if (pCopy->IsAborted()) {
    log.PrintfToWide("Lv09| Already Aborted.");
  } else {
    iResult = InsiderLoadVolume2(pCopy.get());
  }
  log.PrintfToWide("Lv10| m_bBinningChanged = %d", pCopy->m_bBinningChanged);
  // release() hands the copy to the receiver of the message, which has to free it. Without a
  // window the unique_ptr keeps it and frees it here. The cast through 32 bits sends -1 as
  // 0xFFFFFFFF, not sign-extended.
  if (m_pwnd)
    m_pwnd->OnMessageLoadVolumeThreadEnd(static_cast<WPARAM>(static_cast<std::uint32_t>(iResult)),
                                         reinterpret_cast<LPARAM>(pCopy.release()));
  // Lies above every percentage a running load reports and is set last, after success and failure
  // alike.
  m_progress0.m_progress.fPercentage = 200.0f;
  return 0;
}

// ---- the load proper ------------------------------------------------------------------------

void CRavoEngine::ReleaseLoadedVolume() {
  // Takes the previous volume apart from the dependants inwards: distance table, mask and organ go
  // before the volume they were made from. The render record holds raw copies of these pointers,
  // so each is cleared along with its owner.
  m_distTable.Free();
  m_distView = {};
  m_ravoparam.distData = nullptr;
  m_ravoparam.distDataReadyFlag = 0;
  m_bVolumeLoaded = false;
  m_pAirwayMask.reset();  // may view the mark array freed below
  if (m_pOrgan) {
    m_pOrgan->FreeVolume();
    delete m_pOrgan;
    m_pOrgan = nullptr;
  }
  m_ravoparam.organ = nullptr;
  // The flag tells who owns the volume. When it is false the pointer is only another name for
  // m_pvssVolumeForSlice, and deleting it would free that volume twice. The flag may therefore be
  // reset only after this test.
  if (m_bUseSeparateVolumes) delete m_pvssVolumeForRavo;
  m_pvssVolumeForRavo = nullptr;
  m_bUseSeparateVolumes = false;
  m_vecSliceVolumeUndo.clear();  // its steps name voxels of the volume that goes
  m_sdp = CSampleDataGeometry();
}

// Releases the old volume, picks the file, then reserves memory and reads, raising the binning
// after each failure. After the read it builds the organ, the distance table and a fresh render
// state. Each return of -1 after the null test leaves a reason in m_strErrorText for the window
// message.
int CRavoEngine::InsiderLoadVolume2(CLoadVolumeParams* p) {
  CSmartLog_ log(m_iLogChannel, L"Lv11| CRavoEngine::InsiderLoadVolume2()");
  if (!p) {
    log.PrintfToWide("Lv12| Null pointer.");
    return -1;
  }
  log.LogFormatLineW(L"Lv13| wstrFullPathNameVolume = %ls", p->wstrFullPathNameVolume.c_str());
  log.PrintfToWide("Lv14| iBinning = %d, strComments = %s, strThreadId = %s, iBinningForRavo = %d", p->iBinning,
                   p->strComments.c_str(), p->strThreadId.c_str(), p->iBinningForRavo);
  // The previous volume goes first: a failed load never leaves a half-read volume marked loaded.
  ReleaseLoadedVolume();
  // The reader's settings as the registry holds them now, for both volumes of this load.
  m_pvssVolumeForSlice->SetSettings(ReadVolumeSettings());
  // The slice volume needs a binning of 1 to 9. The one for rendering has no lower bound here: 0
  // or less asks for one shared volume.
  if (p->iBinning < 1 || p->iBinning >= kBinningLimit || p->iBinningForRavo >= kBinningLimit) {
    p->m_strErrorText = FormatString("Binnings outside 1 to %d are refused: iBinning = %d, iBinningForRavo = %d",
                                     kBinningLimit - 1, p->iBinning, p->iBinningForRavo);
    log.PrintfToWide("Lv15| %s", p->m_strErrorText.c_str());
    return -1;
  }
  m_bUseSeparateVolumes = p->iBinningForRavo > 0;
  log.PrintfToWide("Lv16| m_bUseSeparateVolumes = %d", m_bUseSeparateVolumes ? 1 : 0);
  if (m_bUseSeparateVolumes) {
    m_pvssVolumeForRavo = new CVolumeShort<>(m_pvssVolumeForSlice->GetSettings());
    m_pvssVolumeForRavo->m_iLogChannel = CSmartLog_::GetLogChannelId("RavoD");
  } else {
    // Borrowed, not owned. Code below can use m_pvssVolumeForRavo without asking which case
    // applies.
    m_pvssVolumeForRavo = m_pvssVolumeForSlice.get();
  }

  // For failures before the progress has been started for this load, which is why the job kind is
  // filled in here as well.
  auto failWithoutRead = [&] {
    m_progress0.m_progress.fPercentage = -1.0f;
    m_progress0.m_llJobKind = kProgressLoadVolume;
    m_progress0.m_pOwner = nullptr;
    return -1;
  };

  // File choice.
  const std::wstring folder = plat::FolderOf(p->wstrFullPathNameVolume);
  const std::wstring name = plat::FileNameOf(p->wstrFullPathNameVolume);
  const std::wstring v0 = plat::JoinPath(folder, L"Volume.0");
  const std::wstring v1 = plat::JoinPath(folder, L"Volume.1");
  bool bLoadLegacy = false;
  std::wstring sized = p->wstrFullPathNameVolume;
  // Naming either legacy file selects the pair, so both must exist further down.
  bool bLegacyTest = name == L"Volume.0" || name == L"Volume.1";
  if (!bLegacyTest && !plat::IsRegularFile(p->wstrFullPathNameVolume)) {
    log.LogFormatLineW(L"Lv17| Volume file not found: %ls", p->wstrFullPathNameVolume.c_str());
    p->m_strErrorText = "Volume file not found: " + plat::ToNativePath(p->wstrFullPathNameVolume);
    // Only a missing CT_0.vol falls back to the legacy pair. Any other missing file ends the load.
    if (name != L"CT_0.vol") return failWithoutRead();
    log.PrintfToWide("Lv18| CT_0.vol not found. Check legacy volume Volume.0 and Volume.1");
    bLegacyTest = true;
  }
  if (bLegacyTest) {
    if (!plat::IsRegularFile(v0) || !plat::IsRegularFile(v1)) {
      log.LogFormatLineW(L"Lv19| Legacy volume files not found: %ls, %ls", v0.c_str(), v1.c_str());
      // After the fallback the text already names the file that was asked for, and that message is
      // kept.
      if (p->m_strErrorText.empty())
        p->m_strErrorText = "Legacy volume files not found: " + plat::ToNativePath(v0) + ", " + plat::ToNativePath(v1);
      return failWithoutRead();
    }
    log.LogFormatLineW(L"Lv22| Legacy volume files found: %ls, %ls", v0.c_str(), v1.c_str());
    // Only Volume.1 is measured, and the divisor L becomes 2 to go with it.
    sized = v1;
    bLoadLegacy = true;
  }

  // Size and the reserves.
  const std::uint64_t S = FileSize(sized);
  const std::uint64_t L = bLoadLegacy ? 2 : 1;
  log.PrintfToWide("Lv23| ui64FileSizeOriginalVol = %lld (%dMB)", static_cast<long long>(S),
                   static_cast<int>(S / 1000000));
  // Working copies. The requested binnings stay in p until the read has succeeded, since the error
  // text and the test for a changed binning compare against them.
  int B = p->iBinning;
  int R = p->iBinningForRavo;
  CLoadReserve reserve;
  reserve.Compute(S, L, B, R, m_bUseSeparateVolumes);
  const std::uint64_t ui64NecessaryMemory =
      reserve.size[CLoadReserve::kSlice] + 2 * reserve.size[CLoadReserve::kWork1] + reserve.size[CLoadReserve::kGrid];
  log.PrintfToWide("Lv24| ui64NecessaryMemory = %lld (%dMB)", static_cast<long long>(ui64NecessaryMemory),
                   static_cast<int>(ui64NecessaryMemory / 1000000));

  // One turn reserves memory and reads. Success leaves by break; a failed read raises the binning
  // and goes round again.
  for (;;) {
    // Memory test: one pass per binning until the reserves fit.
    CCheckMemorySize().GetibyteMemorySize(0xFFFFFFFFull, 0);
    while (!reserve.Allocate(log, B)) {
      reserve.ReleaseAll();
      ++B;
      // After a raise the rendering volume is not finer than the slice volume. With B going from 2
      // to 3, an R of 2 becomes 3 while an R of 4 stays.
      R = std::max(R, B);
      log.PrintfToWide("Lv25| iBinning => %d", B);
      reserve.Compute(S, L, B, R, m_bUseSeparateVolumes);
      m_progress0.Report(B);
      // Leaves without a further Allocate, so the test after the loop must tell this exit from a
      // successful one.
      if (B >= kBinningLimit) break;
    }
    if (B >= kBinningLimit) {
      reserve.ReleaseAll();
      p->m_strErrorText = FormatString("No binning below %d fits into memory", kBinningLimit);
      log.PrintfToWide("Lv26| %s.", p->m_strErrorText.c_str());
      return -1;
    }

    // Read.
    m_progress0.Start(m_pwnd, p->m_piAbort, kProgressLoadVolume, static_cast<float>(B), 60.0f, m_strInstanceId);
    // Given back only now, so that the read finds this much room. The other blocks stay held and
    // keep space for the later steps.
    reserve.Release(CLoadReserve::kSlice);
    const FilterParameters sliceParam{B, p->iRadius, p->iFilterType};
    // The legacy reader is given the folder and finds its pair there; the other takes the file
    // itself.
    const int iResult = bLoadLegacy ? m_pvssVolumeForSlice->LoadLegacyVolumeByXZPlane(folder, sliceParam)
                                    : m_pvssVolumeForSlice->LoadZoomedVolumeByXZPlane(sized, sliceParam);
    log.PrintfToWide("Lv27| bLoadLegacy = %d, m_tfF2SSlope = %f, m_tfF2SIntercept = %f, m_tsSMin = %d, m_tsSMax = %d",
                     bLoadLegacy ? 1 : 0, static_cast<double>(m_pvssVolumeForSlice->m_tfF2SSlope),
                     static_cast<double>(m_pvssVolumeForSlice->m_tfF2SIntercept),
                     static_cast<int>(m_pvssVolumeForSlice->m_tsSMin), static_cast<int>(m_pvssVolumeForSlice->m_tsSMax));
    int iResultForRavo = 0;
    // A failed slice read skips the second one. Its result then stays 0, and the error text below
    // takes its reason from the slice volume.
    if (iResult == 0 && m_bUseSeparateVolumes) {
      reserve.Release(CLoadReserve::kRavo);
      if (R == B && p->iRadiusForRavo == p->iRadius && p->iFilterTypeForRavo == p->iFilterType) {
        // The same parameters give the same volume: copied, not read again.
        m_pvssVolumeForRavo->CopyFrom(*m_pvssVolumeForSlice);
      } else {
        const FilterParameters ravoParam{R, p->iRadiusForRavo, p->iFilterTypeForRavo};
        iResultForRavo = bLoadLegacy ? m_pvssVolumeForRavo->LoadLegacyVolumeByXZPlane(folder, ravoParam)
                                     : m_pvssVolumeForRavo->LoadZoomedVolumeByXZPlane(sized, ravoParam);
      }
      log.PrintfToWide("Lv28| iResultForRavo = %d", iResultForRavo);
    }
    log.PrintfToWide("Lv29| m_pvssVolumeForRavo: m_iXMin = %d, XLen = %d", m_pvssVolumeForRavo->m_iXMin,
                     m_pvssVolumeForRavo->XLen());

    // Status file.
    m_strDataType = "CT";
    double dradianViewAngle = 0;
    {
      CCtTaskConstant status(true);
      // The file is optional: without it the angle stays 0 and the type "CT".
      if (status.ReadFromCtStatusCsv(plat::JoinPath(folder, L"CtStatus.csv"))) {
        dradianViewAngle = plat::ParseDouble(status.VolumeExist_dViewAngle.c_str());
        if (!status.OriginalExist_dTsProjectionAngle.empty()) m_strDataType = "TS";
        // A stitch id without a stitch number marks the stitched result.
        p->bIsStitchedVolume = !status.strStitchId.empty() && status.strStitchNumber.empty();
      }
    }
    log.PrintfToWide("Lv30| dradianViewAngle = %f (%f degree), m_strDataType = %s, bIsStitchedVolume = %d",
                     dradianViewAngle, dradianViewAngle * 180.0 / std::numbers::pi, m_strDataType.c_str(),
                     p->bIsStitchedVolume ? 1 : 0);
    const float fInitial = static_cast<float>(
        static_cast<float>(dradianViewAngle * 180.0 / std::numbers::pi) * std::numbers::pi / 180.0);
    m_pvssVolumeForSlice->m_tfInitialAngleInRadian = fInitial;
    m_pvssVolumeForRavo->m_tfInitialAngleInRadian = fInitial;

    if (iResult == 0 && iResultForRavo == 0) {
      log.PrintfToWide(bLoadLegacy ? "Lv31| LoadLegacyVolumeByXZPlane() successed."
                                   : "Lv31| LoadZoomedVolumeByXZPlane() successed.");
      break;
    }
    log.PrintfToWide(bLoadLegacy ? "Lv32| LoadLegacyVolumeByXZPlane() failed." : "Lv32| LoadZoomedVolumeByXZPlane() failed.");
    {
      const std::string& reason =
          iResult != 0 ? m_pvssVolumeForSlice->m_strError : m_pvssVolumeForRavo->m_strError;
      // Names the binnings tried so far. A request for 2 that fails each time ends with "binnings
      // 2 to 9", because the text is made before the binning is raised.
      p->m_strErrorText = (B == p->iBinning ? FormatString("The volume could not be read at binning %d: ", B)
                                            : FormatString("The volume could not be read at binnings %d to %d: ",
                                                           p->iBinning, B)) +
                          (reason.empty() ? std::string("no reason given") : reason);
    }
    m_progress0.m_progress.fPercentage = -1.0f;
    m_progress0.m_pOwner = nullptr;
    // The next turn computes new sizes and allocates afresh, so nothing from this one may stay
    // held.
    reserve.ReleaseAll();
    if (IsAborted(*p)) {
      // A cancelled load ends at once; the next binning would only be cancelled again.
      log.PrintfToWide("Lv33| The load was cancelled.");
      p->m_strErrorText = "The load was cancelled";
      return -1;
    }
    ++B;
    R = std::max(R, B);
    log.PrintfToWide("Lv25| iBinning => %d", B);
    log.PrintfToWide("Lv34| Retrying to load volume with iBinning = %d", B);
    if (B >= kBinningLimit) return -1;
    reserve.Compute(S, L, B, R, m_bUseSeparateVolumes);
  }

  // Set-up after the read.
  if (B != p->iBinning || R != p->iBinningForRavo) {
    log.PrintfToWide("Lv35| iBinning was changed from %d to %d", p->iBinning, B);
    log.PrintfToWide("Lv36| iBinningForRavo was changed from %d to %d", p->iBinningForRavo, R);
    p->iBinning = B;
    p->iBinningForRavo = R;
    p->m_bBinningChanged = 1;
  }
  m_iBinning = B;
  m_iBinningForRavo = R;
  log.LogFormatLineW(L"Lv37| End Loading %ls", p->wstrFullPathNameVolume.c_str());
  log.PrintfToWide("Lv38| Start Converting Volume to Organ");

  CVolumeShort<>& ravo = *m_pvssVolumeForRavo;
  m_pOrgan = new Organ();
  m_pOrgan->useBricks = 0;
  m_pOrgan->FreeVolume();
  // The organ's axes are z, x, y of the volume. The index limits are inclusive: 0 to 399 makes 400
  // voxels.
  const std::uint64_t nx = static_cast<std::uint64_t>(ravo.m_iZMax - ravo.m_iZMin + 1);
  const std::uint64_t ny = static_cast<std::uint64_t>(ravo.m_iXMax - ravo.m_iXMin + 1);
  const std::uint64_t nz = static_cast<std::uint64_t>(ravo.m_iYMax - ravo.m_iYMin + 1);
  // The organ is given the volume's own data pointer, which is why ReleaseLoadedVolume takes the
  // organ down before the volume.
  m_pOrgan->InstallVolume(ravo.m_ptData, nx, ny, nz, ravo.m_tfZGridSize, ravo.m_tfXGridSize, ravo.m_tfYGridSize);
  log.PrintfToWide("Lv39| Organ: %lld x %lld x %lld, first indices %d, %d, %d, voxel size %f",
                   static_cast<long long>(nx), static_cast<long long>(ny), static_cast<long long>(nz), ravo.m_iXMin,
                   ravo.m_iYMin, ravo.m_iZMin, static_cast<double>(ravo.m_tfXGridSize));
  // Both work reserves make way for the mark and mask arrays that are allocated next.
  reserve.Release(CLoadReserve::kWork1);
  reserve.Release(CLoadReserve::kWork2);
  if (m_pOrgan->ResizeMist(nx, ny, nz, ravo.m_tfZGridSize, ravo.m_tfXGridSize, ravo.m_tfYGridSize) != 0) {
    log.PrintfToWide("Lv40| Insufficent Memory. (Mark And Mask)");
    p->m_strErrorText = "Insufficient memory for the mark and mask volumes";
    // The organ object itself stays in m_pOrgan until the next load releases it. m_bVolumeLoaded
    // is still false, so the engine does not count as loaded.
    m_pOrgan->FreeVolume();
    reserve.ReleaseAll();
    return -1;
  }
  m_pOrgan->FinishInstall();
  // The last reserve is released just before the distance table is sized.
  reserve.Release(CLoadReserve::kGrid);

  // The table only speeds up the ray caster. Without it the load goes on with skip method 0 and
  // the table is marked off.
  bool bDistanceTable = true;
  if (!m_distTable.Resize(static_cast<int>(nx), static_cast<int>(ny), static_cast<int>(nz))) {
    log.PrintfToWide("Lv41| insufficient memory");
    m_distTable.Free();
    bDistanceTable = false;
  }
  log.PrintfToWide("Lv42| End Initializing Volume Data.");
  log.PrintfToWide("Lv43| m_tfAntiAliasAngleInDegree = %f",
                   static_cast<double>(m_pvssVolumeForSlice->m_tfAntiAliasAngleInDegree));

  CRavoHolderScales scales;
  scales.dScale1 = m_pOrgan->axisScale[0];
  scales.dScale2 = m_pOrgan->axisScale[1];
  scales.dScale3 = m_pOrgan->axisScale[2];
  scales.dSliceRatio = m_pOrgan->voxelRatio;
  m_sdp.SetLoadedVolume(m_pvssVolumeForSlice.get(), scales, ravo.m_tfXGridSize);
  log.PrintfToWide("Lv44| volume centre for slices (%f, %f, %f), voxel ratio %f", m_sdp.GetVolumeCenterForSlice().x,
                   m_sdp.GetVolumeCenterForSlice().y, m_sdp.GetVolumeCenterForSlice().z, m_sdp.GetVoxelRatio());

  // A fresh volume-rendering state.
  const bool bMarking = m_bEnableMarking || m_uiMarkFlags != 0;
  // Built from scratch and moved in, so that no setting of the previous volume survives. The
  // fields not set here or by the two sample methods below keep their defaults.
  TeskRavoParam fresh;
  fresh.sliceWW = 2100;
  fresh.sliceWL = 1050;
  fresh.winSize = {128, 128};
  fresh.ravoctValInterpMethod = 0;
  fresh.ravolightAttn = 0;
  fresh.resolutionChanged = 1;
  fresh.ravoskipMethod = bDistanceTable ? m_iDistanceTableSetting : 0;
  fresh.ravomarkingOpacityResult = bMarking ? 1 : 0;
  fresh.organ = m_pOrgan;
  fresh.vecArbPlates.reserve(uiMaxCuttingPlane);
  m_ravoparam = std::move(fresh);
  m_bDistanceTableOff = !bDistanceTable;

  // The new record has no camera yet, so it has to be transferred after the move, not before.
  m_sdp.TransferCamera(m_ravoparam);
  for (CCrossSection& section : m_aCrossSection)
    section.InitCrossSection(m_pvssVolumeForSlice.get(), m_iCrossSectionTableSize);
  // Needs the slice volume complete, as it measures the voxel values.
  SetupInitialLut(p->initialLut);
  log.PrintfToWide("Lv45| Geometrical Info");
  SetSampleParameter();
  SetSampleViewPoint();
  m_sdp.ComputeExtents(m_pvssVolumeForSlice->XLen(), m_pvssVolumeForSlice->YLen(),
                       m_pvssVolumeForSlice->m_iZMax - m_pvssVolumeForSlice->m_iZMin + 1);
  // Set as the last step, so a load that failed on the way is not taken for a usable volume.
  m_bVolumeLoaded = true;
  return 0;
}

// ---- what the event and the commands read of the volume --------------------------------------

void CRavoEngine::GetVolumeInfo(CRavoVolumeInfo& info) {
  CSmartLog_ log(m_iLogChannel, L"RGgh| CRavoEngine::GetVolumeInfo()");
  CVolumeShort<>& slice = *m_pvssVolumeForSlice;
  // Before a load there is no rendering volume, and the slice volume stands in for it.
  const CVolumeShort<>& ravo = m_pvssVolumeForRavo ? *m_pvssVolumeForRavo : slice;
  log.PrintfToWide("MMzP| m_pvssVolumeForSlice %d, %d, %d", slice.XLen(), slice.YLen(), slice.m_iZMax - slice.m_iZMin + 1);
  log.PrintfToWide("MMzQ| m_pvssVolumeForRavo  %d, %d, %d", ravo.XLen(), ravo.YLen(), ravo.m_iZMax - ravo.m_iZMin + 1);
  info.fInitialAngle = slice.m_tfInitialAngleInRadian;
  info.fAntiAliasingAngleInDegree = slice.m_tfAntiAliasAngleInDegree;
  info.fF2SSlope = slice.m_tfF2SSlope;
  info.fF2SIntercept = slice.m_tfF2SIntercept;
  short sMin = 0, sMax = 0;
  if (slice.m_llCount > 0) {
    // Starting from a real voxel keeps the result inside the data. Each thread narrows its own
    // pair and the reductions merge them; an empty volume reports 0 for both.
    sMin = sMax = slice.m_ptData[0];
#pragma omp parallel for reduction(min : sMin) reduction(max : sMax)
    for (long long i = 0; i < slice.m_llCount; ++i) {
      sMin = std::min(sMin, slice.m_ptData[i]);
      sMax = std::max(sMax, slice.m_ptData[i]);
    }
  }
  // Undoes the stored scaling s = v * slope + intercept. With slope 2 and intercept 100 the stored
  // 500 gives 200. The slope must not be 0.
  info.fCTValueMin = (static_cast<float>(sMin) - info.fF2SIntercept) / info.fF2SSlope;
  info.fCTValueMax = (static_cast<float>(sMax) - info.fF2SIntercept) / info.fF2SSlope;
  // The debug setting makes the conversion return the file's values: with slope 2 and intercept
  // 100 it yields 0.5 and -50, so the stored 500 shows as 200, as above. Reliability 0 goes with
  // it.
  if (ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "bShowRawVoxelValue", 0) != 0) {
    const float fSlope = 1.0f / info.fF2SSlope;
    info.dS2HuSlope = fSlope;
    info.dS2HuIntercept = -static_cast<double>(info.fF2SIntercept) * info.dS2HuSlope;
    info.uiHuReliability = 0;
  } else {
    info.dS2HuSlope = slice.GetHuSlope();
    info.dS2HuIntercept = slice.GetHuIntercept();
    info.uiHuReliability = slice.GetHuValueReliability();
  }
  info.strReconstructionFilterId = slice.m_additionalInfo.m_strReconstructionFilterId;
  info.strArtifactReductionId = slice.m_additionalInfo.m_strArtifactReductionId;
  info.strVolumeFilterId = slice.m_additionalInfo.m_strVolumeFilterId;
  info.strAcquisitionModeId = slice.m_additionalInfo.m_strAcquisitionModeId;
  info.strDataType = m_strDataType;
}

// Chains two linear steps, file value to stored value and stored value to HU. With a file scaling
// of 2 and 100 and a conversion of 0.5 and -1000 the result is slope 1 and intercept -950: the
// file value 200 is stored as 500, and both ways give -750. Without a volume the outputs are left
// untouched.
int CRavoEngine::ConvertS2HuToV2HuCoeffitients(double dS2HuSlope, double dS2HuIntercept, double& rdV2HuSlope,
                                               double& rdV2HuIntercept) {
  CSmartLog_ log(m_iLogChannel,
                 L"4dkY| CRavoEngine::ConvertS2HuToV2HuCoeffitients(dS2HuSlope = %f, dS2HuIntercep = %f)",
                 dS2HuSlope, dS2HuIntercept);
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("4dkZ| No volume is loaded.");
    return -1;
  }
  const double dSlope = m_pvssVolumeForSlice->m_tfF2SSlope;
  const double dIntercept = m_pvssVolumeForSlice->m_tfF2SIntercept;
  log.PrintfToWide("3aVo| fF2SSlope       = %f", dSlope);
  log.PrintfToWide("lUXU| fF2SIntercept   = %f", dIntercept);
  rdV2HuSlope = dS2HuSlope * dSlope;
  log.PrintfToWide("j56g| rdV2HuSlope     = %f", rdV2HuSlope);
  rdV2HuIntercept = dS2HuSlope * dIntercept + dS2HuIntercept;
  log.PrintfToWide("KloJ| rdV2HuIntercept = %f", rdV2HuIntercept);
  return 0;
}

// ---- defaults of the ray caster's record ----------------------------------------------------

void CRavoEngine::SetSampleParameter() {
  // Fills the record with the start values for a render. It needs the volumes and the organ in
  // place, because the bounds and the aspect come from them.
  CSmartLog_ log(0, L"aJpA| CRavoEngine::SetSampleParameter()");
  TeskRavoParam& p = m_ravoparam;
  p.zoom = 450.0;
  p.organ = m_pOrgan;
  p.fovy = 15.0;
  p.ravomarkingResult = m_bEnableMarking || m_uiMarkFlags != 0 ? 1 : 0;
  p.ravocuttingPlaneIsCT = 1;
  p.ravorandom = 0.0;
  p.ravospecular = 1;
  p.ravolightAttn = 0;
  p.ravoprojectionMethod = 1;
  p.ravoVOI = 1;
  const CVolumeShort<>& ravo = *m_pvssVolumeForRavo;
  // The holder's axes: first z, second x, third y of the volume.
  const int n[3] = {ravo.m_iZMax - ravo.m_iZMin + 1, ravo.XLen(), ravo.YLen()};
  // The box keeps one voxel away from each face: an axis of 400 voxels, 0 to 399, gets 1 to 398.
  p.ravoVOIXS = 1;
  p.ravoVOIXE = n[0] - 2;
  p.ravoVOIYS = 1;
  p.ravoVOIYE = n[1] - 2;
  p.ravoVOIZS = 1;
  p.ravoVOIZE = n[2] - 2;
  p.highResSize = 256;
  p.lightAttn1 = 0.001;
  // The background text "0,0,0": three parts, each an integer / 255.
  std::vector<std::string> parts;
  SplitString(parts, "0,0,0", ",");
  while (parts.size() < 3) parts.emplace_back("0");
  p.backGroundR = std::atoi(parts[0].c_str()) / 255.0;
  p.backGroundG = std::atoi(parts[1].c_str()) / 255.0;
  p.backGroundB = std::atoi(parts[2].c_str()) / 255.0;
  // Step and termination value come from the engine's own defaults, not from constants here.
  p.castingStep = m_dDefaultCastingStep;
  p.castingTerminationValue = m_dDefaultCastingTerminationValue;
  // Without an organ the voxels are taken as equally long on each axis.
  p.aspectX = m_pOrgan ? m_pOrgan->voxelRatio : 1.0;
  p.aspectY = 1.0;
  p.aspectZ = 1.0;
  p.cpuNums = 0;
  p.rgbSetting = &m_rgbSetting;
  p.arbPlateSelected = 0;
  for (CCrossSection& section : m_aCrossSection) section.SetSlopeAndIntercept(0, 7999);
}

void CRavoEngine::SetSampleViewPoint() {
  CSmartLog_ log(m_iLogChannel, L"WVSN| CRavoEngine::SetSampleViewPoint(iLocation = %d)", 5);
  const double s = 1.0;  // the view point's scale
  const CVector3D<double> eye(118, -90, 0);
  // At scale 1 this is (173, -158, 48), an offset of (55, -68, 48) from the eye.
  const CVector3D<double> poi(118 / s + 55.00000000000001, -90 / s - 68, 0 / s + 48);
  // 0.9899 is the sum of the squares 0.0961, 0.1369 and 0.7569, so the vector comes out with
  // length 1.
  const CVector3D<double> up = CVector3D<double>(-0.31, 0.37, -0.87) / std::sqrt(0.9899);
  m_sdp.SetCamera(poi, eye, up);
  // SetCamera changes only m_sdp; the render record gets the new view through this transfer.
  m_sdp.TransferCamera(m_ravoparam);
}

