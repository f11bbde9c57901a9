#include "GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/eq/DisplayGeometry.h"
#include "editor/eq/EqDisplay.h"
#include "processor/dsp/BandKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include <cmath>
#include <memory>

namespace vesk
{
namespace
{
constexpr int designWidth = 1032, designHeight = 522; // the display inside the content at design size
constexpr float snapshotScale = 2.0f; // half-pixel probes, so thin strokes cover what is probed
constexpr double rate = 48000.0;

using Settings = std::initializer_list<std::pair<const char*, float>>;

using test::RepaintCounter;

/** Records the repaints a component asks for: how many, and the area they cover together. */
struct RepaintRecorder : juce::CachedComponentImage
{
    struct Record
    {
        int count = 0;
        bool all = false;
        juce::Rectangle<int> area;
    };
    Record* record;
    explicit RepaintRecorder (Record* r) : record (r) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++record->count;
        record->all = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++record->count;
        record->area = record->area.isEmpty() ? area : record->area.getUnion (area);
        return true;
    }
    void releaseResources() override {}
};

/** A processor (timer stopped) and a display on it at design size. */
struct DisplayFixture
{
    test::ProcessorHarness h;
    std::unique_ptr<EqDisplay> display;

    explicit DisplayFixture (int rangeDb = 12)
    {
        EditorStateProperties::write (*h, EditorStateProperties::dispDb, rangeDb);
        h->prepareToPlay (rate, 512);
        display = std::make_unique<EqDisplay> (*h);
        display->stopTimer(); // ticked by hand
        display->setBounds (0, 0, designWidth, designHeight);
    }

    void useBand (int band, Settings settings)
    {
        h.set (bandParamId (band, "used"), 1.0f);
        h.setBand (band, settings);
    }

    juce::Image snapshot()
    {
        h.tick();
        return display->createComponentSnapshot (display->getLocalBounds(), true, snapshotScale);
    }

    /** The plot and range the display must be using, from the geometry alone. */
    juce::Rectangle<float> plot() const { return plotAreaFor (designWidth, designHeight); }
    DisplayRange range() const { return makeDisplayRange (display->displayRange().rangeDb); }
    float x (double hz) const { return frequencyToX (hz, plot()); }
    float y (float db) const { return dbToY (db, plot(), range()); }
};

juce::Colour probe (const juce::Image& image, juce::Point<float> logical)
{
    return image.getPixelAt ((int) (logical.x * snapshotScale), (int) (logical.y * snapshotScale));
}

/** A Bell's response on the display's axes, from the response model alone. */
float bellDb (double hz, double centre, double gain)
{
    ResponseBand band;
    band.enabled = true;
    band.freq = centre;
    band.gain = gain;
    return (float) totalResponseDb (hz, &band, 1);
}

struct SkinScope
{
    explicit SkinScope (int skin) { applySkin (skin); }
    ~SkinScope() { applySkin (Skin::zeribMidnight); }
};
} // namespace

