// The content's side of the modulation source section: opening the custom-curve editor.
#include "editor/VeskEQContent.h"

#include "editor/PopInAnimation.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
void VeskEQContent::openCurveEditor (int lfo)
{
    lfo = juce::jlimit (0, numGrandLfos - 1, lfo);
    // Opening only shows: a standard wave is seeded into the editor's working copy, and the LFO
    // (its wave, table and any curve it keeps) changes with the first edit, not with a look.
    const int wave = processor.lfos[(size_t) lfo].wave.load();
    if (wave == LfoWave::custom)
        curveEditor.setLfoIndex (lfo);
    else
        curveEditor.showPresetShape (lfo, wave);
    curveEditor.repaint();

    const int W = getWidth();
    animatePopIn (curveEditor, modulationSection.getBounds().withSize (96, 48), { (W - 460) / 2, 180, 460, 260 });
    curveEditor.toFront (false);
}
} // namespace vesk
