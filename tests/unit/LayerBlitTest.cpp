/*
 * Tests that blitting a premultiplied layer run by run matches JUCE's own drawImageAt.
 * findPixelRuns collects each row's non-transparent spans, joining gaps shorter than a bridge
 * length. blendRunsOver draws those runs into a Graphics context. It returns false and leaves the
 * target untouched when it cannot write directly, such as under a path clip or with a non-software
 * renderer. Random layers and targets are compared pixel by pixel across formats, origins and
 * clips.
 */
#include "editor/eq/LayerBlit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk
{
namespace
{
/** A premultiplied layer as the display's: transparent stretches, faint and solid pixels, and
    rows whose content ends at every offset from a multiple of four. */
juce::Image makeLayer (int width, int height, juce::Random& random)
{
    juce::Image layer (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data (layer, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        // Row y ends y % 4 pixels early, so over four rows the content's end takes every offset.
        const int end = width - (y % 4); // later pixels of the row stay transparent
        for (int x = 0; x < end; ++x)
        {
            // Kind 0 leaves the pixel transparent, kind 1 makes it opaque, and the rest get a
            // random alpha.
            const int kind = random.nextInt (4);
            if (kind == 0)
                continue;
            const auto alpha = (juce::uint8) (kind == 1 ? 255 : random.nextInt (256));
            // Each colour value is drawn from 0 to alpha, so the pixel stays a valid premultiplied
            // value.
            juce::PixelARGB pixel (alpha, (juce::uint8) random.nextInt (alpha + 1), (juce::uint8) random.nextInt (alpha + 1),
                                   (juce::uint8) random.nextInt (alpha + 1));
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = pixel;
        }
        // Rows with y % 5 == 2 get a transparent stretch from a quarter to half the width, longer
        // than the bridge of 8 used below.
        if (y % 5 == 2) // a long transparent stretch inside the row
            for (int x = width / 4; x < width / 2; ++x)
                *reinterpret_cast<juce::uint32*> (data.getPixelPointer (x, y)) = 0;
    }
    return layer;
}

juce::Image makeTarget (juce::Image::PixelFormat format, juce::Random& random)
{
    // A 90 × 70 target filled with random colours. RGB targets get forced alpha, so both formats
    // start fully covered.
    juce::Image target (format, 90, 70, false);
    for (int y = 0; y < target.getHeight(); ++y)
        for (int x = 0; x < target.getWidth(); ++x)
            target.setPixelAt (x, y,
                               juce::Colour ((juce::uint32) random.nextInt() | (format == juce::Image::RGB ? 0xff000000u : 0u)));
    return target;
}

/** The first pixel where two images of one size differ, as text; empty when none does. */
std::string firstDifference (const juce::Image& a, const juce::Image& b)
{
    // Compares pixel colours, so a mismatch reports its position and both colours for the failing
    // case.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return "(" + std::to_string (x) + ", " + std::to_string (y) + ") "
                       + da.getPixelColour (x, y).toString().toStdString() + " against "
                       + db.getPixelColour (x, y).toString().toStdString();
    return {};
}

enum class Clip
{
    whole,
    // Cutting a rectangle out of the whole clip leaves a clip made of several rectangles.
    holed, // the context's clip with a rectangle cut out of it: several rectangles
    // The 5 × 5 corner at (85, 65) lies beyond the layer's reach from origin (7, 5), so nothing
    // may change.
    elsewhere // clipped to a part of the target the layer does not reach
};

void applyClip (juce::Graphics& g, Clip clip)
{
    if (clip == Clip::holed)
        g.excludeClipRegion ({ 20, 15, 30, 20 });
    else if (clip == Clip::elsewhere)
        g.reduceClipRegion ({ 85, 65, 5, 5 });
}
} // namespace

TEST (LayerBlit, BlendedRunsAreWhatJucesOwnBlitOfTheImageGives)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        juce::Point<int> origin;
        Clip clip;
    };
    const Case cases[] = {
        { juce::Image::ARGB, { 7, 5 }, Clip::whole },     { juce::Image::ARGB, { 7, 5 }, Clip::holed },
        { juce::Image::ARGB, { -9, -4 }, Clip::whole },   { juce::Image::ARGB, { 60, 50 }, Clip::holed },
        { juce::Image::ARGB, { 7, 5 }, Clip::elsewhere }, { juce::Image::RGB, { 7, 5 }, Clip::whole },
        { juce::Image::RGB, { -9, 40 }, Clip::holed },
    };
    juce::Random random (11);
    const auto layer = makeLayer (61, 43, random);
    std::vector<PixelRun> runs;
    // Runs are found once with a bridge of 8 and reused for every case, since they depend only on
    // the layer.
    findPixelRuns (layer, 8, runs);
    for (const auto& c : cases)
    {
        const auto what = "format " + std::to_string ((int) c.format) + ", origin " + c.origin.toString().toStdString()
                          + ", clip " + std::to_string ((int) c.clip);
        // Each case draws a new random target, so expected and blended start from the same pixels.
        const auto before = makeTarget (c.format, random);
        auto expected = before.createCopy(), blended = before.createCopy();
        {
            juce::Graphics g (expected);
            applyClip (g, c.clip);
            g.drawImageAt (layer, c.origin.x, c.origin.y);
        }
        {
            juce::Graphics g (blended);
            applyClip (g, c.clip);
            EXPECT_TRUE (blendRunsOver (g, layer, runs, c.origin)) << what;
        }
        // An empty string means no pixel differs from JUCE's own result.
        EXPECT_EQ (firstDifference (blended, expected), "") << what;
    }
}

