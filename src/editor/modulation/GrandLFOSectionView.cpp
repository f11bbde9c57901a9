// The section's refresh from the processor and its own painting.
#include "editor/modulation/GrandLFOSection.h"

#include "editor/look/PointerGlow.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
// Sync 0 gives, for example, "1.50 Hz". Any other value indexes the names with a clamp: 7 gives
// "1/8", 20 gives "1/128", and a negative value gives the empty free-rate name.
juce::String lfoRateText (float rateHz, int sync)
{
    if (sync == 0)
        return juce::String (rateHz, 2) + " Hz";
    return lfoDivisionNames[(size_t) std::clamp (sync, 0, (int) lfoDivisionNames.size() - 1)];
}

// For example, 0.05 gives "50.0 ms", and 0.1 gives "0.10 s".
juce::String envelopeAttackText (float seconds)
{
    if (seconds < 0.1f)
        return juce::String (seconds * 1000.0, 1) + " ms";
    return juce::String (seconds, 2) + " s";
}

juce::String envelopeReleaseText (float seconds)
{
    if (seconds < 0.1f)
        return juce::String (seconds * 1000.0) + " ms";
    return juce::String (seconds, 2) + " s";
}

namespace
{
/** A refresh never moves a knob the user is holding. */
void setUnlessHeld (juce::Slider& knob, double value)
{
    // Sets the value without notification, so the knob's onValueChange handler does not fire.
    if (! isHeldByMouse (knob))
        knob.setValue (value, juce::dontSendNotification);
}
} // namespace

// The selected LFO's record is read on every tick, even in envelope mode, so the hidden LFO
// controls are already current when the LFO tab returns.
void GrandLFOSection::timerCallback()
{
    const auto& lfo = processor.getGrandLfo (selectedLfo);
    {
        // Every handler except envelopeModeToggled returns early while this flag is set; the
        // ScopedValueSetter restores it when the block ends.
        const juce::ScopedValueSetter<bool> refresh (refreshing, true);

        if (waveCombo.isSettled())
            waveCombo.setSelectedId (lfo.wave.load() + 1, juce::dontSendNotification);

        const int sync = lfo.sync.load();
        const int feel = lfo.feel.load();
        // Sync 0 is the free rate; any positive value is a division.
        const bool synced = sync > 0;
        syncButton.setToggleState (synced, juce::dontSendNotification);

        tripButton.setButtonText (feel == 2 ? "DOT" : "TRIP");
        tripButton.setEnabled (synced);
        tripButton.setAlpha (synced ? 1.0f : 0.4f);
        const bool feelShown = feel > 0 && synced;
        const auto colour = lfoColour (selectedLfo);
        tripButton.setColour (juce::TextButton::textColourOffId, feelShown ? colour.brighter (0.3f) : SkinPalette::textDim);
        tripButton.setColour (juce::TextButton::buttonColourId,
                              feelShown ? colour.withAlpha ((juce::uint8) 56) : SkinPalette::clear);

        // The range changes only when the sync state flips, and the next line places the knob
        // within the new range: position sync - 1 when synced, the rate in Hz when free.
        if (synced != rateKnobSynced)
            setRateKnobRange (synced);
        setUnlessHeld (rateKnob, synced ? (double) (sync - 1) : (double) lfo.rate.load());

        // The toggle state draws the selected tab; only one tab across both rows is on.
        for (int i = 0; i < (int) lfoTabs.size(); ++i)
            lfoTabs[(size_t) i].setToggleState (! envelopeMode && i == selectedLfo, juce::dontSendNotification);
        for (int j = 0; j < (int) envelopeTabs.size(); ++j)
            envelopeTabs[(size_t) j].setToggleState (envelopeMode && j == selectedFollower, juce::dontSendNotification);

        if (envelopeMode)
        {
            const auto& follower = processor.getEnvFollower (selectedFollower);
            setUnlessHeld (attackKnob, follower.attack.load());
            setUnlessHeld (releaseKnob, follower.release.load());
            const juce::String modeText = follower.mode.load() == 1 ? "TRANSIENT" : "ENV MODE";
            if (modeButton.getButtonText() != modeText)
            {
                modeButton.setButtonText (modeText);
                modeButton.repaint();
            }
            sidechainButton.setToggleState (follower.sidechain.load(), juce::dontSendNotification);
            // The envelope knobs take the selected follower's colour on every tick.
            for (auto* knob : { &attackKnob, &releaseKnob })
            {
                updatePointerGlow (*knob);
                knob->setColour (juce::Slider::rotarySliderFillColourId, envFollowerColour (selectedFollower));
            }
        }
    }

    // Outside the refresh block because these calls set no values.
    updatePointerGlow (rateKnob);
    rateKnob.setColour (juce::Slider::rotarySliderFillColourId, lfoColour (selectedLfo));

    const float target = selectedTabX();
    // Each 33 ms tick covers 35% of the remaining distance. Going from x 2 to 98, the first tick
    // reaches 35.6; the underline snaps once it is within half a pixel.
    underlineX += (target - underlineX) * 0.35f;
    if (std::abs (target - underlineX) < 0.5f)
        underlineX = target;

    // The map repaints only when what it shows moved by a pixel or more.
    const int mapWidth = juce::jmax (1, miniMap.getWidth() - 6);
    const int shown =
        envelopeMode ? juce::roundToInt (1000.0f * juce::jlimit (0.0f, 1.0f, miniMap.getEnvLevel ? miniMap.getEnvLevel() : 0.0f))
                     : juce::roundToInt (mapWidth * juce::jlimit (0.0, 1.0, miniMap.getPhase ? miniMap.getPhase() : 0.0));
    // Mode and source are part of the key, so switching source repaints the map even when the
    // value is the same.
    const std::tuple<bool, int, int> map { envelopeMode, currentSource(), shown };
    if (map != paintedMiniMap)
    {
        paintedMiniMap = map;
        miniMap.repaint();
    }
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimer (33);
    }
    else
    {
        // Once stopped, only an outside call made while the section is showing starts the timer
        // again.
        stopTimer();
    }

    // The section repaints only when the underline, the source or a value text changed.
    Look look { underlineX, currentSource(), valueTexts() };
    if (! (look == paintedLook))
    {
        paintedLook = std::move (look);
        repaint();
    }
}

