/*
 * Drives NamePrompt only through its children and handlers. The tests type into the text field,
 * press Return or Escape, and click SAVE or CANCEL, then check what reaches onSave, visibility,
 * stacking order, the pop-in animation, keyboard focus in a real window, layout and painting in
 * each skin. Key and click handling finishes later on the message loop, so each step is followed
 * by settle or pumpUntil before any check. PromptFixture owns the parent, the prompt and a
 * sibling, and records every saved name in order.
 */
#include "GuiTestSupport.h"

#include "editor/presets/NamePrompt.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vesk
{
namespace
{
/** A prompt inside a content-sized parent, with a sibling added after it, as the content holds it;
    reached only through its own children and handlers. */
struct PromptFixture
{
    PromptFixture()
    {
        parent.setBounds (0, 0, 1080, 705);
        // The prompt is added hidden and before the sibling, so the sibling starts in front of it.
        // The show tests depend on the prompt bringing itself forward.
        parent.addChildComponent (prompt);
        parent.addAndMakeVisible (sibling);
        // Every call to onSave appends its name, so a duplicate save would show up as two joined
        // entries.
        prompt.onSave = [this] (const juce::String& name) { saved.add (name); };
    }

    // Returns the prompt's first child of the given type, and for buttons the first one that also
    // has the given text. If none matches, it records a test failure and throws, which ends the
    // test instead of handing back a dangling reference.
    template <typename Type>
    Type& child (const juce::String& buttonText = {})
    {
        for (auto* c : prompt.getChildren())
        {
            auto* typed = dynamic_cast<Type*> (c);
            if constexpr (std::is_base_of_v<juce::Button, Type>)
            {
                if (typed != nullptr && typed->getButtonText() == buttonText)
                    return *typed;
            }
            else if (typed != nullptr)
            {
                return *typed;
            }
        }
        ADD_FAILURE() << "no such child: " << buttonText;
        throw std::runtime_error ("missing child");
    }

    juce::TextEditor& field() { return child<juce::TextEditor>(); }
    juce::TextButton& button (const juce::String& text) { return child<juce::TextButton> (text); }

    void type (const juce::String& text)
    {
        // Each character is sent as a KeyPress that carries both its code and its text, straight
        // to the field's keyPressed.
        for (auto c : text)
            field().keyPressed (juce::KeyPress ((int) c, {}, c));
    }

    // A bare key code, such as Return or Escape, with no text.
    void press (int keyCode) { field().keyPressed (juce::KeyPress (keyCode)); }

    /** Lets every posted click and key message run (they chain: key, then click). */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); }

    /** Shows the prompt as the user meets it: the field's clearing also arrives through a posted
        update, which lands before the first key a person can type. */
    void open()
    {
        prompt.show();
        settle();
    }

    juce::Component parent, sibling;
    NamePrompt prompt;
    // The names passed to onSave, in call order.
    juce::StringArray saved;
};

struct UserAction
{
    const char* name;
    // A plain function pointer, which the capture-less lambdas below convert to.
    void (*trigger) (PromptFixture&);
};

// The two ways of saving that every case below is run through.
const UserAction saveWays[] = {
    { "Return", [] (PromptFixture& f) { f.press (juce::KeyPress::returnKey); } },
    { "SAVE", [] (PromptFixture& f) { f.button ("SAVE").triggerClick(); } },
};

