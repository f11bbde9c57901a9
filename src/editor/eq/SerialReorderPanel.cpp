#include "editor/eq/SerialReorderPanel.h"

namespace vesk
{
SerialReorderPanel::SerialReorderPanel (VeskEQProcessor& p) : processor (p) {}

SerialReorderPanel::~SerialReorderPanel() = default;
} // namespace vesk
