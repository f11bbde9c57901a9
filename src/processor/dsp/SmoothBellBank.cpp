#include "processor/dsp/SmoothBellBank.h"

#if defined(__GNUC__)
// The kernels' always-inlined helpers take and return wide vectors: no such value crosses a real
// call, whose passing convention would differ with and without the wider instructions.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/SmoothEngine.h"
#include "processor/dsp/WideLanes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vesk
{
#if VESK_WIDE_LANES
namespace
{
constexpr int numTaps = SmoothEngine::numTaps;
constexpr int numChannels = SmoothEngine::numChannels;
constexpr int stretchLength = 64;

/** What the bank needs of one member: its sub-bands' coefficients, the factors around its shaper
    and the filter states, as plain numbers. */
struct Member
{
    float b0[numTaps], b2[numTaps], a1[numTaps], a2[numTaps];
    float scale; // from the sum of the sub-bands to the shaper's input
    float level; // from the shaper's output to what the bell adds
    struct Channel
    {
        float x1, x2, y1[numTaps], y2[numTaps];
    } channel[numChannels];
};

using wide::Lanes16;
using wide::Lanes8;

/** Bells side by side: sub-band p of the group's j-th bell is lane j of row p. Lanes of no bell
    have zero coefficients and gain, so they add exactly nothing. */
template <typename V>
struct Group
{
    static constexpr int lanes = (int) (sizeof (V) / sizeof (float));
    V b0[numTaps], b2[numTaps], a1[numTaps], a2[numTaps], scale, level;
    struct Channel
    {
        V x1, x2, y1[numTaps], y2[numTaps];
    } channel[numChannels];
    bool mirrored; // every lane's b2 is -b0, as in a designed band-pass (see filterChannel)
};

constexpr int maxGroupBytes = (int) std::max (sizeof (Group<Lanes8>) * ((SmoothBellBank::capacity + 7) / 8),
                                              sizeof (Group<Lanes16>) * ((SmoothBellBank::capacity + 15) / 16));

// The kernel below is written once in GNU vector arithmetic and built twice, for 256- and 512-bit
// vectors, each where the processor has those instructions.

/** A product as the engine's own filter rounds it: not fused into the sum it goes into. In a
    band-pass this narrow and low, a recursion rounded any other way drifts from the engine's by
    more than the two may differ. */
template <typename V>
[[gnu::always_inline]] inline V unfused (V product) noexcept
{
    asm("" : "+v"(product));
    return product;
}

/** The sum of every lane. */
template <typename V>
[[gnu::always_inline]] inline float sumLanes (V v) noexcept
{
    float even, odd;
    wide::sumEvenAndOdd (v, even, odd);
    return even + odd;
}

/** Whether every lane's band-passes have b2 == -b0, as designed ones do: then b2 * x2 is the
    negated product b0 * x of two samples before, and each product can be taken once. */
template <typename V>
[[gnu::always_inline]] inline bool mirrored (const Group<V>& k) noexcept
{
    for (int p = 0; p < numTaps; ++p)
        for (int j = 0; j < Group<V>::lanes; ++j)
            if (k.b2[p][j] != -k.b0[p][j])
                return false;
    return true;
}

template <typename V>
[[gnu::always_inline]] inline void loadGroups (const Member* members, int count, Group<V>* groups) noexcept
{
    constexpr int lanes = Group<V>::lanes;
    std::memset (static_cast<void*> (groups), 0, sizeof (Group<V>) * (size_t) ((count + lanes - 1) / lanes));
    for (int m = 0; m < count; ++m)
    {
        const Member& e = members[m];
        Group<V>& k = groups[m / lanes];
        const int j = m % lanes;
        for (int p = 0; p < numTaps; ++p)
        {
            k.b0[p][j] = e.b0[p];
            k.b2[p][j] = e.b2[p];
            k.a1[p][j] = e.a1[p];
            k.a2[p][j] = e.a2[p];
        }
        k.scale[j] = e.scale;
        k.level[j] = e.level;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = k.channel[c];
            s.x1[j] = e.channel[c].x1;
            s.x2[j] = e.channel[c].x2;
            for (int p = 0; p < numTaps; ++p)
            {
                s.y1[p][j] = e.channel[c].y1[p];
                s.y2[p][j] = e.channel[c].y2[p];
            }
        }
    }
    for (int g = 0; g < (count + lanes - 1) / lanes; ++g)
        groups[g].mirrored = mirrored (groups[g]);
}

template <typename V>
[[gnu::always_inline]] inline void storeGroups (const Group<V>* groups, Member* members, int count) noexcept
{
    constexpr int lanes = Group<V>::lanes;
    for (int m = 0; m < count; ++m)
    {
        const Group<V>& k = groups[m / lanes];
        const int j = m % lanes;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = members[m].channel[c];
            s.x1 = k.channel[c].x1[j];
            s.x2 = k.channel[c].x2[j];
            for (int p = 0; p < numTaps; ++p)
            {
                s.y1[p] = k.channel[c].y1[p][j];
                s.y2[p] = k.channel[c].y2[p][j];
            }
        }
    }
}

