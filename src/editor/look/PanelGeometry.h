#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the fixed controls of the editor's panels sit, in each panel's own coordinates at the
    design size (1080 × 705; the window scales the whole content). Controls placed from the
    window's edges or from other controls are placed where they are laid out; these are the ones
    with a place of their own. */
namespace vesk::geometry
{
using Box = juce::Rectangle<int>;

/** The header's row of buttons between the title and the right-hand menus, 24 px high. */
namespace header
{
inline const Box undo { 328, 12, 28, 24 };
inline const Box redo { 360, 12, 28, 24 };
inline const Box previousPreset { 400, 12, 26, 24 };
inline const Box presetName { 430, 12, 190, 24 };
inline const Box nextPreset { 624, 12, 26, 24 };
inline const Box save { 658, 12, 60, 24 };
} // namespace header

/** The display's own corner control. */
namespace display
{
inline const Box rangeButton { 3, 2, 54, 16 };
} // namespace display

/** The band strip under the display: name and on switch, type, the vesk column (mode, range,
    feedback, engine) and the shape's two extra knobs with their readouts. */
namespace bottomBar
{
inline const Box title { 14, 26, 76, 16 };
inline const Box onButton { 16, 48, 44, 21 };
inline const Box status { 14, 70, 166, 25 };
inline const Box typeCaption { 92, 26, 100, 12 };
inline const Box typeCombo { 92, 40, 100, 25 };
inline const Box modeCaption { 436, 7, 104, 12 };
inline const Box modeCombo { 436, 20, 104, 24 };
inline const Box rangeCaption { 436, 51, 104, 12 };
inline const Box rangeCombo { 436, 64, 104, 24 };
inline const Box feedbackCaption { 534, 7, 68, 12 };
inline const Box feedbackKnob { 549, 22, 38, 38 };
inline const Box feedbackReadout { 534, 62, 68, 13 };
inline const Box customRangeField { 546, 77, 50, 18 };
inline const Box engineCaption { 600, 7, 96, 12 };
inline const Box engineButton { 600, 20, 96, 24 };
inline const Box parallelButton { 600, 64, 96, 24 };
inline const Box shapeName { 716, 6, 170, 16 };
// Each readout is centred under its knob and ends where its neighbour begins: the knobs stand
// 78 apart, and the first readout starts at the section's edge.
inline const Box aux1Knob { 718, 24, 46, 46 };
inline const Box aux1Readout { 704, 72, 76, 16 };
inline const Box aux2Knob { 796, 24, 46, 46 };
inline const Box aux2Readout { 780, 72, 78, 16 };
} // namespace bottomBar

/** The footer's master section, 331 × 102: a grid of toggles on the left, the gain and mix knobs
    with their readouts on the right. */
namespace master
{
// Two columns of toggles (wide ones, then narrow ones) in three rows.
inline constexpr int toggleTop = 18, togglePitch = 26, toggleHeight = 20;
inline constexpr int wideToggleX = 0, wideToggleWidth = 88, narrowToggleX = 94, narrowToggleWidth = 40;
// The input knob stands further left, so that "OUT -12.0 dB" has its room between the other
// two readouts; the short mix readout leans a little right of its knob.
inline const Box inKnob { 148, 12, 44, 44 };
inline const Box outKnob { 216, 12, 44, 44 };
inline const Box mixKnob { 276, 12, 44, 44 };
inline const Box inLabel { 138, 58, 64, 14 };
inline const Box outLabel { 206, 58, 64, 14 };
inline const Box mixLabel { 270, 58, 60, 14 };
inline const Box mixLock { 318, 6, 14, 15 };
inline const Box latencyLabel { 156, 78, 170, 16 };
} // namespace master

/** The footer's modulation section, 250 × 114, under its tabs: the preview on the left, the
    selected source's controls beside it (an LFO's or a follower's, in the same place). */
namespace modulation
{
inline const Box miniMap { 0, 36, 96, 42 };
inline const Box matrixButton { 0, 84, 96, 19 };
inline const Box waveCombo { 104, 36, 78, 19 };
inline const Box syncButton { 104, 58, 78, 19 };
inline const Box tripButton { 104, 80, 78, 19 };
inline const Box rateKnob { 190, 37, 36, 36 };
inline const Box dragChip { 232, 44, 18, 18 };
inline const Box attackKnob { 104, 36, 36, 36 };
inline const Box releaseKnob { 152, 36, 36, 36 };
inline const Box modeButton { 104, 88, 84, 19 };
inline const Box sidechainButton { 194, 88, 36, 19 };
} // namespace modulation
} // namespace vesk::geometry
