#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace vesk::test
{
/** Counts the repaints a component asks for, without a window: JUCE tells a component's cached
    image about every repaint before anything else. */
struct RepaintCounter : juce::CachedComponentImage
{
    int* count;
    explicit RepaintCounter (int* c) : count (c) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++*count > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++*count > 0; }
    void releaseResources() override {}
};

/** A mouse event at a point of a component, as JUCE would hand it to the component's handlers. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             position, now, 1, false);
}

inline juce::MouseWheelDetails wheelDelta (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    return wheel;
}

/** A millisecond counter the test sets by hand. */
struct ManualClock
{
    std::uint32_t now = 1000;
    auto function()
    {
        return [this] { return (juce::uint32) now; };
    }
};

/** Runs the message loop until the condition holds or the time is up; true when it held. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
/** Draws into a transparent ARGB image of a logical size, at a scale (so thin strokes cover whole
    pixels where they are probed). */
template <typename Draw>
juce::Image renderImage (int width, int height, int scale, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    draw (g);
    return image;
}

/** The pixel under a logical point of an image rendered at a scale. */
inline juce::Colour pixelAt (const juce::Image& image, int scale, juce::Point<float> logical)
{
    return image.getPixelAt ((int) (logical.x * (float) scale), (int) (logical.y * (float) scale));
}

/** Unpremultiplied colours within a tolerance per channel (alpha included). */
inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** Pixels of an image area (in image pixels) that satisfy a test. */
template <typename Test>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test&& test)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}
} // namespace vesk::test
