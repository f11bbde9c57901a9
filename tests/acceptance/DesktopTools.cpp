/*
 * Drives a real X desktop for acceptance tests by running command-line tools as child processes
 * and reading what they print. runCommand collects a short-lived tool's output under a deadline,
 * while OwnedProcess forks a long-lived program, reaps it without blocking and stops it with
 * SIGTERM, then SIGKILL. Screenshots come from xwd piped through xwdtopnm and are parsed from PPM
 * into an image that probe, showsHorizontalLine and isNear sample. Window geometry and pointer or
 * keyboard input go through xdotool, and waitUntil polls for the desktop to reach an expected
 * state.
 */
#include "DesktopTools.h"

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <thread>

namespace vesk::acceptance
{
CommandResult runCommand (const juce::StringArray& arguments, int timeoutMs)
{
    // exitCode starts at -1 and stays so when the program cannot start or is killed at the
    // deadline.
    CommandResult result;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut))
        return result;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char buffer[65536];
    for (;;)
    {
        // Output is drained before isRunning is asked, so bytes written just before the program
        // exits are still collected; while data keeps coming the loop reads again at once.
        const int n = process.readProcessOutput (buffer, (int) sizeof (buffer));
        if (n > 0)
        {
            result.output.append (buffer, (size_t) n);
            continue;
        }
        if (! process.isRunning())
            break;
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            // On timeout the partial output is kept but exitCode stays -1, which callers such as
            // captureScreen treat as failure.
            process.kill();
            return result;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

OwnedProcess::~OwnedProcess()
{
    stop();
}

bool OwnedProcess::start (const juce::StringArray& arguments)
{
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : storage)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // Taken before fork so the child can tell whether it still has this parent.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // Ends with the test however the test ends, even by a crash or a kill.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the child has already been reparented and the
        // death signal will never come, so it quits with 127 instead of running unowned.
        if (::getppid() != parent)
            ::_exit (127);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    // status and reaped are reset so an object started again reports on the new child, not the old
    // one.
    pid = child;
    status = -1;
    reaped = false;
    return true;
}

bool OwnedProcess::isRunning()
{
    if (pid <= 0 || reaped)
        return false;
    int s = 0;
    // WNOHANG keeps this a poll; once reaped, the pid is never waited on again, because the kernel
    // may reuse it.
    if (::waitpid (pid, &s, WNOHANG) == pid)
    {
        reaped = true;
        status = WIFEXITED (s) ? WEXITSTATUS (s) : -1;
        return false;
    }
    return true;
}

int OwnedProcess::exitCode()
{
    return isRunning() ? -1 : status;
}

// The first wait polls every 20 ms, and each poll reaps through isRunning. If SIGKILL is needed, a
// second grace period follows, so stop can take up to twice graceMs.
void OwnedProcess::stop (int graceMs)
{
    if (! isRunning())
        return;
    ::kill (pid, SIGTERM);
    if (! waitUntil ([this] { return ! isRunning(); }, graceMs, 20))
    {
        ::kill (pid, SIGKILL);
        waitUntil ([this] { return ! isRunning(); }, graceMs, 20);
    }
}

// The condition is tried before the deadline is checked, so it runs at least once even with a zero
// timeout. With timeout 100 and poll 50, checks fall near 0, 50, 100 and possibly 150 ms.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs, int pollMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}

