/*
 * Computes a synthetic jaw as Hounsfield values from closed formulas and writes it as a task
 * folder. The constructor tabulates arc length along the dental arch and places the teeth on it;
 * after that the phantom is read through const methods. A sample is made in two steps: ColumnAt
 * finds what depends on x and y, chiefly the nearest arch point, and HuInColumn picks the tissue
 * at each height. FillPlanesAs runs this over batches of planes in parallel and adds noise,
 * CPlaneBatches hands the planes to the volume writers one by one, and WriteDemoTask adds the
 * status and version files.
 */
#include "tools/demo/DentalPhantom.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"

namespace demo {

namespace {

// Dental arch: the front half of an ellipse centred (0, kArchY0 + kArchB) with semi-axes A, B,
// point(theta) = (A sin theta, centre - B cos theta), theta in -kThetaMax..kThetaMax.
constexpr double kArchA = 27.0;
constexpr double kArchB = 42.0;
constexpr double kArchY0 = -32.0;
// Slightly more than a quarter turn (1.571), so the arch runs about 2 mm past its widest point, to
// y = 12.1. That makes each half about 56.9 mm long.
constexpr double kThetaMax = 1.62;
constexpr double kArchCentreY = kArchY0 + kArchB;

// Teeth from the midline backward: width along the arch, half depth across it, crown height, root
// length.
struct ToothShape {
  double width, halfDepth, crown, root;
};
// The widths add up to 55 mm here and 53 mm in the lower row. Keep both sums below the half arch
// length of about 56.9 mm: ThetaOfArc clamps beyond it, and further teeth would pile up at the
// arch's end.
constexpr ToothShape kUpper[7] = {{8.5, 3.5, 10.5, 13}, {6.5, 3.0, 9.0, 13}, {7.5, 4.0, 10.0, 17}, {7.0, 4.5, 8.5, 14},
                                  {6.5, 4.5, 7.5, 14},  {10.0, 5.5, 7.5, 13}, {9.0, 5.3, 7.0, 12}};
constexpr ToothShape kLower[7] = {{5.0, 3.0, 9.0, 12.5}, {5.5, 3.0, 9.5, 14}, {7.0, 3.8, 11.0, 16}, {7.0, 3.8, 8.5, 14},
                                  {7.0, 4.0, 8.0, 14.5}, {11.0, 5.2, 7.5, 14}, {10.5, 5.0, 7.0, 13}};

// Nerve canal along the mandible: from the back of the arch to the mental foramen at |u| = 20,
// where it turns toward the cheek.
constexpr double kForamenU = 20.0;

double Sq(double v) { return v * v; }

// Superellipse measure (|a|^4 + |b|^4)^(1/4) of normalised coordinates: 1 on the outline.
double Super(double a, double b) { return std::sqrt(std::sqrt(Sq(Sq(a)) + Sq(Sq(b)))); }

// Trabecular texture in -1..1.
double Texture(double x, double y, double z) {
  return std::sin(1.9 * x + 0.3 * y) * std::sin(1.7 * y + 0.5 * z) * std::sin(2.3 * z + 0.4 * x);
}

// Scrambles a 64-bit value so that neighbouring inputs give unrelated bits. The arithmetic wraps
// by design, and each step can be undone, so two different inputs do not share a result.
std::uint64_t Mix(std::uint64_t v) {
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

}  // namespace

// What a column (x, y) needs for every z.
struct CDentalPhantom::Column {
  double x = 0, y = 0;
  // The huge defaults stand for columns far from the arch, where ColumnAt returns early: they fail
  // the bone test d < 12, and the null tooth pointers skip the teeth.
  double d = 1e9;  // distance to the arch curve
  double s = 1e9;  // signed: positive toward the lips and cheeks
  double u = 0;    // arc length of the nearest arch point
  bool atEnd = false;
  const Tooth* lower = nullptr;  // tooth whose interval along the arch holds u
  const Tooth* upper = nullptr;
  double headMeasure = 0;  // head ellipse: 1 on the skin
  bool insideArch = false;
};

CDentalPhantom::CDentalPhantom(const PhantomOptions& options) : m_options(options) {
  // Written as !(voxel > 0) so that a NaN voxel size is refused too.
  if (options.nx < 1 || options.ny < 1 || options.nz < 1 || !(options.voxel > 0))
    throw std::invalid_argument("phantom sizes and voxel size must be positive");
  // The height where the rows of teeth meet, 39 mm for the default 300 slices of 0.25 mm. The
  // anatomy hangs on this height in fixed millimetres, so a smaller volume crops the jaw instead
  // of shrinking it.
  m_zOcclusal = 0.52 * options.nz * options.voxel;
  // Arc length table from the midline.
  const int steps = 4000;
  m_arcTheta.resize(steps + 1);
  m_arcLength.resize(steps + 1);
  double length = 0;
  for (int i = 0; i <= steps; ++i) {
    const double t = kThetaMax * i / steps;
    if (i > 0) {
      // Midpoint rule: the speed of the ellipse point at the middle of the step times the step's
      // angle. The table must be complete before the teeth are placed, because ArchPoint reads it
      // through ThetaOfArc.
      const double tm = t - 0.5 * kThetaMax / steps;
      length += std::hypot(kArchA * std::cos(tm), kArchB * std::sin(tm)) * kThetaMax / steps;
    }
    m_arcTheta[i] = t;
    m_arcLength[i] = length;
  }
  for (int upper = 1; upper >= 0; --upper) {
    const ToothShape* shapes = upper ? kUpper : kLower;
    for (int side : {1, -1}) {
      double u = 0;
      for (int p = 0; p < 7; ++p) {
        const ToothShape& t = shapes[p];
        Tooth tooth;
        tooth.upper = upper != 0;
        tooth.position = p + 1;
        // u holds the widths already used on this side, so a centre lies half a width further: the
        // first two upper teeth are at 4.25 and 8.5 + 3.25 = 11.75 mm, mirrored to negative values
        // on the other side.
        tooth.u = side * (u + t.width / 2);
        ArchPoint(tooth.u, 0.0, tooth.x, tooth.y);
        // Taking 0.35 mm off each flank leaves a gap of 0.7 mm between neighbours. ColumnAt adds
        // the same 0.35 back when it looks up a tooth, so change both together.
        tooth.halfWidth = t.width / 2 - 0.35;
        tooth.halfDepth = t.halfDepth;
        if (upper) {
          // Half a millimetre here and half below the occlusal height for the lower row keep the
          // crowns 1 mm apart.
          tooth.tip = m_zOcclusal + 0.5;
          tooth.cej = tooth.tip + t.crown;
          tooth.apex = tooth.cej + t.root;
        } else {
          tooth.tip = m_zOcclusal - 0.5;
          tooth.cej = tooth.tip - t.crown;
          tooth.apex = tooth.cej - t.root;
        }
        m_teeth.push_back(tooth);
        u += t.width;
      }
    }
  }
}

VolumeBounds CDentalPhantom::Bounds() const {
  VolumeBounds b;
  // Integer division truncates toward zero: 400 samples run from -200 to 199, 5 samples from -2 to
  // 2.
  b.xmin = -m_options.nx / 2;
  b.xmax = b.xmin + m_options.nx - 1;
  b.ymin = -m_options.ny / 2;
  b.ymax = b.ymin + m_options.ny - 1;
  b.zmin = 0;
  b.zmax = m_options.nz - 1;
  return b;
}

double CDentalPhantom::ThetaOfArc(double u) const {
  const double a = std::abs(u);
  // Inverts the arc length table by linear interpolation between the entries around |u|; the sign
  // goes back on at the end. The table rises strictly, so the division below is not by zero, and a
  // length past its end gives kThetaMax.
  const auto it = std::lower_bound(m_arcLength.begin(), m_arcLength.end(), a);
  double theta = kThetaMax;
  if (it != m_arcLength.end()) {
    const std::size_t i = static_cast<std::size_t>(it - m_arcLength.begin());
    if (i == 0) {
      theta = 0;
    } else {
      const double f = (a - m_arcLength[i - 1]) / (m_arcLength[i] - m_arcLength[i - 1]);
      theta = m_arcTheta[i - 1] + f * (m_arcTheta[i] - m_arcTheta[i - 1]);
    }
  }
  return u < 0 ? -theta : theta;
}

void CDentalPhantom::ArchPoint(double u, double s, double& x, double& y) const {
  const double t = ThetaOfArc(u);
  const double px = kArchA * std::sin(t), py = kArchCentreY - kArchB * std::cos(t);
  // Outward normal of the ellipse at the point.
  double nx = px / (kArchA * kArchA), ny = (py - kArchCentreY) / (kArchB * kArchB);
  // The gradient of the ellipse equation points outward and is not zero on the curve. At the
  // midline it gives (0, -1), so s = 2 moves the point from y = -32 to y = -34, toward the lips.
  const double n = std::hypot(nx, ny);
  x = px + s * nx / n;
  y = py + s * ny / n;
}

CDentalPhantom::Column CDentalPhantom::ColumnAt(double x, double y) const {
  Column c;
  c.x = x;
  c.y = y;
  c.headMeasure = std::hypot(x / 56.0, (y - 8.0) / 57.0);
  const double f = Sq(x / kArchA) + Sq((y - kArchCentreY) / kArchB) - 1.0;
  c.insideArch = f < 0 && y < kArchCentreY + 6.0;
  // Points beyond these limits are more than 20 mm from the arch, out of reach of teeth and jaw
  // bone, so the costly search is skipped. The head measure and insideArch are already set by
  // then.
  if (std::abs(x) > kArchA + 25.0 || y > kArchCentreY + 25.0 || y < kArchY0 - 25.0) return c;
  // Nearest arch point: coarse samples, then golden-section refinement in the best bracket.
  auto dist2 = [&](double t) { return Sq(x - kArchA * std::sin(t)) + Sq(y - kArchCentreY + kArchB * std::cos(t)); };
  const int n = 96;
  int best = 0;
  double bestD = 1e300;
  for (int i = 0; i <= n; ++i) {
    const double d = dist2(-kThetaMax + 2 * kThetaMax * i / n);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  // The bracket spans one coarse step either side of the best sample and is clamped at the arch's
  // ends, so the result stays on the arch. Forty golden-section steps shrink it from at most
  // 0.0675 to about 3e-10 radians.
  double lo = -kThetaMax + 2 * kThetaMax * std::max(0, best - 1) / n;
  double hi = -kThetaMax + 2 * kThetaMax * std::min(n, best + 1) / n;
  const double g = 0.6180339887498949;
  for (int it = 0; it < 40; ++it) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (dist2(a) < dist2(b))
      hi = b;
    else
      lo = a;
  }
  const double theta = 0.5 * (lo + hi);
  c.d = std::sqrt(dist2(theta));
  // The search closes in on an end without quite reaching it, hence the tolerance, which is far
  // wider than the final bracket.
  c.atEnd = std::abs(theta) > kThetaMax - 1e-6;
  c.s = f > 0 ? c.d : -c.d;
  // Arc length of theta.
  const double a = std::abs(theta);
  const auto it = std::lower_bound(m_arcTheta.begin(), m_arcTheta.end(), a);
  // Inverse of ThetaOfArc on the same table. The min keeps the index valid should rounding put the
  // angle past the last entry.
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(it - m_arcTheta.begin()), m_arcTheta.size() - 1);
  const double len = i == 0 ? 0.0
                            : m_arcLength[i - 1] + (a - m_arcTheta[i - 1]) / (m_arcTheta[i] - m_arcTheta[i - 1]) *
                                                      (m_arcLength[i] - m_arcLength[i - 1]);
  c.u = theta < 0 ? -len : len;
  for (const Tooth& t : m_teeth) {
    // With the 0.35 added back, the intervals of neighbours touch, so a column between two crowns
    // still finds a tooth; there HuInColumn sees r above 1 and falls through to the bone. The
    // pointers refer into m_teeth, so a Column must not outlive its phantom.
    if (std::abs(c.u - t.u) > t.halfWidth + 0.35) continue;
    (t.upper ? c.upper : c.lower) = &t;
  }
  return c;
}

void CDentalPhantom::CanalAcross(double u, double& s, double& z) const {
  const double a = std::abs(u);
  // Low at the back, rising a little toward the front; at the foramen it bends toward the cheek.
  s = -0.6;
  // Relative to the occlusal height the canal lies at -27 mm for |u| = 55 and at -24 for |u| = 20,
  // before the bend below is added.
  z = m_zOcclusal - 27.0 + 3.0 * std::max(0.0, 1.0 - (a - kForamenU) / 35.0);
  if (a < kForamenU + 4.0) {
    const double f = std::min(1.0, (kForamenU + 4.0 - a) / 4.0);  // 0..1 over the last 4 mm
    // Squaring f lets the bend start without a kink. At |u| = 22, f is 0.5 and s is 1.275; at 20,
    // s is 6.9, just past the mandible's half width of 6.8, so the canal opens on the cheek side.
    s += 7.5 * f * f;
    z += 2.0 * f;
  }
}

void CDentalPhantom::CanalCentre(double u, double& x, double& y, double& z) const {
  double s;
  CanalAcross(u, s, z);
  ArchPoint(u, s, x, y);
}

void CDentalPhantom::AirwayCentre(double z, double& x, double& y) const {
  x = 0.0;
  y = kArchCentreY + 26.0 + 1.5 * std::sin(z / 14.0);
}

double CDentalPhantom::HuInColumn(const Column& c, double z, const Airway& a) const {
  const double zo = m_zOcclusal;
  // The tests run in order of precedence and the first match returns: the cavities and the
  // vertebra before teeth, teeth before bone, and the fat or soft tissue value last. Moving a
  // block changes which tissue wins where shapes overlap, such as roots inside the jaw.
  if (c.headMeasure > 1.0) return hu::kAir;
  double value = c.headMeasure > 1.0 - 5.0 / 56.0 ? hu::kFat : hu::kSoftTissue;

  // Airway (pharynx), behind the tongue.
  if (Sq((c.x - a.x) / a.rx) + Sq((c.y - a.y) / a.ry) <= 1.0) return hu::kAir;
  // Vertebral body behind the airway.
  {
    const double r2 = Sq(c.x) + Sq(c.y - (kArchCentreY + 47.0));
    if (r2 <= 100.0 && z < zo + 12.0)
      return r2 > 8.5 * 8.5 ? hu::kCortical : hu::kCancellous + 180.0 * Texture(c.x, c.y, z);
  }
  // Nasal cavity with its septum, and the maxillary sinuses.
  if (z > zo + 25.5 && Sq(c.x / 12.0) + Sq((c.y - kArchY0 - 28.0) / 22.0) <= 1.0)
    return std::abs(c.x) <= 1.0 ? 900.0 : hu::kAir;
  for (double side : {-1.0, 1.0}) {
    const double m2 = Sq((c.x - 22.0 * side) / 9.0) + Sq((c.y - kArchY0 - 30.0) / 12.0) + Sq((z - zo - 36.0) / 9.0);
    if (m2 <= 1.0) return m2 > 0.81 ? hu::kMaxillaCortical : hu::kAir;
  }

  // Teeth override bone.
  for (const Tooth* t : {c.lower, c.upper}) {
    if (!t) continue;
    const double sign = t->upper ? 1.0 : -1.0;
    // The sign mirrors the lower teeth onto the upper ones, so h grows from the tip toward the
    // apex in both rows, and a negative h lies beyond the tip.
    const double h = sign * (z - t->tip);  // depth below the tip
    if (h < 0) continue;
    const double crown = std::abs(t->cej - t->tip), root = std::abs(t->apex - t->cej);
    double p;
    bool inCrown = h <= crown;
    if (inCrown) {
      const double hc = h / crown;
      // p is the outline's share of the full cross-section at this height: it rounds up from 0 at
      // the tip (0.87 at a tenth of the crown), stays at 1, then narrows to 0.75 at the crown's
      // base.
      p = hc < 0.2 ? std::sqrt(std::max(0.0, 1.0 - Sq((0.2 - hc) / 0.2))) : hc < 0.8 ? 1.0 : 1.0 - 0.25 * (hc - 0.8) / 0.2;
    } else {
      const double q = (h - crown) / root;
      if (q > 1.0) continue;
      // Starts at the crown's closing 0.75, so the outline has no step there, and tapers to 0.15
      // at the apex.
      p = 0.75 - 0.6 * q;
    }
    const double r = std::sqrt(Sq((c.u - t->u) / t->halfWidth) + Sq(c.s / t->halfDepth));
    if (r > p) continue;
    if (inCrown) {
      const double hc = h / crown;
      if (r < 0.28 && hc > 0.35) return hu::kPulp;
      // The margin p - r is relative, so the smaller half axis turns it into millimetres: a shell
      // of roughly 1.2 mm, plus a solid cap over the first 12 % of the crown. Pulp is tested
      // first, and what remains is dentin.
      if ((p - r) * std::min(t->halfWidth, t->halfDepth) < 1.2 || hc < 0.12) return hu::kEnamel;
      return hu::kDentin;
    }
    const double q = (h - crown) / root;
    // Pulp stops at 93 % of the root, where the outline is still 0.192 wide, so dentin closes the
    // tip.
    if (r < 0.18 && q < 0.93) return hu::kPulp;
    return hu::kDentin;
  }

  // Mandible body with the nerve canals.
  if (c.d < 12.0) {
    const double across = c.atEnd ? c.d : c.s;
    const double zz = z - (zo - 23.0);
    // The fourth powers give a boxier section than an ellipse: at 0.8 of both half axes the
    // measure is 0.95, still inside, where an ellipse would give 1.13. The section is 13.6 mm wide
    // and reaches from 38 to 8 mm below the occlusal height.
    const double q = Super(across / 6.8, zz / 15.0);
    if (q <= 1.0) {
      if (std::abs(c.u) >= kForamenU && !c.atEnd) {
        double sc, zc;
        CanalAcross(c.u, sc, zc);
        const double rc = std::sqrt(Sq(across - sc) + Sq(z - zc));
        // The canal is tested before the cortical shell so that it can break through the bone at
        // the foramen.
        if (rc <= CanalRadius()) return hu::kCanalLumen;
        if (rc <= CanalRadius() + 0.5) return hu::kCanalWall;
      }
      // The shell is 2 mm thick at the sides; since the measure is relative, it grows to about 4.4
      // mm at the top and bottom.
      if (q > 1.0 - 2.0 / 6.8) return hu::kCortical;
      return hu::kCancellous + 200.0 * Texture(c.x, c.y, z);
    }
    // Maxilla: alveolar process.
    const double zu = z - (zo + 17.0);
    const double qu = Super(across / 6.2, zu / 11.0);
    if (qu <= 1.0) return qu > 1.0 - 1.3 / 6.2 ? hu::kMaxillaCortical : hu::kCancellous + 180.0 * Texture(c.x, c.y, z);
  }
  // Palate: a plate inside the upper arch.
  if (c.insideArch && z >= zo + 21.0 && z <= zo + 25.0)
    return (z < zo + 22.2 || z > zo + 23.8) ? hu::kMaxillaCortical : hu::kCancellous + 150.0 * Texture(c.x, c.y, z);
  return value;
}

CDentalPhantom::Airway CDentalPhantom::AirwayAt(double z) const {
  Airway a;
  AirwayCentre(z, a.x, a.y);
  a.rx = 10.0 + 2.0 * std::sin(z / 9.0);
  a.ry = 6.0 + 1.5 * std::cos(z / 11.0);
  return a;
}

double CDentalPhantom::Hu(double x, double y, double z) const { return HuInColumn(ColumnAt(x, y), z, AirwayAt(z)); }

double CDentalPhantom::Noise(int i, int j, int k) const {
  if (m_options.noise <= 0) return 0.0;
  // The key depends on the seed and the voxel's indices alone, so a voxel gets the same noise
  // whatever the batch size, thread or sample format.
  const std::uint64_t key = Mix(m_options.seed ^ Mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(j)) << 42) ^
                                                      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 21) ^
                                                      static_cast<std::uint32_t>(k)));
  // Sum of four uniform 16-bit parts: close to Gaussian, mean 2, variance 1/3 (in units of 65536).
  double sum = 0;
  for (int part = 0; part < 4; ++part) sum += static_cast<double>((key >> (16 * part)) & 0xFFFF) + 0.5;
  // The square root of 3 brings the variance of 1/3 to 1, so m_options.noise is the standard
  // deviation. The sum is bounded: at 25 HU the noise stays within about 87 HU either way.
  return m_options.noise * (sum / 65536.0 - 2.0) * 1.7320508075688772;
}

