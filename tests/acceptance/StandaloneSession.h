#pragma once

#include "DesktopTools.h"

#include <memory>

namespace vesk::acceptance
{
/** The built standalone program run as a user runs it: its own home folder (settings, presets),
    audio through a private JACK server on the dummy driver, and a real window on the display. */
class StandaloneSession
{
public:
    StandaloneSession();
    ~StandaloneSession();

    /** Starts the JACK server; false when it does not come up. */
    bool startAudio();
    /** Starts the program and waits for its window; false when none appears. */
    bool launch();
    /** Waits for the program to end and returns its exit code (-1: still running). */
    int waitForExit (int timeoutMs);
    bool isRunning();

    /** Moves the window as a user drags it by its title bar; the largest sizes only fit on the
        screen from its top-left corner. */
    void moveWindowTo (juce::Point<int> topLeft);
    /** The program's window on the screen, read from the X server. */
    juce::Rectangle<int> windowBounds() const;
    /** Where the editor sits for an editor of the given width: it fills the window's lower part
        inside the border, with the design's proportions. */
    juce::Rectangle<int> editorBounds (int editorWidth) const;
    /** The editor's width, read off the window: the window is the editor plus a thin border and
        the title bar, so the nearest width the editor can take is the one it has. */
    int editorWidth() const;
    /** Where the editor sits now. */
    juce::Rectangle<int> editorBounds() const { return editorBounds (editorWidth()); }
    /** A point of the 1080 × 705 design, on the screen, for an editor of the given width. */
    juce::Point<int> toScreen (juce::Point<float> design, int editorWidth) const;
    /** The centre of the window's own close button in its title bar. */
    juce::Point<int> closeButton (int editorWidth) const;

    juce::File home;
    juce::File settingsFile;

private:
    juce::String jackName;
    OwnedProcess jackd, program;
    juce::String windowId;
};

/** The editor's height at a width: the design's proportions, rounded. */
int editorHeightFor (int width);
} // namespace vesk::acceptance
