#pragma once

#include "processor/BandSnapshot.h"

namespace vesk
{
class VeskEQProcessor;

/** Whether two snapshots of a band look the same on screen: the fields the editor shows, compared
    one by one. */
bool sameShownBand (const BandSnapshot&, const BandSnapshot&) noexcept;

/** Whether the analyser ring took in anything but silence since lastPosition (−1: look at the
    whole ring); moves lastPosition on to the ring's current count. */
bool analyserHeardSignal (const VeskEQProcessor&, int& lastPosition) noexcept;
} // namespace vesk
