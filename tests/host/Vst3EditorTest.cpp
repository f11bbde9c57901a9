#include "host/HostFixture.h"

#include <gtest/gtest.h>

namespace vesk::host
{
namespace
{
/** The module's editor as a host shows it: the host's view component in a window of its own. */
struct HostedEditor
{
    explicit HostedEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->addToDesktop (0);
        editor->setVisible (true);
        HostedPlugin::pumpMessages (100);
    }

    // The view goes while its window still exists: the embedding's key proxy is a child of that
    // window. JUCE's embedding posts calls to itself on X events without a weak reference, so those
    // already posted are let run first.
    ~HostedEditor()
    {
        HostedPlugin::pumpMessages (100);
        editor.reset();
    }

    bool waitForWidth (int width)
    {
        return HostedPlugin::waitUntil ([&] { return editor->getWidth() == width; });
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST (Vst3Editor, OpensFreshAt945AndSnapsAHostResize)
{
    auto plugin = HostedPlugin::instantiate();
    ASSERT_NE (plugin, nullptr);
    HostedEditor view (*plugin);
    ASSERT_NE (view.editor, nullptr);
    EXPECT_EQ (view.editor->getWidth(), 945);
    EXPECT_EQ (view.editor->getHeight(), 617);

    // The host drags its window to a width between two steps; the module asks back for the nearer.
    view.editor->setSize (1485, 969);
    EXPECT_TRUE (view.waitForWidth (1350));
    EXPECT_EQ (view.editor->getHeight(), 881);
}

TEST (Vst3Editor, ReopensAtTheWidthItsRestoredStateWasSavedAt)
{
    juce::MemoryBlock saved;
    {
        auto plugin = HostedPlugin::instantiate();
        ASSERT_NE (plugin, nullptr);
        HostedEditor view (*plugin);
        ASSERT_NE (view.editor, nullptr);
        view.editor->setSize (1350, 881);
        ASSERT_TRUE (view.waitForWidth (1350));
        HostedPlugin::pumpMessages (50);
        plugin->getStateInformation (saved);
    }
    auto restored = HostedPlugin::instantiate();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    HostedEditor view (*restored);
    ASSERT_NE (view.editor, nullptr);
    EXPECT_EQ (view.editor->getWidth(), 1350);
    EXPECT_EQ (view.editor->getHeight(), 881);
}
} // namespace
} // namespace vesk::host
