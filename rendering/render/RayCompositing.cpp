// Front-to-back compositing workers of the ray caster (methods 0, 8, 6, 9, 5 and 7). Empty space is crossed
// in coarse steps of two units; one coarse step before the first cell that may be visible the ray
// refines to the casting step, classifies each sample through the current look-up table, shades it
// with the value gradient under a light at the eye and stops once the remaining transmittance falls
// below the termination value.
//
// The distance map only lets a ray take, at once, a run of those two-unit steps whose samples it
// proves empty (every voxel of their trilinear footprints is invisible): the samples that are
// looked at, their positions and the picture are those of a render without the map, and only the
// count of samples taken falls. The observed-cell marks of the leapt-over empty cells are not set.
//
// Mark bytes: the low seven bits are the marking label, bit 0x80 the observed-cell mark. Every
// access to the mark bytes during a render goes through std::atomic_ref, since neighbouring rays of
// other workers set the mark bit of shared cells.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/text/NumberText.h"
#include "rendering/render/Organ.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RayCaster.h"
#include "rendering/render/RayCell.h"
#include "rendering/render/VolumeView.h"

namespace {

constexpr unsigned char kObservedBit = 0x80;
constexpr unsigned char kLabelBits = 0x7F;
constexpr float kMissDepth = -100000.0f;

unsigned char LoadMark(unsigned char* marks, std::int64_t i) {
  return std::atomic_ref<unsigned char>(marks[i]).load(std::memory_order_relaxed);
}

// What a worker reads besides the voxels, gathered once per worker.
struct RkTables {
  const float* opacity = nullptr;
  const std::int32_t* visible = nullptr;
  const float* colour[3] = {nullptr, nullptr, nullptr};
  unsigned char* marks = nullptr;  // null when the holder has no mark bytes over the voxels
  const VolumeView<unsigned char>* distance = nullptr;
  double k = 0.8;
};

// How many of the coarse samples (two units apart along v) that follow the sample at pt the
// distance map proves empty. A block holding d >= 1 lies more than d blocks (chessboard) from every
// block with visible voxels, so no voxel of the blocks within d of it is visible; a sample is empty
// when its whole trilinear footprint (the voxels floor(q) and floor(q) + 1 on each axis, which cross
// into the next block near a face) lies among them. The bound is taken on each axis in voxel units,
// so a ray that crosses more than one voxel per unit along an axis (z of a volume whose slices are
// thinner than its pixels) is bounded there too. ptExact is the sample's position before rounding
// to float; the footprint box is narrowed by a hundredth of a voxel against that rounding.
std::int64_t RkFreeCoarseSamples(const VolumeView<unsigned char>& map, const CRayCell& cell, const double ptExact[3],
                                 const float v[3]) {
  std::int64_t block[3];
  for (int i = 0; i < 3; ++i) block[i] = cell.corner[i] >> 2;
  if (block[0] >= static_cast<std::int64_t>(map.nx) || block[1] >= static_cast<std::int64_t>(map.ny) ||
      block[2] >= static_cast<std::int64_t>(map.nz))
    return 0;
  const auto d = static_cast<std::int64_t>(
      map.data[(static_cast<std::uint64_t>(block[2]) * map.ny + static_cast<std::uint64_t>(block[1])) * map.nx +
               static_cast<std::uint64_t>(block[0])]);
  if (d < 1) return 0;
  constexpr double kRoundingRoom = 0.01;
  double reach = 1e9;  // ray units
  for (int i = 0; i < 3; ++i) {
    const double lo = static_cast<double>(4 * (block[i] - d)) + kRoundingRoom;
    const double hi = static_cast<double>(4 * (block[i] + d + 1) - 1) - kRoundingRoom;
    if (ptExact[i] < lo || ptExact[i] > hi) return 0;
    if (v[i] > 0.0f) reach = std::min(reach, (hi - ptExact[i]) / static_cast<double>(v[i]));
    if (v[i] < 0.0f) reach = std::min(reach, (lo - ptExact[i]) / static_cast<double>(v[i]));
  }
  return static_cast<std::int64_t>(reach / 2.0);
}

// Whether the distance map describes what the worker counts as visible: it is built from the
// voxel values' opacities of the current table alone, for a volume of the ray volume's size.
// Method 6 also counts the label entries of the cells' mark bytes, so it may use the map only while
// none of those entries is visible; methods 9, 5 and 7 see labels or other tables and never use it.
bool RkMapFits(const VolumeView<unsigned char>* map, const std::uint64_t extent[3], const std::int32_t* visible,
               bool labelsCount) {
  if (!map || !map->data) return false;
  if (map->nx != (extent[0] + 3) / 4 || map->ny != (extent[1] + 3) / 4 || map->nz != (extent[2] + 3) / 4) return false;
  if (labelsCount)
    for (int e = 30000; e <= 30000 + kLabelBits; ++e)
      if (visible[e] != 0) return false;
  return true;
}

// kPlain: methods 0 and 8; kMarked: method 6; kMarking: method 9 (the labels alone, as values
// 30000 + label); kSelective: method 5; kMaskSet: method 7 (the tables of the listed sets that the
// cell's look-up-table-set bits select).
enum class RkMode { kPlain, kMarked, kMarking, kSelective, kMaskSet };

template <RkMode mode>
void RkComposite(CRayWorkerParams* w) {
  constexpr bool marked = mode == RkMode::kMarked;
  constexpr bool marking = mode == RkMode::kMarking;
  constexpr bool selective = mode == RkMode::kSelective;
  constexpr bool maskSet = mode == RkMode::kMaskSet;
  constexpr bool setFrame = selective || maskSet;  // no endoscopy mask, no timing, silent stop
  const std::clock_t started = std::clock();
  const CRayVolume& r = *w->rayVolume;
  const TeskRavoParam& p = *w->param;
  const Organ& organ = *w->organ;
  const CRayCamera camera(*w);
  const short* voxels = r.voxels;

  std::int64_t samples = 0;
  const VolumeView<unsigned char>* maskView = organ.maskMist;
  const bool masksOk = maskView && maskView->data && maskView->nx == r.extent[0] && maskView->ny == r.extent[1] &&
                       maskView->nz == r.extent[2];
  if (p.rgbSetting && voxels && (!maskSet || masksOk)) {
    // Method 7: the listed sets (maskFlag) and their tables.
    int setCount = 0;
    int sets[8] = {};
    const CRavoLut* setLut[8] = {};
    if constexpr (maskSet) {
      for (int i = 0; i < p.maskFlagNum && i < 8; ++i)
        if (p.maskFlag[i] >= 0 && p.maskFlag[i] < CRavoLutBank::kSetCount) {
          sets[setCount] = p.maskFlag[i];
          setLut[setCount++] = &p.rgbSetting->Lut(p.maskFlag[i]);
        }
    }
    RkTables t;
    t.opacity = p.rgbSetting->CurrentOpacity();
    t.visible = p.rgbSetting->CurrentVisible();
    t.colour[0] = p.rgbSetting->CurrentRedB();
    t.colour[1] = p.rgbSetting->CurrentGreenB();
    t.colour[2] = p.rgbSetting->CurrentBlueB();
    t.k = p.rgbSetting->GetBlendingWeight();
    if (organ.mist && organ.mist->data && organ.mist->nx == r.extent[0] && organ.mist->ny == r.extent[1] &&
        organ.mist->nz == r.extent[2])
      t.marks = organ.mist->data;
    t.distance = static_cast<const VolumeView<unsigned char>*>(p.distData);

    const double ratio = organ.voxelRatio > 0.0 ? organ.voxelRatio : 1.0;
    const double scale[3] = {organ.axisScale[0], organ.axisScale[1], organ.axisScale[2] / ratio};
    const auto h = static_cast<float>(p.castingStep);
    const bool stepOk = h > 0.0f && std::isfinite(h);
    const float invAspectZ = p.aspectZ != 0.0 ? static_cast<float>(1.0 / p.aspectZ) : 1.0f;
    const auto k = static_cast<float>(t.k);
    const float oneMinusK = 1.0f - k;
    const double hd = h;
    // Leaps over empty space by the distance map (methods 0, 8 and 6; see RkMapFits).
    const bool useMap = p.ravoskipMethod != 0 && (mode == RkMode::kPlain || mode == RkMode::kMarked) &&
                        RkMapFits(t.distance, r.extent, t.visible, marked);
    const bool observe = !marking && !setFrame && p.ravoobserveRegionDetection != 0 && t.marks;
    const bool labels = !setFrame && p.ravomarkingResult != 0 && t.marks;
    // Method 5: the two label flags and the erasing of the sampled cells.
    const bool colourFlag = p.ravomarkingResult != 0, opacityFlag = p.ravomarkingOpacityResult != 0;
    const bool selectLabels = selective && (colourFlag || opacityFlag) && t.marks;
    const bool erase = selective && w->clearObservedRegion != 0 && t.marks;
    const float level = static_cast<float>(w->windowLevel), width = static_cast<float>(w->windowWidth);
    const float background[3] = {static_cast<float>(p.backGroundR), static_cast<float>(p.backGroundG),
                                 static_cast<float>(p.backGroundB)};
    float best = 0.0f;
    CRaySegment ray;
    CRayCell cell;

    // The label byte of corner j of the current cell (0 without mark bytes).
    const auto labelOf = [&](int j) -> unsigned {
      return t.marks ? static_cast<unsigned>(LoadMark(t.marks, cell.index[j]) & kLabelBits) : 0u;
    };
    // The table entry that stands for the voxel at index i.
    const auto entryAt = [&](std::int64_t i) -> int {
      if constexpr (marking)
        return 30000 + (t.marks ? static_cast<int>(LoadMark(t.marks, i) & kLabelBits) : 0);
      else
        return voxels[i];
    };
    // Sum of the visible flags of the cell; with labels also of the corners' label entries.
    // Method 7: the bits of the listed sets that the cell's set bytes select.
    const auto activeSets = [&] {
      unsigned e = 0;
      for (const std::int64_t i : cell.index) e |= maskView->data[i];
      unsigned active = 0;
      for (int i = 0; i < setCount; ++i)
        if (e & (1u << sets[i])) active |= 1u << i;
      return active;
    };
    const auto visibleSum = [&](bool fine) {
      (void)fine;
      std::int64_t s = 0;
      if constexpr (maskSet) {
        const unsigned active = activeSets();
        for (int i = 0; i < setCount; ++i)
          if (active & (1u << i))
            for (const std::int64_t v : cell.index) s += setLut[i]->Visible()[voxels[v]];
        return s;
      }
      for (const std::int64_t i : cell.index) s += t.visible[entryAt(i)];
      if constexpr (selective) {
        if (selectLabels)
          for (int j = 0; j < 8; ++j) s += t.visible[30000 + labelOf(j)];
      }
      if constexpr (marked) {
        std::int64_t l = 0;
        bool any = false;
        for (int j = 0; j < 8; ++j) {
          const unsigned b = labelOf(j);
          any = any || b != 0;
          l += t.visible[30000 + b];
        }
        if (!fine || any) s += l;
      }
      return s;
    };

    // Method 5 with clearObservedRegion: the sampled cell's mark bytes become 0.
    const auto eraseCell = [&] {
      for (const std::int64_t i : cell.index)
        std::atomic_ref<unsigned char>(t.marks[i]).store(0, std::memory_order_relaxed);
    };

    for (int y = FirstRayRow(*w); y < w->y1; y = NextRayRow(*w, y)) {
      if (r.stop.load(std::memory_order_relaxed) != 0) {
        if (!setFrame) std::fputs("quitting\n", stdout);
        break;
      }
      for (int x = w->x0; x < w->x1; ++x) {
        unsigned char* px = w->colour + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w->stride) +
                                         static_cast<std::size_t>(x)) *
                                            4;
        float* depth = w->depth ? w->depth + static_cast<std::size_t>(y) * static_cast<std::size_t>(w->stride) +
                                      static_cast<std::size_t>(x)
                                : nullptr;
        if (!setFrame && p.endoscopyMaskFlag != 0 && px[3] == 0) {
          px[0] = px[1] = px[2] = 0;
          px[3] = 255;
          continue;
        }
        organ.CastRay(*w, x, y, camera, ray);
        float acc[3] = {0, 0, 0};
        double T = 1.0;
        float pt[3], v[3];
        for (int i = 0; i < 3; ++i) v[i] = ray.dirVoxel[i];
        const double nearT = ray.nearT, farT = ray.farT;
        // The sample lies at entry + (2 ptCoarse + h ptFine - h) v and the parameter is
        // u = nearT + 2 uCoarse + h uFine, both worked out afresh from whole step counts: a leap
        // over empty space then gives exactly the position and parameter that the two-unit steps
        // it stands for reach one by one.
        std::int64_t ptCoarse = 0, ptFine = 0, uCoarse = 0, uFine = 0;
        double ptExact[3];
        double u = nearT;
        const auto place = [&] {
          const double s = 2.0 * static_cast<double>(ptCoarse) + hd * static_cast<double>(ptFine) - hd;
          for (int i = 0; i < 3; ++i) {
            ptExact[i] = static_cast<double>(ray.entry[i]) + s * static_cast<double>(v[i]);
            pt[i] = static_cast<float>(ptExact[i]);
          }
        };
        const auto uAt = [&](std::int64_t coarseSteps) {
          return nearT + (2.0 * static_cast<double>(coarseSteps) + hd * static_cast<double>(uFine));
        };
        place();
        float C = 2.0f;
        bool coarse = true;
        const auto setStep = [&](float c) {
          C = c;
          coarse = c == 2.0f;
        };
        const auto stepPoint = [&](std::int64_t n) {
          (coarse ? ptCoarse : ptFine) += n;
          place();
        };
        const auto stepParameter = [&](std::int64_t n) {
          (coarse ? uCoarse : uFine) += n;
          u = uAt(uCoarse);
        };
        // After an empty sample, with two-unit steps next: takes at once the following samples
        // that the map proves empty, as many of them as the loop (which goes on while u < limit)
        // would take, and goes on from the last of them while the map allows.
        const auto leap = [&](double limit) {
          for (;;) {
            std::int64_t n = RkFreeCoarseSamples(*t.distance, cell, ptExact, v);
            if (n <= 0) return;
            n = std::min(n, static_cast<std::int64_t>(std::clamp((limit - u) / 2.0, 0.0, 1e9)) + 2);
            while (n > 0 && !(uAt(uCoarse + n - 1) < limit)) --n;
            if (n <= 0) return;
            ptCoarse += n;
            uCoarse += n;
            place();
            u = uAt(uCoarse);
            if (!(u < limit) || !cell.Set(pt, r.extent, 1)) return;
          }
        };

        bool fine = false;
        if (stepOk) {
          while (farT > u) {
            stepPoint(1);
            ++samples;
            const bool inside = cell.Set(pt, r.extent, 1);
            if (inside && visibleSum(false) != 0) {
              stepPoint(-1);
              stepParameter(-1);
              setStep(h);
              fine = true;
              break;
            }
            stepParameter(1);
            if (inside && useMap) leap(farT);
          }
        }

        if (fine) {
          while (u < farT - 2.0) {
            stepPoint(1);
            ++samples;
            bool empty = true;
            const bool inside = cell.Set(pt, r.extent, 1);
            if constexpr (maskSet) {
              if (p.pickingFlag && inside) {
                unsigned char m[8];
                unsigned e = 0;
                for (int j = 0; j < 8; ++j) e |= m[j] = maskView->data[cell.index[j]];
                const std::string line = plat::FormatText(
                    "after %d %d %d %d %d sumint %d marksum %d markValuelist %d %d %d %d %d %d %d %d\n", x, y,
                    static_cast<int>(cell.corner[0]), static_cast<int>(cell.corner[1]), static_cast<int>(cell.corner[2]),
                    static_cast<int>(visibleSum(true)), static_cast<int>(e), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
                std::fputs(line.c_str(), stdout);
              }
            }
            if (inside) {
              if (observe)
                for (const std::int64_t i : cell.index)
                  std::atomic_ref<unsigned char>(t.marks[i]).fetch_or(kObservedBit, std::memory_order_relaxed);
              if (visibleSum(true) != 0) {
                float value = 0.0f;
                for (int j = 0; j < 8; ++j) value += cell.w[j] * static_cast<float>(entryAt(cell.index[j]));
                constexpr int top = marking ? 30000 + kLabelBits : 29999;
                int N = static_cast<int>(value);
                N = N < 0 ? 0 : (N > top ? top : N);
                const float f = value - static_cast<float>(N);
                const float w0 = (1.0f - f) * t.opacity[N], w1 = f * t.opacity[N + 1];
                float a = w0 + w1;
                unsigned b[8] = {};
                bool anyLabel = false, labelVisible = false;
                if (t.marks && (labels || marked || selectLabels) && !marking) {
                  for (int j = 0; j < 8; ++j) {
                    b[j] = labelOf(j);
                    if (b[j] != 0) {
                      anyLabel = true;
                      labelVisible = labelVisible || t.visible[30000 + b[j]] != 0;
                    }
                  }
                }
                if (erase) eraseCell();
                if constexpr (marked)
                  if (labelVisible) a = 1.0f;
                // Method 5: label opacities and colours replace or select the tissue's.
                bool forced = false, selectColour = false;
                float cSelect[3] = {0, 0, 0};
                if constexpr (selective) {
                  if (anyLabel && opacityFlag) {
                    float sum = 0.0f, sumC[3] = {0, 0, 0};
                    for (int j = 0; j < 8; ++j) {
                      const int vk = voxels[cell.index[j]];
                      const int idx = b[j] != 0 ? 30000 + static_cast<int>(b[j]) : vk;
                      const float tw = cell.w[j] * t.opacity[colourFlag ? idx : vk];
                      sum += tw;
                      for (int ch = 0; ch < 3; ++ch) sumC[ch] += tw * t.colour[ch][idx];
                    }
                    if (colourFlag) a = sum;
                    const float inv = 1.0f / (sum + 1e-5f);
                    for (int ch = 0; ch < 3; ++ch) cSelect[ch] = sumC[ch] * inv;
                    selectColour = true;
                  } else if (!anyLabel && colourFlag != opacityFlag) {
                    a = 0.0f;
                  }
                  forced = opacityFlag && labelVisible;
                } else if constexpr (maskSet) {
                  // Opacity and opacity-weighted colour summed over the active sets.
                  const unsigned active = activeSets();
                  a = 0.0f;
                  for (int i = 0; i < setCount; ++i) {
                    const CRavoLut& lut = *setLut[i];
                    if (p.pickingFlag) {
                      const std::string line = plat::FormatText(
                          " sono 2ct %d alpha %f  rgb %f %f %f\n", N, static_cast<double>(lut.Opacity()[N]),
                          static_cast<double>(lut.RedB()[N]), static_cast<double>(lut.GreenB()[N]),
                          static_cast<double>(lut.BlueB()[N]));
                      std::fputs(line.c_str(), stdout);
                    }
                    if (!(active & (1u << i))) continue;
                    const float s0 = (1.0f - f) * lut.Opacity()[N], s1 = f * lut.Opacity()[N + 1];
                    a += s0 + s1;
                    cSelect[0] += s0 * lut.RedB()[N] + s1 * lut.RedB()[N + 1];
                    cSelect[1] += s0 * lut.GreenB()[N] + s1 * lut.GreenB()[N + 1];
                    cSelect[2] += s0 * lut.BlueB()[N] + s1 * lut.BlueB()[N + 1];
                    if (p.pickingFlag && s0 + s1 > 0.0f) {
                      const auto d = [](float v) { return static_cast<double>(v); };
                      const std::string line = plat::FormatText(
                          " curMask %d pointR %f %f %f %f R G B %f %f %f %f %f %f tmpcof %f %f\n", sets[i], d(s0), d(s1),
                          d(lut.Opacity()[N]), d(lut.Opacity()[N + 1]), d(lut.RedB()[N]), d(lut.GreenB()[N]),
                          d(lut.BlueB()[N]), d(lut.RedB()[N + 1]), d(lut.GreenB()[N + 1]), d(lut.BlueB()[N + 1]),
                          d(1.0f - f), d(f));
                      std::fputs(line.c_str(), stdout);
                    }
                  }
                  if (a > 0.0f)
                    for (float& ch : cSelect) ch /= a;
                  a = a < 1.0f ? a : 1.0f;
                  if (p.pickingFlag) {
                    const std::string line =
                        plat::FormatText(" sono 3 alpha %f  rgb %f %f %f\n", static_cast<double>(a),
                                         static_cast<double>(cSelect[0]), static_cast<double>(cSelect[1]),
                                         static_cast<double>(cSelect[2]));
                    std::fputs(line.c_str(), stdout);
                  }
                  selectColour = true;
                }
                if (a > 0.0f || forced) {
                  empty = false;
                  if (C > h) {
                    stepPoint(-1);
                    stepParameter(-1);
                    setStep(h);
                  } else {
                    // Classification.
                    float c[3];
                    for (int ch = 0; ch < 3; ++ch) {
                      const float* col = t.colour[ch];
                      if (selectColour)
                        c[ch] = cSelect[ch];
                      else if (marked && labelVisible)
                        c[ch] = (1.0f - f) * col[N] + f * col[N + 1];
                      else
                        c[ch] = w0 + w1 > 0.0f ? (w0 * col[N] + w1 * col[N + 1]) / (w0 + w1) : 0.0f;
                    }
                    if (marking && labels) {
                      float sum = 0.0f, sumC[3] = {0, 0, 0};
                      for (int j = 0; j < 8; ++j) {
                        const int e = entryAt(cell.index[j]);
                        const float tw = cell.w[j] * t.opacity[e];
                        sum += tw;
                        for (int ch = 0; ch < 3; ++ch) sumC[ch] += tw * t.colour[ch][e];
                      }
                      const float inv = 1.0f / (sum + 1e-5f);
                      for (int ch = 0; ch < 3; ++ch) c[ch] = sumC[ch] * inv;
                    }
                    if (labels && anyLabel) {
                      float sum = 0.0f, sumC[3] = {0, 0, 0};
                      for (int j = 0; j < 8; ++j) {
                        const int vk = voxels[cell.index[j]];
                        float weight = t.opacity[vk];
                        int idx = vk;
                        if (marked) {
                          if (b[j] != 0) {
                            weight = 1.0f;
                            idx = 30000 + static_cast<int>(b[j]);
                          }
                        } else if (b[j] != 0 && t.opacity[vk] > 0.0f) {
                          idx = 30000 + static_cast<int>(b[j]);
                        }
                        const float tw = cell.w[j] * weight;
                        sum += tw;
                        for (int ch = 0; ch < 3; ++ch) sumC[ch] += tw * t.colour[ch][idx];
                      }
                      const float inv = 1.0f / (sum + 1e-5f);
                      for (int ch = 0; ch < 3; ++ch) c[ch] = sumC[ch] * inv;
                    }
                    float q[3];
                    for (int i = 0; i < 3; ++i) q[i] = static_cast<float>(pt[i] / scale[i]);
                    float att = 1.0f;
                    if (p.ravolightAttn != 0) {
                      float d2 = 0.0f;
                      for (int i = 0; i < 3; ++i) d2 += (q[i] - ray.entryRay[i]) * (q[i] - ray.entryRay[i]);
                      att = 1.0f / (d2 * static_cast<float>(p.lightAttn1) + 1.0f);
                    }
                    // Gradient from the central differences at the corners.
                    float g[3] = {0, 0, 0};
                    for (int j = 0; j < 8; ++j) {
                      for (int a2 = 0; a2 < 3; ++a2) {
                        const std::int64_t s = cell.stride[a2];
                        g[a2] += cell.w[j] * static_cast<float>(entryAt(cell.index[j] + s) - entryAt(cell.index[j] - s));
                      }
                    }
                    g[2] *= invAspectZ;
                    const float nInv = 1.0f / std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + 1e-5f);
                    const float d = (g[0] * ray.L[0] + g[1] * ray.L[1] + g[2] * ray.L[2]) * nInv;
                    float sp = 0.0f;
                    const bool clear = u - (nearT + 1.0) > 2.0 || nearT == 0.0;
                    if (setFrame) {
                      const float s = clear ? std::fabs(d) * k + oneMinusK : std::fabs(d) * 0.2f + 0.8f;
                      for (float& ch : c) ch *= s * att;
                      if (p.ravospecular != 0) {
                        float d64 = d * d;
                        for (int i = 0; i < 5; ++i) d64 *= d64;
                        sp = d64 * att;
                      }
                    } else if (clear || marking || p.ravocuttingPlaneIsCT == 0) {
                      const float s = std::fabs(d) * k + oneMinusK;
                      for (float& ch : c) ch *= s * att;
                      if (p.ravospecular != 0 && (clear || !marking)) {
                        float d64 = d * d;
                        for (int i = 0; i < 5; ++i) d64 *= d64;
                        sp = d64 * att;
                      }
                    } else {
                      const float grey = RayGrey(static_cast<float>(N), level, width);
                      for (float& ch : c) ch = grey * att;
                    }
                    if (selective && p.pickingFlag) {
                      int labelSum = 0, valueVisible = 0, labelVisibleSum = 0;
                      for (int j = 0; j < 8; ++j) {
                        labelSum += static_cast<int>(b[j]);
                        valueVisible += t.visible[voxels[cell.index[j]]];
                        labelVisibleSum += t.visible[30000 + b[j]];
                      }
                      const std::string lines =
                          plat::FormatText(" ct %d alpha %f  rgb %f %f %f\n", N, static_cast<double>(a),
                                           static_cast<double>(t.colour[0][N]), static_cast<double>(t.colour[1][N]),
                                           static_cast<double>(t.colour[2][N])) +
                          plat::FormatText(
                              "%f %f %f = sumIntAlpha %d sumIntAlpha2 %d sumMark %d pointA %f ctCenter %d rgb %f %f %f\n",
                              static_cast<double>(pt[0]), static_cast<double>(pt[1]), static_cast<double>(pt[2]),
                              valueVisible, labelVisibleSum, labelSum, static_cast<double>(a), N,
                              static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2]));
                      std::fputs(lines.c_str(), stdout);
                    }
                    // Compositing.
                    const float V = a * C;
                    for (int ch = 0; ch < 3; ++ch) {
                      const float lit = sp + c[ch];
                      acc[ch] += static_cast<float>(V * (lit < 1.0f ? lit : 1.0f) * T);
                    }
                    const auto contribution = static_cast<float>(V * T);
                    const bool pickable = !marked || !labels || !anyLabel;
                    if (pickable && contribution > best) {
                      best = contribution;
                      // Only a pick render (one worker) publishes its best sample.
                      if (p.pickingFlag)
                        for (int i = 0; i < 3; ++i) w->param->pickOut[i] = pt[i];
                    }
                    T *= 1.0 - static_cast<double>(V);
                    if (p.castingTerminationValue > T) {
                      T = 0.0;
                      break;
                    }
                  }
                }
              } else if (erase) {
                eraseCell();
              }
            }
            if (empty && C <= h) setStep(2.0f);
            stepParameter(1);
            if (empty && coarse && inside && useMap) leap(farT - 2.0);
          }
        }