TEST (EqDisplay, PlotAndNodesSitWhereTheAxesPutThem)
{
    struct Case
    {
        const char* name;
        int rangeDb;
        Settings band;
        double hz;
        float db, dx, dy; // node offset from (frequency, gain) on the axes
    };
    const Case cases[] = {
        { "+6 dB Bell at 1 kHz", 12, { { "freq", 1000.0f }, { "gain", 6.0f } }, 1000.0, 6.0f, 0.0f, 0.0f },
        // a node is kept 10 px inside the plot
        { "20 Hz", 12, { { "freq", 20.0f }, { "gain", 3.0f } }, 20.0, 3.0f, 10.0f, 0.0f },
        { "+30 dB at N 6", 6, { { "freq", 500.0f }, { "gain", 30.0f } }, 500.0, 9.0f, 0.0f, 10.0f },
        // a full late move at range 5 ms: 105 px right, lifted by 0.12 of that
        { "time 5 at range 5",
          12,
          { { "freq", 1000.0f }, { "gain", 6.0f }, { "range", 0.0f }, { "time", 5.0f } },
          1000.0,
          6.0f,
          105.0f,
          -12.6f },
    };
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        const SkinScope scope (skin);
        for (const auto& c : cases)
        {
            DisplayFixture f (c.rangeDb);
            f.useBand (0, c.band);
            const auto image = f.snapshot();
            EXPECT_EQ (f.display->getPlotArea(), juce::Rectangle<float> (39.0f, 21.0f, 954.0f, 459.0f));

            const juce::Point<float> node (f.x (c.hz) + c.dx, f.y (c.db) + c.dy);
            EXPECT_LT (f.display->getNodePosition (0).getDistanceFrom (node), 0.01f) << c.name;
            // The glyph's face, then its outline ring (radius 4.7 to 6.9 px) in the band's colour.
            EXPECT_TRUE (test::closeTo (probe (image, node), SkinPalette::windowFill))
                << c.name << ", skin " << skin << ": " << test::describe (probe (image, node));
            const auto ring = probe (image, node + juce::Point<float> (5.8f, 0.0f));
            EXPECT_TRUE (test::closeTo (ring, SkinPalette::bandColours[0], 12))
                << c.name << ", skin " << skin << ": " << test::describe (ring);
        }
    }
}

TEST (EqDisplay, SummedCurveFollowsTheResponseAndTimeMovesLeaveItsEndsInPlace)
{
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        const SkinScope scope (skin);
        for (const float time : { 0.0f, 5.0f })
        {
            DisplayFixture f;
            f.useBand (0, { { "freq", 1000.0f }, { "gain", 6.0f }, { "range", 0.0f }, { "time", time } });
            const auto image = f.snapshot();
            const auto plot = f.plot();
            // Unmoved, the curve runs through the Bell's own response beside the node; moved, only
            // its ends are sure to stay where the response puts them (they are tapered to zero).
            std::vector<float> xs { plot.getX() + 1.25f, plot.getRight() - 1.25f };
            if (time == 0.0f)
                for (const float dx : { -60.0f, -25.0f, 25.0f, 60.0f })
                    xs.push_back (f.x (1000.0) + dx);
            for (const float px : xs)
            {
                const float py = f.y (bellDb (xToFrequency (px, plot), 1000.0, 6.0));
                EXPECT_TRUE (test::closeTo (probe (image, { px, py }), SkinPalette::curveCore, 10))
                    << "skin " << skin << ", time " << time << ", x " << px << ": " << test::describe (probe (image, { px, py }));
                EXPECT_FALSE (test::closeTo (probe (image, { px, py - 8.0f }), SkinPalette::curveCore, 40));
            }
            if (time != 0.0f)
            {
                // Bent: the unmoved peak's place holds only the dashed ghost, not the curve's core.
                const juce::Point<float> peak (f.x (1000.0), f.y (6.0f));
                EXPECT_FALSE (test::closeTo (probe (image, peak), SkinPalette::curveCore, 40));
                juce::Path bent;
                EXPECT_TRUE (f.display->buildResponsePath (0, bent));
            }
        }
    }
}

