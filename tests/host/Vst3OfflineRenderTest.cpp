// A host's export renders offline, many times faster than real time. Automation and modulation
// must land in the export where they land in playback, and two exports of one session must be
// identical. Everything here goes through the built module as a host drives it.
#include "host/HostFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace vesk::host
{
namespace
{
constexpr double rate = 48000.0;
constexpr int latency = 480; // 10 ms: band 1's time range here is 5 ms
constexpr int window = 48; // one cycle of the 1 kHz test tone

struct Renderer
{
    juce::AudioPluginInstance& plugin;
    TestPlayHead playHead;
    juce::int64 sample = 0; // the tone's phase runs on across calls

    explicit Renderer (juce::AudioPluginInstance& p, bool transportPlaying = false) : plugin (p)
    {
        playHead.playing = transportPlaying;
        plugin.setPlayHead (&playHead);
    }
    ~Renderer() { plugin.setPlayHead (nullptr); }

    /** A 1 kHz sine at -12 dBFS through the instance in blocks; beforeBlock gets the index of the
        block's first sample within this call. In real time the message loop runs for as long as
        each block lasts, so the module's timer ticks as it would under a live host. */
    std::vector<float> run (int samples, int block, bool realTime = false, const std::function<void (int)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        out.reserve ((size_t) samples);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        for (int done = 0; done < samples;)
        {
            const int n = std::min (block, samples - done);
            if (beforeBlock)
                beforeBlock (done);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (
                        c, i,
                        0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (sample + i) / rate));
            playHead.samplePosition = sample;
            plugin.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (0, i);
                if (! std::isfinite (y))
                {
                    ADD_FAILURE() << "non-finite output at sample " << done + i;
                    return out;
                }
                out.push_back (y);
            }
            sample += n;
            done += n;
            if (realTime)
            {
                const double due = started + (double) done * 1000.0 / rate;
                do
                    HostedPlugin::pumpMessages (1);
                while (juce::Time::getMillisecondCounterHiRes() < due);
            }
        }
        return out;
    }
};

/** The level of each 1 kHz cycle of the output, as an amplitude. */
std::vector<double> cycleLevels (const std::vector<float>& out)
{
    std::vector<double> levels;
    for (size_t start = 0; start + window <= out.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += (double) out[i] * out[i];
        levels.push_back (std::sqrt (2.0 * sum / window));
    }
    return levels;
}

double meanOf (const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += x[i];
    return sum / (double) (to - from);
}

struct Landing
{
    double moveDb = 0.0; // the level before the change to the level at the end
    double afterMs = 1e9; // audio time from the change until 90 % of the move is heard
};

/** Where a level change made at changeSample (input time) is heard in the output. */
Landing measureLanding (const std::vector<float>& out, int changeSample)
{
    const auto levels = cycleLevels (out);
    const size_t changeWindow = (size_t) ((changeSample + latency) / window);
    const double before = meanOf (levels, changeWindow - 200, changeWindow);
    const double after = meanOf (levels, levels.size() - 200, levels.size());
    Landing landing;
    landing.moveDb = 20.0 * std::log10 (after / before);
    const double target = before + 0.9 * (after - before);
    for (size_t w = changeWindow; w < levels.size(); ++w)
        if ((after > before && levels[w] >= target) || (after < before && levels[w] <= target))
        {
            landing.afterMs = (double) ((int) ((w + 1) * window) - latency - changeSample) * 1000.0 / rate;
            break;
        }
    return landing;
}

float normalisedFor (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    auto* p = findParam (plugin, name);
    return p != nullptr ? p->getValueForText (text) : 0.0f;
}

struct Engine
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings; // "Band 1 ..." parameter, normalised value
    // A band on the FIR engine changes through a kernel crossfade: the new kernel waits for its
    // slot's history and a short start delay, then fades in over 45 ms, in playback as in an export.
    double landsWithinMs = 45.0;
};

void PrintTo (const Engine& engine, std::ostream* os)
{
    *os << engine.name;
}

