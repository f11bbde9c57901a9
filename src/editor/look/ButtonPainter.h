#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Draws the editor's buttons: their bodies (panel, bar, segment tab, flat, danger) and their
    texts or icons (undo and redo, padlock, routing, gear, footer chevron), as StyleProperties on
    each button choose. One painter per look: the bar look draws pill bodies in the bar's colours. */
class ButtonPainter
{
public:
    explicit ButtonPainter (bool barLook) noexcept : barLook (barLook) {}

    void drawBackground (juce::Graphics&, juce::Button&, bool highlighted, bool down) const;
    /** The icon a button's properties ask for, else its text; textFont is the look's button font,
        which flat and menu buttons do not use. */
    void drawText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down, const juce::Font& textFont) const;

    static juce::Font textFont();

private:
    bool drawIcon (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) const;
    void drawBarLookBody (juce::Graphics&, juce::Button&, bool highlighted, bool down) const;

    const bool barLook;
};
} // namespace vesk
