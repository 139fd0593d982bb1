#include "CoreTracker.h"
