/*
 * Replaces a knob's drag callbacks so that each drag opens one change gesture on every band
 * parameter named at the drag's start. The drag's end closes the same parameters.
 */
#include "editor/eq/BandGestures.h"

#include "processor/VeskEQProcessor.h"

#include <memory>

namespace vesk
{
void attachBandDragGestures (juce::Slider& knob, VeskEQProcessor& processor, const juce::String& suffix,
                             std::function<std::vector<int>()> bandsToWrite)
{
    // Shared by both callbacks, so the end closes exactly what the start opened; it lives as long
    // as either callback does.
    auto open = std::make_shared<juce::Array<juce::RangedAudioParameter*>>();
    knob.onDragStart = [&processor, open, suffix, bands = std::move (bandsToWrite)]
    {
        // A drag that began without its end (the knob hidden mid-drag) is closed first.
        for (auto* parameter : *open)
            parameter->endChangeGesture();
        open->clear();
        // bandsToWrite is asked once per drag start; later selection changes do not alter the open
        // list.
        for (int band : bands())
        {
            if (auto* parameter = processor.getParameterState().getParameter (bandParamId (band, suffix)))
            {
                parameter->beginChangeGesture();
                open->add (parameter);
            }
        }
    };
    knob.onDragEnd = [open]
    {
        for (auto* parameter : *open)
            parameter->endChangeGesture();
        open->clear();
    };
}
} // namespace vesk
