#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vesk
{
/** The strip's height and its distance from the display's bottom edge to its top. */
inline constexpr int bandStripHeight = 96;
inline constexpr int bandStripRise = 104;
/** The band panel's width; its height is the panel's own. */
inline constexpr int bandPanelWidth = 164;

/** The strip's width for the aux knobs it shows: 898 with aux2, 820 with aux1 only, else 708. */
int bandStripWidth (bool aux1Visible, bool aux2Visible) noexcept;

/** The strip's bounds along the display's bottom edge: centred under the node when there is one,
    under the display's centre otherwise, and kept 6 px inside the display's sides. */
juce::Rectangle<int> bandStripBounds (juce::Rectangle<int> display, int stripWidth, std::optional<float> nodeX) noexcept;

/** The band panel's bounds beside a node (relative to the display): above it for a band at or
    above 0 dB unless that leaves the display's top, below it otherwise unless it would come
    within 4 px of the bottom limit (the strip's top, or the display's bottom); always at least
    6 px inside the display's top and sides. */
juce::Rectangle<int> bandPanelBounds (juce::Rectangle<int> display, juce::Point<float> node, int panelHeight, int bottomLimit,
                                      bool gainAtOrAboveZero) noexcept;

/** Where the four band knobs sit on a strip: frequency, gain, time and Q. */
struct BandKnobBounds
{
    juce::Rectangle<int> freq, gain, time, q;
};
BandKnobBounds bandKnobBounds (juce::Rectangle<int> strip) noexcept;
} // namespace vesk
