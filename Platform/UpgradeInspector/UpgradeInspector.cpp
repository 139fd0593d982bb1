// The update check itself lives with the update dialog; this library holds its keys.
#include "UpdateKeys.h"
