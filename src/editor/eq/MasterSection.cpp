#include "editor/eq/MasterSection.h"

namespace vesk
{
MasterSection::MasterSection (VeskEQProcessor& p) : processor (p) {}

MasterSection::~MasterSection() = default;
} // namespace vesk
