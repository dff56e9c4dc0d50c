// Progress callback of long operations: a percentage in, whether to go on out.
#pragma once

class CCallBack {
 public:
  virtual ~CCallBack() = default;
  // dPercent in 0..100; false asks the operation to stop.
  virtual bool Progress(double /*dPercent*/) { return true; }
  virtual bool IsContinue() { return true; }
};
