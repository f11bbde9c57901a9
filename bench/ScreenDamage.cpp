/*
 * Counts the X damage events for one window on a second X connection, read by a thread of its own.
 * The thread sums each rectangle's area into pixels and groups events into frames by server
 * timestamp. Both counters are atomics, so the owner can read or reset them from any thread while
 * counting goes on.
 */
#include "ScreenDamage.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <atomic>
#include <poll.h>
#include <thread>

namespace vesk::bench
{
struct ScreenDamage::Connection
{
    // If the display cannot be opened or lacks the Damage extension, this returns with damage left
    // at 0 and no thread started, and isWorking reports false.
    explicit Connection (unsigned long window)
    {
        display = XOpenDisplay (nullptr);
        int error = 0;
        if (display == nullptr || ! XDamageQueryExtension (display, &eventBase, &error))
            return;
        // Raw rectangles give one event per damaged rectangle rather than one per accumulated
        // region.
        damage = XDamageCreate (display, (Drawable) window, XDamageReportRawRectangles);
        XFlush (display);
        thread = std::thread ([this] { run(); });
    }

    ~Connection()
    {
        running.store (false);
        // No thread exists when the constructor returned early, hence the check.
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
        {
            if (damage != 0)
                XDamageDestroy (display, damage);
            XCloseDisplay (display);
        }
    }

    void run()
    {
        pollfd fd { ConnectionNumber (display), POLLIN, 0 };
        unsigned long lastTime = 0;
        bool any = false;
        while (running.load())
        {
            // Waits at most 20 ms for input, so the running flag is checked at least that often
            // and the destructor's join does not hang.
            if (XPending (display) == 0)
            {
                poll (&fd, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != eventBase + XDamageNotify)
                continue;
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&> (event);
            // Widened to 64 bits before multiplying, so large areas summed over a long run do not
            // overflow.
            pixels.fetch_add ((std::int64_t) d.area.width * d.area.height);
            // A gap of more than 3 ms starts a new frame: events at 100, 102 and 110 ms count as
            // two frames.
            if (! any || d.timestamp - lastTime > 3)
                frames.fetch_add (1);
            any = true;
            lastTime = d.timestamp;
        }
    }

    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    std::atomic<bool> running { true };
    std::atomic<std::int64_t> frames { 0 }, pixels { 0 };
    std::thread thread;
};

ScreenDamage::ScreenDamage (unsigned long window) : connection (std::make_unique<Connection> (window))
{}
ScreenDamage::~ScreenDamage() = default;

bool ScreenDamage::isWorking() const noexcept
{
    return connection->damage != 0;
}

void ScreenDamage::reset() noexcept
{
    // any and lastTime are kept, so the first event after a reset opens a frame only if it comes
    // more than 3 ms after the last event before it.
    connection->frames.store (0);
    connection->pixels.store (0);
}

std::int64_t ScreenDamage::framesSeen() const noexcept
{
    return connection->frames.load();
}
std::int64_t ScreenDamage::pixelsSeen() const noexcept
{
    return connection->pixels.load();
}
} // namespace vesk::bench
