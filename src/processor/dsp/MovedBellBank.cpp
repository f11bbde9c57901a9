#include "processor/dsp/MovedBellBank.h"

#if defined(__GNUC__)
// 256-bit vectors are passed only to always-inlined helpers here: no such value crosses a real
// call, whose passing convention would differ with and without the wider instructions.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/SmoothEngine.h"
#include "processor/dsp/WideLanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vesk
{
#if VESK_WIDE_LANES
namespace
{
using wide::Lane8;

constexpr int lanes = 8;
constexpr int numTaps = SmoothEngine::numTaps;
constexpr int numChannels = SmoothEngine::numChannels;
constexpr int bellsPerGroup = lanes / numChannels;
constexpr int maxGroups = MovedBellBank::capacity / bellsPerGroup;
constexpr int rows = numTaps + 1; // what a lane reads each sample: its four taps, then line C
// Stretches run stage by stage, no longer than any member's shortest tap, so that nothing a
// stretch feeds back is read in it; the engine's own stretches are never shorter than this.
constexpr int minimumStretch = 32;
constexpr int maxStretch = 64;
static_assert (MovedBellBank::capacity % bellsPerGroup == 0 && maxStretch % lanes == 0);
constexpr int writesAskedAhead = 4 * maxStretch;

/** The four sections of a GlideBandpassQuad for eight lanes: section p of lane l is [p][l]. */
struct Sections
{
    alignas (32) float b0[numTaps][lanes];
    alignas (32) float b2[numTaps][lanes];
    alignas (32) float a1[numTaps][lanes];
    alignas (32) float a2[numTaps][lanes];
    alignas (32) float y1[numTaps][lanes];
    alignas (32) float y2[numTaps][lanes];
};

/** Four bells side by side: lane 2 j + c is channel c of the group's j-th bell. Lanes of no bell,
    or of a channel not played, read silence and have zero level: they add exactly nothing. */
struct Group
{
    Sections taps, twins;
    alignas (32) float x1[rows][lanes]; // the last two inputs of each row's sections
    alignas (32) float x2[rows][lanes];
    alignas (32) float gain[lanes];
    alignas (32) float feedback[lanes];
    alignas (32) float level[lanes]; // from the shaper's output to what the bell adds
    alignas (32) float memory[lanes]; // the shaped band the next sample feeds back
    // The row of the frames each section reads. A bell's outer taps, and its inner ones, are moved
    // alike: when every lane's pair reads the same, and read the same before, one row serves both.
    int rowOf[rows];
    bool dryShared; // every bell's dry reference is the shared read: the row is built from it
};

/** One stretch of one group, lane by lane where the lines are read and written, sample by sample
    across the lanes where the sections run. Nothing a bell computes in a stretch reaches its own
    taps within it, so each stage runs over the whole stretch before the next. */
struct Scratch
{
    alignas (32) float read[lanes][rows][maxStretch];
    alignas (32) float frames[2 + maxStretch][rows][lanes]; // after the two inputs before the stretch
    alignas (32) float bands[maxStretch][numTaps][lanes];
    alignas (32) float twins[maxStretch][numTaps][lanes];
    alignas (32) float wetFrames[maxStretch][lanes]; // what each lane writes to its taps' line
    alignas (32) float wet[lanes][maxStretch];
    alignas (32) float shaperIn[maxStretch][lanes]; // what goes into the shaper of what is added
    alignas (32) float added[maxStretch][lanes]; // what every group's lanes add, summed
    alignas (32) float sharedDry[numChannels][maxStretch]; // line C's read for the lines that share one
};

/** Where a bell's dry reference comes from. */
enum class Dry : unsigned char
{
    ownLine, // its line C
    shared, // another bell's line C, which reads the same; its own line keeps the history
    sharedFromItsLine // its own line C, read once for itself and the bells that share it
};

// Everything below runs only where wide::wideLanesAvailable(): it is built for those instructions.
// It rounds as the engine's own code does, no product fused into the sum it goes into: in a
// band-pass this narrow and low, and around a feedback loop, anything rounded otherwise drifts
// from the engine's by more than the two may differ.
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#pragma GCC optimize("fp-contract=off")

/** fastTanh of eight values, exactly as the engine's, for what is fed back. */
inline Lane8 exactTanh8 (Lane8 v) noexcept
{
    const Lane8 one = _mm256_set1_ps (1.0f), limit = _mm256_set1_ps (9.0f);
    const Lane8 x = _mm256_min_ps (_mm256_max_ps (v, -limit), limit);
    return _mm256_min_ps (_mm256_max_ps (detail::tanhRatio (x, x * x), -one), one);
}

/** Lane 2 j + c reads its bell's taps and dry reference for the stretch, and line C takes the
    stretch's input. Lanes without a bell or channel read silence. */
void readLines (Scratch& s, const Group& k, MultiTapDelay* const* taps, FracDelayLine* const* lineC, const Dry* dry, int bells,
                const float* const* input, int channels, int n) noexcept
{
    const int rounded = (n + lanes - 1) / lanes * lanes;
    for (int j = 0; j < bellsPerGroup; ++j)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& read = s.read[numChannels * j + c];
            const bool played = j < bells && c < channels;
            for (int r = 0; r < rows; ++r)
                std::fill (read[r] + (played ? n : 0), read[r] + rounded, 0.0f);
            if (! played)
                continue;
            for (int p = 0; p < numTaps; ++p)
                if (k.rowOf[p] == p)
                    taps[j]->readTapStretch (c, p, read[p], n);
            if (dry[j] == Dry::ownLine)
            {
                lineC[j]->writeAndReadStretch (c, input[c], read[numTaps], n);
                continue;
            }
            // The lines that share one read are read no sooner than the bell leaves the bank.
            if (dry[j] == Dry::shared)
                lineC[j]->writeStretchForLater (c, input[c], n);
            if (! k.dryShared)
                std::copy (s.sharedDry[c], s.sharedDry[c] + n, read[numTaps]);
        }
    }
}

