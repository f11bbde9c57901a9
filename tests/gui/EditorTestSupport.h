#pragma once

#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/VeskEQEditor.h"
#include "support/ProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk::test
{
/** A processor (timer stopped) and editors opened on it, as a host would. */
struct EditorHarness
{
    ProcessorHarness processor;

    ~EditorHarness() { applySkin (Skin::zeribMidnight); }

    std::unique_ptr<VeskEQEditor> open() { return std::make_unique<VeskEQEditor> (*processor); }

    juce::var stored (const juce::Identifier& property) const
    {
        return processor.proc->getParameterState().state.getProperty (property);
    }

    void store (const juce::Identifier& property, const juce::var& value)
    {
        EditorStateProperties::write (*processor, property, value);
    }
};

/** The colour of one pixel of a component drawn headless at its own size. */
inline juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (x, y);
}
} // namespace vesk::test
