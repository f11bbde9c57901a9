#include "processor/dsp/MovedBellBank.h"

#if defined(__GNUC__)
// Wide vectors are passed only to always-inlined helpers here: no such value crosses a real call,
// whose passing convention would differ with and without the wider instructions.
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
using wide::Lanes16;
using wide::Lanes8;

constexpr int numTaps = SmoothEngine::numTaps;
constexpr int numChannels = SmoothEngine::numChannels;
constexpr int rows = numTaps + 1; // what a lane reads each sample: its four taps, then line C
// Stretches run stage by stage, no longer than any member's shortest tap, so that nothing a
// stretch feeds back is read in it; the engine's own stretches are never shorter than this.
constexpr int minimumStretch = 32;
constexpr int maxStretch = 64;
constexpr int writesAskedAhead = 4 * maxStretch;
constexpr int readLanes = 8; // the lanes whose lines are read, then turned into frames, at a time

/** The four sections of a GlideBandpassQuad for every lane: section p of lane l is [p][l]. */
template <typename V>
struct Sections
{
    V b0[numTaps], b2[numTaps], a1[numTaps], a2[numTaps], y1[numTaps], y2[numTaps];
};

/** Bells side by side: lane 2 j + c is channel c of the group's j-th bell. Lanes of no bell, or
    of a channel not played, read silence and have zero level: they add exactly nothing. */
template <typename V>
struct Group
{
    static constexpr int lanes = wide::lanesIn<V>;
    static constexpr int bells = lanes / numChannels;

    Sections<V> taps, twins;
    V x1[rows], x2[rows]; // the last two inputs of each row's sections
    V gain, feedback;
    V level; // from the shaper's output to what the bell adds
    V memory; // the shaped band the next sample feeds back
    // The row of the frames each section reads. A bell's outer taps, and its inner ones, are moved
    // alike: when every lane's pair reads the same, and read the same before, one row serves both.
    int rowOf[rows];
    bool dryShared; // every bell's dry reference is the shared read: the row is built from it
};

/** One stretch of one group, lane by lane where the lines are read and written, sample by sample
    across the lanes where the sections run. Nothing a bell computes in a stretch reaches its own
    taps within it, so each stage runs over the whole stretch before the next. */
template <typename V>
struct GroupScratch
{
    static constexpr int lanes = wide::lanesIn<V>;

    union
    {
        float read[readLanes][rows][maxStretch]; // what eight lanes read, before it becomes frames
        float wet[lanes][maxStretch]; // what each lane writes to its taps' line, once the frames are read
    };
    V frames[2 + maxStretch][rows]; // after the two inputs before the stretch
    V wetFrames[maxStretch]; // the sum of each lane's sub-bands, then what it writes to its taps' line
    V shaperIn[maxStretch]; // what goes into the shaper of what is added
};
static_assert (sizeof (GroupScratch<Lanes16>::wet) <= sizeof (GroupScratch<Lanes16>::read));

/** A stretch of every group, in vectors of V at most: one group's working memory at a time, and
    what they add. */
template <typename V>
struct Scratch
{
    template <typename W>
    GroupScratch<W>& group() noexcept
    {
        static_assert (sizeof (GroupScratch<W>) <= sizeof (groupMemory));
        return *reinterpret_cast<GroupScratch<W>*> (groupMemory);
    }

    alignas (64) unsigned char groupMemory[sizeof (GroupScratch<V>)];
    V added[maxStretch]; // what every group's lanes add, summed
    alignas (64) float sharedDry[numChannels][maxStretch]; // line C's read for the lines that share one
};

template <typename T, typename U>
constexpr std::size_t largest = std::max (sizeof (T), sizeof (U));
constexpr int maxGroups8 = MovedBellBank::capacity / Group<Lanes8>::bells;
constexpr int maxGroups16 = MovedBellBank::capacity / Group<Lanes16>::bells;
static_assert (MovedBellBank::capacity % Group<Lanes16>::bells == 0);
constexpr std::size_t groupBytes = std::max (sizeof (Group<Lanes8>) * maxGroups8, sizeof (Group<Lanes16>) * maxGroups16);

