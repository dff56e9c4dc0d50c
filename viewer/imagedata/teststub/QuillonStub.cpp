// A stand-in for the filter library: the filter entry inverts the pixels, the gamma entry writes the
// reversed ramp. Every call is recorded (entry, command text, width, height) for the tests, which
// read the record through the QuillonStub* functions. QuillonStubSetAnswer makes the filter entry
// scribble over the pixels and answer that code instead (a busy library answers 6). Built without
// the gamma entry when QUILLON_STUB_NO_GAMMA is defined.
#include <cwchar>
#include <string>
#include <vector>

#define QUILLON_STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Call {
  int entry;  // 0 filter, 1 gamma
  std::wstring command;
  int width;
  int height;
};

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

int g_answer = 0;

}  // namespace

QUILLON_STUB_EXPORT int FilterFor16bitByQuillon(const wchar_t* command, int width, int height, unsigned short* pixels) {
  Calls().push_back({0, command ? command : L"", width, height});
  if (width <= 0 || height <= 0) return 1;
  const long count = static_cast<long>(width) * height;
  if (g_answer != 0) {
    for (long i = 0; i < count; ++i) pixels[i] = 12345;
    return g_answer;
  }
  for (long i = 0; i < count; ++i) pixels[i] = static_cast<unsigned short>(65535 - pixels[i]);
  return 0;
}

#ifndef QUILLON_STUB_NO_GAMMA
QUILLON_STUB_EXPORT int GammaFor16bitByQuillon(const wchar_t* command, unsigned short* table) {
  Calls().push_back({1, command ? command : L"", 0, 0});
  for (int i = 0; i < 65536; ++i) table[i] = static_cast<unsigned short>(65535 - i);
  return 0;
}
#endif

QUILLON_STUB_EXPORT void QuillonStubReset() {
  Calls().clear();
  g_answer = 0;
}

QUILLON_STUB_EXPORT void QuillonStubSetAnswer(int answer) { g_answer = answer; }

QUILLON_STUB_EXPORT int QuillonStubCallCount() { return static_cast<int>(Calls().size()); }

// The entry of call i (0 filter, 1 gamma), its command copied into the buffer, and its size.
QUILLON_STUB_EXPORT int QuillonStubCall(int i, wchar_t* command, int capacity, int* width, int* height) {
  const Call& call = Calls().at(static_cast<std::size_t>(i));
  std::wcsncpy(command, call.command.c_str(), static_cast<std::size_t>(capacity));
  command[capacity - 1] = L'\0';
  *width = call.width;
  *height = call.height;
  return call.entry;
}
