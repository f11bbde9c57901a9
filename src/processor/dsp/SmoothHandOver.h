#pragma once

#include "processor/dsp/BandKinds.h"

#include <atomic>
#include <cstdint>

namespace vesk
{
/** How a band that moves between the FIR kernel and the smooth engine is heard on the smooth
    engine, so that it is never doubled and never missing while the kernel crossfades. The control
    timer moves the state on each tick and when it submits a kernel; the audio thread reads it. */
class SmoothHandOver
{
public:
    enum class State : std::uint8_t
    {
        none, // no hand-over: the smooth engine, if it runs the band, plays it in full
        silent, // the kernel still renders the band: the engine runs it silent, ready
        full, // no kernel renders the band yet: the engine plays it in full meanwhile
        fadingIn, // the kernel without the band is fading in: the engine fades in with it
        fadingOut // the kernel with the band is fading in: the engine fades out with it
    };

    /** What to do with the motion watch's request that the next kernel leave the band out. */
    enum class Request : std::uint8_t
    {
        keep,
        ask,
        withdraw
    };

    /** What the control timer knows about a band on one tick. */
    struct Tick
    {
        EngineKind kind = EngineKind::fir; // the engine the band's settings choose
        bool watched = false; // the motion watch looks at this band
        bool moving = false; // ...and saw it move lately
        bool dragActive = false; // a node is being dragged in the editor
        bool handsOver = false; // the band is rendered by exactly one of kernel and engine
        bool inKernel = false; // the latest kernel renders the band
        bool smoothApplied = false; // the latest kernel left the band out on request
        bool fadePending = false; // a kernel crossfade is under way
    };

    struct Step
    {
        State state;
        EngineKind kind; // the engine that renders the band on this tick
        Request request;
    };

    /** One tick of the timer: the next state, the engine to run and the request. */
    static Step next (State state, const Tick& tick) noexcept;

    /** A new kernel takes the band in (member) or leaves it out: a band being handed over
        follows that kernel's fade. */
    static State kernelChanged (State state, bool member) noexcept;

    /** The smooth engine's gain target at a kernel crossfade's progress (0..1). */
    static float gainTarget (State state, float fadeProgress) noexcept;

    State get() const noexcept { return current.load(); }
    bool isFollowing() const noexcept { return get() != State::none; }
    void set (State s) noexcept { current.store (s); }

private:
    std::atomic<State> current { State::none };
};
} // namespace vesk
