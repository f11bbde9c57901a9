// The plug-in state as a host handles it: an opaque block saved from one instance and restored
// into another, including the modulation settings.
#include "host/HostFixture.h"

#include <cmath>
#include <vector>

namespace vesk::host
{
namespace
{
void setParam (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (normalised);
            p->endChangeGesture();
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

/** Renders the same noise (seeded) through the instance and returns channel 0. */
std::vector<float> render (juce::AudioPluginInstance& plugin, int samples, float amplitude = 0.25f)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (99);
    std::vector<float> out;
    for (int done = 0; done < samples; done += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** Our own state block inside a host's saved state: the component chunk starts with it (binary
    XML: magic, length, text), followed by the wrapper's private data. */
std::unique_ptr<juce::XmlElement> ourStateIn (const juce::MemoryBlock& hostState)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()) || chunk.getSize() < 8)
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

/** A host state whose component chunk is exactly the given block, as a host would pass it on. */
juce::MemoryBlock hostStateWith (const juce::MemoryBlock& ourBlock)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (ourBlock.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (head, out);
    return out;
}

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
    const auto va = parameterValues (*a), vb = parameterValues (*b);
    ASSERT_EQ (va.size(), vb.size());
    for (size_t i = 0; i < va.size(); ++i)
        EXPECT_NEAR (va[i], vb[i], 1e-6f) << a->getParameters()[(int) i]->getName (100);

    for (auto* p : { a.get(), b.get() })
        HostedPlugin::prepare (*p, 48000.0, 512);
    // Let both timers design and load their kernels.
    for (int i = 0; i < 10; ++i)
    {
        render (*a, 4096);
        render (*b, 4096);
        HostedPlugin::pumpMessages (40);
    }

    const auto outA = render (*a, 48000);
    const auto outB = render (*b, 48000);
    double diff = 0.0;
    for (size_t i = 0; i < outA.size(); ++i)
        diff = std::max (diff, (double) std::abs (outA[i] - outB[i]));
    EXPECT_LT (diff, 1e-6);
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
    auto xml = ourStateIn (state);
    ASSERT_TRUE (xml != nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    auto* mod = xml->getChildByName ("GRANDMOD");
    if (mod == nullptr)
        mod = xml->createNewChildElement ("GRANDMOD");
    auto* assign = mod->createNewChildElement ("ASSIGN");
    assign->setAttribute ("lfo", 5);
    assign->setAttribute ("param", "outGain");
    assign->setAttribute ("depth", 1.0);
    juce::MemoryBlock ours;
    juce::AudioProcessor::copyXmlToBinary (*xml, ours);
    const auto modulated = hostStateWith (ours);

    auto plain = HostedPlugin::instantiate();
    auto loud = HostedPlugin::instantiate();
    loud->setStateInformation (modulated.getData(), (int) modulated.getSize());
    for (auto* p : { plain.get(), loud.get() })
        HostedPlugin::prepare (*p, 48000.0, 512);
    for (int i = 0; i < 6; ++i)
    {
        render (*plain, 2048, 0.01f);
        render (*loud, 2048, 0.01f);
        HostedPlugin::pumpMessages (40);
    }
    const double gainDb = 20.0 * std::log10 (rms (render (*loud, 24000, 0.01f), 4800) / rms (render (*plain, 24000, 0.01f), 4800));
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
        juce::MemoryBlock junk ((size_t) random.nextInt (200) + 1);
        random.fillBitsRandomly (junk.getData(), junk.getSize());
        blocks.push_back (junk);
    }
    juce::String deep;
    for (int i = 0; i < 50000; ++i)
        deep << "<a>";
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt ((int) deep.getNumBytesAsUTF8() + 1);
        out << deep;
        out.writeByte (0);
        blocks.push_back (out.getMemoryBlock()); // a valid header, then nesting far beyond any real state
    }

    for (const auto& block : blocks)
    {
        const auto hostState = hostStateWith (block);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_EQ (parameterValues (*plugin), before);
    }

    HostedPlugin::prepare (*plugin, 48000.0, 512);
    for (float v : render (*plugin, 8192))
        ASSERT_TRUE (std::isfinite (v));
}
} // namespace vesk::host