const Engine engines[] = {
    { "smooth", {} },
    { "FIR", { { "Band 1 smooth vesk", 0.0f } }, 160.0 },
    { "parallel", { { "Band 1 parallel vesk", 1.0f } } },
    { "Shep", { { "Band 1 vesk mode", 0.5f } } },
};

std::unique_ptr<juce::AudioPluginInstance> offlineInstance (const Engine& engine, int block)
{
    auto plugin = HostedPlugin::instantiate (rate, block);
    if (plugin == nullptr)
        return plugin;
    setParam (*plugin, "Band 1 used", 1.0f);
    setParam (*plugin, "Band 1 vesk range", 0.0f);
    for (const auto& [name, value] : engine.settings)
        setParam (*plugin, name, value);
    plugin->setNonRealtime (true);
    EXPECT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, rate, block, latency));
    return plugin;
}

/** The level swing and the rate of an LFO heard in the output, past its first 0.3 s. */
struct Wobble
{
    double swingDb = 0.0;
    double rateHz = 0.0;
};

Wobble measureWobble (const std::vector<float>& out)
{
    const auto levels = cycleLevels (out);
    std::vector<double> db;
    for (size_t w = (size_t) (0.3 * rate / window); w < levels.size(); ++w)
        db.push_back (20.0 * std::log10 (std::max (levels[w], 1e-9)));
    const auto [lo, hi] = std::minmax_element (db.begin(), db.end());
    Wobble wobble;
    wobble.swingDb = *hi - *lo;
    // Upward crossings of the middle level, with a little hysteresis against the tick's steps.
    const double mid = 0.5 * (*hi + *lo), band = 0.1 * wobble.swingDb;
    std::vector<size_t> ups;
    bool below = db.front() < mid;
    for (size_t i = 0; i < db.size(); ++i)
    {
        if (below && db[i] > mid + band)
        {
            ups.push_back (i);
            below = false;
        }
        else if (! below && db[i] < mid - band)
            below = true;
    }
    if (ups.size() >= 2)
        wobble.rateHz = (double) (ups.size() - 1) / ((double) (ups.back() - ups.front()) * window / rate);
    return wobble;
}

/** A state with LFO 1 (sine, 1 Hz) on band 1's gain at depth 0.2, band 1 used at 1 kHz. */
juce::MemoryBlock lfoOnGainState()
{
    auto plugin = HostedPlugin::instantiate();
    setParam (*plugin, "Band 1 used", 1.0f);
    setParam (*plugin, "Band 1 vesk range", 0.0f);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto modulated = withAssignment (state, 0, "b0_gain", 0.2, { { "wave0", 0.0 }, { "rate0", 1.0 } });
    EXPECT_GT (modulated.getSize(), 0u);
    return modulated;
}
} // namespace

class OfflineAutomation : public ::testing::TestWithParam<std::tuple<Engine, int>>
{};

// Band 1's gain automated from 0 to +12 dB at 1 s, as a host's automation lane sends it between
// two process calls, lands in an export as quickly as in playback whatever the engine and block.
TEST_P (OfflineAutomation, GainChangeLandsAsInPlayback)
{
    const auto& [engine, block] = GetParam();
    auto plugin = offlineInstance (engine, block);
    ASSERT_NE (plugin, nullptr);
    const float plus12 = normalisedFor (*plugin, "Band 1 gain", "12 dB");
    const int change = (int) rate;

    Renderer renderer (*plugin);
    // The host's message thread keeps running during an export; the timer must leave it alone.
    const auto out = renderer.run (2 * (int) rate, block, false,
                                   [&] (int at)
                                   {
        if (at / block % 16 == 0)
            HostedPlugin::pumpMessages (1);
        if (at <= change && change < at + block)
            setParam (*plugin, "Band 1 gain", plus12);
    });
    // The change goes in before the block that holds its time, so it is due at that block's start.
    const auto landing = measureLanding (out, change / block * block);
    EXPECT_GT (landing.moveDb, 3.0) << engine.name << ", blocks of " << block;
    EXPECT_LE (landing.afterMs, engine.landsWithinMs)
        << engine.name << ", blocks of " << block << ": moved " << landing.moveDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (EnginesAndBlocks, OfflineAutomation,
                          ::testing::Combine (::testing::ValuesIn (engines), ::testing::Values (64, 512, 2048)),
                          [] (const auto& info) {
    return std::string (std::get<0> (info.param).name) + "_" + std::to_string (std::get<1> (info.param));
});

// LFO 1 on band 1's gain: an export wobbles at the LFO's rate and as far as playback does, with the
// transport playing (phase from the host position) and stopped (phase from the audio rendered).
TEST (OfflineModulation, LfoOnAGainCyclesAtItsRateAndSwingsAsInPlayback)
{
    const auto state = lfoOnGainState();
    const auto render = [&] (bool offline, bool playing)
    {
        auto plugin = HostedPlugin::instantiate (rate, 512);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->setNonRealtime (offline);
        EXPECT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, rate, 512, latency));
        Renderer renderer (*plugin, playing);
        return measureWobble (renderer.run (4 * (int) rate, 512, ! offline));
    };

    const auto live = render (false, false);
    ASSERT_GT (live.swingDb, 6.0) << "the LFO is heard in playback";
    for (const bool playing : { true, false })
    {
        const auto exported = render (true, playing);
        EXPECT_NEAR (exported.rateHz, 1.0, 0.05) << (playing ? "transport playing" : "transport stopped");
        EXPECT_NEAR (exported.swingDb, live.swingDb, 1.0) << (playing ? "transport playing" : "transport stopped");
    }
}

