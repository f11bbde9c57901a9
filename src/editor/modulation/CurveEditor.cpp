#include "editor/modulation/CurveEditor.h"

namespace vesk
{
CurveEditor::CurveEditor (VeskEQProcessor& p) : processor (p) {}

CurveEditor::~CurveEditor() = default;

void CurveEditor::setLfoIndex (int) {}
} // namespace vesk
