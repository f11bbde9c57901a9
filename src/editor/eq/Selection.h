#pragma once

#include "processor/ParameterLayout.h"

#include <array>

namespace vesk
{
/** The selected band slots and the primary one among them (−1: none). The display owns the
    selection; the content and the band editors keep copies. */
struct Selection
{
    std::array<bool, numBands> selected {};
    int primary = -1;

    int count() const noexcept
    {
        int n = 0;
        for (bool s : selected)
            n += s ? 1 : 0;
        return n;
    }

    void clear() noexcept
    {
        selected.fill (false);
        primary = -1;
    }

    void selectOnly (int band) noexcept
    {
        clear();
        if (band >= 0 && band < numBands)
        {
            selected[(size_t) band] = true;
            primary = band;
        }
    }
};
} // namespace vesk
