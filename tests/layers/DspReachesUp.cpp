// Compiled as part of the sample-processing layer, which must not see the processor above it.
#include "processor/VeskEQProcessor.h"
