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
        return juce::File (VESK_VST3_PATH).getChildFile ("Vesk EQ.vst3").getFullPathName();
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
