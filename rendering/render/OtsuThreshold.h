// Two-class threshold of float samples (the method of Otsu) over a histogram of n bins of lo..hi.
#pragma once
#include "rendering/volume/ArrayBase.h"

// Splits the elements of the array (any CArray1D/2D/3D of float) at the bin that maximises the
// between-class variance; bin 0 belongs to neither class. Out: the threshold (lower edge of the
// first bin of the upper class; lo when no split is valid), the most populated bin of each class
// as a value, and over the raw elements lo <= v <= hi split at the threshold, the class means and
// variances and the between- and within-class spreads. Returns between / within.
double OtsuThresholdCore(const CArrayBase<float>& array, float lo, float hi, int n, float& threshold,
                         float afModes[2], double adMeans[2], double adVariances[2], double adSpreads[2]);
