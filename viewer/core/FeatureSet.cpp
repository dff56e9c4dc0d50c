/*
 * Keeps one process-wide mask that is read and replaced whole.
 */
#include "viewer/core/FeatureSet.h"

namespace {
DWORD g_dwEnabledFeatures = FEATURE_ALL;
}  // namespace

DWORD GetEnabledFeatures() { return g_dwEnabledFeatures; }

void SetEnabledFeatures(DWORD dwFeatures) { g_dwEnabledFeatures = dwFeatures; }
