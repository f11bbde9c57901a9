// The header's preset buttons, the name prompt, and the settings and help menus.
#include "editor/VeskEQContent.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/PopInAnimation.h"
#include "editor/look/PopupMenuShow.h"
#include "editor/presets/PresetDialogs.h"
#include "editor/look/SkinPalette.h"
#include "editor/WindowSizing.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

// Window sizes take consecutive ids from 10 (10 to 16 for seven widths), and skins take ids from
// 30. The result handler tells items apart only by these ranges.
enum SettingsMenuId
{
    initializeId = 1,
    showUserFolderId = 2,
    reorderSerialId = 4,
    firstWindowSizeId = 10,
    firstSkinId = 30
};

enum HelpMenuId
{
    tooltipsId = 1,
    helpOverlayId = 2
};

// The labels follow window::snapWidths in order, and the static_assert keeps the two counts equal.
constexpr const char* windowSizeNames[] = { "75 %", "87 %", "100 %", "112 %", "125 %", "150 %", "200 %" };
static_assert (std::size (windowSizeNames) == window::snapWidths.size());

/** Shows one of the content's menus at its button in the bar look; the result reaches the
    handler only while the content still exists. */
template <void (VeskEQContent::*handler) (int)>
void showContentMenu (VeskEQContent& content, juce::PopupMenu menu, juce::Component& button)
{
    // The handler is fixed at compile time as a member pointer. A dismissed menu still forwards a
    // result of 0, which matches no id in either handler.
    showMenuAt (std::move (menu), button, &content.barLook,
                [safe = juce::Component::SafePointer<VeskEQContent> (&content)] (int result)
                {
        if (safe != nullptr)
            ((*safe).*handler) (result);
    });
}
} // namespace

// The preset root is static, so it is shared by every content instance.
PresetStore::RootFunction VeskEQContent::presetRoot = PresetStore::defaultPresetRoot;

//==============================================================================
void VeskEQContent::showPresetMenu()
{
    presetManager.showPresetMenu (header.getButton (HeaderBar::presetName), &barLook);
}

void VeskEQContent::showSaveMenu()
{
    presetManager.showSaveMenu (header.getButton (HeaderBar::save), &barLook);
}

void VeskEQContent::loadNextPreset()
{
    presetManager.loadNextPreset();
}

void VeskEQContent::loadPreviousPreset()
{
    presetManager.loadPreviousPreset();
}

void VeskEQContent::saveAsNewPreset (const juce::String& name)
{
    presetManager.saveAsNewPreset (name);
}

void VeskEQContent::showPresetName (const juce::String& name)
{
    header.showPresetName (name);
}

void VeskEQContent::presetStateChanged()
{
    // Assignments and macro names live in the preset state, so both are rebuilt after it changes.
    rebuildModRings();
    refreshMacroNames();
}

void VeskEQContent::showNamePrompt()
{
    // The prompt grows from the save button into a centred box 200 px from the top.
    namePrompt.popIn (header.getButton (HeaderBar::save).getBounds(),
                      { (getWidth() - NamePrompt::promptWidth) / 2, 200, NamePrompt::promptWidth, NamePrompt::promptHeight });
}

void VeskEQContent::askToReplace (const juce::File& file, std::function<void (bool)> answer)
{
    askToReplacePreset (*this, file, std::move (answer));
}

void VeskEQContent::reportSaveFailure (const juce::String& message)
{
    showPresetSaveFailure (*this, message);
}

//==============================================================================
juce::PopupMenu VeskEQContent::buildSettingsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (initializeId, "Initialize preset");
    menu.addItem (showUserFolderId, "Show user presets folder");
    const bool serial = processor.parameters.getRawParameterValue ("bandsSerial")->load() > 0.5f;
    // Reordering is enabled only while the "bandsSerial" parameter is above 0.5.
    menu.addItem (reorderSerialId, "Reorder serial bands...", serial);

    const auto* editorWindow = getParentComponent();
    // Without a parent window, designWidth is used. A size is ticked only if its width matches
    // exactly, so an unmatched width ticks none.
    const int width = editorWindow != nullptr ? editorWindow->getWidth() : designWidth;
    juce::PopupMenu sizes;
    for (size_t i = 0; i < window::snapWidths.size(); ++i)
        sizes.addItem (firstWindowSizeId + (int) i, windowSizeNames[i], true, window::snapWidths[i] == width);
    menu.addSubMenu ("Window size", sizes);

    juce::PopupMenu skins;
    for (int i = 0; i < Skin::count; ++i)
        skins.addItem (firstSkinId + i, Skin::names[i], true, i == currentSkin);
    menu.addSubMenu ("Skin", skins);
    return menu;
}

void VeskEQContent::handleSettingsMenuResult (int result)
{
    // Both offsets are computed up front, and the fixed ids are checked first. Result 12, for
    // example, gives sizeIndex 2 (the third width) and skin -18, which fails its check.
    const int sizeIndex = result - firstWindowSizeId;
    const int skin = result - firstSkinId;
    if (result == initializeId)
    {
        presetManager.initializePreset();
    }
    else if (result == showUserFolderId)
    {
        // The folder is revealed only if the store returns a non-empty file and a reveal callback
        // is set.
        if (const auto folder = presetStore.userPresetDirectory(); folder != juce::File() && revealFolder != nullptr)
            revealFolder (folder);
    }
    else if (result == reorderSerialId)
    {
        serialPanel.open();
    }
    else if (sizeIndex >= 0 && sizeIndex < (int) window::snapWidths.size())
    {
        if (auto* editorWindow = getParentComponent())
        {
            const int width = window::snapWidths[(size_t) sizeIndex];
            // The height keeps the design aspect ratio: width * designHeight / designWidth,
            // rounded.
            editorWindow->setSize (width, (int) std::lround (width * (double) designHeight / designWidth));
        }
    }
    else if (skin >= 0 && skin < Skin::count)
    {
        // The skin index is stored before the callback, so whatever the callback triggers can read
        // the new skin.
        Props::write (processor, Props::skinIdx, skin);
        // The editor replaces this content later, from the message loop: nothing here may run
        // after the content is gone.
        if (onSkinChanged != nullptr)
            onSkinChanged();
    }
}

void VeskEQContent::showSettingsMenu()
{
    showContentMenu<&VeskEQContent::handleSettingsMenuResult> (*this, buildSettingsMenu(),
                                                               header.getButton (HeaderBar::settings));
}

//==============================================================================
bool VeskEQContent::tooltipsOn() const
{
    // Tooltips count as on when no value has been stored.
    return (int) Props::read (processor, Props::tipsOn, 1) != 0;
}

juce::PopupMenu VeskEQContent::buildHelpMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (tooltipsId, "Tooltips", true, tooltipsOn());
    menu.addSeparator();
    menu.addItem (helpOverlayId, "What everything does...");
    return menu;
}

void VeskEQContent::handleHelpMenuResult (int result)
{
    if (result == tooltipsId)
    {
        // Flips the stored flag, then creates or drops the tooltip window to match.
        Props::write (processor, Props::tipsOn, tooltipsOn() ? 0 : 1);
        updateTooltipWindow();
    }
    else if (result == helpOverlayId)
    {
        // The overlay grows from the help button to cover the whole content, and is raised above
        // it.
        animatePopIn (helpOverlay, header.getButton (HeaderBar::help).getBounds(), getLocalBounds());
        helpOverlay.toFront (false);
    }
}

void VeskEQContent::showHelpMenu()
{
    showContentMenu<&VeskEQContent::handleHelpMenuResult> (*this, buildHelpMenu(), header.getButton (HeaderBar::help));
}
} // namespace vesk