/** Where a bell's dry reference comes from. */
enum class Dry : unsigned char
{
    ownLine, // its line C
    shared, // another bell's line C, which reads the same; its own line keeps the history
    sharedFromItsLine // its own line C, read once for itself and the bells that share it
};

/** What the stretches of a block need besides the groups. */
struct Block
{
    void* groups; // numGroups groups of the kernel's width
    Group<Lanes8>* tail; // then the bells after them, four at most, in a narrower group; or none
    void* scratch;
    int numGroups, members;
    MultiTapDelay* const* taps;
    FracDelayLine* const* lines;
    const Dry* dry;
    int source; // the member whose line C is read for those that share the read, or -1
    int stretch;
    const float* const* input;
    float* const* output;
    int channels, numSamples;
};

// Everything below is written once in GNU vector arithmetic and built for each width by the
// kernels at the end, each for its instructions. It rounds as the engine's own code does, no
// product fused into the sum it goes into (the kernels are built so) but where it says so: in a
// band-pass this narrow and low, and around a feedback loop, anything rounded otherwise drifts
// from the engine's by more than the two may differ.

/** a in every even lane, b in every odd one (a value less zero is that value, a signed zero
    included, and costs nothing, where zero plus it does). */
template <typename V>
[[gnu::always_inline]] inline V alternate (float a, float b, V odd) noexcept
{
    return odd != 0.0f ? b - V {} : a - V {};
}

template <typename V>
[[gnu::always_inline]] inline V oddLanes() noexcept
{
    V odd {};
    for (int l = 1; l < wide::lanesIn<V>; l += 2)
        odd[l] = 1.0f;
    return odd;
}

/** Lane 2 j + c, for the eight lanes from `first` on, reads its bell's taps and dry reference for
    the stretch, and line C takes the stretch's input. Lanes without a bell or channel read
    silence. */
template <typename V>
[[gnu::always_inline]] inline void readLines (GroupScratch<V>& s, const float (*sharedDry)[maxStretch], const Group<V>& k,
                                              int first, MultiTapDelay* const* taps, FracDelayLine* const* lineC, const Dry* dry,
                                              int bells, const float* const* input, int channels, int n) noexcept
{
    const int rounded = (n + 7) / 8 * 8;
    for (int l = 0; l < readLanes; ++l)
    {
        const int j = (first + l) / numChannels, c = (first + l) % numChannels;
        auto& read = s.read[l];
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
            std::copy (sharedDry[c], sharedDry[c] + n, read[numTaps]);
    }
}

/** Each lane's wet input of the stretch into its taps' line, after the stretch's reads (lane l's
    at wet + l * stride); then the lines move on by the stretch. The lines the taps' writes go to
    a few stretches on are asked for now, so that those writes find them in the cache, where the
    taps read them soon. Not always inlined, as the kernels' helpers are: GCC drops the requests
    for cache lines from code inlined into those. */
void writeFeedback (const float* wet, int stride, MultiTapDelay* const* taps, FracDelayLine* const* lineC, int bells,
                    int channels, int n) noexcept
{
    for (int j = 0; j < bells; ++j)
    {
        for (int c = 0; c < channels; ++c)
            taps[j]->writeStretch (c, wet + (numChannels * j + c) * stride, n);
        taps[j]->prefetchWrites (writesAskedAhead, n);
        taps[j]->advanceStretch (n);
        lineC[j]->advanceStretch (n);
    }
}

/** Rows of n values (n a multiple of eight), row l at from + l * fromStride, into n rows of
    `lanes`, row i at to + i * toStride; and back when fromRows is false. Eight by eight. */
