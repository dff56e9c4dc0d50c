// The volume description lives with the viewer's process-wide values.
#pragma once
#include "viewer/core/VolumeInfo.h"
