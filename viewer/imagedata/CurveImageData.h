// The image parameters an arch curve builds its planes with: the cross-section record (scale,
// slab thickness, interval, width and height in millimetres) and the panorama record (scale and
// slab thickness). Plain values with the defaults of a fresh record; the per-view image-data
// classes of the document take their place.
#pragma once

class CCrossSectionImageData {
 public:
  double dScale = 1.0;
  double dThickness = 1.0;    // mm
  double dInterval = 2.0;     // mm between cross-sections
  double dWidthMM = 250.0;    // mm
  double dHeightMM = 250.0;   // mm
};

class CPanoramaImageData {
 public:
  double dScale = 1.0;
  double dThickness = 8.0;  // mm
};
