// The matrix's rows and the lists they and the "+ ADD" menu offer.
#include "editor/modulation/MatrixPanel.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
/** One target the matrix offers: its id, its caption in a row's target list, the submenu of the
    "+ ADD" menu it sits in (empty: the top level) and its caption there. */
struct OfferedTarget
{
    // The id is both the row combo's item id and the "+ ADD" menu's result.
    ModTargetItemId id;
    juce::String label, group, menuLabel;
};

/** Every target the matrix offers, in list order: global ones, then seven per used band. */
std::vector<OfferedTarget> offeredTargets (const std::array<bool, numBands>& usedBands)
{
    using namespace ModTargetItems;
    std::vector<OfferedTarget> list;
    // Global targets use the same caption in both places; band targets pass a shorter menu caption
    // of their own.
    const auto add = [&list] (ModTargetItemId id, const juce::String& label, const juce::String& group) {
        list.push_back ({ id, label, group, label });
    };
    add (outGain, "OUT GAIN", {});
    add (mix, "MIX", {});
    // Macro ids run from macroBase + 1, while the LFO-rate and follower blocks start at their base
    // itself.
    for (int n = 1; n <= numMacros; ++n)
        add (macroBase + n, "MACRO " + juce::String (n), "Macros");
    for (int n = 1; n <= numGrandLfos; ++n)
        add (lfoRateBase + n - 1, "LFO " + juce::String (n) + " RATE", "LFO rates");
    for (int n = 1; n <= numEnvFollowers; ++n)
    {
        add (envAttackBase + n - 1, "ENV " + juce::String (n) + " ATTACK", "Env followers");
        // Each follower gives two targets, attack then release, one after the other.
        add (envReleaseBase + n - 1, "ENV " + juce::String (n) + " RELEASE", "Env followers");
    }
    for (int b = 0; b < numBands; ++b)
    {
        // Bands not in use offer no targets.
        if (! usedBands[(size_t) b])
            continue;
        for (int k = 0; k < numBandTargets; ++k)
        {
            const juce::String name (bandItemNames[(size_t) k]);
            // Band b's target k has id bandBase + bandStride * b + k, so band 2's fourth target is
            // bandBase + bandStride + 3.
            list.push_back ({ bandBase + bandStride * b + k, "BAND " + juce::String (b + 1) + "  " + name,
                              "Band " + juce::String (b + 1), name });
        }
    }
    return list;
}

std::array<bool, numBands> usedBandsNow (const VeskEQProcessor& processor)
{
    std::array<BandSnapshot, numBands> snapshots;
    // Only the used flag of each snapshot is read.
    processor.getBandSnapshots (snapshots);
    std::array<bool, numBands> used {};
    for (int b = 0; b < numBands; ++b)
        used[(size_t) b] = snapshots[(size_t) b].used;
    return used;
}

juce::String sourceLabel (int n)
{
    if (isLfoSource (n))
        return "LFO " + juce::String (n + 1);
    if (isMacroSource (n))
        return "Macro " + juce::String (n - firstMacroSource + 1);
    // Any source that is neither an LFO nor a macro is labelled as an envelope follower, numbered
    // from firstFollowerSource.
    return "Env " + juce::String (n - firstFollowerSource + 1);
}

std::unique_ptr<juce::Slider> makeCellSlider (double resetValue, juce::Colour track)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // Percent in whole steps; stored depths are scaled by 100 to fit this range.
    slider->setRange (-100.0, 100.0, 1.0);
    slider->getProperties().set (StyleProperties::cell, true);
    // Double-click resets to 50 % for the amount and to 0 for the aux amount.
    slider->setDoubleClickReturnValue (true, resetValue);
    slider->textFromValueFunction = [] (double v) { return juce::String ((int) v) + " %"; };
    slider->setColour (juce::Slider::trackColourId, track);
    slider->setColour (juce::Slider::backgroundColourId, SkinPalette::controlFill);
    slider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    return slider;
}
} // namespace

