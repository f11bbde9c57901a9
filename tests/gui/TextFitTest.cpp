// Every text the editor paints fits the box it is drawn in, at every window width and in every skin:
// JUCE neither squeezes it nor cuts it to an ellipsis, its box's clip does not cut its ink, and no
// two texts run into each other. Labels and combo boxes are also measured against their boxes
// directly, for every text a combo can show, not only the one showing now.
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/VeskEQContent.h"
#include "editor/WindowSizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace vesk
{
namespace
{
/** A text run as it reached the screen: glyphs side by side on one baseline in one font. */
struct PaintedText
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> ink; // device pixels
    juce::Rectangle<float> clip; // the clip it was drawn under, device pixels
    bool inkOutsideClip = false;
    bool hidden = false; // painted over by something opaque later
    float baseline = 0.0f, right = 0.0f;
};

/** A graphics context that paints no pixel and keeps every glyph drawn into it, with its ink, font
    and clip. It follows transforms and clips as rectangles, which is all the text checks need. */
class GlyphRecorder : public juce::LowLevelGraphicsContext
{
public:
    explicit GlyphRecorder (juce::Rectangle<int> device) { states.push_back ({ {}, device.toFloat(), {} }); }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        state().transform = juce::AffineTransform::translation (o).followedBy (state().transform);
    }
    void addTransform (const juce::AffineTransform& t) override { state().transform = t.followedBy (state().transform); }
    float getPhysicalPixelScaleFactor() override { return std::sqrt (std::abs (state().transform.getDeterminant())); }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return clipTo (r.toFloat()); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return clipTo (r.getBounds().toFloat()); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        state().clip = state().clip.getIntersection (p.getBoundsTransformed (t.followedBy (state().transform)));
    }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override
    {
        state().clip = state().clip.getIntersection (i.getBounds().toFloat().transformedBy (t.followedBy (state().transform)));
    }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return getClipBounds().intersects (r); }
    juce::Rectangle<int> getClipBounds() const override
    {
        const auto& s = states.back();
        return s.clip.transformedBy (s.transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return states.back().clip.isEmpty(); }

    void saveState() override { states.push_back (states.back()); }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }

    void setFill (const juce::FillType& f) override { state().fillAlpha = f.isColour() ? f.colour.getFloatAlpha() : 0.0f; }
    void setOpacity (float o) override { state().opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { cover (r.toFloat()); }
    void fillRect (const juce::Rectangle<float>& r) override { cover (r); }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            cover (r);
    }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& f) override { state().font = f; }
    const juce::Font& getFont() override { return state().font; }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        const auto& s = state();
        auto* typeface = s.font.getTypefacePtr().get();
        if (typeface == nullptr)
            return;
        const float h = s.font.getHeight();
        const auto toDevice =
            juce::AffineTransform::scale (h * s.font.getHorizontalScale(), h).followedBy (t).followedBy (s.transform);
        juce::Path outline;
        typeface->getOutlineForGlyph (glyph, outline);
        const auto ink = outline.getBoundsTransformed (toDevice);
        const auto origin = juce::Point<float> (t.getTranslationX(), t.getTranslationY()).transformedBy (s.transform);

        // A glyph on the baseline of the run before, in the same font and clip, and less than half
        // its height after its last glyph, continues it; a wider gap is a space.
        const float height = h * std::sqrt (std::abs (s.transform.getDeterminant()));
        const bool continues = ! texts.empty() && texts.back().font == s.font && texts.back().clip == s.clip
                               && std::abs (texts.back().baseline - origin.y) < 0.01f
                               && origin.x > texts.back().right - 0.3f * height && origin.x < texts.back().right + 0.5f * height;
        if (! continues)
            texts.push_back ({ {}, s.font, {}, s.clip, false, false, origin.y, origin.x });

        auto& run = texts.back();
        if (run.text.isNotEmpty() && origin.x > run.right + 0.15f * height)
            run.text << ' ';
        run.text << characterOf (s.font, glyph);
        if (! ink.isEmpty())
        {
            run.right = std::max (run.right, ink.getRight());
            run.ink = run.ink.isEmpty() ? ink : run.ink.getUnion (ink);
            // Anti-aliasing gives a glyph half a pixel of grace at the clip's edge.
            run.inkOutsideClip |= ! s.clip.expanded (0.5f).contains (ink);
        }
    }

    std::vector<PaintedText> texts;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<float> clip;
        juce::Font font;
        float fillAlpha = 1.0f, opacity = 1.0f;
    };

    State& state() { return states.back(); }

    /** An (all but) opaque rectangle hides the texts drawn before it that it covers whole, as an
        overlay hides what lies under it. */
    void cover (juce::Rectangle<float> r)
    {
        if (state().fillAlpha * state().opacity < 0.95f)
            return;
        const auto area = r.transformedBy (state().transform).getIntersection (state().clip);
        for (auto& t : texts)
            t.hidden |= area.contains (t.ink);
    }

    bool clipTo (juce::Rectangle<float> r)
    {
        state().clip = state().clip.getIntersection (r.transformedBy (state().transform));
        return ! state().clip.isEmpty();
    }

    /** The printable character a glyph of a font stands for, '?' for one not found. */
    static juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        static std::map<juce::String, std::map<int, juce::juce_wchar>> maps;
        auto& map = maps[font.getTypefacePtr()->getName() + font.getTypefacePtr()->getStyle()];
        if (map.empty())
        {
            for (juce::juce_wchar c = 32; c < 127; ++c)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
                if (glyphs.size() == 1)
                    map.emplace (glyphs[0], c);
            }
        }
        const auto found = map.find (glyph);
        return found != map.end() ? found->second : (juce::juce_wchar) '?';
    }

    std::vector<State> states;
};

