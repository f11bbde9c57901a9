#pragma once

// What the editor open-and-close tests share: the editor opened as a host opens it, what a user may
// leave open in it, and what must be gone once it closed.
#include "GuiTestSupport.h"

#include "editor/VeskEQEditor.h"
#include "processor/VeskEQProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace vesk::test
{
/** Something a user may leave open when the host closes the window, and how to tell it is open. */
struct OpenAction
{
    const char* name;
    std::function<void (VeskEQContent&)> open;
    std::function<bool (VeskEQContent&)> isOpen;
};

inline bool anyMenuOpen (VeskEQContent&)
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

/** What a closing editor may find open. Every panel, prompt or menu that can be left open belongs
    here (the preset and settings menus, a combo's popup, the assign menu...): one row, opened
    through the content's own function, with how to see it is open. */
inline const std::vector<OpenAction>& openActions()
{
    static const std::vector<OpenAction> actions {
        { "matrix panel", [] (VeskEQContent& c) { c.showMatrixPanel(); },
          [] (VeskEQContent& c) { return c.getMatrixPanel().isVisible(); } },
        { "name prompt", [] (VeskEQContent& c) { c.showNamePrompt(); },
          [] (VeskEQContent& c) { return c.getNamePrompt().isVisible(); } },
        { "curve editor", [] (VeskEQContent& c) { c.openCurveEditor (0); },
          [] (VeskEQContent& c) { return c.getCurveEditor().isVisible(); } },
        { "save menu", [] (VeskEQContent& c) { c.showSaveMenu(); }, anyMenuOpen },
        { "preset menu", [] (VeskEQContent& c) { c.showPresetMenu(); }, anyMenuOpen },
        { "settings menu", [] (VeskEQContent& c) { c.showSettingsMenu(); }, anyMenuOpen },
        { "help menu", [] (VeskEQContent& c) { c.showHelpMenu(); }, anyMenuOpen },
        { "assign menu on the output gain", [] (VeskEQContent& c) { c.getAssigner().openAssignMenuFor ("outGain"); },
          anyMenuOpen },
        { "display range menu", [] (VeskEQContent& c) { c.getDisplay().showDisplayRangeMenu(); }, anyMenuOpen },
    };
    return actions;
}

inline void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** The editor as a host opens it: from the processor, in a window of its own. */
inline std::unique_ptr<juce::AudioProcessorEditor> openInWindow (VeskEQProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    return editor;
}

inline VeskEQContent& contentOf (juce::AudioProcessorEditor& editor)
{
    return *dynamic_cast<VeskEQEditor&> (editor).getContent();
}

/** Windows on the desktop and modal components, as they were before any editor opened. */
struct LeftBehind
{
    int desktop = juce::Desktop::getInstance().getNumComponents();
    int topLevel = juce::TopLevelWindow::getNumTopLevelWindows();

    /** Waits a moment for closing windows to go; true when all went. */
    bool nothingLeft() const
    {
        return test::pumpUntil (
            [this]
            {
            return juce::Desktop::getInstance().getNumComponents() == desktop
                   && juce::TopLevelWindow::getNumTopLevelWindows() == topLevel
                   && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
            },
            1000);
    }

    juce::String describe() const
    {
        return juce::String (juce::Desktop::getInstance().getNumComponents() - desktop) + " windows and "
               + juce::String (juce::ModalComponentManager::getInstance()->getNumModalComponents()) + " modal components left";
    }
};
} // namespace vesk::test
