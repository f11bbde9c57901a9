// Compiled as part of the processor layer, which must not see the editor above it.
#include "editor/VeskEQEditor.h"