template <int lanes>
[[gnu::always_inline]] inline void transposeBlocks (const float* from, int fromStride, float* to, int toStride, int n,
                                                    bool fromRows) noexcept
{
    for (int h = 0; h < lanes; h += 8)
        for (int i = 0; i < n; i += 8)
        {
            Lanes8 v[8];
            for (int l = 0; l < 8; ++l)
                v[l] = wide::load<Lanes8> (fromRows ? from + (h + l) * fromStride + i : from + (i + l) * fromStride + h);
            wide::transpose8 (v);
            for (int l = 0; l < 8; ++l)
                wide::store (fromRows ? to + (i + l) * toStride + h : to + (h + l) * toStride + i, v[l]);
        }
}

/** GlideBandpassQuad's step for one sample, term by term: section p filters x[p]. */
template <typename V>
[[gnu::always_inline]] inline void filterSample (const Sections<V>& k, const V* x, const V* x2, V* y1, V* y2, V* y) noexcept
{
    for (int p = 0; p < numTaps; ++p)
    {
        y[p] = ((k.b0[p] * x[p] + k.b2[p] * x2[p]) - k.a1[p] * y1[p]) - k.a2[p] * y2[p];
        y2[p] = y1[p];
        y1[p] = y[p];
    }
}

/** The sections, sums and shapers of a group over a stretch, as SmoothEngine::runBellStretch
    computes them, on the frames the lines were read into; then what each lane writes to its taps'
    line. What the lanes add goes into added (lane l of sample i at added[i * stride + l]). */
template <typename V>
[[gnu::always_inline]] inline void runGroup (Group<V>& k, GroupScratch<V>& s, const float (*sharedDry)[maxStretch], float* added,
                                             int stride, const float* in0, const float* in1, int n) noexcept
{
    constexpr int lanes = Group<V>::lanes;
    const V odd = oddLanes<V>();
    if (k.dryShared)
        for (int i = 0; i < n; ++i)
            s.frames[2 + i][numTaps] = alternate (sharedDry[0][i], sharedDry[1][i], odd);

    Sections<V>& taps = k.taps;
    Sections<V>& twins = k.twins;
    V y1[numTaps], y2[numTaps], dryY1[numTaps], dryY2[numTaps];
    for (int p = 0; p < numTaps; ++p)
    {
        y1[p] = taps.y1[p];
        y2[p] = taps.y2[p];
        dryY1[p] = twins.y1[p];
        dryY2[p] = twins.y2[p];
    }
    const V gain = k.gain, feedback = k.feedback, scale = V {} + SmoothEngine::tapSumScale, toShaper = V {} + 0.8f;
    const int row[numTaps] { k.rowOf[0], k.rowOf[1], k.rowOf[2], k.rowOf[3] };
    for (int i = 0; i < n; ++i)
    {
        const V* frame = s.frames[i + 2];
        const V* before = s.frames[i];
        const V x[numTaps] { frame[row[0]], frame[row[1]], frame[row[2]], frame[row[3]] };
        const V x2[numTaps] { before[row[0]], before[row[1]], before[row[2]], before[row[3]] };
        const V dry[numTaps] { frame[numTaps], frame[numTaps], frame[numTaps], frame[numTaps] };
        const V dry2[numTaps] { before[numTaps], before[numTaps], before[numTaps], before[numTaps] };
        V band[numTaps], twin[numTaps];
        filterSample (taps, x, x2, y1, y2, band);
        filterSample (twins, dry, dry2, dryY1, dryY2, twin);

        // The sums in the order the engine adds them.
        V difference = gain * band[0] - twin[0];
        for (int p = 1; p < numTaps; ++p)
            difference = difference + (gain * band[p] - twin[p]);
        s.wetFrames[i] = ((band[0] + band[1]) + band[2]) + band[3];
        s.shaperIn[i] = toShaper * (scale * difference);
    }
    // The shapers, where no sample waits on the one before. The wet input of each sample feeds
    // back the band of the sample before. What is added is not fed back: the shaper's cheaper
    // form, with fused multiply-adds, is close enough there.
    V memory = k.memory;
    const V level = k.level;
    for (int i = 0; i < n; ++i)
    {
        const V shaped = wide::exactTanh (scale * s.wetFrames[i]);
        s.wetFrames[i] = alternate (in0[i], in1[i], odd) + feedback * memory;
        memory = shaped;
        float* sum = added + i * stride;
        wide::store (sum, wide::fusedMultiplyAdd (wide::tanh (s.shaperIn[i]), level, wide::load<V> (sum)));
    }
    k.memory = memory;
    for (int p = 0; p < numTaps; ++p)
    {
        taps.y1[p] = y1[p];
        taps.y2[p] = y2[p];
        twins.y1[p] = dryY1[p];
        twins.y2[p] = dryY2[p];
    }
    for (int r = 0; r < rows; ++r)
    {
        k.x2[r] = s.frames[n][k.rowOf[r]];
        k.x1[r] = s.frames[n + 1][k.rowOf[r]];
    }

    const int rounded = (n + 7) / 8 * 8;
    for (int i = n; i < rounded; ++i)
        s.wetFrames[i] = V {};
    transposeBlocks<lanes> (&s.wetFrames[0][0], lanes, s.wet[0], maxStretch, rounded, false);
}

