// A stand-in for the filter library: the filter entry inverts the pixels, the gamma entry writes the
// reversed ramp. Built without the gamma entry when QUILLON_STUB_NO_GAMMA is defined.
extern "C" __attribute__((visibility("default"))) int FilterFor16bitByQuillon(const wchar_t*, int width, int height,
                                                                             unsigned short* pixels) {
  if (width <= 0 || height <= 0) return 1;
  for (long i = 0; i < static_cast<long>(width) * height; ++i) pixels[i] = static_cast<unsigned short>(65535 - pixels[i]);
  return 0;
}

#ifndef QUILLON_STUB_NO_GAMMA
extern "C" __attribute__((visibility("default"))) int GammaFor16bitByQuillon(const wchar_t*, unsigned short* table) {
  for (int i = 0; i < 65536; ++i) table[i] = static_cast<unsigned short>(65535 - i);
  return 0;
}
#endif