// The same session exported twice gives the same samples: automation, an LFO, a FIR band whose
// kernel is redesigned as the LFO moves it, and a band moved in time on the smooth engine.
TEST (OfflineModulation, TwoExportsAreBitIdentical)
{
    const auto state = lfoOnGainState();
    const auto exportOnce = [&]
    {
        auto plugin = HostedPlugin::instantiate (rate, 512);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        setParam (*plugin, "Band 1 smooth vesk", 0.0f);
        setParam (*plugin, "Band 2 used", 1.0f);
        setParam (*plugin, "Band 2 freq", 0.3f);
        setParam (*plugin, "Band 2 gain", 0.7f);
        setParam (*plugin, "Band 2 time", 0.505f);
        plugin->setNonRealtime (true);
        HostedPlugin::prepare (*plugin, rate, 512);
        Renderer renderer (*plugin, true);
        const float plus12 = normalisedFor (*plugin, "Band 3 gain", "12 dB");
        setParam (*plugin, "Band 3 used", 1.0f);
        return renderer.run (2 * (int) rate, 512, false,
                             [&] (int at)
                             {
            if (at == 48128)
                setParam (*plugin, "Band 3 gain", plus12);
            if (at % 8192 == 0)
                HostedPlugin::pumpMessages (1);
        });
    };
    const auto first = exportOnce();
    const auto second = exportOnce();
    ASSERT_EQ (first.size(), second.size());
    EXPECT_EQ (std::memcmp (first.data(), second.data(), first.size() * sizeof (float)), 0);
}

// A host switches to offline around an export and back, with or without preparing again: the
// audio stays finite and automation lands in each stretch.
TEST (OfflineModulation, SwitchingRealTimeOfflineRealTimeKeepsAutomationLanding)
{
    for (const bool prepareOnSwitch : { false, true })
    {
        SCOPED_TRACE (prepareOnSwitch ? "prepared at each switch" : "switched without preparing");
        auto plugin = HostedPlugin::instantiate (rate, 512);
        ASSERT_NE (plugin, nullptr);
        setParam (*plugin, "Band 1 used", 1.0f);
        setParam (*plugin, "Band 1 vesk range", 0.0f);
        ASSERT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, rate, 512, latency));
        const float plus12 = normalisedFor (*plugin, "Band 1 gain", "12 dB");
        const float zeroDb = normalisedFor (*plugin, "Band 1 gain", "0 dB");
        Renderer renderer (*plugin);
        const auto switchTo = [&] (bool offline)
        {
            plugin->setNonRealtime (offline);
            if (prepareOnSwitch)
                HostedPlugin::prepare (*plugin, rate, 512);
        };

        renderer.run (24576, 512, true);
        switchTo (true);
        const int change = 24576;
        const auto exported = renderer.run (3 * change, 512, false,
                                            [&] (int at)
                                            {
            if (at == change)
                setParam (*plugin, "Band 1 gain", plus12);
        });
        const auto offline = measureLanding (exported, change);
        EXPECT_GT (offline.moveDb, 6.0);
        EXPECT_LE (offline.afterMs, 45.0);

        switchTo (false);
        const auto live = renderer.run (3 * change, 512, true,
                                        [&] (int at)
                                        {
            if (at == change)
                setParam (*plugin, "Band 1 gain", zeroDb);
        });
        const auto back = measureLanding (live, change);
        EXPECT_LT (back.moveDb, -6.0);
        // In real time the change waits for the timer, which a loaded machine may hold up.
        EXPECT_LE (back.afterMs, 400.0);
    }
}
} // namespace vesk::host

