// The content's tooltips.
#include "editor/VeskEQContent.h"

namespace vesk
{
namespace
{
constexpr int tooltipDelayMs = 60;
} // namespace

//==============================================================================
void VeskEQContent::setupTooltips()
{
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &drawButton, "Draw a curve, loops vesk" },
        // The same text while the footer is closed: the button's arrow says which way it goes.
        { &footerButton, "Collapse footer" },
    };
    for (const auto& [control, tip] : tips)
        control->setTooltip (tip);
}

void VeskEQContent::updateTooltipWindow()
{
    if (! tooltipsOn())
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}
} // namespace vesk
