#pragma once

// The property tree lives with the foundation templates; this header is the library's entry point.
#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Core/Interfaces/Property.h"
