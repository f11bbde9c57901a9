// The module's process call, as a host makes it, must not call any allocator: not in our code and
// not in FFTW. The one exception is JUCE 7.0.5's own VST3 wrapper, which copies each input bus's
// channel map (a small vector) on every call; it is allowed by its stack, and nothing else is.
#include "host/HostFixture.h"
#include "support/AllocationGuard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace vesk::host
{
namespace
{
constexpr const char* moduleFile = "(Vesk EQ.so)";

/** JUCE 7.0.5's VST3 wrapper takes each input bus's channel mapping by value in
    ClientBufferMapperData<float>::setUpInputChannels (inlined into its processAudio in optimised
    builds, reached through the mapper's getMappedBuffer in less optimised ones): a vector of one int
    per channel, made and freed on every call. That call site alone is allowed: the C++ allocator
    called from there (or straight from processAudio where it is inlined), for a few ints at most. Our processBlock is a virtual call and never inlined there,
    so nothing of ours or of FFTW fits this stack. */
bool isWrappersBusCopy (const test::AllocatorCall& call)
{
    const auto& stack = call.stack;
    const auto allocator = std::find_if (stack.begin(), stack.end(),
                                         [] (const std::string& frame) {
        return frame.starts_with ("operator new(") || frame.starts_with ("operator delete(");
    });
    if (std::distance (allocator, stack.end()) < 3 || call.size > 8 * sizeof (int))
        return false;
    const std::string setUp = "juce::ClientBufferMapperData<float>::setUpInputChannels(";
    const std::string processAudio = "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&) ";
    const std::string process = "juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&) ";
    const auto inModule = [] (const std::string& frame, const std::string& function)
    { return frame.starts_with (function) && frame.ends_with (moduleFile); };
    if (inModule (allocator[1], processAudio))
        return inModule (allocator[2], process);
    if (! inModule (allocator[1], setUp))
        return false;
    // Less optimised builds keep the mapper's own frames between the copy and processAudio.
    auto frame = allocator + 2;
    while (frame != stack.end() && inModule (*frame, "juce::ClientBufferMapperData<float>::"))
        ++frame;
    return frame != stack.end() && inModule (*frame, processAudio);
}

struct BandSetting
{
    const char* name; // the parameter's name after "Band N "
    float normalised;
};

constexpr float shape (int index)
{
    return (float) index / 10.0f;
}
constexpr float mode (int index)
{
    return (float) index / 4.0f;
}

void setBand (juce::AudioPluginInstance& plugin, int band, const std::vector<BandSetting>& settings)
{
    const juce::String prefix = "Band " + juce::String (band + 1) + " ";
    for (const auto& setting : settings)
        if (auto* p = findParam (plugin, prefix + setting.name))
            p->setValueNotifyingHost (setting.normalised);
}

/** Runs blocks of noise for about two seconds while the module's timer designs and swaps kernels
    in between; returns the first disallowed allocator call made inside the module, described, or
    an empty string. */
std::string firstDisallowedAllocation (juce::AudioPluginInstance& plugin, int blockSize, int& allowedSeen)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    const int blocks = 2 * 48000 / blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

        const test::ScopedAllocationCounter allocations;
        plugin.processBlock (buffer, midi);
        if (allocations.count() > 0)
        {
            for (const auto& call : allocations.calls())
            {
                // The host's own side of the call (JUCE's hosting code in this program) is not
                // the module's.
                if (! call.stackContains (moduleFile))
                    continue;
                if (! isWrappersBusCopy (call))
                    return "block " + std::to_string (b) + ": " + call.describe();
                ++allowedSeen;
            }
        }
        // The module's control timer runs on the message thread, between process calls.
        if (b % std::max (1, 1536 / blockSize) == 0)
            HostedPlugin::pumpMessages (2);
    }
    return {};
}
} // namespace

