// The module's process call, as a host makes it, must not call any allocator: not in our code and
// not in FFTW. The one exception is JUCE 7.0.5's own VST3 wrapper, which copies each input bus's
// channel map (a small vector) on every call; it is allowed by its stack, and nothing else is.
#include "host/HostFixture.h"
#include "support/AllocationGuard.h"

#include <algorithm>
#include <map>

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
    const auto allocator = std::find_if (stack.begin(), stack.end(), [] (const std::string& frame)
                                         { return frame.starts_with ("operator new(") || frame.starts_with ("operator delete("); });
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

constexpr float shape (int index) { return (float) index / 10.0f; }
constexpr float mode (int index) { return (float) index / 4.0f; }

void setBand (juce::AudioPluginInstance& plugin, int band, const std::vector<BandSetting>& settings)
{
    const juce::String prefix = "Band " + juce::String (band + 1) + " ";
    for (const auto& setting : settings)
    {
        bool found = false;
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == prefix + setting.name)
            {
                p->setValueNotifyingHost (setting.normalised);
                found = true;
            }
        ASSERT_TRUE (found) << prefix << setting.name;
    }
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
            EXPECT_EQ (firstDisallowedAllocation (*plugin, blockSize, allowedSeen), "") << scene.what << ", blocks of " << blockSize;
            plugin->releaseResources();
        }
    }
    // The allowance must name a call that really happens, or it would be a blind spot kept for nothing.
    EXPECT_GT (allowedSeen, 0);
}
} // namespace vesk::host
