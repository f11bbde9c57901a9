#include "editor/modulation/GrandLFOSection.h"

namespace vesk
{
GrandLFOSection::MiniMap::MiniMap() = default;

GrandLFOSection::DragChip::DragChip() = default;

GrandLFOSection::GrandLFOSection (VeskEQProcessor& p) : processor (p) {}

GrandLFOSection::~GrandLFOSection() = default;
} // namespace vesk
