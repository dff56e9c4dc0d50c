// The image window's statistics of its whole image as the profile window reads them.
#pragma once

class IImageStatistics {
 public:
  virtual ~IImageStatistics() = default;
  virtual double GetImageAverage() const = 0;
  virtual double GetImageDeviation() const = 0;
};