// Under an ellipse clip, blendRunsOver must refuse and leave the target equal to before, even
// though the context still reports a software device transform. A PostScript renderer gets no
// transform at all, and the blit is refused there too.
TEST (LayerBlit, ContextsItCannotWriteDirectlyAreLeftToTheCaller)
{
    juce::Random random (5);
    const auto layer = makeLayer (30, 20, random);
    std::vector<PixelRun> runs;
    findPixelRuns (layer, 8, runs);

    const auto before = makeTarget (juce::Image::ARGB, random);
    auto target = before.createCopy();
    {
        juce::Graphics g (target);
        juce::Path ellipse;
        ellipse.addEllipse (0.0f, 0.0f, 40.0f, 30.0f);
        g.reduceClipRegion (ellipse);
        EXPECT_FALSE (blendRunsOver (g, layer, runs, { 2, 2 })) << "a clip shaped by a path";
        EXPECT_FALSE (softwareDeviceTransform (g) == std::nullopt);
    }
    EXPECT_EQ (firstDifference (target, before), "");

    juce::MemoryOutputStream out;
    juce::LowLevelGraphicsPostScriptRenderer printer (out, "page", 90, 70);
    juce::Graphics g (printer);
    EXPECT_FALSE (blendRunsOver (g, layer, runs, { 2, 2 })) << "another renderer";
    EXPECT_EQ (softwareDeviceTransform (g), std::nullopt);
}

TEST (LayerBlit, RunsHoldEveryPixelAndJoinOnlyOverShortGaps)
{
    // One row each: '#' a pixel, '.' transparent; the runs expected with a bridge of 3.
    struct Case
    {
        std::string row;
        std::vector<std::pair<int, int>> runs;
    };
    // Runs are half-open [left, right). With a bridge of 3, gaps of one or two pixels are joined,
    // and a gap of three splits. ".#.#.#...#" gives {1, 6} and {9, 10}.
    const std::vector<Case> cases = {
        { "..........", {} },
        { "#.........", { { 0, 1 } } },
        { ".........#", { { 9, 10 } } },
        { "##..##....", { { 0, 6 } } }, // a gap of two joins
        { "##...##...", { { 0, 2 }, { 5, 7 } } }, // a gap of three does not
        { ".#.#.#...#", { { 1, 6 }, { 9, 10 } } },
        { "##########", { { 0, 10 } } },
    };
    for (const auto& c : cases)
    {
        // Two rows with pixels only on row 1, so row 0 must yield no runs and every run found must
        // report y = 1.
        juce::Image image (juce::Image::ARGB, (int) c.row.size(), 2, true);
        for (int x = 0; x < (int) c.row.size(); ++x)
            if (c.row[(size_t) x] == '#')
                image.setPixelAt (x, 1, juce::Colour (0x10000000u)); // faint: any pixel counts
        std::vector<PixelRun> runs { { 0, 0, 1 } }; // stale content is replaced
        findPixelRuns (image, 3, runs);
        std::vector<std::pair<int, int>> found;
        for (const auto& run : runs)
        {
            EXPECT_EQ (run.y, 1) << c.row;
            found.emplace_back (run.left, run.right);
        }
        EXPECT_EQ (found, c.runs) << c.row;
    }
}
} // namespace vesk
