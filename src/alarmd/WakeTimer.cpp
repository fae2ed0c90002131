#include "alarmd/WakeTimer.h"

// The seam has no code of its own; this unit gives its signals a home.
