#pragma once

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <functional>
#include <vector>

namespace vesk::acceptance
{
/** What a finished command printed and returned; exitCode is -1 when it did not finish in time. */
struct CommandResult
{
    int exitCode = -1;
    juce::MemoryBlock output;

    juce::String text() const { return output.toString().trim(); }
};

/** Runs a program (searched on PATH) and collects its standard output; kills it after the timeout. */
CommandResult runCommand (const juce::StringArray& arguments, int timeoutMs = 10000);

/** A program the test starts and owns: it is told to stop (SIGTERM, so a server can clean up after
    itself) when the object goes, and it dies with the test process however that ends, so a crashed
    test never leaves a server or a window behind. */
class OwnedProcess
{
public:
    OwnedProcess() = default;
    ~OwnedProcess();

    bool start (const juce::StringArray& arguments);
    bool isRunning();
    /** The exit code once it ended by itself; -1 while running or when it ended by a signal. */
    int exitCode();
    /** SIGTERM, then SIGKILL if it is still there after the grace time. */
    void stop (int graceMs = 3000);

private:
    int pid = 0;
    int status = -1;
    bool reaped = false;

    JUCE_DECLARE_NON_COPYABLE (OwnedProcess)
};

/** Polls a condition until it holds or the time runs out; returns whether it held. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs, int pollMs = 50);

/** The whole virtual screen as the X server shows it now. */
juce::Image captureScreen();

/** The median of each channel over the 3 × 3 patch around a point: one antialiased or text pixel
    cannot sway it. */
juce::Colour probe (const juce::Image&, juce::Point<int> centre);

/** Whether a thin horizontal line of the given colour crosses the point's column within a pixel
    above or below it: the median of three pixels along each of those rows. Lines one design pixel
    thick cover less than a 3 × 3 patch when the editor is drawn smaller than its design. */
bool showsHorizontalLine (const juce::Image&, juce::Point<int> centre, juce::Colour, int tolerance);

/** Whether two colours are within a tolerance on every channel. */
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance);

/** A colour as text for failure messages. */
juce::String describe (juce::Colour);

/** The screen bounds of the popup menus now showing (JUCE names their windows "menu"), oldest first:
    a submenu comes after the menu it opened from. */
std::vector<juce::Rectangle<int>> visibleMenus();

/** The centre of one row of a menu whose rows all have the same height (no separators). */
juce::Point<int> menuRowCentre (const juce::Rectangle<int>& menu, int row, int rowCount);

/** Real pointer and keyboard input through the X test extension. */
namespace input
{
void moveTo (juce::Point<int> screen);
void click (juce::Point<int> screen);
void press (juce::Point<int> screen);
void release (juce::Point<int> screen);
/** Presses at one point, moves in steps to the other and releases, with the keys given (xdotool
    names such as "shift") held throughout. */
void drag (juce::Point<int> from, juce::Point<int> to, const juce::StringArray& heldKeys = {}, int steps = 12);
void key (const juce::String& keys);
void type (const juce::String& text);
} // namespace input

/** Saves an image as PNG beside the test's other artefacts (VESK_ACCEPTANCE_SHOTS, or a folder
    under the temporary directory) and returns the file. */
juce::File keepScreenshot (const juce::Image&, const juce::String& name);
} // namespace vesk::acceptance