/** Even lanes into the first channel, odd lanes into the second. */
template <typename V>
[[gnu::always_inline]] inline void addToOutput (const Scratch<V>& s, float* const* output, int channels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float even, odd;
        wide::sumEvenAndOdd (s.added[i], even, odd);
        output[0][i] += even;
        if (channels > 1)
            output[1][i] += odd;
    }
}

/** A group's stretch: its lines read into frames, its sections and shapers, its feedback
    written. */
template <typename V, typename W>
[[gnu::always_inline]] inline void runGroupStretch (Group<V>& k, Scratch<W>& s, const Block& b, int first, const float* const* in,
                                                    int n) noexcept
{
    GroupScratch<V>& t = s.template group<V>();
    const int bells = std::min (Group<V>::bells, b.members - first);
    for (int r = 0; r < rows; ++r)
    {
        t.frames[0][r] = k.x2[r];
        t.frames[1][r] = k.x1[r];
    }
    const int rounded = (n + 7) / 8 * 8;
    for (int l = 0; l < Group<V>::lanes; l += readLanes)
    {
        readLines (t, s.sharedDry, k, l, b.taps + first, b.lines + first, b.dry + first, bells, in, b.channels, n);
        for (int r = 0; r < rows; ++r)
            if (k.rowOf[r] == r && (r < numTaps || ! k.dryShared))
                transposeBlocks<readLanes> (t.read[0][r], rows * maxStretch, &t.frames[2][r][l], rows * Group<V>::lanes, rounded,
                                            true);
    }
    runGroup (k, t, s.sharedDry, &s.added[0][0], wide::lanesIn<W>, in[0], in[1], n);
    writeFeedback (t.wet[0], maxStretch, b.taps + first, b.lines + first, bells, b.channels, n);
}

/** The stretches of a block, group by group. */
template <typename V>
[[gnu::always_inline]] inline void runStretches (const Block& b) noexcept
{
    auto* groups = static_cast<Group<V>*> (b.groups);
    auto& s = *static_cast<Scratch<V>*> (b.scratch);
    const int channels = b.channels;
    for (int start = 0; start < b.numSamples;)
    {
        const int n = std::min (b.stretch, b.numSamples - start);
        const float* in[numChannels] { b.input[0] + start, b.input[channels - 1] + start };
        for (int i = 0; i < n; ++i)
            s.added[i] = V {};
        if (b.source >= 0)
        {
            for (int c = 0; c < channels; ++c)
                b.lines[b.source]->writeAndReadStretch (c, in[c], s.sharedDry[c], n);
            if (channels < numChannels)
                std::copy (s.sharedDry[0], s.sharedDry[0] + n, s.sharedDry[1]);
        }
        for (int g = 0; g < b.numGroups; ++g)
            runGroupStretch (groups[g], s, b, g * Group<V>::bells, in, n);
        // The few bells after the wide groups run in narrower vectors, in the first lanes.
        if constexpr (sizeof (V) > sizeof (Lanes8))
            if (b.tail != nullptr)
                runGroupStretch (*b.tail, s, b, b.numGroups * Group<V>::bells, in, n);
        float* out[numChannels] { b.output[0] + start, b.output[channels - 1] + start };
        addToOutput (s, out, channels, n);
        start += n;
    }
}

