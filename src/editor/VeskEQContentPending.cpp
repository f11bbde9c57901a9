// Operations of the content whose behaviour the band, preset, menu and modulation work fills in.
// They exist now so the content is built, wired and laid out in full.
#include "editor/VeskEQContent.h"

namespace vesk
{
void VeskEQContent::rebuildModTargets() {}
void VeskEQContent::showAssignMenu (const ModTarget&) {}
void VeskEQContent::refreshMacroNames() {}
void VeskEQContent::rebuildModRings() {}
void VeskEQContent::dragSourceToTarget (juce::Point<int>, bool) {}
} // namespace vesk
