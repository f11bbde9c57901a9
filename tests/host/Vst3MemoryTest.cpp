// Memory one instance holds, as the process's allocator sees it: loaded as a host loads it,
// prepared, and left for the control timer to settle.
#include "host/HostFixture.h"

#include <malloc.h>

#include <cmath>

namespace vesk::host
{
namespace
{
constexpr double megabyte = 1024.0 * 1024.0;

/** Bytes the process's allocator has handed out and not had back (every thread, every arena). */
double heldBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

void setParam (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (normalised);
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

/** What one instance holds after prepareToPlay, once its timer has settled, with `bells` smooth
    Bells in use (Bells are smooth by default), each moved 10 ms early or late. */
double bytesHeldByOneInstance (double rate, int bells)
{
    const double before = heldBytes();
    double held = 0.0;
    {
        auto plugin = HostedPlugin::instantiate (rate, 512);
        if (plugin == nullptr)
            return 0.0;
        for (int b = 0; b < bells; ++b)
        {
            const auto band = "Band " + juce::String (b + 1) + " ";
            setParam (*plugin, band + "used", 1.0f);
            setParam (*plugin, band + "time", b % 2 == 0 ? 0.505f : 0.495f); // +-10 ms of +-1000
        }
        HostedPlugin::prepare (*plugin, rate, 512);
        // The timer gives the bands their memory; wait until the figure has not moved for a
        // second (a busy machine can hold the timer up for a while).
        for (int steady = 0, i = 0; steady < 5 && i < 75; ++i)
        {
            HostedPlugin::pumpMessages (200);
            const double now = heldBytes() - before;
            steady = std::abs (now - held) < 0.01 * megabyte ? steady + 1 : 0;
            held = now;
        }
        plugin->releaseResources();
    }
    return held;
}

/** What a smooth Bell needs at a rate: a stereo tap line holding the latency plus a full 1 s move
    and room to glide (2.2 s at least), and a stereo dry-alignment line holding the latency plus
    0.2 s, each a power-of-two ring of floats. The latency is at most 1 s or a 2^14 frame. */
double smoothBellBytes (double rate)
{
    const auto ring = [] (double samples) { return std::exp2 (std::ceil (std::log2 (samples))); };
    const double maxLatency = std::max (std::ceil (rate), 16384.0);
    const double taps = ring (8 + std::max (std::floor (2.2 * rate), maxLatency + std::floor (1.2 * rate)));
    const double alignment = ring (8 + maxLatency + std::floor (0.2 * rate));
    return (taps + alignment) * 2 * sizeof (float);
}
} // namespace

TEST (Vst3Memory, HeldInProportionToWhatRuns)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books, which mallinfo2 does not see";
#endif
    // Module statics (JUCE, the wrapper, shared tables) are loaded by a first instance.
    bytesHeldByOneInstance (48000.0, 1);

    for (double rate : { 48000.0, 192000.0 })
    {
        const double idle = bytesHeldByOneInstance (rate, 0);
        const double one = bytesHeldByOneInstance (rate, 1);
        const double twenty = bytesHeldByOneInstance (rate, 20);
        const double bell = smoothBellBytes (rate);
        RecordProperty ((juce::String ("MB_default_") + juce::String ((int) rate)).toStdString(),
                        juce::String (idle / megabyte, 1).toStdString());
        RecordProperty ((juce::String ("MB_20_bells_") + juce::String ((int) rate)).toStdString(),
                        juce::String (twenty / megabyte, 1).toStdString());
        std::cout << rate << " Hz: default " << idle / megabyte << " MB, one smooth Bell " << one / megabyte
                  << " MB, 20 smooth Bells " << twenty / megabyte << " MB\n";

        EXPECT_LE (idle, 8.0 * megabyte) << rate << " Hz, default state";
        EXPECT_LE (one - idle, 1.1 * bell) << rate << " Hz, one smooth Bell";
        EXPECT_LE (twenty - idle, 20 * 1.1 * bell) << rate << " Hz, 20 smooth Bells";
        // The figures weigh the bands' lines at all (the rest of an instance varies a little).
        EXPECT_GE (one - idle, 0.5 * bell) << rate << " Hz, one smooth Bell";
        EXPECT_GE (twenty - idle, 20 * 0.8 * bell) << rate << " Hz, 20 smooth Bells";
    }
}
} // namespace vesk::host