template <class S, class Convert>
void CDentalPhantom::FillPlanesAs(int j0, int count, S* samples, Convert convert) const {
  const VolumeBounds b = Bounds();
  const double g = m_options.voxel;
  const int nx = b.NX(), nz = b.NZ();
  // The airway's section depends on height alone, so it is worked out once per slice and then
  // shared read-only by the threads.
  std::vector<Airway> airway(static_cast<std::size_t>(nz));
  for (int k = 0; k < nz; ++k) airway[static_cast<std::size_t>(k)] = AirwayAt(k * g);
  // One region for the whole batch of planes: rows are handed out in small pieces.
#pragma omp parallel for schedule(dynamic, 4)
  for (long long row = 0; row < static_cast<long long>(count) * nx; ++row) {
    // j0 counts from 0 while the phantom's planes start at ymin. No range is checked: the caller
    // must keep j0 + count within NY and provide count * NX * NZ samples.
    const int jj = b.ymin + j0 + static_cast<int>(row / nx);
    const int i = b.xmin + static_cast<int>(row % nx);
    const Column c = ColumnAt(i * g, jj * g);
    // A row is one column of nz samples with its own stretch of the output, so the threads need no
    // locking. ColumnAt runs once per row, not once per voxel.
    S* out = samples + row * nz;
    for (int k = 0; k < nz; ++k) out[k] = convert(HuInColumn(c, k * g, airway[static_cast<std::size_t>(k)]) + Noise(i, jj, k));
  }
}

