// Every foundation header compiles on its own.
#include "Velmora/CallStack.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"
#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Core/Interfaces/Property.h"
#include "Velmora/Core/Interfaces/PropertyTypes.h"
#include "Velmora/Exception.h"
#include "Velmora/Pointers.h"
#include "Velmora/ScopeExit.h"