/** Whether two texts share ink: more than a pixel of overlap both ways. */
bool inkOverlaps (const PaintedText& a, const PaintedText& b)
{
    const auto common = a.ink.getIntersection (b.ink);
    return common.getWidth() > 1.0f && common.getHeight() > 1.0f;
}

/** The curve editor's title line ends in usage hints, which it cuts short where the title leaves
    them too little room. */
bool shortenedByDesign (const juce::String& text)
{
    return text.length() > 3
           && juce::String ("CURVE dbl-click = add right-click = delete drag line = shape")
                  .contains (text.dropLastCharacters (3));
}

/** What is wrong with the painted texts of one picture, one line per fault; places are given in
    the design's coordinates (device pixels over the scale). */
std::vector<juce::String> paintedTextFaults (const std::vector<PaintedText>& texts, float scale)
{
    const auto describe = [scale] (const PaintedText& t)
    { return "\"" + t.text + "\" at " + (t.ink / scale).getSmallestIntegerContainer().toString(); };
    std::vector<juce::String> faults;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto& t = texts[i];
        if (t.hidden)
            continue;
        if (t.font.getHorizontalScale() < 0.999f)
            faults.push_back (describe (t) + " is squeezed to " + juce::String (t.font.getHorizontalScale(), 2));
        if (t.text.endsWith ("...") && ! shortenedByDesign (t.text))
            faults.push_back (describe (t) + " is cut short");
        if (t.inkOutsideClip)
            faults.push_back (describe (t) + " is clipped by " + (t.clip / scale).getSmallestIntegerContainer().toString());
        // The same text a pixel or two apart is a text and its shadow.
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (! texts[j].hidden && inkOverlaps (t, texts[j]) && t.text != texts[j].text)
                faults.push_back (describe (t) + " runs into " + describe (texts[j]));
    }
    return faults;
}

/** The width JUCE's fitted text gives a line: from its first glyph's left to its last glyph's right. */
float lineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement line;
    line.addLineOfText (font, text.trim(), 0.0f, 0.0f);
    if (line.getNumGlyphs() == 0)
        return 0.0f;
    return line.getGlyph (line.getNumGlyphs() - 1).getRight() - line.getGlyph (0).getLeft();
}

