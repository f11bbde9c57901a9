#pragma once

#include <cstdint>
#include <memory>

namespace vesk::bench
{
/** Counts what reaches the X server for one window, as a compositor would see it: every rectangle
    the window's owner pushes raises a damage event. Frames are bursts of them; a gap of more than
    3 ms of server time starts a new one. Runs on a connection and a thread of its own, so the
    counting costs the measured message thread nothing. (X11's headers stay in the .cpp: their
    macros clash with JUCE's names.) */
class ScreenDamage
{
public:
    explicit ScreenDamage (unsigned long window);
    ~ScreenDamage();

    bool isWorking() const noexcept;
    /** Starts a new count. */
    void reset() noexcept;
    std::int64_t framesSeen() const noexcept;
    std::int64_t pixelsSeen() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace vesk::bench