namespace vesk::host
{
// Once the bands have settled, an export of a session sounds exactly as its playback does: a band
// on the FIR engine, a Bell moved 3 ms late on the smooth engine and one on the parallel engine,
// four plain Bells (which run together at rest) and two more Bells moved late (which run together
// moved), rendered live (the module's timer ticking between blocks) and offline by two fresh
// instances.
TEST (OfflineModulation, AnExportSoundsAsPlaybackOnceTheBandsHaveSettled)
{
    const auto render = [] (bool offline)
    {
        auto plugin = HostedPlugin::instantiate (rate, 512);
        setParam (*plugin, "Band 1 used", 1.0f);
        setParam (*plugin, "Band 1 vesk range", 0.0f);
        setParam (*plugin, "Band 1 smooth vesk", 0.0f);
        setParam (*plugin, "Band 1 gain", normalisedFor (*plugin, "Band 1 gain", "6 dB"));
        setParam (*plugin, "Band 2 used", 1.0f);
        setParam (*plugin, "Band 2 vesk range", 0.0f);
        setParam (*plugin, "Band 2 freq", normalisedFor (*plugin, "Band 2 freq", "800 Hz"));
        setParam (*plugin, "Band 2 gain", normalisedFor (*plugin, "Band 2 gain", "-4 dB"));
        setParam (*plugin, "Band 2 time", normalisedFor (*plugin, "Band 2 time", "3 ms"));
        setParam (*plugin, "Band 3 used", 1.0f);
        setParam (*plugin, "Band 3 vesk range", 0.0f);
        setParam (*plugin, "Band 3 parallel vesk", 1.0f);
        setParam (*plugin, "Band 3 freq", normalisedFor (*plugin, "Band 3 freq", "1.2 kHz"));
        const char* const freqs[] { "100 Hz", "300 Hz", "2 kHz", "5 kHz", "150 Hz", "3 kHz" };
        for (int b = 4; b <= 9; ++b)
        {
            const juce::String band = "Band " + juce::String (b) + " ";
            setParam (*plugin, band + "used", 1.0f);
            setParam (*plugin, band + "vesk range", 0.0f);
            setParam (*plugin, band + "freq", normalisedFor (*plugin, band + "freq", freqs[b - 4]));
            setParam (*plugin, band + "gain", normalisedFor (*plugin, band + "gain", b % 2 == 0 ? "3 dB" : "-3 dB"));
            if (b >= 8)
                setParam (*plugin, band + "time", normalisedFor (*plugin, band + "time", b == 8 ? "2 ms" : "4 ms"));
        }
        plugin->setNonRealtime (offline);
        EXPECT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, rate, 512, latency));
        Renderer renderer (*plugin);
        return renderer.run (2 * (int) rate, 512, ! offline);
    };
    const auto live = render (false);
    const auto exported = render (true);
    ASSERT_EQ (live.size(), exported.size());
    double error = 0.0, signal = 0.0;
    for (size_t i = live.size() / 2; i < live.size(); ++i)
    {
        error += (double) (live[i] - exported[i]) * (live[i] - exported[i]);
        signal += (double) live[i] * live[i];
    }
    EXPECT_GT (signal, 0.0);
    EXPECT_LT (10.0 * std::log10 (error / signal + 1e-30), -100.0) << "the export differs from playback";
}
} // namespace vesk::host
