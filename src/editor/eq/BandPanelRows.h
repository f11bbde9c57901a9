#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The rows the band panel adds below its four main rows for a band shape. */
struct BandPanelRows
{
    int extraRows = 0; // 0, 1 or 2
    bool singleRowOnAux2 = false; // one row that shows the aux2 knob instead of aux1
    const char* caption1 = "";
    const char* caption2 = "";
    const char* aux2Tooltip = "";
};

BandPanelRows bandPanelRowsForShape (int shape) noexcept;

/** Feedback repeats at the vesk spacing, which only a Time-mode band on a filter shape has. */
bool bandPanelShowsFeedback (int veskMode, int shape) noexcept;

/** Four main rows under the title, and 20 px for each further row. */
int bandPanelHeight (int extraRows, bool feedbackShown) noexcept;

/** The cut shapes (Low Cut, High Cut), whose aux2 is the slope in table steps. */
bool isCutShape (int shape) noexcept;

/** The text of a shape's aux knob (auxIndex 1 or 2) at a raw value 0..1. */
juce::String bandAuxText (int shape, int auxIndex, double value);

/** The feedback knob's text: whole percent, truncated. */
juce::String bandFeedbackText (double feedback);
} // namespace vesk
