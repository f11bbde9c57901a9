#include "editor/modulation/MatrixPanel.h"

namespace vesk
{
MatrixPanel::MatrixPanel (VeskEQProcessor& p) : processor (p) {}

MatrixPanel::~MatrixPanel() = default;

void MatrixPanel::show()
{
    rebuildRows();
    setVisible (true);
    toFront (true);
}

void MatrixPanel::rebuildRows() {}
} // namespace vesk