TEST (NamePrompt, SavesTheTypedNameTrimmedAndNothingForABlankOne)
{
    // Surrounding spaces are trimmed. A name made only of spaces, or an empty one, must save
    // nothing.
    const std::pair<const char*, std::optional<juce::String>> cases[] = {
        { "Lead Synth", juce::String ("Lead Synth") },
        { "   Warm Bus  ", juce::String ("Warm Bus") },
        { "    ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& way : saveWays)
        for (const auto& [typed, expected] : cases)
        {
            SCOPED_TRACE (juce::String (way.name) + " after typing \"" + typed + "\"");
            // Each case gets a fresh fixture, so no text or saved name carries over.
            PromptFixture f;
            f.open();
            f.type (typed);
            way.trigger (f);
            f.settle();

            // The prompt must close in every case, including a blank name that saves nothing.
            EXPECT_FALSE (f.prompt.isVisible());
            if (expected.has_value())
                EXPECT_EQ (f.saved.joinIntoString ("|"), *expected);
            else
                EXPECT_EQ (f.saved.joinIntoString ("|"), "");
        }
}

TEST (NamePrompt, EscapeAndCancelCloseWithoutSaving)
{
    const UserAction closeWays[] = {
        { "Escape", [] (PromptFixture& f) { f.press (juce::KeyPress::escapeKey); } },
        { "CANCEL", [] (PromptFixture& f) { f.button ("CANCEL").triggerClick(); } },
    };
    for (const auto& way : closeWays)
    {
        SCOPED_TRACE (way.name);
        PromptFixture f;
        f.open();
        f.type ("Keep Me");
        way.trigger (f);
        f.settle();
        EXPECT_FALSE (f.prompt.isVisible());
        EXPECT_TRUE (f.saved.isEmpty());

        // Reopened, the old text is gone: what is saved now is only what is typed now.
        f.open();
        EXPECT_TRUE (f.field().isEmpty());
        f.type ("Fresh");
        f.press (juce::KeyPress::returnKey);
        f.settle();
        EXPECT_EQ (f.saved.joinIntoString ("|"), "Fresh");
    }
}

TEST (NamePrompt, OnePromptSavesOnceHoweverManyClicksAreQueued)
{
    PromptFixture f;
    f.open();
    f.type ("Twice");
    // Two Returns and a click are all queued before the loop runs, yet only one save may arrive.
    f.press (juce::KeyPress::returnKey);
    f.press (juce::KeyPress::returnKey);
    f.button ("SAVE").triggerClick();
    f.settle();
    EXPECT_EQ (f.saved.joinIntoString ("|"), "Twice");
}

TEST (NamePrompt, ShowsInFrontOfItsSiblingsAndPopsInFromTheStartBounds)
{
    PromptFixture f;
    f.prompt.show();
    EXPECT_TRUE (f.prompt.isVisible());
    // Showing the prompt must make it the last child, which puts it in front of the sibling.
    EXPECT_EQ (f.parent.getIndexOfChildComponent (&f.prompt), f.parent.getNumChildComponents() - 1);
    f.button ("CANCEL").triggerClick();
    f.settle();

    // Sends the prompt to the back and leaves text in its field, so popIn has to both raise it and
    // clear it.
    f.prompt.toBack();
    f.open();
    f.type ("Old");
    f.prompt.setVisible (false);

    // The final x is (1080 - 340) / 2 = 370, which centres the 340 px panel in the 1080 px parent.
    const juce::Rectangle<int> start (900, 12, 60, 24), final ((1080 - 340) / 2, 200, 340, 112);
    f.prompt.popIn (start, final);
    // popIn places the prompt at the start bounds immediately, then animates toward the final
    // bounds.
    EXPECT_EQ (f.prompt.getBounds(), start);
    EXPECT_TRUE (f.prompt.isVisible());
    EXPECT_TRUE (f.field().isEmpty());
    EXPECT_EQ (f.parent.getIndexOfChildComponent (&f.prompt), f.parent.getNumChildComponents() - 1);

    auto& animator = juce::Desktop::getInstance().getAnimator();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! animator.isAnimating (&f.prompt); }));
    EXPECT_EQ (f.prompt.getBounds(), final);
    EXPECT_FLOAT_EQ (f.prompt.getAlpha(), 1.0f);
}

// In a real window: the field takes the keyboard, and keeps it when the window hands it back to
// what had it before the menu that opened the prompt, however late that arrives; a click of the
// user's elsewhere is let through.
TEST (NamePrompt, ShownInAWindowTheFieldHasAndKeepsTheKeyboardUntilTheUserClicksElsewhere)
{
    PromptFixture f;
    f.parent.setSize (400, 200);
    f.sibling.setBounds (0, 150, 400, 50);
    f.parent.addToDesktop (0);
    f.parent.setVisible (true);
    // Waits until the window has a peer and is showing, because focus can be taken only by a
    // component that is showing.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.parent.getPeer() != nullptr && f.parent.isShowing(); }));
    f.sibling.setWantsKeyboardFocus (true);
    f.sibling.grabKeyboardFocus();

    f.prompt.show();
    EXPECT_TRUE (test::pumpUntil ([&] { return f.field().hasKeyboardFocus (false); }));

    // Long after the prompt opened, the focus is handed back to the sibling without a click.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    // This is a programmatic focus change, not a click, so the field is expected to take the
    // keyboard back.
    f.sibling.grabKeyboardFocus();
    EXPECT_TRUE (test::pumpUntil ([&] { return f.field().hasKeyboardFocus (false); }))
        << "the field did not take the keyboard back";

    // The user clicks the sibling: it keeps the keyboard.
    auto* peer = f.parent.getPeer();
    const auto at = f.sibling.getBounds().getCentre().toFloat();
    const auto now = juce::Time::currentTimeMillis();
    // A real left-button press and release sent through the peer 5 ms apart, so it counts as a
    // user click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, now + 5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (f.sibling.hasKeyboardFocus (false));
    // The click moves the keyboard focus but leaves the prompt open.
    EXPECT_TRUE (f.prompt.isVisible());

    // Shown again, it holds the keyboard again; closed, it lets go.
    f.prompt.show();
    EXPECT_TRUE (test::pumpUntil ([&] { return f.field().hasKeyboardFocus (false); }));
    // A hidden prompt must not claim the keyboard back from the sibling.
    f.prompt.setVisible (false);
    f.sibling.grabKeyboardFocus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (f.sibling.hasKeyboardFocus (false));
    f.parent.removeFromDesktop();
}

