/*
 * Runs one-pole followers over each block's louder channel and maps the result to 0..1, either
 * from the level in dB or from how far a fast envelope leads a slower one.
 */
#include "processor/dsp/EnvelopeDetector.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
float EnvelopeDetector::process (const float* a, const float* b, int n, float rate, float attackSeconds, float releaseSeconds,
                                 int mode) noexcept
{
    const float fa = std::exp (-1.0f / (rate * attackSeconds));
    const float fr = std::exp (-1.0f / (rate * releaseSeconds));
    // The slow attack is eight times the fast one but at least 30 ms, and its release is twice as
    // long, so onsets lift fast above slow.
    const float sa = std::exp (-1.0f / (std::max (8.0f * attackSeconds, 0.03f) * rate));
    const float sr = std::exp (-1.0f / (2.0f * releaseSeconds * rate));
    const bool transientMode = mode == transient;

    for (int i = 0; i < n; ++i)
    {
        const float x = std::max (std::abs (a[i]), std::abs (b[i]));
        if (! std::isfinite (x))
            continue;
        const float cf = x > fast ? fa : fr;
        fast = (1.0f - cf) * x + cf * fast;
        if (transientMode)
        {
            const float cs = x > slow ? sa : sr;
            slow = (1.0f - cs) * x + cs * slow;
        }
    }

    if (transientMode)
        return std::clamp (6.0f * (fast - slow), 0.0f, 1.0f);

    const float dB = fast > 0.0f ? std::max (20.0f * std::log10 (fast), -60.0f) : -60.0f;
    // Maps -40 dB to 0 and 0 dB to 1; for example, -20 dB gives 0.5.
    return std::clamp ((dB + 40.0f) / 40.0f, 0.0f, 1.0f);
}
} // namespace vesk
