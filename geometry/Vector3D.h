// 3D vectors and quaternion rotation in millimetres of the volume frame.
#pragma once
#include <cmath>
#include <string>

#include "platform/text/NumberText.h"

template <class T = double>
class CVector3D {
 public:
  T x{}, y{}, z{};

  constexpr CVector3D() = default;
  constexpr CVector3D(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
  template <class U>
  constexpr explicit CVector3D(const CVector3D<U>& other)
      : x(static_cast<T>(other.x)), y(static_cast<T>(other.y)), z(static_cast<T>(other.z)) {}
  // Parses "x<sep>y<sep>z" as ParseVector3D does.
  CVector3D(const std::string& separator, const std::string& text);

  constexpr CVector3D operator+(const CVector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr CVector3D operator-(const CVector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr CVector3D operator-() const { return {-x, -y, -z}; }
  constexpr CVector3D operator*(T s) const { return {x * s, y * s, z * s}; }
  constexpr CVector3D operator/(T s) const { return {x / s, y / s, z / s}; }
  CVector3D& operator+=(const CVector3D& o) { return *this = *this + o; }
  CVector3D& operator-=(const CVector3D& o) { return *this = *this - o; }
  CVector3D& operator*=(T s) { return *this = *this * s; }
  CVector3D& operator/=(T s) { return *this = *this / s; }
  constexpr bool operator==(const CVector3D& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const CVector3D& o) const { return !(*this == o); }

  constexpr T Dot(const CVector3D& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr CVector3D Cross(const CVector3D& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr T LengthSquared() const { return x * x + y * y + z * z; }
  T Length() const { return std::sqrt(LengthSquared()); }
  // This vector divided by its length, without a guard (a zero vector gives non-finite parts).
  CVector3D Normalized() const { return *this / Length(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  // The OpenGL scene draws a volume point (x, y, z) at (x, z, -y).
  constexpr CVector3D ToOpenGL() const { return {x, z, -y}; }
  constexpr CVector3D FromOpenGL() const { return {x, -z, y}; }

  // printf of numberFormat, separator, numberFormat, separator, numberFormat with x, y and z, in
  // the C locale. numberFormat is one conversion of a double (plat::FormatDouble); with anything
  // else the numbers are left out.
  std::string ToText(const std::string& separator, const std::string& numberFormat) const;

  // Rotates by angle (radians) about axis through the origin with the quaternion
  // (cos(angle/2), sin(angle/2) * axis); the axis is not normalised (callers pass unit axes).
  // A zero rotation quaternion throws as CQuaternion::RotateBy does.
  void RotateAbout(T angle, const CVector3D& axis);
};

// Number first, as in 2.0 * v.
template <class T>
constexpr CVector3D<T> operator*(T s, const CVector3D<T>& v) {
  return v * s;
}

template <class T>
constexpr T Dot(const CVector3D<T>& a, const CVector3D<T>& b) {
  return a.Dot(b);
}
template <class T>
constexpr CVector3D<T> Cross(const CVector3D<T>& a, const CVector3D<T>& b) {
  return a.Cross(b);
}

// Splits text at every separator (empty pieces kept), pads to three pieces with "0" and reads the
// first three with strtod in the C locale (0 for a piece without a number). Never fails.
CVector3D<double> ParseVector3D(const std::string& separator, const std::string& text);

template <class T = double>
class CQuaternion {
 public:
  T w{}, x{}, y{}, z{};

  constexpr CQuaternion() = default;
  constexpr CQuaternion(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}
  // The pure quaternion (0, v).
  constexpr explicit CQuaternion(const CVector3D<T>& v) : w(0), x(v.x), y(v.y), z(v.z) {}

  // Hamilton product this * o.
  constexpr CQuaternion operator*(const CQuaternion& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
  }
  constexpr CQuaternion Conjugate() const { return {w, -x, -y, -z}; }
  constexpr T NormSquared() const { return w * w + x * x + y * y + z * z; }
  constexpr CVector3D<T> Vector() const { return {x, y, z}; }

  // this = r * this * r^-1. Throws the C string "Quaternion zero division" when |r|^2 is exactly
  // zero; this then already holds r * this.
  void RotateBy(const CQuaternion& r) {
    *this = r * *this;
    const T n = r.NormSquared();
    if (n == 0) throw "Quaternion zero division";
    const CQuaternion inverse(r.w / n, -r.x / n, -r.y / n, -r.z / n);
    *this = *this * inverse;
  }
};

template <class T>
CVector3D<T>::CVector3D(const std::string& separator, const std::string& text) {
  const CVector3D<double> v = ParseVector3D(separator, text);
  x = static_cast<T>(v.x), y = static_cast<T>(v.y), z = static_cast<T>(v.z);
}

template <class T>
std::string CVector3D<T>::ToText(const std::string& separator,
                                 const std::string& numberFormat) const {
  const char* format = numberFormat.c_str();
  return plat::FormatDouble(format, static_cast<double>(x)) + separator +
         plat::FormatDouble(format, static_cast<double>(y)) + separator +
         plat::FormatDouble(format, static_cast<double>(z));
}

template <class T>
void CVector3D<T>::RotateAbout(T angle, const CVector3D& axis) {
  // Sine and cosine in double, stored in T.
  const T s = static_cast<T>(std::sin(static_cast<double>(angle) / 2.0));
  const T c = static_cast<T>(std::cos(static_cast<double>(angle) / 2.0));
  const CQuaternion<T> r(c, s * axis.x, s * axis.y, s * axis.z);
  CQuaternion<T> v(*this);
  v.RotateBy(r);
  *this = v.Vector();
}

// Distance of a point from a line. Directions need not be unit length; a zero direction leaves
// the record unchanged.
struct CPointLineDistance {
  double parameter = 0.0;  // along the unit direction, from the line point to the foot
  double distance = 0.0;
  CVector3D<double> direction;  // the line's unit direction

  void Compute(const CVector3D<double>& linePoint, const CVector3D<double>& lineDirection,
               const CVector3D<double>& point);
};

// Intersection of a line with a plane; the normal need not be unit length.
struct CLinePlaneIntersection {
  bool parallel = false;
  bool inPlane = false;  // meaningful only when parallel
  double parameter = 0.0;
  CVector3D<double> point;
  CVector3D<double> direction;

  void Compute(const CVector3D<double>& linePoint, const CVector3D<double>& lineDirection,
               const CVector3D<double>& planePoint, const CVector3D<double>& planeNormal);
};

// Closest approach of two lines.
struct CLineLineDistance {
  bool parallel = false;
  double distance = 0.0;
  double parameter1 = 0.0;
  double parameter2 = 0.0;
  CVector3D<double> point1;
  CVector3D<double> point2;
  CVector3D<double> direction1;
  CVector3D<double> direction2;

  void Compute(const CVector3D<double>& point1, const CVector3D<double>& direction1,
               const CVector3D<double>& point2, const CVector3D<double>& direction2);
};
