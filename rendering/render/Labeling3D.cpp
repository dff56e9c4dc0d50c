#include "rendering/render/Labeling3D.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/time/Time.h"
#include "rendering/render/PieceLoop.h"

template <class T>
CLabelingBase<T>::CLabelingBase(CArrayBase<T>* pabdtuiField, T tuiLabelMax)
    : m_tuiLabelMax(tuiLabelMax), m_pabdtuiField(pabdtuiField), m_a1dtuiLabelTable(0, tuiLabelMax) {}

template <class T>
unsigned CLabelingBase<T>::Do(CArrayBase<T>* pabdtuiField) {
  CSmartLog_ log(m_iLogChannel, L"iew3| CLabelingBase::Do(pabdtuiField)");
  log.LogFormatLineW(L"EUhc| m_tuiLabelMax = %lld", static_cast<long long>(m_tuiLabelMax));
  if (m_tuiLabelMax == 0) return 0;
  const std::uint32_t start = plat::timeGetTime();
  // Reads outside the ranges count as background while the run lasts.
  struct OutsideValue {
    CArrayBase<T>* p;
    T saved;
    ~OutsideValue() {
      if (p) p->m_tDefault = saved;
    }
  } outside{pabdtuiField, pabdtuiField ? pabdtuiField->m_tDefault : T{}};
  if (pabdtuiField) pabdtuiField->m_tDefault = m_tuiBackground;
  LabelingCore(m_settuiLabels);
  log.LogFormatLineW(L"lpKf| m_settuiLabels.size() = %d", static_cast<int>(m_settuiLabels.size()));
  log.LogFormatLineW(L"Qw46| Do %d ms", static_cast<int>(plat::timeGetTime() - start));
  return static_cast<unsigned>(m_settuiLabels.size());
}

template <class T>
void CLabelingBase<T>::MergeLabels(T a, T b) {
  // Walks up the larger label's chain until a root takes the smaller label.
  while (a != b) {
    const T hi = std::max(a, b);
    const T lo = std::min(a, b);
    const T r = m_a1dtuiLabelTable(hi);
    if (r == hi) {
      m_a1dtuiLabelTable(hi) = lo;
      return;
    }
    if (r == lo) return;
    a = r;
    b = lo;
  }
}

template <class T>
void CLabelingBase<T>::SimplifyMap() {
  CSmartLog_ log(m_iLogChannel, L"Yz0U| SimplifyMap()");
  auto& table = m_a1dtuiLabelTable;
  for (int i = 1; i <= static_cast<int>(m_tuiLabelMax); ++i) {
    T r = table(i);
    if (r == 0) break;
    if (r == static_cast<T>(i)) continue;
    while (table(r) != r) r = table(r);
    table(i) = r;
  }
}

template <class T>
void CLabelingBase<T>::ApplyLabelMap(CArrayBase<T>& field, std::set<T>& labels) {
  const auto& table = m_a1dtuiLabelTable;
  T* p = field.m_ptData;
  for (long long n = 0; n < field.m_llCount; ++n) {
    const T v = p[n];
    if (v != m_tuiBackground && v <= m_tuiLabelMax && table(v) != v) p[n] = table(v);
  }
  labels.clear();
  labels.insert(m_tuiBackground);
  for (int i = 1; i <= static_cast<int>(m_tuiLabelMax); ++i) {
    if (table(i) == 0) break;
    labels.insert(table(i));
  }
}

template <class T>
T CLabelingBase<T>::Relabel(CArrayBase<T>& field, std::set<T>& labels) {
  CSmartLog_ log(m_iLogChannel, L"KRqv| Relabel()");
  // Old label -> new label; -1 where a label has no number (such voxels become background).
  std::vector<long long> numbering(static_cast<std::size_t>(m_tuiLabelMax) + 1, -1);
  numbering[0] = 0;
  long long k = 0;
  for (const T label : labels) {
    if (numbering[label] < 0) numbering[label] = k;
    if (m_iLogChannel >= 0)
      log.LogFormatLineW(L"kzqB| %lld => %lld", static_cast<long long>(label), numbering[label]);
    ++k;
  }
  T* p = field.m_ptData;
  for (long long n = 0; n < field.m_llCount; ++n) {
    const T v = p[n];
    const long long to = v <= m_tuiLabelMax ? numbering[v] : -1;
    p[n] = to < 0 ? T{} : static_cast<T>(to);
  }
  labels.clear();
  auto& table = m_a1dtuiLabelTable;
  std::fill_n(table.m_ptData, static_cast<std::size_t>(table.m_llCount), m_tuiBackground);
  for (long long i = 0; i < k; ++i) {
    labels.insert(static_cast<T>(i));
    table(static_cast<int>(i)) = static_cast<T>(i);
  }
  // A set holding every value of T numbers one label more than T counts; callers compare the
  // count with their next label, so it saturates rather than wrapping to 0.
  return static_cast<T>(std::min<long long>(k, std::numeric_limits<T>::max()));
}

