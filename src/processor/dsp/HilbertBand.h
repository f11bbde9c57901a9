#pragma once

#include "processor/dsp/BandpassCoefficients.h"

namespace vesk
{
/** A band-pass followed by two all-pass chains whose outputs are a quarter period apart, so that
    i + jq is the analytic form of the band-passed signal b. Multiplying it by a rotating phasor
    moves every component of the band by the rotation rate (single-sideband shifting).

    The all-pass coefficients are designed for the sample rate in prepare() so that the pair stays
    within a fraction of a degree of quadrature from 100 Hz to 20 kHz at every supported rate. */
class HilbertBand
{
public:
    static constexpr int numChannels = 2;
    static constexpr int stagesPerPath = 5;

    struct Output
    {
        float i, q, b;
    };

    HilbertBand() noexcept { prepare (48000.0); }

    /** Stores the rate, designs the all-pass pair for it and resets. */
    void prepare (double sampleRate) noexcept;

    /** Clears every filter state of both channels and recomputes the band-pass. */
    void reset() noexcept;

    /** Band-pass centre clamped to 20 Hz .. 0.45 x rate, Q clamped to 0.3 .. 12. */
    void setBand (float frequencyHz, float q) noexcept;

    Output process (int channel, float x) noexcept
    {
        auto& s = state[channel];
        const float b = bp.b0 * x + bp.b2 * s.band.x2 - bp.a1 * s.band.y1 - bp.a2 * s.band.y2;
        s.band.x2 = s.band.x1;
        s.band.x1 = x;
        s.band.y2 = s.band.y1;
        s.band.y1 = b;

        // q runs one sample behind i; with the delay on this path the pair is in quadrature
        // with q trailing, which makes i + jq analytic (positive frequencies only).
        const float i = runPath (s.inPhase, inPhaseCoefs, b);
        const float q = runPath (s.quadrature, quadratureCoefs, s.previousB);
        s.previousB = b;
        return { i, q, b };
    }

private:
    struct Section
    {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    struct ChannelState
    {
        Section band;
        Section inPhase[stagesPerPath], quadrature[stagesPerPath];
        float previousB = 0;
    };

    static float runPath (Section (&stages)[stagesPerPath], const float (&coefs)[stagesPerPath], float x) noexcept
    {
        for (int k = 0; k < stagesPerPath; ++k)
        {
            auto& st = stages[k];
            const float y = coefs[k] * (x + st.y2) - st.x2;
            st.x2 = st.x1;
            st.x1 = x;
            st.y2 = st.y1;
            st.y1 = y;
            x = y;
        }
        return x;
    }

    double sampleRate = 48000.0;
    float frequency = 1000.0f, bandQ = 1.0f;
    BandpassCoefficients bp;
    float inPhaseCoefs[stagesPerPath] {}, quadratureCoefs[stagesPerPath] {};
    ChannelState state[numChannels];
};
} // namespace vesk