void GrandLFOSection::paint (juce::Graphics& g)
{
    // The backdrop is darker on a dark skin; each row rectangle spans its first to last tab,
    // expanded by 2 px.
    const auto backdrop = juce::Colours::black.withAlpha (skinIsDark ? 0.35f : 0.1f);
    const auto rowOf = [] (const juce::Component& first, const juce::Component& last)
    { return juce::Rectangle<int> (first.getX(), first.getY(), last.getRight() - first.getX(), first.getHeight()); };
    const auto lfoRow = rowOf (lfoTabs.front(), lfoTabs.back());
    const auto followerRow = rowOf (envelopeTabs.front(), envelopeTabs.back());
    g.setColour (backdrop);
    for (const auto& row : { lfoRow, followerRow })
        g.fillRoundedRectangle (row.expanded (2).toFloat(), 5.0f);

    const auto source = currentSourceColour();
    // A wider translucent glow 4 px high sits behind a 2 px bar inset 2 px on each side, 3.5 px
    // below the tabs.
    const float y = (float) lfoTabs.front().getBottom() + 3.5f;
    const float w = (float) lfoTabs.front().getWidth();
    g.setColour (source.withAlpha ((juce::uint8) 71));
    g.fillRoundedRectangle (underlineX - 2.0f, y - 1.0f, w + 4.0f, 4.0f, 2.0f);
    g.setColour (source);
    g.fillRoundedRectangle (underlineX + 2.0f, y, w - 4.0f, 2.0f, 1.0f);

    g.setFont (makeUiFont (10.0f));
    // The label of the active group is bright and the other is dim.
    g.setColour (envelopeMode ? SkinPalette::barTextDim : SkinPalette::barText);
    g.drawText ("LFO", lfoRow.getX(), 0, lfoRow.getWidth(), 10, juce::Justification::centred);
    g.setColour (envelopeMode ? SkinPalette::barText : SkinPalette::barTextDim);
    g.drawText ("ENV", followerRow.getX(), 0, followerRow.getWidth(), 10, juce::Justification::centred);

    paintValueText (g);
}

// Returns one text in LFO mode and two in envelope mode; paintValueText depends on that count.
juce::StringArray GrandLFOSection::valueTexts() const
{
    if (! envelopeMode)
    {
        const auto& lfo = processor.getGrandLfo (selectedLfo);
        return { lfoRateText (lfo.rate.load(), lfo.sync.load()) };
    }
    const auto& follower = processor.getEnvFollower (selectedFollower);
    return { envelopeAttackText (follower.attack.load()), envelopeReleaseText (follower.release.load()) };
}

void GrandLFOSection::paintValueText (juce::Graphics& g)
{
    g.setFont (makeUiFont (11.0f));
    g.setColour (SkinPalette::barTextDim);
    const auto centred = juce::Justification::centred;
    const auto texts = valueTexts();
    if (! envelopeMode)
    {
        // Fixed pixel boxes under the knobs: the rate text in LFO mode, attack and release side by
        // side in envelope mode.
        g.drawText (texts[0], 182, 76, 54, 11, centred, true);
        return;
    }
    g.drawText (texts[0], 98, 74, 48, 11, centred, true);
    g.drawText (texts[1], 146, 74, 48, 11, centred, true);
}
} // namespace vesk
