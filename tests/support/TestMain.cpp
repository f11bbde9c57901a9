#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // JUCE's message manager must exist for the processor's timer, listeners and parameters.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
