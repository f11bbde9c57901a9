#include "processor/dsp/SmoothBellBank.h"

#if defined(__GNUC__)
// The shaper's always-inlined helpers take and return 256-bit vectors here: no such value crosses
// a real call, whose passing convention would differ with and without the wider instructions.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/SmoothEngine.h"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VESK_BELL_BANK 1
#else
#define VESK_BELL_BANK 0
#endif

namespace vesk
{
#if VESK_BELL_BANK
namespace
{
constexpr int lanes = 8;
constexpr int maxGroups = SmoothBellBank::capacity / lanes;
constexpr int numTaps = SmoothEngine::numTaps;
constexpr int numChannels = SmoothEngine::numChannels;
constexpr int stretchLength = 64;
static_assert (SmoothBellBank::capacity % lanes == 0);

/** Eight bells side by side: sub-band p of the group's j-th bell is lane j of row p. Lanes of no
    bell have zero coefficients and gain, so they add exactly nothing. */
struct Group
{
    alignas (32) float b0[numTaps][lanes];
    alignas (32) float b2[numTaps][lanes];
    alignas (32) float a1[numTaps][lanes];
    alignas (32) float a2[numTaps][lanes];
    alignas (32) float scale[lanes]; // from the sum of the sub-bands to the shaper's input
    alignas (32) float level[lanes]; // from the shaper's output to what the bell adds