TEST (Vst3Realtime, ProcessCallAllocatesNothingButTheWrappersBusCopy)
{
    struct Scene
    {
        const char* what;
        std::map<int, std::vector<BandSetting>> bands;
    };
    const std::vector<Scene> scenes {
        { "default state", {} },
        { "four FIR bells",
          { { 0, { { "used", 1 }, { "gain", 0.7f } } },
            { 1, { { "used", 1 }, { "gain", 0.3f }, { "time", 0.52f } } },
            { 2, { { "used", 1 }, { "gain", 0.8f }, { "time", 0.48f } } },
            { 3, { { "used", 1 }, { "gain", 0.6f }, { "shape", shape (1) } } } } },
        { "every engine kind",
          { { 0, { { "used", 1 }, { "gain", 0.7f } } },
            { 1, { { "used", 1 }, { "shape", shape (6) } } },
            { 2, { { "used", 1 }, { "shape", shape (7) } } },
            { 3, { { "used", 1 }, { "gain", 0.7f }, { "vesk mode", mode (1) } } },
            { 4, { { "used", 1 }, { "gain", 0.7f }, { "parallel vesk", 1 } } },
            { 5, { { "used", 1 }, { "gain", 0.7f }, { "vesk mode", mode (2) } } },
            { 6, { { "used", 1 }, { "gain", 0.7f }, { "vesk mode", mode (3) } } },
            { 7, { { "used", 1 }, { "gain", 0.7f }, { "smooth vesk", 1 }, { "time", 0.51f } } },
            { 8, { { "used", 1 }, { "gain", 0.7f }, { "vesk mode", mode (4) } } } } },
    };

    int allowedSeen = 0;
    for (const auto& scene : scenes)
    {
        for (const int blockSize : { 64, 512 })
        {
            auto plugin = HostedPlugin::instantiate (48000.0, blockSize);
            ASSERT_NE (plugin, nullptr);
            for (const auto& [band, settings] : scene.bands)
                setBand (*plugin, band, settings);
            HostedPlugin::prepare (*plugin, 48000.0, blockSize);
            EXPECT_EQ (firstDisallowedAllocation (*plugin, blockSize, allowedSeen), "")
                << scene.what << ", blocks of " << blockSize;
            plugin->releaseResources();
        }
    }
    // The allowance must name a call that really happens, or it would be a blind spot kept for nothing.
    EXPECT_GT (allowedSeen, 0);
}
} // namespace vesk::host

namespace vesk::host
{
// A host may activate and deactivate the module on its own audio thread (exports often do) while
// the module's timer designs kernels on the message thread. Here a second thread prepares,
// plays a few blocks and releases, over and over, while this thread runs the message loop and
// changes FIR bands' gains so that every tick asks for a new kernel.
TEST (Vst3Threads, ActivationFromAnotherThreadWhileTheTimerDesignsKernels)
{
    auto plugin = HostedPlugin::instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    for (int b = 0; b < 6; ++b)
        setBand (*plugin, b, { { "used", 1 }, { "smooth vesk", 0 }, { "vesk range", 0 }, { "freq", 0.2f + 0.1f * (float) b } });

    std::atomic<int> cycles { 0 }, badSamples { 0 };
    std::atomic<bool> stop { false };
    std::thread host (
        [&]
        {
        constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
        constexpr int blocks[] = { 64, 512, 256 };
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (11);
        for (int i = 0; ! stop.load() && i < 400; ++i)
        {
            const int block = blocks[i % 3];
            plugin->releaseResources();
            plugin->prepareToPlay (rates[i % 3], block);
            for (int k = 0; k < 16; ++k)
            {
                buffer.setSize (2, block, false, false, true);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < block; ++n)
                        buffer.setSample (c, n, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
                plugin->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < block; ++n)
                        if (! std::isfinite (buffer.getSample (c, n)))
                            badSamples.fetch_add (1);
            }
            cycles.fetch_add (1);
        }
    });

    juce::Random random (12);
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    while (cycles.load() < 400 && juce::Time::getMillisecondCounter() < deadline)
    {
        setBand (*plugin, random.nextInt (6), { { "gain", 0.3f + 0.4f * random.nextFloat() } });
        HostedPlugin::pumpMessages (5);
    }
    stop.store (true);
    host.join();
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (cycles.load(), 400);

    // And it goes on as usual: with the bands put away, the input comes out delayed by the latency.
    for (int b = 0; b < 6; ++b)
        setBand (*plugin, b, { { "used", 0 } });
    ASSERT_TRUE (HostedPlugin::prepareAndAwaitLatency (*plugin, 48000.0, 512, 480));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> in, out;
    juce::Random noise (13);
    for (int b = 0; b < 200; ++b)
    {
        for (int n = 0; n < 512; ++n)
        {
            const float x = 0.3f * (noise.nextFloat() * 2.0f - 1.0f);
            in.push_back (x);
            buffer.setSample (0, n, x);
            buffer.setSample (1, n, x);
        }
        plugin->processBlock (buffer, midi);
        for (int n = 0; n < 512; ++n)
            out.push_back (buffer.getSample (0, n));
        if (b % 3 == 0)
            HostedPlugin::pumpMessages (2);
    }
    float err = 0.0f;
    for (size_t i = 48000; i < out.size(); ++i)
        err = std::max (err, std::abs (out[i] - in[i - 480]));
    EXPECT_LT (err, 1e-6f);
}
} // namespace vesk::host
