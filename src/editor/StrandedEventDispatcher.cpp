// JUCE shows its X11 types only to a file that asks for them before its first JUCE include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/StrandedEventDispatcher.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace vesk
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* windowSystemDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

bool eventsWaitInQueue()
{
    auto* display = windowSystemDisplay();
    if (display == nullptr)
        return false;
    // Counts only what the connection has already read: no call to the server.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
}

void dispatchWaitingEvents()
{
    if (auto* display = windowSystemDisplay())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}
#else
bool eventsWaitInQueue()
{
    return false;
}

void dispatchWaitingEvents()
{}
#endif
} // namespace

StrandedEventDispatcher::StrandedEventDispatcher (juce::Component& onScreen) : vBlank (&onScreen, [this] { checkQueue(); })
{}

StrandedEventDispatcher::~StrandedEventDispatcher()
{
    cancelPendingUpdate();
}

void StrandedEventDispatcher::checkQueue()
{
    // Dispatched from a message of their own, not from here: this runs inside the window's
    // refresh, and the events may delete the window.
    if (eventsWaitInQueue())
        triggerAsyncUpdate();
}

void StrandedEventDispatcher::handleAsyncUpdate()
{
    // The events may close the window and with it this object: nothing may follow.
    dispatchWaitingEvents();
}
} // namespace vesk
