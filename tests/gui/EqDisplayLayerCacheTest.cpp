#include "GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include "editor/look/SkinPalette.h"
#include "editor/eq/EqDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace vesk
{
namespace
{
constexpr int designWidth = 1032, designHeight = 522;

/** Forwards every call to a software renderer without being one, so the display cannot learn the
    device transform through it and paints every layer directly: the reference picture. */
struct ForwardingContext : juce::LowLevelGraphicsContext
{
    juce::LowLevelGraphicsSoftwareRenderer inner;
    explicit ForwardingContext (const juce::Image& image) : inner (image) {}

    bool isVectorDevice() const override { return inner.isVectorDevice(); }
    void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { inner.drawGlyph (glyph, t); }
};

/** The display painted as an editor scaled by `scale` and placed at a fractional device offset
    paints it: through the software renderer itself (cached layer) or through the forwarder; inside
    `clip` (in the display's coordinates) when one is given. */
juce::Image paintDisplay (EqDisplay& display, float scale, juce::Point<float> offset, bool cached,
                          const juce::Path* clip = nullptr)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil (designWidth * scale + offset.x) + 1,
                       (int) std::ceil (designHeight * scale + offset.y) + 1, true);
    const auto paint = [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale).translated (offset));
        if (clip != nullptr)
            g.reduceClipRegion (*clip);
        display.paintEntireComponent (g, false);
    };
    if (cached)
    {
        juce::Graphics g (image);
        paint (g);
    }
    else
    {
        ForwardingContext context (image);
        juce::Graphics g (context);
        paint (g);
    }
    return image;
}

/** How two pictures differ: the largest difference of any channel of any pixel, and the pixels
    where some channel differs by more than the rounding of an intermediate image explains. */
struct Difference
{
    int largest = 0, pixelsBeyondRounding = 0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    constexpr int rounding = 3;
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            const int most = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                         std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            d.largest = std::max (d.largest, most);
            d.pixelsBeyondRounding += most > rounding ? 1 : 0;
        }
    return d;
}

/** Whether a cached paint looks as the direct one: rounding everywhere, and on a few glyph edges a
    text position quantised to the other side of a sub-pixel step. A layer blitted off the device
    grid, stale or missing differs by far more, on thousands of pixels. */
void expectSamePicture (const juce::Image& cached, const juce::Image& direct, const std::string& what)
{
    const auto d = compare (cached, direct);
    EXPECT_LE (d.largest, 16) << what;
    EXPECT_LE (d.pixelsBeyondRounding, 24) << what;
}
} // namespace

TEST (EqDisplayLayerCache, CachedBandLayerMatchesTheDirectPaintAtEveryScaleOffsetAndSkin)
{
    // The band layer kept as an image must land on the device pixels a direct paint covers, at the
    // editor's scales and at fractional device offsets.
    struct Case
    {
        float scale;
        juce::Point<float> offset;
    };
    const Case cases[] = {
        { 1.0f, { 0.0f, 0.0f } },   { 1.0f, { 0.5f, 0.25f } }, { 0.75f, { 0.0f, 0.0f } },
        { 0.75f, { 3.4f, 7.7f } },  { 1.25f, { 0.3f, 0.6f } }, { 1.5f, { 0.0f, 0.0f } },
        { 1.5f, { 11.5f, 2.75f } }, { 2.0f, { 0.0f, 0.0f } },  { 2.0f, { 0.45f, 0.9f } },
    };
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        applySkin (skin);
        test::ProcessorHarness h;
        h->prepareToPlay (48000.0, 512);
        for (int b = 0; b < 6; ++b)
        {
            h.set (bandParamId (b, "used"), 1.0f);
            h.setBand (b, { { "freq", (float) (60.0 * std::pow (3.0, b)) },
                            { "gain", b % 2 == 0 ? 8.0f : -6.0f },
                            { "time", b % 3 == 0 ? 5.0f : 0.0f } });
        }
        h.tick();
        EqDisplay display (*h);
        display.stopTimer();
        display.setBounds (0, 0, designWidth, designHeight);
        display.getSelection().selected[2] = true;
        display.pointer().showHover (3);

        for (const auto& c : cases)
        {
            const auto cachedFirst = paintDisplay (display, c.scale, c.offset, true);
            const auto cachedAgain = paintDisplay (display, c.scale, c.offset, true); // from the kept image
            const auto direct = paintDisplay (display, c.scale, c.offset, false);
            const auto what = "skin " + std::to_string (skin) + ", scale " + std::to_string (c.scale) + ", offset "
                              + c.offset.toString().toStdString();
            expectSamePicture (cachedFirst, direct, what + ", first paint");
            expectSamePicture (cachedAgain, direct, what + ", kept layer");
        }
    }
    applySkin (Skin::zeribMidnight);
}