TEST (EqDisplay, SelectedAndHoveredBandsFillTheirBumpsAndAFlatBandHasNone)
{
    // Halfway between the 0 dB line and a band's peak, its bump tints the plot: strongly when the
    // band is selected, faintly when only hovered, not at all at 0 dB or when nothing points at it.
    struct Case
    {
        const char* name;
        float gain;
        bool selected, hovered;
        int minTint, maxTint; // summed channel distance from the same band drawn plain
    };
    const Case cases[] = {
        { "selected", 12.0f, true, false, 25, 255 },
        { "hovered", 12.0f, false, true, 8, 40 },
        { "cut, selected", -12.0f, true, false, 25, 255 },
        { "0 dB, hovered", 0.0f, false, true, 0, 0 },
        { "plain", 12.0f, false, false, 0, 0 },
    };
    const auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        const SkinScope scope (skin);
        int selectedTint = 0;
        for (const auto& c : cases)
        {
            const auto render = [&] (bool selected, bool hovered)
            {
                DisplayFixture f;
                f.useBand (3, { { "freq", 2000.0f }, { "gain", c.gain }, { "q", 0.5f } });
                f.display->getSelection().selected[3] = selected;
                f.display->pointer().showHover (hovered ? 3 : -1);
                return f.snapshot();
            };
            const auto tinted = render (c.selected, c.hovered);
            const auto plain = render (false, false);
            // Beside the peak, clear of the node and its halos.
            const auto plot = plotAreaFor (designWidth, designHeight);
            const float x = frequencyToX (2000.0, plot) + 40.0f;
            const juce::Point<float> inside (
                x, dbToY (0.5f * bellDb (xToFrequency (x, plot), 2000.0, c.gain), plot, makeDisplayRange (12)));
            const int tint = distance (probe (tinted, inside), probe (plain, inside));
            EXPECT_GE (tint, c.minTint) << c.name << ", skin " << skin;
            EXPECT_LE (tint, c.maxTint) << c.name << ", skin " << skin;
            if (c.selected && c.gain > 0.0f)
                selectedTint = tint;
            if (c.hovered && c.gain > 0.0f)
            {
                EXPECT_LT (tint, selectedTint) << "hovered tints less than selected, skin " << skin;
            }
        }
    }
}

TEST (EqDisplay, AnEarlyMoveRefusedByZeroLatencyIsGreyedAndDrawnDashedAsRequested)
{
    // Zero latency lets a band move only late: asked for −5 ms it stays put, its node greys out and
    // the curve it asked for is drawn dashed beside the real one.
    const auto render = [] (float time, juce::Point<float>& node)
    {
        DisplayFixture f;
        f.h.set ("zeroLat", 1.0f);
        f.useBand (0, { { "freq", 1000.0f }, { "gain", 9.0f }, { "range", 0.0f }, { "time", time } });
        auto image = f.snapshot();
        node = f.display->getNodePosition (0);
        return image;
    };
    juce::Point<float> earlyNode, restingNode;
    const auto early = render (-5.0f, earlyNode);
    const auto resting = render (0.0f, restingNode);

    const auto plot = plotAreaFor (designWidth, designHeight);
    const auto range = makeDisplayRange (12);
    EXPECT_NEAR (earlyNode.x, frequencyToX (1000.0, plot) - 105.0f, 0.01f);
    EXPECT_TRUE (test::closeTo (probe (early, earlyNode + juce::Point<float> (5.8f, 0.0f)), SkinPalette::textDim, 12));
    EXPECT_TRUE (test::closeTo (probe (resting, restingNode + juce::Point<float> (5.8f, 0.0f)), SkinPalette::bandColours[0], 12));

    // Along the requested (left-bent) curve, away from the node, the two renders differ on the dashes.
    ResponseBand band;
    band.enabled = true;
    band.gain = 9.0;
    const float shift = veskShiftPixels (-5.0f, 5.0f);
    std::array<juce::Point<float>, summedCurveSize> requested;
    buildResponsePoints (&band, &shift, 1, plot, range, requested);
    int probes = 0, differing = 0;
    for (const auto& p : requested)
    {
        const float db = yToDb (p.y, plot, range);
        if (db < 1.5f || db > 7.0f || p.getDistanceFrom (earlyNode) < 16.0f || p.getDistanceFrom (restingNode) < 16.0f)
            continue;
        ++probes;
        differing += probe (early, p) != probe (resting, p) ? 1 : 0;
    }
    ASSERT_GT (probes, 10);
    EXPECT_GT (differing, probes / 3) << differing << " of " << probes;
}

