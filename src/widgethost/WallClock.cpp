#include "widgethost/WallClock.h"

// The signal of this interface lives in its meta-object, which needs a translation unit of its own.
