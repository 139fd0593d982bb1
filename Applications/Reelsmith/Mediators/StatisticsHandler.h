#pragma once
// The statistics handler lives with the other usage statistics.
#include "Applications/Reelsmith/Statistics/StatisticsHandler.h"
