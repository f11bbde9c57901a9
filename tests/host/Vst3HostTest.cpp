/*
 * Drives the built module through a JUCE VST3 host and checks what that host sees: its description
 * and instance identity, the one program named in its unit info, the parameter list with the
 * module's own bypass, parameter texts, accepted bus layouts, and audio against the reported
 * latency across rates and block sizes. Every audio test goes through runNoise, which feeds seeded
 * noise in cycled block sizes and checks each output sample. The audio tests prepare the instance
 * with prepareAndAwaitLatency before any runNoise call.
 */
#include "host/HostFixture.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <vector>

namespace vesk::host
{
namespace
{
using Set = juce::AudioChannelSet;

/** Runs noise through the instance in the given block sizes (cycled) and checks every output
    sample is finite and bounded; returns channel 0 of the output. */
std::vector<float> runNoise (juce::AudioPluginInstance& plugin, int totalSamples, const std::vector<int>& blockSizes,
                             std::vector<float>* inputOut = nullptr)
{
    // The buffer is processed in place, so it needs room for whichever side has more channels.
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    int maxBlock = 0;
    for (int b : blockSizes)
        maxBlock = std::max (maxBlock, b);
    // The buffer is sized once for the largest block; setSize below passes avoidReallocating, so
    // smaller blocks reuse this storage.
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on every run, and the same value goes to every channel,
    // so `in` records channel 0's input exactly.
    juce::Random random (42);
    std::vector<float> out, in;
    size_t which = 0;
    for (int done = 0; done < totalSamples;)
    {
        // Block sizes are cycled and the last block is clipped to what is left. For example, at
        // 22050 Hz with 2205 samples and the plan {3, 512, 1, 77, 2027, ...}, the first four
        // blocks take 593 samples and the fifth is cut to 1612.
        const int n = std::min (blockSizes[which++ % blockSizes.size()], totalSamples - done);
        buffer.setSize (channels, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
            in.push_back (x);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, x);
        }
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < plugin.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (c, i);
                // The bound of 8 is 16 times the input's 0.5 peak.
                EXPECT_TRUE (std::isfinite (y) && std::abs (y) < 8.0f);
                // The helper stops at the first non-finite sample and returns a short vector,
                // which makes the callers' size checks fail. In that case inputOut is left
                // untouched.
                if (! std::isfinite (y))
                    return out;
            }
        for (int i = 0; i < n; ++i)
            out.push_back (buffer.getSample (0, i));
        done += n;
    }
    // inputOut is filled only after a full run, so it matches `out` sample for sample.
    if (inputOut != nullptr)
        *inputOut = in;
    return out;
}
} // namespace

TEST (Vst3Host, IdentityAsTheHostSeesIt)
{
    const auto desc = HostedPlugin::describe();
    EXPECT_EQ (desc.name, "Vesk EQ");
    EXPECT_EQ (desc.manufacturerName, "Zerib Sound");
    EXPECT_EQ (desc.version, "1.0.0");
    EXPECT_EQ (desc.category, "Fx|EQ");
    EXPECT_EQ (desc.pluginFormatName, "VST3");
    EXPECT_FALSE (desc.isInstrument);
    EXPECT_EQ (desc.numInputChannels, 2);
    EXPECT_EQ (desc.numOutputChannels, 2);

    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Vesk EQ");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

// A host reads program names from the module's unit info, and its program scan refuses a program
// without a name.
TEST (Vst3Host, ProgramListNamesItsOneProgram)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);

    struct UnitInfoReader : juce::ExtensionsVisitor
    {
        juce::StringArray names;
        int lists = 0;

        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
            // queryInterface adds a reference when it succeeds, and release below drops it.
            client.getIComponentPtr()->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &unitInfo);
            if (unitInfo == nullptr)
                return;
            lists = unitInfo->getProgramListCount();
            Steinberg::Vst::ProgramListInfo list {};
            // Only the first program list is read; its id is what getProgramName expects.
            if (lists > 0 && unitInfo->getProgramListInfo (0, list) == Steinberg::kResultOk)
                for (Steinberg::int32 i = 0; i < list.programCount; ++i)
                {
                    Steinberg::Vst::String128 name {};
                    if (unitInfo->getProgramName (list.id, i, name) == Steinberg::kResultOk)
                        names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
                }
            unitInfo->release();
        }
    } reader;
    plugin->getExtensions (reader);
    EXPECT_EQ (reader.lists, 1);
    EXPECT_EQ (reader.names.joinIntoString ("|"), "Default");
}

TEST (Vst3Host, ExposesExactlyTheParametersWithOurBypass)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // With 395 parameters, a bypass added by the wrapper would make 396. getBypassParameter must
    // then return the module's own "Bypass".
    ASSERT_EQ (params.size(), 395) << "the wrapper must not add a bypass of its own";

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (params[0]->getName (100), "Band 1 used");
    EXPECT_EQ (params[17]->getName (100), "Band 1 vesk feedback");
    EXPECT_EQ (params[394]->getName (100), "Serial bands");
}

