#include "editor/eq/BottomBar.h"

namespace vesk
{
BottomBar::BottomBar (VeskEQProcessor& p) : processor (p) {}

BottomBar::~BottomBar() = default;

void BottomBar::setSelection (const Selection&) {}

void BottomBar::refresh() {}
} // namespace vesk