/** Each lane's wet input of the stretch into its taps' line, after the stretch's reads; then
    the lines move on by the stretch. The lines the taps' writes go to a few stretches on are
    asked for now, so that those writes find them in the cache, where the taps read them soon. */
void writeFeedback (const Scratch& s, MultiTapDelay* const* taps, FracDelayLine* const* lineC, int bells, int channels,
                    int n) noexcept
{
    for (int j = 0; j < bells; ++j)
    {
        for (int c = 0; c < channels; ++c)
            taps[j]->writeStretch (c, s.wet[numChannels * j + c], n);
        taps[j]->prefetchWrites (writesAskedAhead, n);
        taps[j]->advanceStretch (n);
        lineC[j]->advanceStretch (n);
    }
}

/** Eight rows of n values (n a multiple of eight), row l at from + l * fromStride, into n rows of
    eight, row i at to + i * toStride; and back when fromRows is false. */
void transposeBlocks (const float* from, int fromStride, float* to, int toStride, int n, bool fromRows) noexcept
{
    for (int i = 0; i < n; i += lanes)
    {
        Lane8 v[lanes];
        for (int l = 0; l < lanes; ++l)
            v[l] = _mm256_load_ps (fromRows ? from + l * fromStride + i : from + (i + l) * fromStride);
        wide::transpose8 (v);
        for (int l = 0; l < lanes; ++l)
            _mm256_store_ps (fromRows ? to + (i + l) * toStride : to + l * toStride + i, v[l]);
    }
}

#pragma GCC push_options
#pragma GCC optimize("fp-contract=fast")

/** What is added is not fed back: the shaper's cheaper form, with fused multiply-adds, is close
    enough there. */
void shapeAdded (Scratch& s, Lane8 level, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        _mm256_store_ps (s.added[i], _mm256_load_ps (s.added[i]) + wide::tanh8 (_mm256_load_ps (s.shaperIn[i])) * level);
}

#pragma GCC pop_options

/** Four sections side by side over the stretch, GlideBandpassQuad's step term by term: section
    p filters row p of the frames, or the dry row for the twins. */
