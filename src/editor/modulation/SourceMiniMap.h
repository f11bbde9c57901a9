#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The selected modulation source's preview: one cycle of the LFO's wave with its playhead, or
    the follower's level as a bar. A click in LFO mode opens the curve editor. It reads what it
    shows through the functions its owner sets. */
class SourceMiniMap : public juce::Component
{
public:
    SourceMiniMap();
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Shows follower followerIndex's level when followerShown, else the LFO's wave. */
    void showSource (bool followerShown, int followerIndex);
    bool showsFollower() const noexcept { return envMode; }
    int shownFollower() const noexcept { return envIndex; }

    /** Preview value 0..1 of sample i, i = 0..63. */
    std::function<float (int)> getWaveValue;
    /** Playhead position 0..1. */
    std::function<double()> getPhase;
    std::function<void()> onClick;
    /** Follower level 0..1. */
    std::function<float()> getEnvLevel;

private:
    bool envMode = false;
    int envIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceMiniMap)
};
} // namespace vesk
