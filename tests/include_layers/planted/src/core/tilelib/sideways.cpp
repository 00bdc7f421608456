// tilelib and patterns sit side by side.
#include "tilelib/tilelib.h"
#include "patterns/pattern.h"