void CDentalPhantom::FillPlanes(int j0, int count, std::int16_t* samples) const {
  FillPlanesAs(j0, count, samples, [](double hu) {
    // Clamping comes before the cast, since converting a double outside the 16-bit range is
    // undefined.
    return static_cast<std::int16_t>(std::clamp(std::round(2.0 * hu), -32768.0, 32767.0));
  });
}

void CDentalPhantom::FillPlanes(int j0, int count, float* samples) const {
  // Matches the 16-bit form: soft tissue at 45 HU gives 1045 / 5000 = 0.209, and its sample 90
  // gives 90 * kTfA + kTfB = 0.209.
  FillPlanesAs(j0, count, samples, [](double hu) { return static_cast<float>((hu - kV2HuIntercept) / kV2HuSlope); });
}

namespace {

// Serves planes one at a time from batches the phantom fills in one go.
template <class S>
class CPlaneBatches {
 public:
  CPlaneBatches(const CDentalPhantom& phantom, int batch)
      : m_phantom(phantom), m_batch(batch), m_planeSize(static_cast<std::size_t>(phantom.Bounds().NX()) *
                                                        static_cast<std::size_t>(phantom.Bounds().NZ())) {}
  void operator()(int j, S* out) {
    // The count starts at 0, so the first call fills a batch. Planes asked for in rising order are
    // computed once each, while a step back before the batch refills it. j must lie in 0 .. NY -
    // 1; the last batch may be shorter.
    if (j < m_first || j >= m_first + m_count) {
      m_first = j;
      m_count = std::min(m_batch, m_phantom.Bounds().NY() - j);
      m_data.resize(m_planeSize * static_cast<std::size_t>(m_count));
      m_phantom.FillPlanes(j, m_count, m_data.data());
    }
    std::copy_n(m_data.data() + m_planeSize * static_cast<std::size_t>(j - m_first), m_planeSize, out);
  }

