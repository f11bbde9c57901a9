#pragma once

#include "processor/dsp/GlideBandpass.h"

namespace vesk
{
/** The parallel engine's own part: it band-passes the band. The caller's band loop scales the
    result by the band's smoothed gain minus one, shapes it, writes it into both of the band's
    delay lines (B at the band's delay, C at the alignment delay) and adds their average. */
class ParallelEngine
{
public:
    void prepare (double sampleRate) { bandpass.prepare (sampleRate); }
    void reset() noexcept { bandpass.reset(); }

    /** Per block: frequency clamped to 20 Hz..0.45 x rate, Q to 0.3..12. */
    void setTargets (float frequencyHz, float q) noexcept { bandpass.setTarget (frequencyHz, q); }

    /** Call channel 0 first each sample. */
    float processSample (float x, int channel) noexcept { return bandpass.processSample (x, channel); }

private:
    GlideBandpass bandpass;
};
} // namespace vesk
