/*
 * Wraps the preset question and the save-failure notice in JUCE's asynchronous message boxes
 * attached to owner. Each callback captures owner as a SafePointer, so a result that arrives after
 * owner was deleted does nothing.
 */
#include "editor/presets/PresetDialogs.h"

namespace vesk
{
void askToReplacePreset (juce::Component& owner, const juce::File& file, std::function<void (bool)> answer)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Replace preset?")
            .withMessage ("A preset named \"" + file.getFileNameWithoutExtension() + "\" already exists. Replace it?")
            .withButton ("Replace")
            .withButton ("Cancel")
            .withAssociatedComponent (&owner);
    // Of two buttons the first returns 1; Cancel and Escape return 0.
    juce::AlertWindow::showAsync (
        options,
        [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), answer = std::move (answer)] (int result)
        {
        // answer runs only while owner still exists, and only result 1 (Replace) counts as
        // consent; a null answer is skipped.
        if (safeOwner != nullptr && answer != nullptr)
            answer (result == 1);
        });
}

void showPresetSaveFailure (juce::Component& owner, const juce::String& message)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Preset not saved")
                             .withMessage (message)
                             .withButton ("OK")
                             .withAssociatedComponent (&owner);
    // The OK result needs no handling; the callback only holds a SafePointer to owner.
    juce::AlertWindow::showAsync (options, [safeOwner = juce::Component::SafePointer<juce::Component> (&owner)] (int) {});
}
} // namespace vesk