TEST (EqDisplay, StoredRangeIsClampedFollowedAndOfferedInTheMenu)
{
    struct Case
    {
        int stored, shown;
        int ticked; // menu item ticked, 0 for none
    };
    const Case cases[] = { { 3, 6, 6 }, { 50, 30, 30 }, { 12, 12, 12 }, { 7, 7, 0 } };
    for (const auto& c : cases)
    {
        DisplayFixture f (c.stored);
        EXPECT_EQ (f.display->displayRange().rangeDb, c.shown);
        EXPECT_EQ (f.display->getRangeButton().getButtonText(), juce::String (c.shown) + " dB");

        // The ±N grid lines sit at ±N dB of a plot spanning ±1.5 N.
        const auto image = f.snapshot();
        for (const float db : { (float) c.shown, (float) -c.shown })
        {
            const float lineY = std::floor (f.y (db) * snapshotScale) / snapshotScale;
            EXPECT_NEAR (f.y (db), f.plot().getY() + f.plot().getHeight() * (1.5f - db / c.shown) / 3.0f, 0.01f);
            EXPECT_TRUE (test::closeTo (probe (image, { f.plot().getX() + 20.0f, lineY }), SkinPalette::panelBorder, 8))
                << c.stored << " at " << db;
        }

        std::vector<std::pair<int, bool>> items;
        const auto menu = f.display->buildDisplayRangeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().itemID, it.getItem().isTicked);
        const std::vector<std::pair<int, bool>> expected { { 6, c.ticked == 6 }, { 12, c.ticked == 12 }, { 30, c.ticked == 30 } };
        EXPECT_EQ (items, expected) << c.stored;
    }
}

TEST (EqDisplay, RangeChosenInTheMenuIsStoredAndEveryDisplayFollows)
{
    DisplayFixture f;
    EqDisplay other (*f.h);
    other.stopTimer();
    f.display->displayRangeChosen (0); // dismissed
    EXPECT_EQ ((int) EditorStateProperties::read (*f.h, EditorStateProperties::dispDb, 0), 12);
    f.display->displayRangeChosen (30);
    EXPECT_EQ ((int) EditorStateProperties::read (*f.h, EditorStateProperties::dispDb, 0), 30);
    EXPECT_EQ (f.display->displayRange().rangeDb, 30);
    other.timerCallback();
    EXPECT_EQ (other.displayRange().rangeDb, 30);
    EXPECT_EQ (other.displayRange().topDb, 45.0f);
    EXPECT_EQ (other.displayRange().bottomDb, -45.0f);
}

TEST (EqDisplay, FullScaleSineReadsAbout24AndIsDrawnAQuarterDownAtEveryRange)
{
    for (const int rangeDb : { 6, 30 })
    {
        DisplayFixture f (rangeDb);
        const auto silent = f.snapshot();
        f.h->setEditorOpen (true);
        f.h.run (test::sine (1000.0, rate, 4 * 4096, 1.0f), 512);
        f.display->spectrum().update();
        const float level = f.display->spectrum().levelAt (1000.0, rate);
        EXPECT_NEAR (level, 24.0f, 2.0f) << rangeDb;
        // Far from the tone the window leaves the spectrum low.
        EXPECT_LT (f.display->spectrum().levelAt (8000.0, rate), -20.0f);

        const auto image = f.display->createComponentSnapshot (f.display->getLocalBounds(), true, snapshotScale);
        const auto plot = f.plot();
        EXPECT_NEAR ((18.0f - 0.35f * level) / 36.0f, 0.27f, 0.02f);
        // The spectrum is drawn through 321 points; the one nearest 1 kHz carries the peak.
        const int vertex = juce::roundToInt (320.0 * std::log (1000.0 / 20.0) / std::log (1000.0));
        const float x = plot.getX() + (float) vertex * plot.getWidth() / 320.0f;
        const double vertexHz = 20.0 * std::pow (1000.0, vertex / 320.0);
        const float top =
            plot.getY() + plot.getHeight() * (18.0f - 0.35f * f.display->spectrum().levelAt (vertexHz, rate)) / 36.0f;
        EXPECT_NEAR ((top - plot.getY()) / plot.getHeight(), 0.27f, 0.03f);
        EXPECT_EQ (probe (image, { x, top - 5.0f }), probe (silent, { x, top - 5.0f })) << rangeDb;
        EXPECT_NE (probe (image, { x, top + 5.0f }), probe (silent, { x, top + 5.0f })) << rangeDb;
    }
}