// What a host's generic editor and automation lanes show, and what typing there sets.
TEST (Vst3Host, ValuesReadInOurTextsAndTypedTextsReadBack)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 395);
    // Each band takes 19 parameters, so band 2's parameters sit at 19 plus the offset: its time at
    // 24 and its vesk mode at 33.
    constexpr int band1 = 19, time = 5, veskMode = 14;

    EXPECT_EQ (params[2]->getText (params[2]->getDefaultValue(), 128), "1.00 kHz") << "a band's default frequency";
    EXPECT_EQ (params[4]->getText (params[4]->getDefaultValue(), 128), "1.00") << "a band's default Q";

    // Band 2 in FFT mode: its vesk amount reads in percent.
    params[band1 + veskMode]->setValueNotifyingHost (params[band1 + veskMode]->getValueForText ("FFT"));
    // The time parameter's text follows the mode only once the switch has reached it, so the test
    // polls for the percent sign instead of reading once.
    EXPECT_TRUE (HostedPlugin::waitUntil ([&] { return params[band1 + time]->getText (0.45f, 128).endsWith ("%"); }));

    struct Row
    {
        int index;
        const char* typed;
        const char* shown;
    };
    const Row rows[] = {
        { 0, "on", "On" },
        { 2, "1k", "1.00 kHz" },
        { 2, "1 kHz", "1.00 kHz" },
        { 2, "440", "440 Hz" },
        { 3, "-3 dB", "-3.0 dB" },
        { 4, "0.707", "0.71" },
        { time, "+12.5 ms", "+12.50 ms" },
        { 6, "Notch", "Notch" },
        { 17, "80 %", "80 %" },
        { band1 + time, "45 %", "45 %" },
        { band1 + veskMode, "Shep", "Shep" },
        { 389, "50", "50 %" },
        { 394, "on", "On" },
    };
    for (const auto& r : rows)
    {
        auto* p = params[r.index];
        // Each row goes typed text, then value, then shown text, and then checks that the shown
        // text reads back to itself. For example, "0.707" shows "0.71", and "0.71" must show
        // "0.71" again.
        const float value = p->getValueForText (r.typed);
        const auto text = p->getText (value, 128);
        EXPECT_EQ (text, r.shown) << p->getName (100) << " typed " << r.typed;
        EXPECT_EQ (p->getText (p->getValueForText (text), 128), text) << p->getName (100) << " shown " << text;
    }
}

TEST (Vst3Host, AcceptsAndRefusesBusLayouts)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);
    // Input bus 0 is the main bus and bus 1 the sidechain. Each case puts the main set on both
    // input and output, and the sidechain on input only.
    ASSERT_EQ (plugin->getBusCount (true), 2);

    struct Case
    {
        const char* what;
        Set main, side;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::disabled(), true },
        { "mono", Set::mono(), Set::disabled(), true },
        { "stereo with stereo sidechain", Set::stereo(), Set::stereo(), true },
        { "stereo with mono sidechain", Set::stereo(), Set::mono(), true },
        { "mono with stereo sidechain", Set::mono(), Set::stereo(), true },
        { "5.1", Set::create5point1(), Set::disabled(), false },
        { "stereo with LCR sidechain", Set::stereo(), Set::createLCR(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.main);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    juce::AudioProcessor::BusesLayout mixed;
    mixed.inputBuses.add (Set::mono());
    mixed.inputBuses.add (Set::disabled());
    mixed.outputBuses.add (Set::stereo());
    // The main input and output must have the same layout, even when each would be accepted alone.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mixed)) << "mono in, stereo out";
}

TEST (Vst3Host, LatencyAndAlignedAudio)
{
    auto plugin = HostedPlugin::instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    // At 48 kHz, 480 samples is 10 ms, the same 0.01 × rate rule used below.
    EXPECT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, 48000.0, 512, 480)) << plugin->getLatencySamples();

    std::vector<float> in;
    const auto out = runNoise (*plugin, 8192, { 512 }, &in);
    ASSERT_EQ (out.size(), in.size());
    float err = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
        err = std::max (err, std::abs (out[i] - (i >= 480 ? in[i - 480] : 0.0f)));
    EXPECT_EQ (err, 0.0f) << "default state is the input delayed by exactly the reported latency";
    plugin->releaseResources();
}

TEST (Vst3Host, CleanAudioAcrossRatesAndBlockSizes)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);
    const std::vector<std::vector<int>> blockPlans = {
        { 1 }, { 17 }, { 64 }, { 512 }, { 2027 }, { 3, 512, 1, 77, 2027, 256, 9 }
    };
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (const auto& plan : blockPlans)
        {
            int maxBlock = 0;
            for (int b : plan)
                maxBlock = std::max (maxBlock, b);
            // For example, 22050 Hz gives 220.5, which lround makes 221; 44100 Hz gives 441 and
            // 192000 Hz gives 1920.
            const int latency = (int) std::lround (0.01 * rate);
            // One instance is prepared again for every rate and plan, with the plan's largest
            // block as its maximum, since runNoise never exceeds that.
            EXPECT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, rate, maxBlock, latency))
                << rate << " Hz: " << plugin->getLatencySamples() << " instead of " << latency;
            // Each plan renders 0.1 s of audio; at 44.1 kHz that is 4410 samples, which the plan
            // {1} delivers as 4410 process calls.
            const auto out = runNoise (*plugin, (int) (rate * 0.1), plan);
            // The size check catches runNoise stopping early on a non-finite sample.
            ASSERT_EQ (out.size(), (size_t) (int) (rate * 0.1)) << rate << " Hz, first block " << plan[0];
        }
    }
    plugin->releaseResources();
}
} // namespace vesk::host