namespace
{
/** Reads a binary PPM (P6, maxval 255) as xwdtopnm writes it. */
juce::Image parsePpm (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const size_t size = data.getSize();
    size_t pos = 0;
    // Skips whitespace and '#' comments up to the line end, then returns the next run of
    // non-whitespace; past the end it returns an empty string, which fails the checks below.
    const auto nextToken = [&]() -> juce::String
    {
        for (;;)
        {
            while (pos < size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) bytes[pos]))
                ++pos;
            if (pos < size && bytes[pos] == '#')
            {
                while (pos < size && bytes[pos] != '\n')
                    ++pos;
                continue;
            }
            break;
        }
        const size_t start = pos;
        while (pos < size && ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) bytes[pos]))
            ++pos;
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + start), (int) (pos - start));
    };

    if (nextToken() != "P6")
        return {};
    const int width = nextToken().getIntValue();
    const int height = nextToken().getIntValue();
    const int maxValue = nextToken().getIntValue();
    ++pos; // the single whitespace byte before the pixels
    // xwdtopnm writes two bytes per sample (big-endian) when the server's visual asks for more than 8 bits.
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    // The header must be sane and enough bytes must follow it; a 1920 × 1080 image at one byte per
    // sample needs 6,220,800 bytes.
    if (width <= 0 || height <= 0 || maxValue <= 0 || maxValue > 65535
        || size - pos < (size_t) width * (size_t) height * 3 * sampleBytes)
        return {};

    const auto sample = [&] (const unsigned char* p) -> juce::uint8
    {
        const int v = sampleBytes == 2 ? (p[0] << 8) | p[1] : p[0];
        // Rescales a sample to 0–255 with rounding: for maxValue 65535, the value 32768 gives
        // (8355840 + 32767) / 65535 = 128; for maxValue 255 each value maps to itself.
        return (juce::uint8) ((v * 255 + maxValue / 2) / maxValue);
    };
    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Pixels are stored row by row, three samples each, with sampleBytes per sample.
            const auto* p = bytes + pos + ((size_t) y * (size_t) width + (size_t) x) * 3 * sampleBytes;
            bitmap.setPixelColour (x, y, juce::Colour (sample (p), sample (p + sampleBytes), sample (p + 2 * sampleBytes)));
        }
    return image;
}
} // namespace

juce::Image captureScreen()
{
    // The pipe needs a shell because runCommand starts a single program. The exit code tested is
    // the pipeline's, which sh takes from xwdtopnm, the last command, and a timeout leaves -1, so
    // an empty image is returned.
    const auto result = runCommand ({ "sh", "-c", "xwd -root -silent | xwdtopnm 2>/dev/null" }, 20000);
    return result.exitCode == 0 ? parsePpm (result.output) : juce::Image();
}

juce::Colour probe (const juce::Image& image, juce::Point<int> centre)
{
    std::array<int, 9> r {}, g {}, b {};
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            // Coordinates are clamped into the image, so a point on an edge repeats the edge
            // pixels rather than reading outside.
            const auto c = image.getPixelAt (juce::jlimit (0, image.getWidth() - 1, centre.x + dx),
                                             juce::jlimit (0, image.getHeight() - 1, centre.y + dy));
            r[(size_t) n] = c.getRed();
            g[(size_t) n] = c.getGreen();
            b[(size_t) n] = c.getBlue();
            ++n;
        }
    const auto median = [] (std::array<int, 9>& v)
    {
        // nth_element puts the fifth smallest of nine at index 4; reds of six 10s and three 200s
        // give 10.
        std::nth_element (v.begin(), v.begin() + 4, v.end());
        return (juce::uint8) v[4];
    };
    return juce::Colour (median (r), median (g), median (b));
}

bool showsHorizontalLine (const juce::Image& image, juce::Point<int> centre, juce::Colour colour, int tolerance)
{
    for (int dy = -1; dy <= 1; ++dy)
    {
        std::array<juce::Colour, 3> row;
        for (int dx = -1; dx <= 1; ++dx)
            row[(size_t) (dx + 1)] = image.getPixelAt (centre.x + dx, centre.y + dy);
        int matching = 0;
        for (const auto& c : row)
            matching += isNear (c, colour, tolerance) ? 1 : 0;
        // Two matching pixels out of three in any one of the three rows is enough, which is the
        // median of that row being near the colour.
        if (matching >= 2)
            return true;
    }
    return false;
}

bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Inclusive per channel: with tolerance 14, a red of 114 against 100 passes and 115 fails.
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

juce::String describe (juce::Colour c)
{
    return "rgb(" + juce::String (c.getRed()) + ", " + juce::String (c.getGreen()) + ", " + juce::String (c.getBlue()) + ")";
}