void filterStretch (Sections& k, const int* rowOf, const Scratch& s, bool twins, float (*out)[numTaps][lanes], int n) noexcept
{
    Lane8 y1[numTaps], y2[numTaps];
    for (int p = 0; p < numTaps; ++p)
    {
        y1[p] = _mm256_load_ps (k.y1[p]);
        y2[p] = _mm256_load_ps (k.y2[p]);
    }
    const float* in[numTaps];
    for (int p = 0; p < numTaps; ++p)
        in[p] = s.frames[0][twins ? numTaps : rowOf[p]];
    constexpr int frame = rows * lanes;
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < numTaps; ++p)
        {
            const Lane8 x = _mm256_load_ps (in[p] + (i + 2) * frame), x2 = _mm256_load_ps (in[p] + i * frame);
            const Lane8 y = ((_mm256_load_ps (k.b0[p]) * x + _mm256_load_ps (k.b2[p]) * x2) - _mm256_load_ps (k.a1[p]) * y1[p])
                            - _mm256_load_ps (k.a2[p]) * y2[p];
            y2[p] = y1[p];
            y1[p] = y;
            _mm256_store_ps (out[i][p], y);
        }
    for (int p = 0; p < numTaps; ++p)
    {
        _mm256_store_ps (k.y1[p], y1[p]);
        _mm256_store_ps (k.y2[p], y2[p]);
    }
}

/** The sections, sums and shapers of a group over a stretch, as SmoothEngine::runBellStretch
    computes them. */
void runGroup (Group& k, Scratch& s, const float* in0, const float* in1, int n) noexcept
{
    const int rounded = (n + lanes - 1) / lanes * lanes;
    for (int r = 0; r < rows; ++r)
    {
        if (k.rowOf[r] != r)
            continue;
        _mm256_store_ps (s.frames[0][r], _mm256_load_ps (k.x2[r]));
        _mm256_store_ps (s.frames[1][r], _mm256_load_ps (k.x1[r]));
        if (r < numTaps || ! k.dryShared)
        {
            transposeBlocks (s.read[0][r], rows * maxStretch, s.frames[2][r], rows * lanes, rounded, true);
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            const __m128 pair = _mm_unpacklo_ps (_mm_set_ss (s.sharedDry[0][i]), _mm_set_ss (s.sharedDry[1][i]));
            const __m128 pairs = _mm_movelh_ps (pair, pair);
            _mm256_store_ps (s.frames[2 + i][r], _mm256_set_m128 (pairs, pairs));
        }
    }
    filterStretch (k.taps, k.rowOf, s, false, s.bands, n);
    filterStretch (k.twins, k.rowOf, s, true, s.twins, n);
    for (int r = 0; r < rows; ++r)
    {
        _mm256_store_ps (k.x2[r], _mm256_load_ps (s.frames[n][k.rowOf[r]]));
        _mm256_store_ps (k.x1[r], _mm256_load_ps (s.frames[n + 1][k.rowOf[r]]));
    }

    const Lane8 gain = _mm256_load_ps (k.gain), feedback = _mm256_load_ps (k.feedback), level = _mm256_load_ps (k.level);
    const Lane8 scale = _mm256_set1_ps (SmoothEngine::tapSumScale), toShaper = _mm256_set1_ps (0.8f);
    Lane8 memory = _mm256_load_ps (k.memory);
    for (int i = 0; i < n; ++i)
    {
        Lane8 band[numTaps], twin[numTaps];
        for (int p = 0; p < numTaps; ++p)
        {
            band[p] = _mm256_load_ps (s.bands[i][p]);
            twin[p] = _mm256_load_ps (s.twins[i][p]);
        }
        // The sums in the order the engine adds them.
        Lane8 difference = gain * band[0] - twin[0];
        for (int p = 1; p < numTaps; ++p)
            difference = difference + (gain * band[p] - twin[p]);
        const Lane8 in = _mm256_setr_ps (in0[i], in1[i], in0[i], in1[i], in0[i], in1[i], in0[i], in1[i]);
        _mm256_store_ps (s.wetFrames[i], in + feedback * memory);
        memory = exactTanh8 (scale * (((band[0] + band[1]) + band[2]) + band[3]));
        _mm256_store_ps (s.shaperIn[i], toShaper * (scale * difference));
    }
    _mm256_store_ps (k.memory, memory);
    shapeAdded (s, level, n);

    for (int i = n; i < rounded; ++i)
        _mm256_store_ps (s.wetFrames[i], _mm256_setzero_ps());
    transposeBlocks (s.wetFrames[0], lanes, s.wet[0], maxStretch, rounded, false);
}