 private:
  const CDentalPhantom& m_phantom;
  int m_batch;
  std::size_t m_planeSize;
  int m_first = 0, m_count = 0;
  std::vector<S> m_data;
};

}  // namespace

VolumeHeader MakeDemoHeader(const PhantomOptions& o) {
  VolumeHeader h;
  const double g = o.voxel;
  // The statistics cylinder is sized from the smaller side so that it fits a volume that is not
  // square: by default its radius is 40 mm, and it reaches from 7.5 to 67.5 mm in height.
  const double side = std::min(o.nx, o.ny) * g;
  h.Set("tfStatRadius", 0.4 * side);
  h.Set("tfStatZMax", 0.9 * o.nz * g);
  h.Set("tfStatZMin", 0.1 * o.nz * g);
  h.Set("tfStatSkipLength", 0.5);
  h.Set("tfStatSideLength", 2.0);
  h.Set("tfStatIntervalLength", 10.0);
  h.Set("tfXGridSize", g);
  h.Set("tfYGridSize", g);
  h.Set("tfZGridSize", g);
  h.Set("tfXLen", o.nx * g);
  h.Set("tfYLen", o.ny * g);
  h.Set("tfZLen", o.nz * g);
  h.Set("tfAntiAliasAngleInRadian", 0.0);
  h.Set("strVolumeId", "DEMO.0001");
  h.Set("tfAntiAliasAngleInDegree", kAntiAliasAngleDegrees);
  h.Set("tfA", kTfA);
  h.Set("tfB", kTfB);
  h.Set("tfSystemV2HuSlope", kV2HuSlope);
  h.Set("tfSystemV2HuIntercept", kV2HuIntercept);
  h.Set("tfUserV2HuSlope", 1.0);
  h.Set("tfUserV2HuIntercept", 0.0);
  h.Set("bIsHuAvailable", "1");
  h.Set("bIsUserDefinedV2Hu", "0");
  auto add = [&h](const char* key, const std::string& text) {
    h.additionalInfo.GetOrCreatePath(key).Attribute("value").AssignValue(text);
  };
  add("bIsValid", "1");
  add("strReconstructionFilterId", "FDK-SheppLogan");
  add("strAcquisitionModeId", "Dental-HiRes");
  add("tfmaTubeCurrent", "5");
  add("tfkvTubeVoltage", "90");
  return h;
}

