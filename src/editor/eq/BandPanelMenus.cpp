// The band panel's shape and vesk range menus, the shape wheel, and what choosing in them writes.
#include "editor/eq/BandPanel.h"

#include "processor/ParameterLayout.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
// Counted from the names table, so the shape menu, its range check and the wheel's clamp all
// follow the table's length.
constexpr int numShapes = (int) std::size (BandShape::names);

/** The range choices a vesk mode offers, by choice; null where the mode has none. */
std::array<const char*, 5> veskRangeItems (int veskMode)
{
    // Each mode gives five slots indexed by range choice, and a null slot leaves a gap rather than
    // shifting the rest, so item ids stay choice + 1. For example, frequency shift has nothing at
    // choice 3, so its menu goes from id 3 straight to id 5, "Custom".
    switch (veskMode)
    {
        case VeskMode::freqShift: return { "+/- 5 Hz", "+/- 20 Hz", "+/- 100 Hz", nullptr, "Custom" };
        case VeskMode::shep: return { "0.05 cyc/s", "0.15 cyc/s", "0.4 cyc/s", "1.0 cyc/s", "Custom" };
        case VeskMode::fft: return { "FFT 512", "FFT 1024", "FFT 2048", "FFT 4096", "Custom" };
        case VeskMode::transient: return { "Unlimited", "Hard Clip", "Soft Clip", "Dispersed", nullptr };
        default:
            return { VeskRange::names[0], VeskRange::names[1], VeskRange::names[2], VeskRange::names[3], VeskRange::names[4] };
    }
}

// The menu opens asynchronously. The callback holds a SafePointer, so a result that arrives after
// the panel is gone is dropped rather than sent to a dead panel. The handler receives 0 when the
// menu is dismissed.
template <typename Handler>
void showMenuFor (juce::Component& panel, juce::PopupMenu menu, juce::Component& button, Handler handler)
{
    // The popup takes the panel's look and feel, so it is drawn like the panel rather than with
    // the default look.
    menu.setLookAndFeel (&panel.getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        [safePanel = juce::Component::SafePointer<juce::Component> (&panel), handler] (int id)
                        {
        if (safePanel != nullptr)
            handler (id);
    });
}
} // namespace

// Item ids run from 1 to numShapes. A shownShape outside 0..numShapes-1 ticks no item.
juce::PopupMenu makeBandShapeMenu (int shownShape)
{
    juce::PopupMenu menu;
    for (int shape = 0; shape < numShapes; ++shape)
        menu.addItem (shape + 1, BandShape::names[shape], true, shape == shownShape);
    return menu;
}

// A rangeChoice that lands on a null slot, or past the fifth, ticks nothing, because no item is
// added for it.
juce::PopupMenu makeVeskRangeMenu (int veskMode, int rangeChoice)
{
    juce::PopupMenu menu;
    const auto items = veskRangeItems (veskMode);
    for (int choice = 0; choice < (int) items.size(); ++choice)
        if (items[(size_t) choice] != nullptr)
            menu.addItem (choice + 1, items[(size_t) choice], true, choice == rangeChoice);
    return menu;
}

void BandPanel::showShapeMenu()
{
    // The tick follows the shape the button shows, not a fresh read of the band.
    showMenuFor (*this, makeBandShapeMenu (shapeButton.shape), shapeButton, [this] (int id) { shapeMenuChosen (id); });
}

void BandPanel::showVeskRangeMenu()
{
    // Without a primary band, the menu falls back to the Time mode's list with choice 0 ticked.
    int mode = VeskMode::time, choice = 0;
    if (selection.primary >= 0)
    {
        // The snapshots are read again here, so the tick shows the band's current mode and choice
        // rather than an older copy.
        processor.getBandSnapshots (snapshots);
        mode = snapshots[(size_t) selection.primary].veskMode;
        choice = snapshots[(size_t) selection.primary].rangeChoice;
    }
    showMenuFor (*this, makeVeskRangeMenu (mode, choice), veskButton, [this] (int id) { veskRangeMenuChosen (id); });
}

void BandPanel::shapeMenuChosen (int itemId)
{
    // Id 0 (dismissed) and any id past the last shape write nothing.
    if (itemId < 1 || itemId > numShapes)
        return;
    // Each selected band goes through setBandShape on its own, so every band gets the shape's side
    // effects.
    for (int b = 0; b < numBands; ++b)
        if (selection.selected[(size_t) b])
            setBandShape (b, itemId);
}

void BandPanel::veskRangeMenuChosen (int itemId)
{
    // Only ids 1..5 pass, one per VeskRange name. The parameter stores the choice index, itemId -
    // 1.
    if (itemId < 1 || itemId > (int) std::size (VeskRange::names))
        return;
    // The same choice goes to every selected band; each reads it in its own vesk mode.
    for (int b = 0; b < numBands; ++b)
        if (selection.selected[(size_t) b])
            writeBandParameter (processor, b, "range", (float) (itemId - 1));
}

void BandPanel::shapeWheelStep (int step)
{
    // The step is clamped to the first and last shapes. At the last shape, +1 clamps back to the
    // current shape and the early return writes nothing. From shape 3, +1 writes shape 4 to every
    // selected band.
    const int shape = juce::jlimit (0, numShapes - 1, shapeButton.shape + step);
    if (shape == shapeButton.shape)
        return;
    for (int b = 0; b < numBands; ++b)
        if (selection.selected[(size_t) b])
            stepBandShape (b, shape);
}

void BandPanel::setBandShape (int band, int itemId)
{
    // The item id is one above the shape index, so id 1 writes shape 0.
    writeBandParameter (processor, band, "shape", (float) (itemId - 1));
    // A Runaway Res starts without pain, and a Notch cuts whatever its gain was.
    if (itemId - 1 == BandShape::runawayRes)
        writeNormalised (band, "aux2", 0.0f);
    if (itemId - 1 == BandShape::notch)
        writeBandParameter (processor, band, "gain", 0.0f);
}

void BandPanel::stepBandShape (int band, int shape)
{
    // The shape goes back to an item id, so wheel steps get the same side effects as menu picks.
    setBandShape (band, shape + 1);
}
} // namespace vesk
