#include "editor/eq/EqDisplay.h"

namespace vesk
{
EqDisplay::EqDisplay (VeskEQProcessor& p) : processor (p) {}

EqDisplay::~EqDisplay() { abandonNodeDrag(); }

void EqDisplay::setDrawMode (bool on)
{
    drawMode = on;
}

juce::Point<float> EqDisplay::getNodePosition (int) const
{
    return {};
}
} // namespace vesk