/** One channel of one group over a stretch: each bell's sub-bands filter the dry input (GlideBandpassQuad's
    step, term by term) and their sum, scaled, is the shaper's input. */
template <typename V, bool isMirrored>
[[gnu::always_inline]] inline void filterChannel (Group<V>& k, int c, const float* dry, V* shaperIn, int numSamples) noexcept
{
    auto& s = k.channel[c];
    V y1[numTaps], y2[numTaps];
    for (int p = 0; p < numTaps; ++p)
    {
        y1[p] = s.y1[p];
        y2[p] = s.y2[p];
    }
    const auto sum = [&k] (const V* y) { return ((y[0] + y[1]) + (y[2] + y[3])) * k.scale; };

    if constexpr (isMirrored)
    {
        // p2 holds b0 * x of two samples before and p1 of one. Each step overwrites the older
        // output and product with its own, so two steps in turn swap their roles without moves.
        V p1[numTaps], p2[numTaps];
        const V x1 = s.x1, x2 = s.x2;
        for (int p = 0; p < numTaps; ++p)
        {
            p1[p] = unfused (k.b0[p] * x1);
            p2[p] = unfused (k.b0[p] * x2);
        }
        const auto step = [&k] (V x, V* yOlder, const V* yNewer, V* pOlder)
        {
            for (int p = 0; p < numTaps; ++p)
            {
                const V product = unfused (k.b0[p] * x);
                yOlder[p] = ((product - pOlder[p]) - unfused (k.a1[p] * yNewer[p])) - unfused (k.a2[p] * yOlder[p]);
                pOlder[p] = product;
            }
        };
        int i = 0;
        for (; i + 1 < numSamples; i += 2)
        {
            step (dry[i] - V {}, y2, y1, p2);
            shaperIn[i] = sum (y2);
            step (dry[i + 1] - V {}, y1, y2, p1);
            shaperIn[i + 1] = sum (y1);
        }
        if (i < numSamples)
        {
            step (dry[i] - V {}, y2, y1, p2);
            shaperIn[i] = sum (y2);
            std::swap (y1, y2);
        }
    }
    else
    {
        V x1 = s.x1, x2 = s.x2;
        for (int i = 0; i < numSamples; ++i)
        {
            const V x = dry[i] - V {};
            for (int p = 0; p < numTaps; ++p)
            {
                const V y =
                    ((unfused (k.b0[p] * x) + unfused (k.b2[p] * x2)) - unfused (k.a1[p] * y1[p])) - unfused (k.a2[p] * y2[p]);
                y2[p] = y1[p];
                y1[p] = y;
            }
            x2 = x1;
            x1 = x;
            shaperIn[i] = sum (y1);
        }
    }

    for (int p = 0; p < numTaps; ++p)
    {
        s.y1[p] = y1[p];
        s.y2[p] = y2[p];
    }
    s.x2 = numSamples >= 2 ? dry[numSamples - 2] - V {} : s.x1;
    s.x1 = dry[numSamples - 1] - V {};
}

