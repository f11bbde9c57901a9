#pragma once

#include "EditorTestSupport.h"

#include "editor/VeskEQEditor.h"

#include <memory>

namespace vesk::test
{
/** Counts what the editor model tells its listeners. */
struct ModelListener : EditorModel::Listener
{
    void editorModelChanged (unsigned) override { ++calls; }
    int calls = 0;
};

/** An editor in a real window, its processor's timer stopped and audio prepared. */
struct OpenEditor
{
    OpenEditor()
    {
        h.processor->prepareToPlay (48000.0, 512);
        h.processor->setEditorOpen (true);
        editor = h.open();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        editor->getModel().addListener (&listener);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    ~OpenEditor()
    {
        editor->getModel().removeListener (&listener);
        editor->removeFromDesktop();
    }

    EqDisplay& display() { return editor->getContent()->getDisplay(); }

    EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor;
    ModelListener listener;
};
} // namespace vesk::test