// The kernel of each width, built not to fuse any product the code does not fuse itself.
#define VESK_MOVED_BELL_KERNEL(V)                                                                                                \
    [[gnu::optimize ("fp-contract=off")]] void runStretchesOf##V (const Block& b) noexcept                                       \
    {                                                                                                                            \
        runStretches<V> (b);                                                                                                     \
    }

#pragma GCC push_options
#pragma GCC target("avx2,fma")
VESK_MOVED_BELL_KERNEL (Lanes8)
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f")
VESK_MOVED_BELL_KERNEL (Lanes16)
#pragma GCC pop_options
#undef VESK_MOVED_BELL_KERNEL

void runStretchesIn (const Lanes8*, const Block& b) noexcept
{
    runStretchesOfLanes8 (b);
}

void runStretchesIn (const Lanes16*, const Block& b) noexcept
{
    runStretchesOfLanes16 (b);
}

} // namespace

struct MovedBellBank::Workspace
{
    alignas (64) unsigned char groups[groupBytes];
    alignas (64) unsigned char scratch[largest<Scratch<Lanes8>, Scratch<Lanes16>>];
};

MovedBellBank::MovedBellBank() : work (std::make_unique<Workspace>())
{}
MovedBellBank::~MovedBellBank() = default;

bool MovedBellBank::join (SmoothEngine& engine, FracDelayLine& lineB, FracDelayLine& lineC) noexcept
{
    if (wide::widestLanesAllowed() == 0 || count == capacity || ! engine.holdsStillForBank (lineC, minimumStretch))
        return false;
    engines[count] = &engine;
    lines[count] = &lineC;
    linesB[count] = &lineB;
    ++count;
    return true;
}

void MovedBellBank::process (const float* const* input, float* const* output, int channels, int numSamples) noexcept
{
    if (count < fewestMembers)
    {
        for (int m = 0; m < count; ++m)
            engines[m]->process (input, output, channels, numSamples, *linesB[m], *lines[m]);
        count = 0;
        lastCount = 0;
        return;
    }
    if (wide::widestLanesAllowed() == 16)
        run<Lanes16> (input, output, channels, numSamples);
    else
        run<Lanes8> (input, output, channels, numSamples);
}