/** Even lanes into the first channel, odd lanes into the second. */
void addToOutput (const Scratch& s, float* const* output, int channels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const Lane8 a = _mm256_load_ps (s.added[i]);
        const __m128 quads = _mm256_castps256_ps128 (a) + _mm256_extractf128_ps (a, 1);
        const __m128 pairs = quads + _mm_movehl_ps (quads, quads);
        output[0][i] += _mm_cvtss_f32 (pairs);
        if (channels > 1)
            output[1][i] += _mm_cvtss_f32 (_mm_shuffle_ps (pairs, pairs, 1));
    }
}

#pragma GCC pop_options
} // namespace

struct MovedBellBank::Workspace
{
    Group groups[maxGroups];
    Scratch scratch;
};

MovedBellBank::MovedBellBank() : work (std::make_unique<Workspace>())
{}
MovedBellBank::~MovedBellBank() = default;

bool MovedBellBank::join (SmoothEngine& engine, FracDelayLine& lineC) noexcept
{
    if (! wide::wideLanesAvailable() || count == capacity || ! engine.holdsStillForBank (lineC, minimumStretch))
        return false;
    engines[count] = &engine;
    lines[count] = &lineC;
    ++count;
    return true;
}

void MovedBellBank::process (const float* const* input, float* const* output, int channels, int numSamples) noexcept
{
    const int members = count;
    count = 0;
    if (members == 0)
        return;
    channels = std::min (channels, numChannels);
    const int numGroups = (members + bellsPerGroup - 1) / bellsPerGroup;
    using Quad = GlideBandpassQuad;

    int stretch = maxStretch;
    MultiTapDelay* taps[capacity];
    Group* groups = work->groups;
    std::memset (static_cast<void*> (groups), 0, sizeof (Group) * (size_t) numGroups);
    for (int m = 0; m < members; ++m)
    {
        SmoothEngine& e = *engines[m];
        // Lines that borrowed while their bell rested take back what this block reads first.
        e.repayHistory (*lines[m], numSamples);
        taps[m] = &e.taps;
        stretch = std::min (stretch, (int) e.taps.getMinimumDelay());
        Group& k = groups[m / bellsPerGroup];
        for (int c = 0; c < channels; ++c)
        {
            const int l = numChannels * (m % bellsPerGroup) + c;
            for (const auto& [from, to] : { std::pair { &e.tapBands, &k.taps }, std::pair { &e.dryTwins, &k.twins } })
                for (int p = 0; p < numTaps; ++p)
                {
                    to->b0[p][l] = from->current[Quad::b0][p];
                    to->b2[p][l] = from->current[Quad::b2][p];
                    to->a1[p][l] = from->current[Quad::a1][p];
                    to->a2[p][l] = from->current[Quad::a2][p];
                    to->y1[p][l] = from->state[c].y1[p];
                    to->y2[p][l] = from->state[c].y2[p];
                }
            for (int p = 0; p < numTaps; ++p)
            {
                k.x1[p][l] = e.tapBands.state[c].x1[p];
                k.x2[p][l] = e.tapBands.state[c].x2[p];
            }
            k.x1[numTaps][l] = e.dryTwins.state[c].x1[0];
            k.x2[numTaps][l] = e.dryTwins.state[c].x2[0];
            k.gain[l] = e.smoothedGain + 1.0f;
            k.feedback[l] = e.feedback;
            k.level[l] = 1.25f * e.transitionGain;
            k.memory[l] = e.feedbackMemory[c];
        }
    }

    for (int g = 0; g < numGroups; ++g)
    {
        Group& k = groups[g];
        for (int r = 0; r < rows; ++r)
            k.rowOf[r] = r;
        for (const int p : { 2, 3 })
        {
            const int q = numTaps - 1 - p;
            bool same = true;
            for (int m = g * bellsPerGroup; m < std::min (members, (g + 1) * bellsPerGroup); ++m)
                same = same && engines[m]->taps.getCurrentDelay (p) == engines[m]->taps.getCurrentDelay (q);
            for (int l = 0; l < lanes; ++l)
                same = same && k.x1[p][l] == k.x1[q][l] && k.x2[p][l] == k.x2[q][l];
            if (same)
                k.rowOf[p] = q;
        }
    }

    // A line C that has taken the shared input longer than its delay reads that input, delayed:
    // the lines of equal delay read alike, and one read serves them all.
    Dry dry[capacity];
    int source = -1;
    for (int m = 0; m < members; ++m)
    {
        const FracDelayLine& line = *lines[m];
        const int reach = (int) line.getCurrentDelay() + 2;
        dry[m] = Dry::ownLine;
        if (engines[m]->bankedSamples < reach || line.getHeldSamples() < reach)
            continue;
        if (source < 0)
        {
            source = m;
            dry[m] = Dry::sharedFromItsLine;
        }
        else if (line.getCurrentDelay() == lines[source]->getCurrentDelay())
        {
            dry[m] = Dry::shared;
        }
    }
    for (int g = 0; g < numGroups; ++g)
    {
        groups[g].dryShared = true;
        for (int m = g * bellsPerGroup; m < std::min (members, (g + 1) * bellsPerGroup); ++m)
            groups[g].dryShared = groups[g].dryShared && dry[m] != Dry::ownLine;
    }

    Scratch& s = work->scratch;
    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (stretch, numSamples - start);
        const float* in[numChannels] { input[0] + start, input[channels - 1] + start };
        std::fill (&s.added[0][0], &s.added[0][0] + n * lanes, 0.0f);
        if (source >= 0)
        {
            for (int c = 0; c < channels; ++c)
                lines[source]->writeAndReadStretch (c, in[c], s.sharedDry[c], n);
            if (channels < numChannels)
                std::copy (s.sharedDry[0], s.sharedDry[0] + n, s.sharedDry[1]);
        }
        for (int g = 0; g < numGroups; ++g)
        {
            const int first = g * bellsPerGroup, bells = std::min (bellsPerGroup, members - first);
            readLines (s, groups[g], taps + first, lines + first, dry + first, bells, in, channels, n);
            runGroup (groups[g], s, in[0], in[1], n);
            writeFeedback (s, taps + first, lines + first, bells, channels, n);
        }
        float* out[numChannels] { output[0] + start, output[channels - 1] + start };
        addToOutput (s, out, channels, n);
        start += n;
    }

    for (int m = 0; m < members; ++m)
    {
        SmoothEngine& e = *engines[m];
        const Group& k = groups[m / bellsPerGroup];
        for (int c = 0; c < channels; ++c)
        {
            const int l = numChannels * (m % bellsPerGroup) + c;
            for (const auto& [from, to] : { std::pair { &k.taps, &e.tapBands }, std::pair { &k.twins, &e.dryTwins } })
                for (int p = 0; p < numTaps; ++p)
                {
                    to->state[c].y1[p] = from->y1[p][l];
                    to->state[c].y2[p] = from->y2[p][l];
                }
            for (int p = 0; p < numTaps; ++p)
            {
                e.tapBands.state[c].x1[p] = k.x1[p][l];
                e.tapBands.state[c].x2[p] = k.x2[p][l];
            }
            e.dryTwins.state[c].x1 = lane4Fill (k.x1[numTaps][l]);
            e.dryTwins.state[c].x2 = lane4Fill (k.x2[numTaps][l]);
            e.feedbackMemory[c] = k.memory[l];
        }
        e.countWrittenTaps (numSamples);
        constexpr int cap = 1 << 30;
        e.bankedSamples = std::min (e.bankedSamples, cap - numSamples) + numSamples;
    }
}
#else
struct MovedBellBank::Workspace
{};

MovedBellBank::MovedBellBank() = default;
MovedBellBank::~MovedBellBank() = default;

bool MovedBellBank::join (SmoothEngine&, FracDelayLine&) noexcept
{
    return false; // every bell processes itself
}

void MovedBellBank::process (const float* const*, float* const*, int, int) noexcept
{
    count = 0;
}
#endif
} // namespace vesk