/** A label's text, or any of its combo box's items, wider than the label's box inside its border:
    JUCE would squeeze it or cut it. */
void collectLabelFaults (juce::Component& component, std::vector<juce::String>& faults)
{
    if (! component.isVisible())
        return;
    if (auto* label = dynamic_cast<juce::Label*> (&component); label != nullptr && ! label->isBeingEdited())
    {
        juce::StringArray texts (label->getText());
        if (auto* combo = dynamic_cast<juce::ComboBox*> (label->getParentComponent()))
            for (int i = 0; i < combo->getNumItems(); ++i)
                texts.add (combo->getItemText (i));

        const auto font = label->getLookAndFeel().getLabelFont (*label);
        const auto box = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        // A box of several lines' height wraps its text: what that gives is seen where it is painted.
        const bool oneLine = box.getHeight() < 2.0f * font.getHeight();
        for (const auto& text : texts)
        {
            const float width = lineWidth (font, text);
            if (oneLine && width > (float) box.getWidth() + 0.01f)
                faults.push_back ("label \"" + text + "\" is " + juce::String (width, 1) + " wide in a box of "
                                  + juce::String (box.getWidth()) + " at " + label->getBounds().toString() + " of its parent");
        }
    }
    for (auto* child : component.getChildren())
        collectLabelFaults (*child, faults);
}

/** The editor's scenes that show the most text: the master readouts at their widest with nothing
    selected; a band of each shape and vesk mode with the widest readouts its controls can show;
    all twenty bands selected; each floating panel and overlay open. */
struct Scene
{
    const char* name;
    std::vector<std::pair<const char*, float>> globals, band;
    int selectedBands = 1;
    std::function<void (VeskEQContent&)> open = {};
};

void showOverlay (VeskEQContent& content, VeskEQContent::OverlayPanel& overlay)
{
    overlay.setBounds (content.getLocalBounds());
    overlay.setVisible (true);
    overlay.toFront (false);
}

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { "no band selected", { { "outGain", -12.0f }, { "inGain", -12.0f } }, {} },
        { "a Brownian band at its widest readouts",
          {},
          { { "shape", 6.0f },
            { "freq", 15000.0f },
            { "gain", -30.0f },
            { "q", 0.3f },
            { "range", 3.0f },
            { "time", -100.0f },
            { "aux1", 1.0f },
            { "aux2", 1.0f } } },
        { "a Runaway Res band",
          {},
          { { "shape", 7.0f }, { "freq", 120.0f }, { "gain", 24.5f }, { "q", 5.5f }, { "aux1", 1.0f }, { "aux2", 1.0f } } },
        { "a Flat Bell band with feedback",
          {},
          { { "shape", 1.0f },
            { "freq", 1000.0f },
            { "gain", -12.5f },
            { "range", 2.0f },
            { "time", 12.0f },
            { "fb", 0.98f },
            { "aux2", 0.0f } } },
        { "an FFT band at its largest size", {}, { { "veskMode", 3.0f }, { "range", 3.0f }, { "time", -1.0f } } },
        { "a Freq Shift band",
          {},
          { { "veskMode", 1.0f }, { "range", 2.0f }, { "time", -100.0f }, { "shape", 2.0f }, { "aux1", 1.0f } } },
        { "a Shep band",
          {},
          { { "veskMode", 2.0f }, { "range", 0.0f }, { "time", -0.05f }, { "shape", 9.0f }, { "aux2", 1.0f } } },
        { "a Transient band", {}, { { "veskMode", 4.0f }, { "range", 3.0f }, { "time", 1.0f }, { "shape", 10.0f } } },
        { "all twenty bands selected", {}, { { "shape", 4.0f }, { "gain", 18.0f } }, 20 },
        { "the matrix panel open", {}, {}, 0, [] (VeskEQContent& c) { c.showMatrixPanel(); } },
        { "the curve editor open", {}, {}, 0, [] (VeskEQContent& c) { c.openCurveEditor (0); } },
        { "the name prompt open", {}, {}, 0, [] (VeskEQContent& c) { c.showNamePrompt(); } },
        { "the help overlay open", {}, {}, 0, [] (VeskEQContent& c) { showOverlay (c, c.getHelpOverlay()); } },
        { "the about overlay open", {}, {}, 0, [] (VeskEQContent& c) { showOverlay (c, c.getAboutOverlay()); } },
    };
    return all;
}

