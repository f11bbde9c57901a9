#pragma once

#include "support/TimelinePlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk::host
{
/** Loads the built VST3 module the way a host does: scan the bundle, then instantiate it. */
class HostedPlugin
{
public:
    static juce::String bundlePath()
    {
        // The module's binary sits in <bundle>/Contents/<architecture>/.
        return juce::File (VESK_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
    }

    static juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath());
        if (found.isEmpty())
            return {};
        return *found[0];
    }

    /** Lets the module's asynchronous notifications (such as a latency change) reach the host. */
    static void pumpMessages (int milliseconds = 150)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs the message loop until the condition holds or the timeout (generous: a loaded machine
        can hold notifications up for a long time) runs out; returns the condition. */
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();
            pumpMessages (5);
        }
        return true;
    }

    /** prepareToPlay as a host calls it, then what the module reports afterwards is delivered. */
    static void prepare (juce::AudioPluginInstance& plugin, double rate, int block)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (rate, block);
        pumpMessages();
    }

    /** prepare, then waits until the host has heard of the latency the module reports. */
    static bool prepareAndAwaitLatency (juce::AudioPluginInstance& plugin, double rate, int block, int latencySamples)
    {
        prepare (plugin, rate, block);
        return waitUntil ([&] { return plugin.getLatencySamples() == latencySamples; });
    }

    static std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
        EXPECT_TRUE (instance != nullptr) << error;
        return instance;
    }
};

/** A parameter by the name a host shows; a test failure when there is none. */
inline juce::AudioProcessorParameter* findParam (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

/** Sets a parameter by its name as a host's automation does, inside a gesture. */
inline void setParam (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    if (auto* p = findParam (plugin, name))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
}

/** Our own state block inside a host's saved state: the component chunk starts with it (binary
    XML: magic, length, text), followed by the wrapper's private data. */
inline std::unique_ptr<juce::XmlElement> ourStateIn (const juce::MemoryBlock& hostState)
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
inline juce::MemoryBlock hostStateWith (const juce::MemoryBlock& ourBlock)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (ourBlock.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (head, out);
    return out;
}

/** A host's saved state with one modulation assignment added and source settings set (attribute,
    value) on the modulation tree; an empty block when the state holds none of ours. */
inline juce::MemoryBlock withAssignment (const juce::MemoryBlock& hostState, int source, const juce::String& target, double depth,
                                         std::initializer_list<std::pair<const char*, double>> sourceSettings = {})
{
    auto xml = ourStateIn (hostState);
    if (xml == nullptr || ! xml->hasTagName ("PARAMS"))
        return {};
    auto* mod = xml->getChildByName ("GRANDMOD");
    if (mod == nullptr)
        mod = xml->createNewChildElement ("GRANDMOD");
    for (const auto& [attribute, value] : sourceSettings)
        mod->setAttribute (attribute, value);
    auto* assign = mod->createNewChildElement ("ASSIGN");
    assign->setAttribute ("lfo", source);
    assign->setAttribute ("param", target);
    assign->setAttribute ("depth", depth);
    juce::MemoryBlock ours;
    juce::AudioProcessor::copyXmlToBinary (*xml, ours);
    return hostStateWith (ours);
}

/** A host transport: stopped, or playing from a position that moves on with every block. */
using TestPlayHead = test::TimelinePlayHead;
} // namespace vesk::host