std::unique_ptr<MatrixPanel::Row> MatrixPanel::makeRow (int index, const ModAssignment& a,
                                                        const std::array<bool, numBands>& usedBands)
{
    auto row = std::make_unique<Row>();
    row->assignmentIndex = index;
    row->builtFor = a;
    const auto clock = [this] { return (juce::uint32) processor.nowMs(); };
    const auto makeCombo = [&clock]
    {
        auto combo = std::make_unique<ScrollCombo>();
        combo->setClock (clock);
        combo->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return combo;
    };

    // The lists leave out what the processor's rules would refuse for this target.
    row->source = makeCombo();
    for (int n = 0; n < numModSources; ++n)
        if (isSourceAllowed (n, a.target))
            row->source->addItem (sourceLabel (n), n + 1);
    row->source->setSelectedId (a.source + 1, juce::dontSendNotification);
    // Handlers capture the row position; each structural change rebuilds the rows, which keeps
    // positions in step with assignment indices.
    row->source->onChange = [this, index] { sourceChanged (index); };

    row->target = makeCombo();
    for (const auto& t : offeredTargets (usedBands))
        row->target->addItem (t.label, t.id);
    // A target the list lacks (a band no longer in use) still shows what the row drives.
    const auto targetId = modTargetItemId (a.target);
    // An id of 0 (no known target) adds nothing and leaves the combo without a selection.
    if (targetId > 0 && row->target->indexOfItemId (targetId) < 0)
        row->target->addItem (modTargetLabel (a.target), targetId);
    row->target->setSelectedId (targetId, juce::dontSendNotification);
    row->target->onChange = [this, index] { targetChanged (index); };

    row->amount = makeCellSlider (50.0, SkinPalette::accentAlt);
    row->amount->setValue (a.depth * 100.0, juce::dontSendNotification);
    row->amount->onValueChange = [this, index] { amountChanged (index); };
    // Drag end repeats the edit with the final value and restarts the row's edit guard.
    row->amount->onDragEnd = [this, index] { amountChanged (index); };

    row->auxSource = makeCombo();
    row->auxSource->addItem ("AUX: off", 1);
    // The allowed aux sources depend on the whole assignment, not only on its target.
    for (int n = 0; n < numModSources; ++n)
        if (isAuxAllowed (a, n))
            row->auxSource->addItem (sourceLabel (n), n + 2);
    row->auxSource->setSelectedId (a.auxSource < 0 ? 1 : a.auxSource + 2, juce::dontSendNotification);
    row->auxSource->onChange = [this, index] { auxChanged (index); };

    row->auxAmount = makeCellSlider (0.0, SkinPalette::accentWarm);
    row->auxAmount->setValue (a.auxAmount * 100.0, juce::dontSendNotification);
    row->auxAmount->onValueChange = [this, index] { auxChanged (index); };
    row->auxAmount->onDragEnd = [this, index] { auxChanged (index); };

    row->remove = std::make_unique<juce::TextButton> ("x");
    row->remove->getProperties().set (StyleProperties::danger, true);
    row->remove->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    row->remove->onClick = [this, index] { removeClicked (index); };

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { row->source.get(), row->target.get(), row->amount.get(), row->auxSource.get(),
                                                   row->auxAmount.get(), row->remove.get() })
        rowList.addAndMakeVisible (c);
    return row;
}

void MatrixPanel::rebuildRows()
{
    // Rows built for the old assignments are dropped together with their controls before the new
    // ones are made.
    rows.clear();
    rowList.removeAllChildren();
    const auto used = usedBandsNow (processor);
    const auto list = processor.getAssignments();
    for (int i = 0; i < (int) list.size(); ++i)
        rows.push_back (makeRow (i, list[(size_t) i], used));
    // Places the new rows and sizes rowList to their count.
    resized();
}

juce::PopupMenu MatrixPanel::buildAddMenu() const
{
    juce::PopupMenu menu;
    juce::String group;
    juce::PopupMenu sub;
    // Flushes the open submenu when the group changes; this relies on each group's targets being
    // listed one after another, which offeredTargets does.
    const auto closeGroup = [&]
    {
        if (group.isNotEmpty())
            menu.addSubMenu (group, sub);
        sub = {};
    };
    for (const auto& t : offeredTargets (usedBandsNow (processor)))
    {
        if (t.group != group)
        {
            closeGroup();
            group = t.group;
        }
        (group.isEmpty() ? menu : sub).addItem (t.id, t.menuLabel);
    }
    // Adds the last group's submenu, which no later group change flushed.
    closeGroup();
    return menu;
}
} // namespace vesk
