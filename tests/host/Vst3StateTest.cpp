// The plug-in state as a host handles it: an opaque block saved from one instance and restored
// into another, including the modulation settings.
#include "host/HostFixture.h"

#include <cmath>
#include <vector>

namespace vesk::host
{
namespace
{
/** Renders the same noise (seeded) through the instance and returns channel 0. */
std::vector<float> render (juce::AudioPluginInstance& plugin, int samples, float amplitude = 0.25f)
{
    // The buffer is always 512 samples, so output comes in whole blocks: the loop runs while done
    // < samples, so 4096 gives 8 blocks and 24000 gives 47 blocks, or 24064 samples.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A fixed seed restarts the same noise on every call, so two instances rendered one after the
    // other get identical input, which the sample-by-sample comparisons below need.
    juce::Random random (99);
    std::vector<float> out;
    for (int done = 0; done < samples; done += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
        // processBlock works in place, so the buffer holds output afterwards and is refilled with
        // fresh noise on the next block.
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

// Values come in the order getParameters returns them, so comparing two vectors index by index
// only makes sense between instances of the same module.
std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Sums squares in double from index from to the end; from must be below x.size(), or the division
// is by zero.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

TEST (Vst3State, SecondInstanceRestoredFromTheFirstSoundsTheSame)
{
    auto a = HostedPlugin::instantiate();
    auto b = HostedPlugin::instantiate();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    setParam (*a, "Band 1 used", 1.0f);
    setParam (*a, "Band 1 smooth vesk", 0.0f);
    setParam (*a, "Band 1 gain", 0.7f);
    setParam (*a, "Band 1 freq", 0.4f);
    setParam (*a, "Band 2 used", 1.0f);
    setParam (*a, "Band 2 time", 0.505f); // +10 ms on the smooth engine
    setParam (*a, "Band 2 vesk range", 0.5f);
    setParam (*a, "Band 2 shape", 0.3f);
    setParam (*a, "Output gain", 0.4f);
    setParam (*a, "Macro 2", 0.6f);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    // Every parameter of the restored instance must match the saved one within 1e-6, and a failure
    // prints the parameter's name.
    const auto va = parameterValues (*a), vb = parameterValues (*b);
    ASSERT_EQ (va.size(), vb.size());
    for (size_t i = 0; i < va.size(); ++i)
        EXPECT_NEAR (va[i], vb[i], 1e-6f) << a->getParameters()[(int) i]->getName (100);

    // Rendered as an export, so both instances tick on audio time and design and load their
    // kernels at the same samples however busy the machine is.
    for (auto* p : { a.get(), b.get() })
    {
        p->setNonRealtime (true);
        HostedPlugin::prepare (*p, 48000.0, 512);
    }
    // Ten rounds of 4096 samples each, with message pumping in between, let both instances design
    // and load their kernels before the measured render.
    for (int i = 0; i < 10; ++i)
    {
        render (*a, 4096);
        render (*b, 4096);
        HostedPlugin::pumpMessages (40);
    }

    // Both renders restart seed 99, so any difference comes from the instances and not from the
    // input.
    const auto outA = render (*a, 48000);
    const auto outB = render (*b, 48000);
    double diff = 0.0;
    for (size_t i = 0; i < outA.size(); ++i)
        diff = std::max (diff, (double) std::abs (outA[i] - outB[i]));
    EXPECT_LT (diff, 1e-6);
    // Uniform noise of amplitude 0.25 has an RMS near 0.144, so this check rules out two silent
    // outputs passing the equality above.
    EXPECT_GT (rms (outA, 0), 0.05) << "the restored instance produces sound";
}

TEST (Vst3State, ModulationTravelsWithTheState)
{
    auto a = HostedPlugin::instantiate();
    ASSERT_TRUE (a != nullptr);
    setParam (*a, "Macro 1", 1.0f);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    // Macro 1 (source 5) drives the output gain at full depth: +24 dB asked, +18 dB the limit.
    const auto modulated = withAssignment (state, 5, "outGain", 1.0);
    // An empty block would leave nothing to restore into the loud instance.
    ASSERT_GT (modulated.getSize(), 0u);

    auto plain = HostedPlugin::instantiate();
    auto loud = HostedPlugin::instantiate();
    loud->setStateInformation (modulated.getData(), (int) modulated.getSize());
    for (auto* p : { plain.get(), loud.get() })
    {
        p->setNonRealtime (true);
        HostedPlugin::prepare (*p, 48000.0, 512);
    }
    for (int i = 0; i < 6; ++i)
    {
        // The small amplitude keeps even the boosted signal small: 0.01 × 10^(18/20) ≈ 0.079 at
        // peak.
        render (*plain, 2048, 0.01f);
        render (*loud, 2048, 0.01f);
        HostedPlugin::pumpMessages (40);
    }
    // Both renders get the same seeded input; skipping the first 4800 samples (0.1 s at 48 kHz)
    // leaves 19264 samples per RMS.
    const double gainDb =
        20.0 * std::log10 (rms (render (*loud, 24000, 0.01f), 4800) / rms (render (*plain, 24000, 0.01f), 4800));
    EXPECT_NEAR (gainDb, 18.0, 0.1);

    // And the modulation is saved again by the restored instance.
    juce::MemoryBlock again;
    loud->getStateInformation (again);
    auto reread = ourStateIn (again);
    ASSERT_TRUE (reread != nullptr && reread->getChildByName ("GRANDMOD") != nullptr);
    EXPECT_NE (reread->getChildByName ("GRANDMOD")->getChildByName ("ASSIGN"), nullptr);
}

TEST (Vst3State, GarbageBlocksLeaveTheInstanceAsItWas)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_TRUE (plugin != nullptr);
    setParam (*plugin, "Band 3 used", 1.0f);
    setParam (*plugin, "Mix", 0.5f);
    const auto before = parameterValues (*plugin);

    juce::Random random (5);
    std::vector<juce::MemoryBlock> blocks;
    for (int i = 0; i < 20; ++i)
    {
        // nextInt (200) gives 0 to 199, so the junk blocks are 1 to 200 bytes long.
        juce::MemoryBlock junk ((size_t) random.nextInt (200) + 1);
        random.fillBitsRandomly (junk.getData(), junk.getSize());
        blocks.push_back (junk);
    }
    // 50000 nested opening tags, 150000 bytes with no closing tag.
    juce::String deep;
    for (int i = 0; i < 50000; ++i)
        deep << "<a>";
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // "VC2!"
        // The length counts the terminating zero byte written after the text.
        out.writeInt ((int) deep.getNumBytesAsUTF8() + 1);
        out << deep;
        out.writeByte (0);
        blocks.push_back (out.getMemoryBlock()); // a valid header, then nesting far beyond any real state
    }

    for (const auto& block : blocks)
    {
        // hostStateWith wraps our block the way the host's state would carry it.
        const auto hostState = hostStateWith (block);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        // Exact equality: a block applied even in part would change some value and fail here.
        EXPECT_EQ (parameterValues (*plugin), before);
    }

    // After all the rejected blocks, the instance must still prepare and render finite samples.
    HostedPlugin::prepare (*plugin, 48000.0, 512);
    for (float v : render (*plugin, 8192))
        ASSERT_TRUE (std::isfinite (v));
}
} // namespace vesk::host