template <typename V>
void MovedBellBank::run (const float* const* input, float* const* output, int channels, int numSamples) noexcept
{
    const int members = count;
    count = 0;
    channels = std::min (channels, numChannels);
    using Quad = GlideBandpassQuad;

    // Groups of the kernel's width; the few bells after the last whole one in a narrower group.
    using Wide = Group<V>;
    using Narrow = Group<Lanes8>;
    const int rest = members % Wide::bells;
    const bool narrowTail = Wide::bells > Narrow::bells && rest > 0 && rest <= Narrow::bells;
    const int numGroups = members / Wide::bells + (rest > 0 && ! narrowTail ? 1 : 0), tailFirst = numGroups * Wide::bells;
    auto* groups = reinterpret_cast<Wide*> (work->groups);
    auto* tail = narrowTail ? reinterpret_cast<Narrow*> (groups + numGroups) : nullptr;
    const auto onLane = [&] (int m, int c, auto&& use)
    {
        if (m < tailFirst)
            use (groups[m / Wide::bells], numChannels * (m % Wide::bells) + c);
        else
            use (*tail, numChannels * (m - tailFirst) + c);
    };

    bool sameGroups = members == lastCount && channels == lastChannels && Wide::lanes == lastLanes;
    for (int m = 0; m < members && sameGroups; ++m)
        sameGroups = engines[m] == lastMembers[m] && engines[m]->stateChanges == lastChanges[m];
    if (! sameGroups)
        std::memset (static_cast<void*> (groups), 0,
                     sizeof (Wide) * (size_t) numGroups + (tail != nullptr ? sizeof (Narrow) : 0));

    int stretch = maxStretch;
    MultiTapDelay* taps[capacity];
    for (int m = 0; m < members; ++m)
    {
        SmoothEngine& e = *engines[m];
        // Lines that borrowed while their bell rested take back what this block reads first.
        e.repayHistory (*lines[m], numSamples);
        taps[m] = &e.taps;
        stretch = std::min (stretch, (int) e.taps.getMinimumDelay());
        for (int c = 0; c < channels; ++c)
            onLane (m, c,
                    [&] (auto& k, int l)
                    {
                // The feedback may change from block to block without anything else.
                k.gain[l] = e.smoothedGain + 1.0f;
                k.feedback[l] = e.feedback;
                k.level[l] = 1.25f * e.transitionGain;
                if (sameGroups)
                    return;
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
                k.memory[l] = e.feedbackMemory[c];
            });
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

    const auto setUpGroup = [&] (auto& k, int first, int bells)
    {
        for (int r = 0; r < rows; ++r)
            k.rowOf[r] = r;
        for (const int p : { 2, 3 })
        {
            const int q = numTaps - 1 - p;
            bool same = true;
            for (int m = first; m < first + bells; ++m)
                same = same && engines[m]->taps.getCurrentDelay (p) == engines[m]->taps.getCurrentDelay (q);
            for (int l = 0; l < k.lanes; ++l)
                same = same && k.x1[p][l] == k.x1[q][l] && k.x2[p][l] == k.x2[q][l];
            if (same)
                k.rowOf[p] = q;
        }
        k.dryShared = true;
        for (int m = first; m < first + bells; ++m)
            k.dryShared = k.dryShared && dry[m] != Dry::ownLine;
    };
    for (int g = 0; g < numGroups; ++g)
        setUpGroup (groups[g], g * Wide::bells, std::min (Wide::bells, members - g * Wide::bells));
    if (tail != nullptr)
        setUpGroup (*tail, tailFirst, members - tailFirst);

    runStretchesIn (static_cast<const V*> (nullptr), { groups, tail, work->scratch, numGroups, members, taps, lines, dry, source,
                                                       stretch, input, output, channels, numSamples });

    for (int m = 0; m < members; ++m)
    {
        SmoothEngine& e = *engines[m];
        for (int c = 0; c < channels; ++c)
            onLane (m, c,
                    [&] (const auto& k, int l)
                    {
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
            });
        e.countWrittenTaps (numSamples);
        constexpr int cap = 1 << 30;
        e.bankedSamples = std::min (e.bankedSamples, cap - numSamples) + numSamples;
        lastMembers[m] = &e;
        lastChanges[m] = e.stateChanges;
    }
    lastCount = members;
    lastChannels = channels;
    lastLanes = Wide::lanes;
}
#else
struct MovedBellBank::Workspace
{};

MovedBellBank::MovedBellBank() = default;
MovedBellBank::~MovedBellBank() = default;

bool MovedBellBank::join (SmoothEngine&, FracDelayLine&, FracDelayLine&) noexcept
{
    return false; // every bell processes itself
}

void MovedBellBank::process (const float* const*, float* const*, int, int) noexcept
{
    count = 0;
}
#endif
} // namespace vesk
