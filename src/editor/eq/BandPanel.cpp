#include "editor/eq/BandPanel.h"

namespace vesk
{
BandPanel::BandPanel (VeskEQProcessor& p) : processor (p) {}

BandPanel::~BandPanel() = default;

void BandPanel::setSelection (const Selection&) {}
} // namespace vesk
