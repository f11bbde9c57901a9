// The content's side of the modulation source section: opening the custom-curve editor.
#include "editor/VeskEQContent.h"

#include "editor/look/PopInAnimation.h"

namespace vesk
{
void VeskEQContent::openCurveEditor (int lfo)
{
    // Opening only shows: a standard wave is seeded into the editor's working copy, and the LFO
    // (its wave, table and any curve it keeps) changes with the first edit, not with a look.
    curveEditor.showLfo (lfo);
    curveEditor.repaint();

    const int W = getWidth();
    animatePopIn (curveEditor, modulationSection.getBounds().withSize (96, 48), { (W - 460) / 2, 180, 460, 260 });
    curveEditor.toFront (false);
}
} // namespace vesk
