#include "editor/NamePrompt.h"

namespace vesk
{
NamePrompt::NamePrompt() = default;

NamePrompt::~NamePrompt() = default;

void NamePrompt::show() {}
} // namespace vesk