    struct Channel
    {
        alignas (32) float x1[lanes];
        alignas (32) float x2[lanes];
        alignas (32) float y1[numTaps][lanes];
        alignas (32) float y2[numTaps][lanes];
    } channel[numChannels];
};

bool wideLanesAvailable() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

// Everything below runs only where wideLanesAvailable(): it is built for those instructions.
#pragma GCC push_options
#pragma GCC target("avx2,fma")

using Lane8 = __m256;

/** A product as the engine's own filter rounds it: not fused into the sum it goes into. In a
    band-pass this narrow and low, a recursion rounded any other way drifts from the engine's by
    more than the two may differ. */
inline Lane8 unfused (Lane8 product) noexcept
{
    asm("" : "+x"(product));
    return product;
}

/** fastTanh of eight values; the division is a refined reciprocal estimate, as exact as the
    approximant. */
inline Lane8 tanh8 (Lane8 v) noexcept
{
    const Lane8 one = _mm256_set1_ps (1.0f), limit = _mm256_set1_ps (9.0f);
    const Lane8 x = _mm256_min_ps (_mm256_max_ps (v, -limit), limit), y = x * x;
    Lane8 num, den;
    detail::tanhTerms (y, num, den);
    Lane8 r = _mm256_rcp_ps (den);
    r = r + r * (one - den * r);
    return _mm256_min_ps (_mm256_max_ps (x * num * r, -one), one);
}

/** One channel of every group over a stretch: each bell's sub-bands filter the dry input, their
    sum is shaped, and what all the bells add goes into out. */
void runChannel (Group* groups, int numGroups, int channel, const float* dry, float* out, int numSamples) noexcept
{
    Lane8 added[stretchLength];
    for (int i = 0; i < numSamples; ++i)
        added[i] = _mm256_setzero_ps();

    for (int g = 0; g < numGroups; ++g)
    {
        Group& k = groups[g];
        Group::Channel& s = k.channel[channel];
        Lane8 b0[numTaps], b2[numTaps], a1[numTaps], a2[numTaps], y1[numTaps], y2[numTaps];
        for (int p = 0; p < numTaps; ++p)
        {
            b0[p] = _mm256_load_ps (k.b0[p]);
            b2[p] = _mm256_load_ps (k.b2[p]);
            a1[p] = _mm256_load_ps (k.a1[p]);
            a2[p] = _mm256_load_ps (k.a2[p]);
            y1[p] = _mm256_load_ps (s.y1[p]);
            y2[p] = _mm256_load_ps (s.y2[p]);
        }
        Lane8 x1 = _mm256_load_ps (s.x1), x2 = _mm256_load_ps (s.x2);
        const Lane8 scale = _mm256_load_ps (k.scale), level = _mm256_load_ps (k.level);

        for (int i = 0; i < numSamples; ++i)
        {
            const Lane8 x = _mm256_set1_ps (dry[i]);
            Lane8 y[numTaps];
            for (int p = 0; p < numTaps; ++p)
            {
                // GlideBandpassQuad's step, term by term.
                y[p] = ((unfused (b0[p] * x) + unfused (b2[p] * x2)) - unfused (a1[p] * y1[p])) - unfused (a2[p] * y2[p]);
                y2[p] = y1[p];
                y1[p] = y[p];
            }
            x2 = x1;
            x1 = x;
            added[i] += tanh8 (((y[0] + y[1]) + (y[2] + y[3])) * scale) * level;
        }

        for (int p = 0; p < numTaps; ++p)
        {
            _mm256_store_ps (s.y1[p], y1[p]);
            _mm256_store_ps (s.y2[p], y2[p]);
        }
        _mm256_store_ps (s.x1, x1);
        _mm256_store_ps (s.x2, x2);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 a = _mm256_castps256_ps128 (added[i]) + _mm256_extractf128_ps (added[i], 1);
        const __m128 b = a + _mm_movehl_ps (a, a);
        out[i] += _mm_cvtss_f32 (b + _mm_shuffle_ps (b, b, 1));
    }
}

#pragma GCC pop_options
} // namespace

bool SmoothBellBank::join (SmoothEngine& engine, FracDelayLine& lineC) noexcept
{
    // The members share one dry reference: line C's delays must agree.
    if (! wideLanesAvailable() || history == nullptr || ! history->isAllocated() || count == capacity
        || (count > 0 && lineC.getCurrentDelay() != lines[0]->getCurrentDelay()))
        return false;
    // The first member keeps writing its line C, from which the bank reads the dry reference.
    if (! engine.restsForBank (lineC, history->written, count == 0))
        return false;
    engines[count] = &engine;
    lines[count] = &lineC;
    ++count;
    return true;
}

void SmoothBellBank::process (const float* const* input, float* const* output, int channels, int numSamples) noexcept
{
    const int members = count;
    count = 0;
    if (members == 0)
        return;
    channels = std::min (channels, numChannels);
    const int numGroups = (members + lanes - 1) / lanes;

    Group groups[maxGroups];
    std::memset (groups, 0, sizeof (Group) * (size_t) numGroups);
    using Quad = GlideBandpassQuad;
    for (int m = 0; m < members; ++m)
    {
        const SmoothEngine& e = *engines[m];
        Group& k = groups[m / lanes];
        const int j = m % lanes;
        const Quad& twins = e.dryTwins;
        for (int p = 0; p < numTaps; ++p)
        {
            k.b0[p][j] = twins.current[Quad::b0][p];
            k.b2[p][j] = twins.current[Quad::b2][p];
            k.a1[p][j] = twins.current[Quad::a1][p];
            k.a2[p][j] = twins.current[Quad::a2][p];
        }
        const float gain = e.smoothedGain + 1.0f;
        k.scale[j] = 0.8f * SmoothEngine::tapSumScale * (gain - 1.0f);
        k.level[j] = 1.25f * e.transitionGain;
        for (int c = 0; c < channels; ++c)
        {
            const auto& state = twins.state[c];
            auto& s = k.channel[c];
            s.x1[j] = state.x1[0];
            s.x2[j] = state.x2[0];
            for (int p = 0; p < numTaps; ++p)
            {
                s.y1[p][j] = state.y1[p];
                s.y2[p][j] = state.y2[p];
            }
        }
    }

    // One write of the block for every member's history; the other members' lines borrow it
    // whole.
    SharedBandInput& shared = *history;
    const std::int64_t clock = shared.written;
    const float* whole[numChannels] { input[0], input[std::max (channels, 1) - 1] };
    shared.write (whole, numSamples);
    for (int m = 1; m < members; ++m)
        engines[m]->keepHistoryAtRest (shared, clock, whole, nullptr, channels, numSamples, *lines[m]);

    alignas (32) float dry[numChannels][stretchLength];
    float* dryOut[numChannels] { dry[0], dry[1] };
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int n = std::min (stretchLength, numSamples - start);
        const float* in[numChannels] { input[0] + start, input[std::max (channels, 1) - 1] + start };
        engines[0]->keepHistoryAtRest (shared, clock + start, in, dryOut, channels, n, *lines[0]);
        for (int c = 0; c < channels; ++c)
            runChannel (groups, numGroups, c, dry[c], output[c] + start, n);
    }

    for (int m = 0; m < members; ++m)
    {
        SmoothEngine& e = *engines[m];
        const Group& k = groups[m / lanes];
        const int j = m % lanes;
        for (int c = 0; c < channels; ++c)
        {
            auto& state = e.dryTwins.state[c];
            const auto& s = k.channel[c];
            state.x1 = lane4Fill (s.x1[j]);
            state.x2 = lane4Fill (s.x2[j]);
            for (int p = 0; p < numTaps; ++p)
            {
                state.y1[p] = s.y1[p][j];
                state.y2[p] = s.y2[p][j];
            }
            // What a feedback that rises next block feeds back: the last sample's band.
            e.feedbackMemory[c] = fastTanh (SmoothEngine::tapSumScale * (state.y1[0] + state.y1[1] + state.y1[2] + state.y1[3]));
        }
    }
}
#else
bool SmoothBellBank::join (SmoothEngine&, FracDelayLine&) noexcept
{
    return false; // every bell processes itself
}

void SmoothBellBank::process (const float* const*, float* const*, int, int) noexcept
{
    count = 0;
}
#endif
} // namespace vesk
