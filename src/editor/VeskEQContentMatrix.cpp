/*
 * Pops the matrix panel in from the modulation section's corner to a centred, 640-wide box.
 */
#include "editor/look/PopInAnimation.h"
#include "editor/VeskEQContent.h"

namespace vesk
{
void VeskEQContent::showMatrixPanel()
{
    animatePopIn (matrixPanel, modulationSection.getBounds().withSize (96, 48),
                  { (getWidth() - 640) / 2, 140, 640, matrixPanel.getIdealHeight() });
    matrixPanel.show();
}
} // namespace vesk
