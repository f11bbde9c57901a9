// Operations of the content whose behaviour the band, preset, menu and modulation work fills in.
// They exist now so the content is built, wired and laid out in full.
#include "editor/VeskEQContent.h"

namespace vesk
{
void VeskEQContent::applySelection (const Selection&) {}
void VeskEQContent::selectBand (int) {}
void VeskEQContent::showBandControls() {}
void VeskEQContent::placeBandPanel() {}
void VeskEQContent::layoutBandStrip() {}
void VeskEQContent::layoutBandKnobs() {}
void VeskEQContent::syncBandKnobs() {}
void VeskEQContent::setupBandKnobs() {}
void VeskEQContent::setupTooltips() {}
void VeskEQContent::updateTooltipWindow() {}
void VeskEQContent::showPresetMenu() {}
void VeskEQContent::showSaveMenu() {}
void VeskEQContent::loadNextPreset() {}
void VeskEQContent::loadPreviousPreset() {}
void VeskEQContent::saveAsNewPreset (const juce::String&) {}
void VeskEQContent::showSettingsMenu() {}
void VeskEQContent::showHelpMenu() {}
void VeskEQContent::openCurveEditor (int) {}
} // namespace vesk
