// A host starts an export in many ways: from the start of the range, after a pre-roll of silence
// or one that repeats the start position, preparing again just before its first offline block or
// not. However it starts, the same session must export the same samples once the bands have
// settled, and an automated change must land on the same sample. Everything here goes through the
// built module as a host drives it.
#include "host/HostFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vesk::host
{
namespace
{
constexpr double rate = 48000.0;
constexpr int exportLength = 3 * (int) rate;
// The host automates band 2's gain in the block that holds this sample: every block size here
// delivers it after the control tick at 98208 and by the one at 99792.
constexpr juce::int64 changeSample = 99000;
constexpr juce::int64 noChange = std::numeric_limits<juce::int64>::max();
// A fresh instance sees its bands move into place and renders the FIR band on the smooth engine for
// 300 ms before handing it back to its kernel; host blocks of 4096 samples stretch that to 0.53 s.
constexpr auto settled = (size_t) (0.6 * rate);

/** The session's input at a timeline sample: noise that is the same wherever an export starts. */
float inputAt (juce::int64 timelineSample, int channel)
{
    auto x = (std::uint64_t) timelineSample * 2862933555777941757ull + (std::uint64_t) channel * 3037000493ull + 1ull;
    x ^= x >> 29;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 32;
    return 0.25f * ((float) (x & 0xffffff) / (float) 0x800000 - 1.0f);
}

/** How the host starts the export. */
struct Start
{
    const char* name;
    int preRollSamples = 0; // silence before timeline 0
    bool preRollRepeatsPosition = false; // every pre-roll block says it is at timeline 0
    bool prepareBeforeFirstBlock = false; // prepares again just before its first offline block
};

const Start starts[] = {
    { "from timeline 0" },
    { "preparing again before its first block", 0, false, true },
    { "after a pre-roll of 0.5 s of silence", (int) (0.5 * rate) },
    { "after a pre-roll of 0.5 s that repeats timeline 0", (int) (0.5 * rate), true },
    { "preparing again before a pre-roll of 0.5 s", (int) (0.5 * rate), false, true },
    { "after a latency pre-roll of 480 samples", 480 },
};

void PrintTo (const Start& start, std::ostream* os)
{
    *os << start.name;
}

/** The session: band 1 on the FIR engine (while LFO 1 moves anything, its kernel is designed
    again at every tick); band 2 a Bell moved 3 ms late on the smooth engine, whose gain the host
    automates; band 3 a Bell with LFO 1 on its gain. */
juce::MemoryBlock sessionState()
{
    auto plugin = HostedPlugin::instantiate();
    if (plugin == nullptr)
        return {};
    const auto text = [&] (const juce::String& name, const char* value)
    { setParam (*plugin, name, findParam (*plugin, name)->getValueForText (value)); };
    for (int b = 1; b <= 3; ++b)
        setParam (*plugin, "Band " + juce::String (b) + " used", 1.0f);
    setParam (*plugin, "Band 1 smooth vesk", 0.0f);
    text ("Band 1 freq", "1 kHz");
    text ("Band 1 gain", "6 dB");
    text ("Band 2 freq", "300 Hz");
    text ("Band 2 gain", "-4 dB");
    text ("Band 2 time", "3 ms");
    text ("Band 3 freq", "3 kHz");
    text ("Band 3 gain", "3 dB");
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return withAssignment (state, 0, "b2_gain", 0.2, { { "wave0", 0.0 }, { "rate0", 1.0 } });
}

/** The export from timeline 0 on (channel 0), started as `start` says, with band 2's gain
    automated to +12 dB in the block that holds `change`. */
std::vector<float> exportSession (const juce::MemoryBlock& state, const Start& start, int block, juce::int64 change)
{
    auto plugin = HostedPlugin::instantiate (rate, block);
    if (plugin == nullptr)
        return {};
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->setNonRealtime (true);
    HostedPlugin::prepare (*plugin, rate, block);
    const float plus12 = findParam (*plugin, "Band 2 gain")->getValueForText ("12 dB");

    TestPlayHead transport;
    transport.playing = true;
    plugin->setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) exportLength);
    for (juce::int64 t = -start.preRollSamples; t < exportLength;)
    {
        const bool preRoll = t < 0;
        const int n = (int) std::min<juce::int64> (block, preRoll ? -t : exportLength - t);
        if (t == -start.preRollSamples && start.prepareBeforeFirstBlock)
            HostedPlugin::prepare (*plugin, rate, block);
        if (change >= t && change < t + n)
            setParam (*plugin, "Band 2 gain", plus12);
        transport.samplePosition = preRoll && start.preRollRepeatsPosition ? 0 : t;
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, preRoll ? 0.0f : inputAt (t + i, c));
        plugin->processBlock (buffer, midi);
        if (! preRoll)
            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (0, i));
        t += n;
        // The host's message thread goes on during an export: the module's timer fires meanwhile.
        if ((t / block) % 8 == 0)
            HostedPlugin::pumpMessages (1);
    }
    plugin->setPlayHead (nullptr);
    return out;
}

/** The first sample from `from` on where two exports differ, or -1 where they never do. */
juce::int64 firstDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (juce::int64) i;
    return a.size() == b.size() ? -1 : (juce::int64) std::min (a.size(), b.size());
}
} // namespace

class ExportDeterminism : public ::testing::TestWithParam<int>
{};

// At each host block size, every way of starting gives the reference export's samples from once
// the bands have settled, and the automated change is first heard on the same sample.
TEST_P (ExportDeterminism, EveryWayOfStartingExportsTheSameSamples)
{
    const int block = GetParam();
    const auto state = sessionState();
    ASSERT_GT (state.getSize(), 0u);

    const auto reference = exportSession (state, starts[0], block, changeSample);
    ASSERT_EQ (reference.size(), (size_t) exportLength);
    const auto landing = firstDifference (reference, exportSession (state, starts[0], block, noChange));
    ASSERT_GT (landing, changeSample) << "the automated change is heard";

    for (const auto& start : starts)
    {
        SCOPED_TRACE (juce::String (start.name) + ", blocks of " + juce::String (block));
        const auto changed = exportSession (state, start, block, changeSample);
        EXPECT_EQ (firstDifference (reference, changed, settled), -1);
        EXPECT_EQ (firstDifference (changed, exportSession (state, start, block, noChange)), landing)
            << "the automated change lands on another sample";
    }
}

INSTANTIATE_TEST_SUITE_P (HostBlockSizes, ExportDeterminism, ::testing::Values (512, 1000, 4096));
} // namespace vesk::host
