#include "editor/eq/BandApply.h"

#include "processor/VeskEQProcessor.h"

// The bodies are written with the display's interaction; until then nothing is written.
namespace vesk
{
void applyToSelectedBands (VeskEQProcessor&, const Selection&, const juce::String&, BandApplyMode, double, double) {}

void writeBandParameter (VeskEQProcessor&, int, const juce::String&, float) {}
} // namespace vesk