/** Every group over a stretch: each bell's sub-bands filter the dry input, their sum is shaped,
    and what all the bells add goes into out. */
template <typename V, int channels>
[[gnu::always_inline]] inline void runStretch (Group<V>* groups, int numGroups, const float* const* dry, float* const* out,
                                               int numSamples) noexcept
{
    V added[channels][stretchLength];
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            added[c][i] = V {};

    V shaperIn[stretchLength];
    for (int g = 0; g < numGroups; ++g)
    {
        Group<V>& k = groups[g];
        for (int c = 0; c < channels; ++c)
        {
            if (k.mirrored)
                filterChannel<V, true> (k, c, dry[c], shaperIn, numSamples);
            else
                filterChannel<V, false> (k, c, dry[c], shaperIn, numSamples);
            if (wide::allWithinUnity (shaperIn, numSamples))
                for (int i = 0; i < numSamples; ++i)
                    added[c][i] += wide::tanhWithinUnity (shaperIn[i]) * k.level;
            else
                for (int i = 0; i < numSamples; ++i)
                    added[c][i] += wide::exactTanh (shaperIn[i]) * k.level;
        }
    }

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            out[c][i] += sumLanes (added[c][i]);
}

template <typename V>
[[gnu::always_inline]] inline void runChannels (Group<V>* groups, int numGroups, int channels, const float* const* dry,
                                                float* const* out, int numSamples) noexcept
{
    if (channels == 2)
        runStretch<V, 2> (groups, numGroups, dry, out, numSamples);
    else
        runStretch<V, 1> (groups, numGroups, dry, out, numSamples);
}

/** The kernel built for one vector width. */
struct Kernel
{
    int lanes;
    void (*load) (const Member*, int, void*) noexcept;
    void (*run) (void*, int, int, const float* const*, float* const*, int) noexcept;
    void (*store) (const void*, Member*, int) noexcept;
};

#define VESK_BANK_KERNEL(V)                                                                                                      \
    Kernel kernelOf##V() noexcept                                                                                                \
    {                                                                                                                            \
        return { Group<V>::lanes,                                                                                                \
                 [] (const Member* members, int count, void* groups) noexcept                                                    \
                 { loadGroups<V> (members, count, static_cast<Group<V>*> (groups)); },                                           \
                 [] (void* groups, int numGroups, int channels, const float* const* dry, float* const* out, int n) noexcept      \
                 { runChannels<V> (static_cast<Group<V>*> (groups), numGroups, channels, dry, out, n); },                        \
                 [] (const void* groups, Member* members, int count) noexcept                                                    \
                 { storeGroups<V> (static_cast<const Group<V>*> (groups), members, count); } };                                  \
    }

#pragma GCC push_options
#pragma GCC target("avx2,fma")
VESK_BANK_KERNEL (Lanes8)
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
VESK_BANK_KERNEL (Lanes16)
#pragma GCC pop_options
#undef VESK_BANK_KERNEL

} // namespace

void SmoothBellBank::begin (SharedBandInput* shared) noexcept
{
    history = shared != nullptr && shared->isAllocated() ? shared : nullptr;
    lanes = history != nullptr ? wide::widestLanesAllowed() : 0;
    count = 0;
}

bool SmoothBellBank::join (SmoothEngine& engine, FracDelayLine& lineC) noexcept
{
    // The members share one dry reference: line C's delays must agree.
    // The first member keeps writing its line C, from which the bank reads the dry reference.
    if (lanes == 0 || count == capacity || (count > 0 && lineC.getCurrentDelay() != lines[0]->getCurrentDelay())
        || ! engine.restsForBank (lineC, history->written, count == 0))
    {
        engine.settleFeedbackMemory(); // whatever runs the bell instead may read it
        return false;
    }
    engines[count] = &engine;
    lines[count] = &lineC;
    ++count;
    return true;
}