TEST (EqDisplay, FreshDisplayShowsNoSpectrumAndAnyRateMapsBins)
{
    DisplayFixture f;
    f.display->spectrum().update();
    EXPECT_FLOAT_EQ (f.display->spectrum().levelAt (1000.0, rate), -64.0f);
    // Bins past 2047 read the last pair; a rate of 1000 Hz or less reads as 48 kHz.
    f.display->spectrum().setBinLevel (DisplaySpectrum::bins - 1, 10.0f);
    EXPECT_NEAR (f.display->spectrum().levelAt (20000.0, 22050.0), -64.0f + 74.0f * (float) (20000.0 * 4096 / 22050 - 3715),
                 1e-3f);
    f.display->spectrum().setBinLevel (85, 30.0f);
    EXPECT_FLOAT_EQ (f.display->spectrum().levelAt (1000.0, 500.0), f.display->spectrum().levelAt (1000.0, 48000.0));
}

TEST (EqDisplay, RepaintsOnlyTheSpectrumWhileItMovesAndNothingOnceItFellSilent)
{
    // Blocks of 512 and of the ring's own length (where a position taken modulo the ring never
    // moves) must both keep the display following.
    for (const int blockSize : { 512, 4096, 8192 })
    {
        DisplayFixture f;
        f.h->prepareToPlay (rate, blockSize);
        f.h->setEditorOpen (true);
        RepaintRecorder::Record record;
        f.display->setVisible (true);
        f.display->setCachedComponentImage (new RepaintRecorder (&record));
        for (int i = 0; i < 200; ++i)
            f.display->timerCallback(); // let the hold of the first tick run out
        record = {};
        int ticksPainted = 0;
        for (int i = 0; i < 50; ++i)
        {
            // A tone that moves, so that every block changes what the spectrum shows.
            f.h.run (test::sine (300.0 + 40.0 * i, rate, blockSize, 0.5f), blockSize);
            const int before = record.count;
            f.display->timerCallback();
            ticksPainted += record.count > before ? 1 : 0;
        }
        // The first block may sit where the analysis window still hides it; from then on every tick shows.
        EXPECT_GE (ticksPainted, 49) << blockSize;
        // Only the spectrum's own region: the plot's width, from its highest point down.
        const auto plot = f.plot().getSmallestIntegerContainer().expanded (1);
        EXPECT_FALSE (record.all) << blockSize;
        EXPECT_TRUE (plot.contains (record.area)) << blockSize << " " << record.area.toString();

        // Silence written by a running audio thread, then nothing at all: the held spectrum falls
        // within the hold and, once flat, nothing more is painted.
        record = {};
        std::vector<int> perTick;
        for (int i = 0; i < 150; ++i)
        {
            if (i % 2 == 0)
                f.h.run (test::sine (440.0, rate, blockSize, 0.0f), blockSize);
            const int before = record.count;
            f.display->timerCallback();
            perTick.push_back (record.count - before);
        }
        EXPECT_GT (record.count, 0) << blockSize;
        EXPECT_LE (std::count_if (perTick.begin(), perTick.end(), [] (int n) { return n > 0; }), DisplaySpectrum::holdLength - 1)
            << blockSize;
        EXPECT_EQ (std::accumulate (perTick.begin() + DisplaySpectrum::holdLength, perTick.end(), 0), 0) << blockSize;
    }
}

TEST (EqDisplay, IdleDisplayStopsRepaintingEvenWithAStoredRangeOutOfBounds)
{
    for (const int stored : { 12, 3, 50 })
    {
        DisplayFixture f (stored);
        f.useBand (2, { { "freq", 300.0f }, { "gain", -4.0f } });
        f.h.tick();
        int repaints = 0;
        f.display->setVisible (true);
        f.display->setCachedComponentImage (new RepaintCounter (&repaints));
        for (int i = 0; i < 100; ++i)
            f.display->timerCallback();
        repaints = 0;
        for (int i = 0; i < 30; ++i)
            f.display->timerCallback();
        EXPECT_EQ (repaints, 0) << stored;
        // A change to a band repaints on the next tick.
        f.h.set (bandParamId (2, "gain"), -5.0f);
        f.h.tick();
        f.display->timerCallback();
        EXPECT_EQ (repaints, 1) << stored;
    }
}
} // namespace vesk