template <class T>
T CLabelingBase<T>::JoinLabels(CArrayBase<T>& field, std::set<T>& labels) {
  CSmartLog_ log(m_iLogChannel, L"bMrI| JoinLabels()");
  SimplifyMap();
  ApplyLabelMap(field, labels);
  const T n = Relabel(field, labels);
  log.LogFormatLineW(L"5Rpl| uiLabelCount = %d", static_cast<int>(n));
  return n;
}

namespace {

// Union-find over provisional labels; every root is the smallest label of its set.
std::uint32_t FindRoot(std::vector<std::uint32_t>& parent, std::uint32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

void Unite(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
  a = FindRoot(parent, a);
  b = FindRoot(parent, b);
  if (a < b)
    parent[b] = a;
  else if (b < a)
    parent[a] = b;
}

// One slab's scan: provisional labels 1..count written into the field, their sets in parent.
struct LabelSlab {
  int y0 = 0, y1 = 0;
  std::vector<std::uint32_t> parent{0};
  long long llDone = 0;  // voxels of the slab scanned (and possibly relabelled)
  bool bStopped = false;  // a value other than 0 and 1, or more labels than T holds
};

}  // namespace

template <class T>
bool CLabeling3D<T>::LabelSlabs(std::set<T>& rsettuiLabels, int iThreads) {
  CArray3D<T>& f = *pa3dtuiField;
  const T bg = this->m_tuiBackground;
  const long long plane = f.m_llPlaneSize;
  const int xlen = f.XLen(), ylen = f.YLen(), zlen = f.ZLen();
  T* const base = f.m_ptData;
  // More slabs than threads, taken as threads come free, so that a descheduled thread holds up
  // little; each slab at least two planes.
  const int slabCount = std::max(1, std::min(4 * iThreads, ylen / 2));
  if (slabCount < 2) return false;
  std::vector<LabelSlab> slabs(static_cast<std::size_t>(slabCount));
  for (int s = 0; s < slabCount; ++s) {
    slabs[static_cast<std::size_t>(s)].y0 = static_cast<int>(static_cast<long long>(ylen) * s / slabCount);
    slabs[static_cast<std::size_t>(s)].y1 = static_cast<int>(static_cast<long long>(ylen) * (s + 1) / slabCount) - 1;
  }
  constexpr std::uint32_t kLocalMax = std::numeric_limits<T>::max();

  const auto scanSlab = [&](int s) {
    LabelSlab& slab = slabs[static_cast<std::size_t>(s)];
    std::vector<std::uint32_t>& parent = slab.parent;
    T* p = base + slab.y0 * plane;
    long long done = 0;
    for (int y = slab.y0; y <= slab.y1 && !slab.bStopped; ++y) {
      for (int x = 0; x < xlen && !slab.bStopped; ++x) {
        for (int z = 0; z < zlen; ++z, ++p, ++done) {
          const T v = *p;
          if (v == bg) continue;
          if (v != 1) {
            slab.bStopped = true;
            break;
          }
          const T s2 = z > 0 ? p[-1] : bg;
          const T s1 = x > 0 ? p[-zlen] : bg;
          const T s0 = y > slab.y0 ? p[-plane] : bg;
          if (s2 == bg && s1 == bg && s0 == bg) {
            if (parent.size() > kLocalMax) {
              slab.bStopped = true;
              break;
            }
            const auto label = static_cast<std::uint32_t>(parent.size());
            parent.push_back(label);
            *p = static_cast<T>(label);
            continue;
          }
          const T label = s2 != bg ? s2 : s1 != bg ? s1 : s0;
          *p = label;
          if (s1 != bg && s1 != label) Unite(parent, label, s1);
          if (s0 != bg && s0 != label && s0 != s1) Unite(parent, label, s0);
        }
      }
    }
    slab.llDone = done;
  };
  ForEachPiece(iThreads, slabCount, [&](int begin, int end) {
    for (int s = begin; s < end; ++s) scanSlab(s);
  });

  // Global labels: slab s's label l is offset[s] + l, ascending in scan order of first voxels.
  std::vector<std::uint32_t> offset(static_cast<std::size_t>(slabCount) + 1, 0);
  bool bSerial = false;
  for (int s = 0; s < slabCount; ++s) {
    const LabelSlab& slab = slabs[static_cast<std::size_t>(s)];
    bSerial |= slab.bStopped;
    offset[static_cast<std::size_t>(s) + 1] =
        offset[static_cast<std::size_t>(s)] + static_cast<std::uint32_t>(slab.parent.size() - 1);
  }
  const std::uint32_t total = offset.back();
  std::vector<std::uint32_t> parent;
  long long llSerialLabels = total;  // the provisional labels a serial scan hands out
  if (!bSerial) {
    parent.resize(static_cast<std::size_t>(total) + 1);
    parent[0] = 0;
    for (int s = 0; s < slabCount; ++s) {
      LabelSlab& slab = slabs[static_cast<std::size_t>(s)];
      const std::uint32_t o = offset[static_cast<std::size_t>(s)];
      for (std::uint32_t l = 1; l < slab.parent.size(); ++l) parent[o + l] = o + FindRoot(slab.parent, l);
    }
    // Join across each slab's first plane and the plane before it. A voxel there that started a
    // label only because the plane before lay in another slab would have had none in the serial scan.
    for (int s = 1; s < slabCount; ++s) {
      const int y = slabs[static_cast<std::size_t>(s)].y0;
      const std::uint32_t o = offset[static_cast<std::size_t>(s)], oPrev = offset[static_cast<std::size_t>(s) - 1];
      const T* q = base + y * plane;
      for (int x = 0; x < xlen; ++x)
        for (int z = 0; z < zlen; ++z, ++q) {
          const T a = *q, b = q[-plane];
          if (a == bg || b == bg) continue;
          Unite(parent, o + a, oPrev + b);
          if ((z == 0 || q[-1] == bg) && (x == 0 || q[-zlen] == bg)) --llSerialLabels;
        }
    }
    // The serial scan compacts its table (or fails) once its next label reaches the maximum.
    bSerial = llSerialLabels + 1 >= static_cast<long long>(this->m_tuiLabelMax);
  }
  if (bSerial) {
    // Back to the mask: every voxel scanned was 0 or 1.
    ForEachPiece(iThreads, slabCount, [&](int begin, int end) {
      for (int s = begin; s < end; ++s) {
        const LabelSlab& slab = slabs[static_cast<std::size_t>(s)];
        T* p = base + slab.y0 * plane;
        for (long long i = 0; i < slab.llDone; ++i)
          if (p[i] != bg) p[i] = 1;
      }
    });
    return false;
  }

  // Final numbers: roots in ascending order are the regions in the order the scan meets them.
  std::vector<T> number(static_cast<std::size_t>(total) + 1, bg);
  long long n = 0;
  for (std::uint32_t g = 1; g <= total; ++g) {
    const std::uint32_t r = FindRoot(parent, g);
    number[g] = r == g ? static_cast<T>(++n) : number[r];
  }
  ForEachPiece(iThreads, slabCount, [&](int begin, int end) {
    for (int s = begin; s < end; ++s) {
      const LabelSlab& slab = slabs[static_cast<std::size_t>(s)];
      const std::uint32_t o = offset[static_cast<std::size_t>(s)];
      T* p = base + slab.y0 * plane;
      const long long count = static_cast<long long>(slab.y1 - slab.y0 + 1) * plane;
      for (long long i = 0; i < count; ++i)
        if (p[i] != bg) p[i] = number[o + p[i]];
    }
  });

  // The table and set as the serial scan's joining step leaves them.
  auto& table = this->m_a1dtuiLabelTable;
  std::fill_n(table.m_ptData, static_cast<std::size_t>(table.m_llCount), bg);
  rsettuiLabels.clear();
  for (long long i = 0; i <= n; ++i) {
    rsettuiLabels.insert(rsettuiLabels.end(), static_cast<T>(i));
    table(static_cast<int>(i)) = static_cast<T>(i);
  }
  return true;
}

template <class T>
bool CLabeling3D<T>::LabelingCore(std::set<T>& rsettuiLabels) {
  CSmartLog_ log(this->m_iLogChannel, L"0LSM| CLabeling3D::LabelingCore()");
  const std::uint32_t start = plat::timeGetTime();
  const T bg = this->m_tuiBackground;
  rsettuiLabels.clear();
  rsettuiLabels.insert(bg);
  this->m_bSucceeded = false;
  if (!pa3dtuiField) return false;
  CArray3D<T>& f = *pa3dtuiField;
  log.LogFormatLineW(L"l0Eb| pa3dtuiField->XLen() = %d", f.XLen());
  log.LogFormatLineW(L"E5vJ| pa3dtuiField->YLen() = %d", f.YLen());
  log.LogFormatLineW(L"J09U| pa3dtuiField->ZLen() = %d", f.ZLen());

  const int iThreads = m_iThreadCount > 0 ? m_iThreadCount : omp_get_max_threads();
  if (iThreads > 1 && LabelSlabs(rsettuiLabels, iThreads)) {
    log.LogFormatLineW(L"qpQ8| rsettuiLabels.size() = %d", static_cast<int>(rsettuiLabels.size()));
    log.LogFormatLineW(L"a40z| Labeling : %d ms", static_cast<int>(plat::timeGetTime() - start));
    this->m_bSucceeded = true;
    return true;
  }

  auto& table = this->m_a1dtuiLabelTable;
  const long long llMax = this->m_tuiLabelMax;
  long long tuiCurrentLabel = 1;
  bool bJoined = false;
  int iForegroundVoxelCount = 0;
  const long long plane = f.m_llPlaneSize;
  const long long zlen = f.ZLen();
  T* const base = f.m_ptData;
  for (int y = f.m_iYMin; y <= f.m_iYMax; ++y) {
    if (this->m_iLogChannel >= 0)
      log.LogFormatLineW(L"P89M| iY = %d, rsettuiLabels.size() = %d, tuiCurrentLabel = %lld", y,
                         static_cast<int>(rsettuiLabels.size()), tuiCurrentLabel);
    for (int x = f.m_iXMin; x <= f.m_iXMax; ++x) {
      T* p = base + (y - f.m_iYMin) * plane + (x - f.m_iXMin) * zlen;
      for (int z = f.m_iZMin; z <= f.m_iZMax; ++z, ++p) {
        if (*p == bg) continue;
        ++iForegroundVoxelCount;
        T s0 = y > f.m_iYMin ? p[-plane] : bg;
        T s1 = x > f.m_iXMin ? p[-zlen] : bg;
        T s2 = z > f.m_iZMin ? p[-1] : bg;
        if (s0 > s1) std::swap(s0, s1);
        if (s1 > s2) std::swap(s1, s2);
        if (s0 > s1) std::swap(s0, s1);
        if (s2 == bg) {
          if (tuiCurrentLabel > llMax) {
            log.LogFormatLineW(L"x03R| Too many regions %lld > %lld", tuiCurrentLabel, llMax);
            this->m_bSucceeded = false;
            return false;
          }
          const T label = static_cast<T>(tuiCurrentLabel);
          *p = label;
          rsettuiLabels.insert(label);
          table(label) = label;
          ++tuiCurrentLabel;
        } else if (s1 == bg) {
          *p = s2;
        } else if (s0 == bg) {
          if (s1 != s2) {
            this->MergeLabels(s1, s2);
            bJoined = true;
          }
          *p = s1;
        } else {
          if (s2 != s1) {
            if (s0 != s2) this->MergeLabels(s0, s2);
            bJoined = true;
          }
          if (s1 != s0) {
            this->MergeLabels(s0, s1);
            bJoined = true;
          }
          *p = s0;
        }
        if (bJoined && tuiCurrentLabel >= llMax) {
          // Out of labels soon: compact the labels handed out so far. Voxels not yet visited keep
          // the marker 1, which stays 1.
          const long long n = this->JoinLabels(f, rsettuiLabels);
          if (n >= tuiCurrentLabel) {
            log.LogFormatLineW(L"fyBw| Failed");
            this->m_bSucceeded = false;
            return false;
          }
          tuiCurrentLabel = n;
          bJoined = false;
        }
      }
    }
  }
  this->JoinLabels(f, rsettuiLabels);
  log.LogFormatLineW(L"Tfpc| iForegroundVoxelCount = %d", iForegroundVoxelCount);
  log.LogFormatLineW(L"qpQ8| rsettuiLabels.size() = %d", static_cast<int>(rsettuiLabels.size()));
  log.LogFormatLineW(L"a40z| Labeling : %d ms", static_cast<int>(plat::timeGetTime() - start));
  this->m_bSucceeded = true;
  return true;
}

template class CLabelingBase<unsigned short>;
template class CLabeling3D<unsigned short>;
