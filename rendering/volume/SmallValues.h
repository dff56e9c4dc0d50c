// One and four values handed to the graphics interface unchanged (material and light parameters).
#pragma once

template <class T>
class C1value {
 public:
  explicit C1value(T v = T{}) : m_tValue{v} {}
  virtual ~C1value() = default;
  const T* Get() const { return m_tValue; }

  T m_tValue[1];
};

template <class T>
class C4value {
 public:
  C4value(T a = T{}, T b = T{}, T c = T{}, T d = T{}) : m_tValue{a, b, c, d} {}
  virtual ~C4value() = default;
  const T* Get() const { return m_tValue; }

  T m_tValue[4];
};
