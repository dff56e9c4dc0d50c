// A window object without a window system: an object that job threads reach through a pointer
// and whose handler functions they call directly. It owns nothing visible.
#pragma once

class CWndObject {
 public:
  CWndObject() = default;
  CWndObject(const CWndObject&) = delete;
  CWndObject& operator=(const CWndObject&) = delete;
  virtual ~CWndObject() = default;
};
