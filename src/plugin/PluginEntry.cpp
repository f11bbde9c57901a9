// Where the processor meets its editor: the one place that sees both layers.
#include "editor/VeskEQEditor.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
juce::AudioProcessorEditor* VeskEQProcessor::createEditor()
{
    return new VeskEQEditor (*this);
}
} // namespace vesk

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vesk::VeskEQProcessor();
}