void SmoothBellBank::process (const float* const* input, float* const* output, int channels, int numSamples) noexcept
{
    const int count = std::exchange (this->count, 0);
    if (count == 0)
    {
        lastCount = 0;
        return;
    }
    const Kernel kernel = lanes == 16 ? kernelOfLanes16() : kernelOfLanes8();
    channels = std::min (channels, numChannels);

    Member members[capacity];
    using Quad = GlideBandpassQuad;
    const bool sameMembers = count == lastCount && channels == lastChannels && kernel.lanes == lastLanes
                             && std::equal (engines, engines + count, lastMembers);
    for (int m = 0; m < count && ! sameMembers; ++m)
    {
        const SmoothEngine& e = *engines[m];
        const Quad& twins = e.dryTwins;
        Member& k = members[m];
        for (int p = 0; p < numTaps; ++p)
        {
            k.b0[p] = twins.current[Quad::b0][p];
            k.b2[p] = twins.current[Quad::b2][p];
            k.a1[p] = twins.current[Quad::a1][p];
            k.a2[p] = twins.current[Quad::a2][p];
        }
        const float gain = e.smoothedGain + 1.0f;
        k.scale = 0.8f * SmoothEngine::tapSumScale * (gain - 1.0f);
        k.level = 1.25f * e.transitionGain;
        for (int c = 0; c < numChannels; ++c)
        {
            const auto& state = twins.state[std::min (c, channels - 1)];
            k.channel[c].x1 = state.x1[0];
            k.channel[c].x2 = state.x2[0];
            for (int p = 0; p < numTaps; ++p)
            {
                k.channel[c].y1[p] = state.y1[p];
                k.channel[c].y2[p] = state.y2[p];
            }
        }
    }
    const int numGroups = (count + kernel.lanes - 1) / kernel.lanes;
    if (! sameMembers)
        kernel.load (members, count, groups);
    std::copy (engines, engines + count, lastMembers);
    lastCount = count;
    lastChannels = channels;
    lastLanes = kernel.lanes;

    // One write of the block for every member's history; the other members' lines borrow it
    // whole.
    SharedBandInput& shared = *history;
    const std::int64_t clock = shared.written;
    const float* whole[numChannels] { input[0], input[std::max (channels, 1) - 1] };
    shared.write (whole, numSamples);
    for (int m = 1; m < count; ++m)
        engines[m]->keepHistoryAtRest (shared, clock, whole, nullptr, channels, numSamples, *lines[m]);

    alignas (32) float dry[numChannels][stretchLength];
    float* dryOut[numChannels] { dry[0], dry[1] };
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int n = std::min (stretchLength, numSamples - start);
        const float* in[numChannels] { input[0] + start, input[std::max (channels, 1) - 1] + start };
        engines[0]->keepHistoryAtRest (shared, clock + start, in, dryOut, channels, n, *lines[0]);
        const float* dryIn[numChannels] { dry[0], dry[1] };
        float* out[numChannels] { output[0] + start, output[std::max (channels, 1) - 1] + start };
        kernel.run (groups, numGroups, channels, dryIn, out, n);
    }

    kernel.store (groups, members, count);
    for (int m = 0; m < count; ++m)
    {
        SmoothEngine& e = *engines[m];
        for (int c = 0; c < channels; ++c)
        {
            auto& state = e.dryTwins.state[c];
            const auto& s = members[m].channel[c];
            state.x1 = lane4Fill (s.x1);
            state.x2 = lane4Fill (s.x2);
            for (int p = 0; p < numTaps; ++p)
            {
                state.y1[p] = s.y1[p];
                state.y2[p] = s.y2[p];
            }
        }
        // What a feedback that rises next block feeds back, the last sample's band, is worked out
        // only if something reads it.
        e.feedbackFromTwins = true;
    }
}
#else
void SmoothBellBank::begin (SharedBandInput* shared) noexcept
{
    history = shared;
    count = 0;
}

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