namespace {

// The task's status file, and its task identifier file when the folder has none yet. Returns both.
std::vector<std::wstring> WriteDemoStatus(const std::wstring& folder, const PhantomOptions& options,
                                          const VolumeBounds& bounds) {
  CCtTaskConstant record(false);
  // Seed 1 gives "DEMO-000001"; a seed of more than six digits makes the identifier longer and is
  // not cut.
  record.CtTaskId = plat::FormatText("DEMO-%06llu", static_cast<unsigned long long>(options.seed));
  record.CtStatus = "VolumeExist";
  record.ImageDateTime = kDemoScanDate;
  record.PatientID = "DEMO";
  record.PatientName_Alphabet_Family = "Phantom";
  record.PatientName_Alphabet_Given = "Dental";
  record.VolumeExist_dViewAngle = "0";
  const std::string voxel = plat::FormatText("%g", options.voxel);
  record.VolumeExist_dXPixelSizeForVolume = voxel;
  record.VolumeExist_dYPixelSizeForVolume = voxel;
  record.VolumeExist_dZPixelSizeForVolume = voxel;
  record.VolumeExist_iXMin = plat::FormatText("%d", bounds.xmin);
  record.VolumeExist_iXMax = plat::FormatText("%d", bounds.xmax);
  record.VolumeExist_iYMin = plat::FormatText("%d", bounds.ymin);
  record.VolumeExist_iYMax = plat::FormatText("%d", bounds.ymax);
  record.VolumeExist_iZMin = plat::FormatText("%d", bounds.zmin);
  record.VolumeExist_iZMax = plat::FormatText("%d", bounds.zmax);
  record.strGenerator = "make_demo_task";
  const std::wstring status = plat::JoinPath(folder, CCtTaskConstant::kStatusFileName);
  // The record reports only a status file it could not read; check that the write landed.
  if (!record.WriteToFile(status) || !plat::IsRegularFile(status))
    throw std::runtime_error("cannot write " + plat::ToNativePath(status));
  return {status, CCtTaskConstant::GetCtTaskIdFilePath(status)};
}

// The task's version-control file: the patient and the scan's date, as a scanned task carries them.
std::wstring WriteDemoVersionControl(const std::wstring& folder) {
  // The date repeats kDemoScanDate in another format and is typed separately, so change the two
  // together.
  const std::string lines =
      "Ver=\"1.20\"'Data Version\r\n"
      "Date=\"20240115093000\"'Acquisition Date\r\n"
      "PatientID=\"DEMO\"'Patient ID\r\n"
      "PatientName=\"Phantom Dental\"'Patient Name\r\n";
  const std::wstring path = plat::JoinPath(folder, L"ver_ctrl.txt");
  if (!plat::WriteAllToFile(path, lines, plat::FileWrite::kTruncate))
    throw std::runtime_error("cannot write " + plat::ToNativePath(path));
  return path;
}

}  // namespace

