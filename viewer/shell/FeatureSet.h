// The feature set lives with the viewer's core, where the document reads it too.
#pragma once
#include "viewer/core/FeatureSet.h"