std::vector<juce::Rectangle<int>> visibleMenus()
{
    std::vector<std::pair<juce::int64, juce::Rectangle<int>>> found;
    // The anchored pattern matches only windows named exactly "menu"; --onlyvisible leaves out
    // hidden ones.
    const auto ids = runCommand ({ "xdotool", "search", "--onlyvisible", "--name", "^menu$" }, 3000).text();
    for (const auto& id : juce::StringArray::fromLines (ids))
    {
        if (id.trim().isEmpty())
            continue;
        juce::StringPairArray values;
        // --shell prints KEY=value lines such as X=, Y=, WIDTH= and HEIGHT=, gathered here into a
        // map.
        for (const auto& line :
             juce::StringArray::fromLines (runCommand ({ "xdotool", "getwindowgeometry", "--shell", id }).text()))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        found.push_back ({ id.getLargeIntValue(),
                           { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
                             values["HEIGHT"].getIntValue() } });
    }
    // Menus are ordered by numeric window id, not by the order xdotool listed them.
    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<juce::Rectangle<int>> menus;
    for (const auto& f : found)
        menus.push_back (f.second);
    return menus;
}

juce::Point<int> menuRowCentre (const juce::Rectangle<int>& menu, int row, int rowCount)
{
    // jmax keeps a rowCount of 0 from dividing by zero. For a height of 90 and 4 rows, row 1 sits
    // at 22.5 × 1.5 = 33.75, rounded to 34 below the top.
    const float rowHeight = (float) menu.getHeight() / (float) juce::jmax (1, rowCount);
    return { menu.getCentreX(), menu.getY() + juce::roundToInt (rowHeight * ((float) row + 0.5f)) };
}

namespace input
{
namespace
{
void xdotool (juce::StringArray arguments)
{
    // The result is ignored: input commands report nothing the callers check.
    arguments.insert (0, "xdotool");
    runCommand (arguments);
}

juce::StringArray at (juce::Point<int> p)
{
    // Not "--sync": it never returns when the pointer is already where it is sent.
    return { "mousemove", juce::String (p.x), juce::String (p.y) };
}
} // namespace

void moveTo (juce::Point<int> screen)
{
    xdotool (at (screen));
}

void click (juce::Point<int> screen)
{
    // Both halves move the pointer to the same point first, so a click lands there even if the
    // pointer was elsewhere.
    press (screen);
    release (screen);
}

void press (juce::Point<int> screen)
{
    auto args = at (screen);
    // xdotool runs chained commands in order, so one call both moves and presses.
    args.addArray ({ "mousedown", "1" });
    xdotool (args);
}

void release (juce::Point<int> screen)
{
    auto args = at (screen);
    args.addArray ({ "mouseup", "1" });
    xdotool (args);
}

// Keys go down before the press and up after the release, so they are held for the whole gesture.
void drag (juce::Point<int> from, juce::Point<int> to, const juce::StringArray& heldKeys, int steps)
{
    for (const auto& k : heldKeys)
        xdotool ({ "keydown", k });
    press (from);
    for (int i = 1; i <= steps; ++i)
    {
        // Integer steps: from x 0 to 100 in 12 steps, the first move goes to 8, and step i ==
        // steps lands exactly on the target.
        const auto p = from + ((to - from) * i) / steps;
        xdotool (at (p));
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    release (to);
    for (const auto& k : heldKeys)
        xdotool ({ "keyup", k });
}

void key (const juce::String& keys)
{
    xdotool ({ "key", keys });
}

void type (const juce::String& text)
{
    // Types with a 30 ms delay between characters.
    xdotool ({ "type", "--delay", "30", text });
}
} // namespace input

juce::File keepScreenshot (const juce::Image& image, const juce::String& name)
{
    // Saves into VESK_ACCEPTANCE_SHOTS when that is set, otherwise into "vesk-acceptance" under
    // the temporary directory.
    const auto folderPath = juce::SystemStats::getEnvironmentVariable ("VESK_ACCEPTANCE_SHOTS", {});
    const auto folder = folderPath.isNotEmpty()
                            ? juce::File (folderPath)
                            : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-acceptance");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // The old file is removed first, so an invalid image leaves no picture from an earlier run at
    // the returned path.
    file.deleteFile();
    if (! image.isValid())
        return file;
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace vesk::acceptance