        if (selective && !p.pickingFlag && px[3] == 0) {
          px[0] = px[1] = px[2] = 0;
          px[3] = 255;
        } else if (!p.pickingFlag) {
          const auto Tf = static_cast<float>(T);
          for (int ch = 0; ch < 3; ++ch) {
            float value = acc[ch] * (1.0f - Tf) + Tf * background[ch];
            value = value < 1.0f ? value : 1.0f;
            value = value > 0.0f ? value : 0.0f;
            px[ch] = static_cast<unsigned char>(static_cast<int>(value * 255.0f));
          }
          px[3] = 255;
        }
        if (depth) {
          if (T == 1.0) {
            *depth = kMissDepth;
          } else {
            double dist = 0.0;
            for (int i = 0; i < 3; ++i) dist += (static_cast<double>(pt[i]) / scale[i] - w->pos[i]) * w->dir[i];
            *depth = static_cast<float>(-dist);
          }
        }
      }
    }
  }
  w->samples = static_cast<std::int32_t>(samples < INT32_MAX ? samples : INT32_MAX);
  if (!setFrame) w->seconds = static_cast<double>(std::clock() - started) * 1000.0 / CLOCKS_PER_SEC / 1000.0;
}

}  // namespace

void Organ::CompositeWorker(CRayWorkerParams* w) { RkComposite<RkMode::kPlain>(w); }

void Organ::CompositeMarkedWorker(CRayWorkerParams* w) { RkComposite<RkMode::kMarked>(w); }

void Organ::MarkingWorker(CRayWorkerParams* w) { RkComposite<RkMode::kMarking>(w); }

void Organ::SelectiveMarkingWorker(CRayWorkerParams* w) { RkComposite<RkMode::kSelective>(w); }

void Organ::MaskSetWorker(CRayWorkerParams* w) { RkComposite<RkMode::kMaskSet>(w); }