TEST (EqDisplayLayerCache, EveryChangeOfTheBandLayerShowsInTheNextCachedPaint)
{
    // Each step changes one thing the band layer draws, after the layer was cached: the next paint
    // must show it as a direct paint does, and differ from the paint before it.
    test::ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    for (int b = 0; b < 4; ++b)
    {
        h.set (bandParamId (b, "used"), 1.0f);
        h.setBand (b, { { "freq", (float) (100.0 * std::pow (4.0, b)) }, { "gain", 6.0f } });
    }
    h.tick();
    EqDisplay display (*h);
    display.stopTimer();
    display.setBounds (0, 0, designWidth, designHeight);

    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        { "band selected", [&] { display.getSelection().selected[1] = true; } },
        { "band hovered", [&] { display.pointer().showHover (2); } },
        { "gain moved", [&] { h.setBand (0, { { "gain", -9.0f } }); h.tick(); } },
        { "band moved in time", [&] { h.setBand (3, { { "time", 6.0f } }); h.tick(); } },
        { "band switched off", [&] { h.setBand (2, { { "on", 0.0f } }); h.tick(); } },
        { "lasso drawn", [&] { display.pointer().showLasso (true, { 300.0f, 100.0f }, { 500.0f, 300.0f }); } },
        { "add marker shown", [&] { display.pointer().showLasso (false); display.pointer().showAddMarker (true, { 700.0f, 200.0f }); } },
        { "node popped", [&] { display.setNodeAge (1, 0.1f); } },
        { "skin changed", [&] { applySkin (Skin::classic); } },
    };
    const juce::Point<float> offset (0.0f, 0.0f);
    auto before = paintDisplay (display, 1.0f, offset, true);
    for (const auto& step : steps)
    {
        // Frames with nothing new between the steps, so each change meets a layer at rest.
        for (int frame = 0; frame < 12; ++frame)
            paintDisplay (display, 1.0f, offset, true);
        step.change();
        const auto cached = paintDisplay (display, 1.0f, offset, true);
        const auto direct = paintDisplay (display, 1.0f, offset, false);
        expectSamePicture (cached, direct, step.name);
        EXPECT_GT (compare (cached, before).largest, 40) << step.name;
        before = cached;
    }
    applySkin (Skin::zeribMidnight);
}

TEST (EqDisplayLayerCache, ALayerThatKeepsChangingAndThenRestsIsShownRightAtEveryFrame)
{
    // A modulated gain moves at the processor's pace (every other frame here), then stops: every
    // frame, while it moves, as it settles and once it rests, looks as a direct paint does.
    test::ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    h.set (bandParamId (0, "used"), 1.0f);
    h.setBand (0, { { "freq", 1000.0f }, { "gain", 6.0f } });
    h.tick();
    EqDisplay display (*h);
    display.stopTimer();
    display.setBounds (0, 0, designWidth, designHeight);
    display.getSelection().selected[0] = true;

    const juce::Point<float> offset (0.25f, 0.5f);
    paintDisplay (display, 1.25f, offset, true);
    float gain = 6.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        if (frame < 24 && frame % 2 == 0)
        {
            gain = -gain + (gain > 0.0f ? 1.0f : -1.0f);
            h.setBand (0, { { "gain", gain } });
            h.tick();
        }
        const auto cached = paintDisplay (display, 1.25f, offset, true);
        const auto direct = paintDisplay (display, 1.25f, offset, false);
        expectSamePicture (cached, direct, "frame " + std::to_string (frame));
    }
}

TEST (EqDisplayLayerCache, AClipShapedByAPathStillShowsTheKeptLayerInPlace)
{
    // A region that is not a list of rectangles (a host or a parent clipping to a shape) cannot be
    // followed pixel run by pixel run; the kept layer must still land where a direct paint draws.
    test::ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    for (int b = 0; b < 3; ++b)
    {
        h.set (bandParamId (b, "used"), 1.0f);
        h.setBand (b, { { "freq", (float) (150.0 * std::pow (5.0, b)) }, { "gain", b == 1 ? -7.0f : 9.0f } });
    }
    h.tick();
    EqDisplay display (*h);
    display.stopTimer();
    display.setBounds (0, 0, designWidth, designHeight);
    display.getSelection().selected[0] = true;

    juce::Path ellipse;
    ellipse.addEllipse (100.0f, 40.0f, 800.0f, 440.0f);
    const juce::Point<float> offset (0.5f, 0.25f);
    const auto whole = paintDisplay (display, 1.5f, offset, true);
    const auto first = paintDisplay (display, 1.5f, offset, true, &ellipse);
    const auto kept = paintDisplay (display, 1.5f, offset, true, &ellipse);
    const auto direct = paintDisplay (display, 1.5f, offset, false, &ellipse);
    expectSamePicture (first, direct, "first paint");
    expectSamePicture (kept, direct, "kept layer");
    EXPECT_GT (compare (kept, whole).pixelsBeyondRounding, 10000) << "the clip was not applied";
}
} // namespace vesk
