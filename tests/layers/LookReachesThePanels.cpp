// Compiled as part of the look, which must not see the panels drawn with it.
#include "editor/eq/EqDisplay.h"
