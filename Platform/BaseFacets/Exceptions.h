#pragma once

// The core exceptions (CoreException, PropertyException, MethodIsNotApplicable, IOException) live
// with the foundation templates; this header is the library's entry point.
#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Exception.h"
