// Compiled as part of the sample-processing layer: its own headers are there.
#include "processor/dsp/ResponseModel.h"
