#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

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

    /** prepareToPlay as a host calls it, then what the module reports afterwards is delivered. */
    static void prepare (juce::AudioPluginInstance& plugin, double rate, int block)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (rate, block);
        pumpMessages();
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
} // namespace vesk::host
