#include "editor/modulation/ModRingOverlay.h"

namespace vesk
{
ModRingOverlay::ModRingOverlay (VeskEQProcessor& p, juce::Slider* knob, int assignmentIndex) : processor (p), targetKnob (knob), assignment (assignmentIndex) {}

ModRingOverlay::~ModRingOverlay() = default;
} // namespace vesk