std::vector<std::wstring> WriteDemoTask(const std::wstring& folder, const PhantomOptions& options, bool legacy) {
  // The folder is created before the phantom checks its options, so invalid options still leave an
  // empty new folder behind.
  if (!plat::CreateDirectories(folder)) throw std::runtime_error("cannot create the folder " + plat::ToNativePath(folder));
  const CDentalPhantom phantom(options);
  const VolumeBounds bounds = phantom.Bounds();
  if (legacy) {
    LegacyHeader h;
    const double g = options.voxel;
    h.statRadius = 0.4 * std::min(options.nx, options.ny) * g;
    h.statZMax = 0.9 * options.nz * g;
    h.statZMin = 0.1 * options.nz * g;
    h.statSkipLength = 0.5;
    h.statSideLength = 2.0;
    h.statIntervalLength = 10.0;
    h.xGrid = h.yGrid = h.zGrid = g;
    h.xLen = options.nx * g;
    h.yLen = options.ny * g;
    h.zLen = options.nz * g;
    CPlaneBatches<float> planes(phantom, 16);
    // The lambda holds planes by reference, so the cached batch lasts from one plane to the next.
    // This format takes the attenuation floats, the other the 16-bit samples.
    WriteLegacyPair(folder, h, bounds, [&](int j, float* s) { planes(j, s); });
    std::vector<std::wstring> files = {plat::JoinPath(folder, L"Volume.0"), plat::JoinPath(folder, L"Volume.1")};
    for (auto& f : WriteDemoStatus(folder, options, bounds)) files.push_back(std::move(f));
    files.push_back(WriteDemoVersionControl(folder));
    return files;
  }
  const std::wstring path = plat::JoinPath(folder, L"CT_0.vol");
  CPlaneBatches<std::int16_t> planes(phantom, 16);
  WriteVolumeFile(path, MakeDemoHeader(options), bounds, [&](int j, std::int16_t* s) { planes(j, s); });
  std::vector<std::wstring> files = {path};
  // The status file declares that the volume exists, so it is written after it; an exception while
  // writing the volume leaves no new status behind.
  for (auto& f : WriteDemoStatus(folder, options, bounds)) files.push_back(std::move(f));
  files.push_back(WriteDemoVersionControl(folder));
  return files;
}

}  // namespace demo
