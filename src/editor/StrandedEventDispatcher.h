#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Hands JUCE the window events it has already read but would leave waiting.

    On X11, JUCE dispatches events only when its display connection becomes readable. Its own
    calls that wait for an answer from the server (the pointer position the tooltip asks for, the
    check that a paint has reached the screen) read whatever events have arrived meanwhile into
    the connection's queue, and nothing then wakes the loop for them: a click that lands during
    such a call waits until the next event comes in, so a menu button clicked with the mouse held
    still opens nothing. At every vertical blank of the window the component is on, this looks
    at the queue and, when events wait there, has JUCE dispatch them from a message of their own,
    as if the connection had woken the loop.

    Does nothing on platforms without X11. */
class StrandedEventDispatcher : private juce::AsyncUpdater
{
public:
    /** The component must outlive this object. */
    explicit StrandedEventDispatcher (juce::Component& onScreen);
    ~StrandedEventDispatcher() override;

private:
    void checkQueue();
    void handleAsyncUpdate() override;

    juce::VBlankAttachment vBlank;

    JUCE_DECLARE_NON_COPYABLE (StrandedEventDispatcher)
};
} // namespace vesk
