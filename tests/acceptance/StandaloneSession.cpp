#include "StandaloneSession.h"

#include "editor/WindowSizing.h"

#include <cstdlib>
#include <thread>

namespace vesk::acceptance
{
namespace
{
constexpr int jackNamePoolSize = 8;

void setEnvironment (const char* name, const juce::String& value)
{
    ::setenv (name, value.toRawUTF8(), 1);
}

/** The settings the standalone program reads at start: JACK at 48 kHz in blocks of 512, the input
    live (the dummy driver records silence, so no feedback can build up). */
juce::String settingsText()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)";
}
} // namespace

int editorHeightFor (int width)
{
    return window::heightForWidth (width);
}

StandaloneSession::StandaloneSession()
{
    home = juce::File::createTempFile ("vesk-home");
    home.createDirectory();
    home.getChildFile ("Documents").createDirectory();
    setEnvironment ("HOME", home.getFullPathName());
    setEnvironment ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
    setEnvironment ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());
    setEnvironment ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName());
    setEnvironment ("JACK_NO_AUDIO_RESERVATION", "1");

    settingsFile = home.getChildFile (".config").getChildFile ("Vesk EQ.settings");
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithText (settingsText());
}

StandaloneSession::~StandaloneSession()
{
    program.stop();
    jackd.stop();
    home.deleteRecursively();
}

bool StandaloneSession::startAudio()
{
    // JACK's registry holds eight server names, and the entry of a server that died without
    // cleaning up is only taken back by a server of the same name. Names made up afresh for every
    // session would fill it for good after a few killed runs, so the names come from a pool of
    // eight; a name whose server still runs (another session's) makes the new jackd quit at once,
    // and the next name is tried.
    for (int n = 0; n < jackNamePoolSize; ++n)
    {
        jackName = "vesk-acceptance-" + juce::String (n);
        if (runCommand ({ "jack_lsp", "-s", jackName }, 3000).exitCode == 0)
            continue;
        if (! jackd.start ({ "jackd", "--no-realtime", "-n", jackName, "-d", "dummy", "-r", "48000", "-p", "512" }))
            return false;
        const bool answered = waitUntil (
            [this] {
            return ! jackd.isRunning() || runCommand ({ "jack_lsp", "-s", jackName }, 3000).exitCode == 0;
            },
            10000, 100);
        if (answered && jackd.isRunning())
        {
            setEnvironment ("JACK_DEFAULT_SERVER", jackName);
            return true;
        }
        jackd.stop();
    }
    return false;
}

bool StandaloneSession::launch()
{
    if (! program.start ({ VESK_STANDALONE_PATH }))
        return false;
    return waitUntil (
        [this]
        {
        const auto found = runCommand ({ "xdotool", "search", "--onlyvisible", "--name", "^Vesk EQ$" }, 3000);
        windowId = juce::StringArray::fromLines (found.text())[0];
        return found.exitCode == 0 && windowId.isNotEmpty();
        },
        20000, 100);
}

int StandaloneSession::waitForExit (int timeoutMs)
{
    if (! waitUntil ([this] { return ! program.isRunning(); }, timeoutMs))
        return -1;
    return program.exitCode();
}

bool StandaloneSession::isRunning()
{
    return program.isRunning();
}

void StandaloneSession::moveWindowTo (juce::Point<int> topLeft)
{
    runCommand ({ "xdotool", "windowmove", windowId, juce::String (topLeft.x), juce::String (topLeft.y) });
    waitUntil ([&] { return windowBounds().getTopLeft() == topLeft; }, 3000);
}

juce::Rectangle<int> StandaloneSession::windowBounds() const
{
    const auto text = runCommand ({ "xdotool", "getwindowgeometry", "--shell", windowId }).text();
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (text))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
             values["HEIGHT"].getIntValue() };
}

int StandaloneSession::editorWidth() const
{
    const int windowWidth = windowBounds().getWidth();
    int best = window::snapWidths[0];
    for (const int w : window::snapWidths)
        if (std::abs (windowWidth - w) < std::abs (windowWidth - best))
            best = w;
    return best;
}

juce::Rectangle<int> StandaloneSession::editorBounds (int editorWidth) const
{
    const auto window = windowBounds();
    const int border = (window.getWidth() - editorWidth) / 2;
    const int height = editorHeightFor (editorWidth);
    return { window.getX() + border, window.getBottom() - border - height, editorWidth, height };
}

juce::Point<int> StandaloneSession::toScreen (juce::Point<float> design, int editorWidth) const
{
    const auto editor = editorBounds (editorWidth);
    const float scale = (float) editorWidth / 1080.0f;
    return { editor.getX() + juce::roundToInt (design.x * scale), editor.getY() + juce::roundToInt (design.y * scale) };
}

juce::Point<int> StandaloneSession::closeButton (int editorWidth) const
{
    const auto window = windowBounds();
    const auto editor = editorBounds (editorWidth);
    const int border = editor.getX() - window.getX();
    const int titleHeight = editor.getY() - window.getY() - border;
    return { window.getRight() - border - (titleHeight * 6) / 10, window.getY() + border + titleHeight / 2 };
}
} // namespace vesk::acceptance