void showScene (test::EditorHarness& harness, VeskEQEditor& editor, const Scene& scene)
{
    auto& content = *editor.getContent();
    for (const auto& [id, value] : scene.globals)
        harness.processor.set (id, value);
    // The readouts are written by the section's own refresh, which the editor model drives only
    // while the editor is on screen; drawn headless here, the test runs it.
    const juce::String readout = scene.globals.empty() ? "OUT " : "OUT -12";
    EXPECT_TRUE (test::pumpUntil (
        [&]
        {
        content.getMasterSection().timerCallback();
        return content.getMasterSection().outLabel.getText().startsWith (readout);
    }));
    if (scene.open)
        scene.open (content);
    if (! scene.band.empty())
    {
        // The primary band is the fourth, the others follow it.
        Selection selection;
        for (int i = 0; i < scene.selectedBands; ++i)
        {
            const int band = (3 + i) % numBands;
            harness.processor.set (bandParamId (band, "used"), 1.0f);
            for (const auto& [suffix, value] : scene.band)
                harness.processor.set (bandParamId (band, suffix), value);
            selection.selected[(size_t) band] = true;
        }
        selection.primary = 3;
        harness.processor.tick();
        content.getDisplay().refreshBands();
        content.getDisplay().getSelection() = selection;
        content.applySelection (selection);
        content.getBandPanel().refresh();
        content.getBottomStrip().refresh();
    }
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
}

/** With VESK_SNAPSHOT_DIR set, the editor is also written there as a PNG for a person to look at. */
void writeSnapshot (VeskEQEditor& editor, const juce::String& name)
{
    const char* dir = std::getenv ("VESK_SNAPSHOT_DIR");
    if (dir == nullptr)
        return;
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const juce::File file (juce::File (dir).getChildFile (name + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

TEST (TextFit, EveryTextFitsItsBoxAtEveryWidthInEverySkin)
{
    for (int skin = 0; skin < 3; ++skin)
    {
        for (const auto& scene : scenes())
        {
            test::EditorHarness harness;
            harness.store (EditorStateProperties::skinIdx, skin);
            auto editor = harness.open();
            showScene (harness, *editor, scene);
            std::map<juce::String, juce::StringArray> widthsOfFault;
            for (const int width : window::snapWidths)
            {
                editor->setSize (width, window::heightForWidth (width));
                ASSERT_EQ (editor->getWidth(), width);

                GlyphRecorder recorder (editor->getLocalBounds());
                {
                    juce::Graphics g (recorder);
                    editor->paintEntireComponent (g, true);
                }
                ASSERT_FALSE (recorder.texts.empty());

                auto faults = paintedTextFaults (recorder.texts, (float) width / (float) VeskEQContent::designWidth);
                collectLabelFaults (*editor->getContent(), faults);
                for (const auto& fault : faults)
                    widthsOfFault[fault].add (juce::String (width));

                writeSnapshot (*editor, "skin" + juce::String (skin) + "-" + juce::String (width) + "-"
                                            + juce::String (&scene - scenes().data()));
            }
            for (const auto& [fault, widths] : widthsOfFault)
                ADD_FAILURE() << "skin " << skin << ", " << scene.name << ", widths " << widths.joinIntoString (" ") << ": "
                              << fault;
        }
    }
}
} // namespace
} // namespace vesk
