// The calling thread's last system error as message text (first line only).
#pragma once
#include <string>

class CGetLastError : public std::wstring {
 public:
  CGetLastError();
  virtual ~CGetLastError();
};