TEST (NamePrompt, ChildrenSitInsideThePanelBelowTheTitleWithoutOverlapping)
{
    PromptFixture f;
    // The title's box, which no child may overlap.
    const juce::Rectangle<int> title (14, 8, 240, 18);
    // The panel minus a 9 px margin on the left and right. Every child must lie inside it.
    const auto inner = f.prompt.getLocalBounds().reduced (9, 0);
    const juce::Rectangle<int> areas[] = { f.field().getBounds(), f.button ("SAVE").getBounds(),
                                           f.button ("CANCEL").getBounds() };
    EXPECT_EQ (f.prompt.getBounds().getWidth(), 340);
    EXPECT_EQ (f.prompt.getBounds().getHeight(), 112);
    for (size_t i = 0; i < std::size (areas); ++i)
    {
        EXPECT_FALSE (areas[i].isEmpty()) << i;
        EXPECT_TRUE (inner.contains (areas[i])) << i;
        EXPECT_FALSE (areas[i].intersects (title)) << i;
        for (size_t j = i + 1; j < std::size (areas); ++j)
            EXPECT_FALSE (areas[i].intersects (areas[j])) << i << " " << j;
    }
    // The field's font must be at least 15.5 high.
    EXPECT_GE (f.field().getFont().getHeight(), 15.5f);
}

TEST (NamePrompt, PaintsPanelBorderAndTitleInTheCurrentSkin)
{
    constexpr int scale = 2;
    const juce::String titleText ("SAVE PRESET AS");
    // The title's right end: its 14 px left inset plus the width of the text in the bold 14 font.
    const float titleEnd = 14.0f + makeUiBoldFont (14.0f).getStringWidthFloat (titleText);
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        SCOPED_TRACE (Skin::names[skin]);
        // Each skin is applied before a fresh prompt is built and painted, so the expected colours
        // follow that skin.
        applySkin (skin);
        NamePrompt prompt;
        const auto image = test::renderImage (340, 112, scale, [&] (juce::Graphics& g) { prompt.paint (g); });
        const auto at = [&] (float x, float y) { return test::pixelAt (image, scale, { x, y }); };

        // The fill is expected at alpha 247, slightly translucent.
        const auto fill = SkinPalette::panelFill.withAlpha ((juce::uint8) 247);
        EXPECT_TRUE (test::closeTo (at (170.0f, 66.0f), fill)) << test::describe (at (170.0f, 66.0f));
        EXPECT_TRUE (test::closeTo (at (320.0f, 100.0f), fill));
        // One sample is taken 0.75 px inside each edge: top, left, right and bottom.
        for (const auto edge : { juce::Point<float> (170.0f, 0.75f), juce::Point<float> (0.75f, 56.0f),
                                 juce::Point<float> (339.25f, 56.0f), juce::Point<float> (170.0f, 111.25f) })
            EXPECT_TRUE (test::closeTo (at (edge.x, edge.y), SkinPalette::panelBorder))
                << edge.toString() << " " << test::describe (at (edge.x, edge.y));
        EXPECT_LT (at (1.0f, 1.0f).getAlpha(), 10) << "the corners are rounded";

        // Title ink is any pixel within 24 of the hint colour.
        const auto isTitle = [] (juce::Colour c) { return test::closeTo (c, SkinPalette::textHint, 24); };
        const auto ink = [&] (float x0, float x1, float y0, float y1)
        { return test::countPixels (image, juce::Rectangle<float> (x0, y0, x1 - x0, y1 - y0).toNearestInt() * scale, isTitle); };
        // The first 12 px of the title box must hold ink, so the title is left-aligned and not
        // centred.
        EXPECT_GT (ink (14.0f, 26.0f, 8.0f, 26.0f), 20) << "the title starts at the left of its box";
        EXPECT_GT (ink (14.0f, titleEnd, 8.0f, 26.0f), 200);
        // Nothing right of the title's end, plus a 4 px allowance for anti-aliasing, may look like
        // title ink.
        EXPECT_EQ (ink (titleEnd + 4.0f, 330.0f, 4.0f, 108.0f), 0);
        // Below y 28 the panel carries no hint-coloured ink, which keeps the children's area free
        // of the title colour.
        EXPECT_EQ (ink (4.0f, 336.0f, 28.0f, 108.0f), 0);
    }
    // Puts the default skin back after going through all skins.
    applySkin (Skin::zeribMidnight);
}
} // namespace
} // namespace vesk
