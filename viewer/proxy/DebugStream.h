// A wide output stream whose text goes to the debugger output (here: standard error while
// HALVEX_DEBUG_OUTPUT is set to something other than "0", as UTF-8) instead of a file. Every
// character or block is written at once, each write under the named mutex "DbgOut" (opened and
// closed per write), so writers of all threads and processes do not interleave inside a write.
// A block is cut to its first 4999 characters and the stream then reports a failed write; an
// empty block writes nothing and does not touch the mutex. CDbgOut owns its buffer.
//
//   qvxk::debug::CDbgOut out(new qvxk::debug::Cdbg_streambuff);
//   out << L"InitialLut: " << text << std::endl;
#pragma once
#include <ostream>
#include <streambuf>
#include <string>

namespace qvxk::debug {

class Cdbg_streambuff : public std::basic_streambuf<wchar_t> {
 public:
  static constexpr std::streamsize kMaxBlock = 4999;

  Cdbg_streambuff() = default;
  ~Cdbg_streambuff() override;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const wchar_t* text, std::streamsize count) override;
};

class CDbgOut : public std::basic_ostream<wchar_t> {
 public:
  explicit CDbgOut(Cdbg_streambuff* pBuffer);
  ~CDbgOut() override;
  CDbgOut(const CDbgOut&) = delete;
  CDbgOut& operator=(const CDbgOut&) = delete;

 private:
  Cdbg_streambuff* m_pBuffer;
};

// The debugger output of one text, under the mutex "DbgOut".
void OutputDebugStringW(const wchar_t* text);

}  // namespace qvxk::debug
