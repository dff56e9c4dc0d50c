// Tone-curve tables: the curve in double, stored as float, then rounded half up into the table.
#include <cmath>
#include <string>

#include "filters/AnalysisGammaCommand.h"
#include "filters/QuillonApp.h"

namespace {

double MaxValue(int bits) { return static_cast<double>((1 << bits) - 1); }

}  // namespace

// Scales i to 0..1, raises it and scales back, so a positive exponent keeps both ends fixed. With
// 8 bits and exponent 0.5, i = 64 gives 127.75, which the table rounds to 128.
void CQuillonApp::MakeGammaCurve(int bits, int count, CArray1D<float>& curve, double exponent) {
  const double m = MaxValue(bits);
  for (int i = 0; i < count; ++i) curve(i) = static_cast<float>(std::pow(i / m, exponent) * m);
}

void CQuillonApp::MakeSigmoidCurve(int bits, int count, CArray1D<float>& curve, double steepness) {
  const double m = MaxValue(bits);
  // At 0 the curve's two end values would coincide and the rescaling would divide 0 by 0.
  const double k = steepness < 0.001 ? 0.001 : steepness;  // NaN stays NaN
  const double ek = std::exp(k);
  const double emk = std::exp(-k);
  // Values of the curve at x = k and x = -k; subtracting bottom and dividing by the span pins
  // index 0 to 0 and the last index to m.
  const double top = (ek - 1) / (ek + 1);
  const double bottom = (emk - 1) / (emk + 1);
  const double h = m * 0.5;
  for (int i = 0; i < count; ++i) {
    const double x = ((i - h) / h) * k;
    const double e = std::exp(x);
    const double t = (e - 1) / (e + 1);
    curve(i) = static_cast<float>((t - bottom) / (top - bottom) * m);
  }
}

void CQuillonApp::MakeLinearCurve(int bits, int count, CArray1D<float>& curve, int low, int high) {
  const int mi = (1 << bits) - 1;
  const double m = MaxValue(bits);
  const int a = low >= 0 ? low : 0;
  const int b = high <= mi ? high : mi;
  // Limits that are empty or reversed after clamping fall back to the full range, an identity
  // curve: 1000,3000 on 8 bits gives a = 1000, b = 255, hence 0..255. So hi - lo is at least 1.
  const int lo = a < b ? a : 0;
  const int hi = a < b ? b : mi;
  for (int i = 0; i < count; ++i) {
    if (i >= hi)
      curve(i) = static_cast<float>(m);
    else if (i > lo)
      curve(i) = static_cast<float>(static_cast<double>(i - lo) * m / static_cast<double>(hi - lo));
    else
      curve(i) = 0.0f;
  }
}

void CQuillonApp::MakeLogCurve(int bits, int count, CArray1D<float>& curve, int parameter) {
  const double m = MaxValue(bits);
  // Dividing by log(q + 1) brings the last index to m. With q = 5 and 8 bits, i = 51 gives log(2)
  // / log(6) * 255, about 98.65.
  const double q = parameter == 1 ? 1.4 : 5.0;
  const double denominator = std::log(q + 1);
  for (int i = 0; i < count; ++i) curve(i) = static_cast<float>(std::log((i / m) * q + 1) * m / denominator);
}

template <class E>
int CQuillonApp::GammaTable(int bits, E* table, const wchar_t* command) {
  if (!TryEnterBusy()) return kBusy;
  // Declared only after entry succeeded, so a refused call does not release a state it never took;
  // every later return or exception does.
  struct Leave {
    CQuillonApp* app;
    ~Leave() { app->LeaveBusy(); }
  } leave{this};
  if (!table) return kBadSize;
  const int mi = (1 << bits) - 1;
  const int count = mi + 1;
  CArray1D<float> curve(0, mi);
  CAnalysisGammaCommand parsed;
  parsed.Parse(command ? std::wstring(command) : std::wstring());
  const std::wstring name = parsed.GetName();
  if (name == L"Gamma")
    MakeGammaCurve(bits, count, curve, parsed.GetGamma());
  else if (name == L"Sigmoid")
    MakeSigmoidCurve(bits, count, curve, parsed.GetSigmoid());
  else if (name == L"Linear")
    MakeLinearCurve(bits, count, curve, parsed.GetLinearLow(), parsed.GetLinearHigh());
  else if (name == L"Log")
    MakeLogCurve(bits, count, curve, parsed.GetLog());
  else
    MakeGammaCurve(bits, count, curve, 1.0);

  const float fMax = static_cast<float>(mi);
  for (int i = 0; i < count; ++i) {
    const float c = curve(i);
    if (c > fMax)
      table[i] = static_cast<E>(mi);
    else if (c >= 0)
      table[i] = static_cast<E>(static_cast<int>(static_cast<double>(c) + 0.5));
    else
      table[i] = 0;  // negative or NaN
  }
  return kDone;
}

int CQuillonApp::GammaFor16bit(unsigned short* table, const wchar_t* command) { return GammaTable(16, table, command); }

int CQuillonApp::GammaFor8bit(unsigned char* table, const wchar_t* command) { return GammaTable(8, table, command); }
