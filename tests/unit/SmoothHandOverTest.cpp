// The FIR/smooth hand-over as a table of transitions: where a band is heard from, tick by tick,
// while it moves out of the kernel and back.
#include "processor/dsp/SmoothHandOver.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using State = SmoothHandOver::State;
using Request = SmoothHandOver::Request;

// Indexes the name array by the state's integer value, so the array's order must follow the order
// of State's enumerators; only these five states are expected here.
const char* nameOf (State s)
{
    constexpr const char* names[] = { "none", "silent", "full", "fadingIn", "fadingOut" };
    return names[(int) s];
}

/** A bell in Time mode, watched by the motion watch and handed over between kernel and engine. */
SmoothHandOver::Tick bell (EngineKind kind, bool moving, bool inKernel)
{
    // Fields not set here keep Tick's own default values; table entries switch on the rest, such
    // as fadePending or dragActive, through with.
    SmoothHandOver::Tick t;
    t.kind = kind;
    t.watched = true;
    t.moving = moving;
    t.handsOver = true;
    t.inKernel = inKernel;
    return t;
}

// Takes the tick by value, applies the change to that copy and returns it, so a table entry can
// build a variant of bell () inline without a named variable.
template <typename Fn>
SmoothHandOver::Tick with (SmoothHandOver::Tick t, Fn&& change)
{
    change (t);
    return t;
}
} // namespace

// Each case is one independent step: a start state and a single tick go into next, and the
// resulting state, engine kind and kernel request are checked. Cases are not chained into a run.
TEST (SmoothHandOver, TransitionTable)
{
    constexpr auto fir = EngineKind::fir, smooth = EngineKind::smooth;
    // Each lambda sets one flag on the tick it is given; the generic parameter lets with deduce
    // the Tick type.
    const auto fading = [] (auto& t) { t.fadePending = true; };
    const auto dragging = [] (auto& t) { t.dragActive = true; };
    const auto applied = [] (auto& t) { t.smoothApplied = true; };
    struct Case
    {
        const char* what;
        State from;
        SmoothHandOver::Tick tick;
        State to;
        EngineKind kind;
        Request request;
    };
    // The first eight cases follow a band out of the kernel and back (none, silent, fadingIn,
    // full, fadingOut, silent, none). The rest show how dragging, the chosen engine and the
    // watched or handsOver flags change that outcome.
    const Case cases[] = {
        { "a kernel band starts moving: engine runs it silent, asks for a kernel without it", State::none, bell (fir, true, true),
          State::silent, smooth, Request::ask },
        { "still moving while the kernel still holds it", State::silent, bell (fir, true, true), State::silent, smooth,
          Request::ask },
        { "moving while the kernel without it fades in", State::fadingIn, with (bell (fir, true, false), fading), State::fadingIn,
          smooth, Request::ask },
        { "that fade is over: full on the engine", State::fadingIn, bell (fir, true, false), State::full, smooth, Request::ask },
        { "stopped, no kernel holds it yet: stays full", State::full, bell (fir, false, false), State::full, smooth,
          Request::withdraw },
        { "kernel with it fading in: engine fades out", State::fadingOut, with (bell (fir, false, true), fading),
          State::fadingOut, smooth, Request::withdraw },
        { "that fade is over: silent, still following", State::fadingOut, bell (fir, false, true), State::silent, smooth,
          Request::withdraw },
        { "silent and in the kernel: back on FIR", State::silent, bell (fir, false, true), State::none, fir, Request::withdraw },
        { "in a kernel still designed without it: stays smooth", State::silent, with (bell (fir, false, true), applied),
          State::silent, smooth, Request::withdraw },
        { "a drag keeps a following band on the engine", State::full, with (bell (fir, false, false), dragging), State::full,
          smooth, Request::ask },
        { "a drag alone starts nothing", State::none, with (bell (fir, false, true), dragging), State::none, fir, Request::keep },
        { "smooth switched on while in the kernel: silent until the kernel lets go", State::none,
          with (bell (smooth, false, true), [] (auto& t) { t.watched = false; }), State::silent, smooth, Request::keep },
        { "smooth switched off before a kernel holds it: full until one does", State::none, bell (fir, false, false), State::full,
          smooth, Request::keep },
        { "smooth band the kernel never held: nothing to hand over", State::none,
          with (bell (smooth, false, false), [] (auto& t) { t.watched = false; }), State::none, smooth, Request::keep },
        { "moved to another engine while following: hand-over ends", State::full,
          with (bell (EngineKind::shep, false, false), [] (auto& t) { t.watched = t.handsOver = false; }), State::none,
          EngineKind::shep, Request::withdraw },
        { "a notch sits in both at once: nothing to hand over", State::none,
          with (bell (smooth, false, true), [] (auto& t) { t.watched = t.handsOver = false; }), State::none, smooth,
          Request::keep },
    };
    for (const auto& c : cases)
    {
        // next is called afresh for every case with only the start state and the tick, so no
        // earlier case can affect this result.
        const auto step = SmoothHandOver::next (c.from, c.tick);
        EXPECT_EQ (step.state, c.to) << c.what << ": " << nameOf (step.state);
        EXPECT_EQ (step.kind, c.kind) << c.what;
        EXPECT_EQ (step.request, c.request) << c.what;
    }
}

// kernelChanged gives the state after a new kernel arrives, from the old state and whether the
// band is in that kernel; gainTarget gives the band's gain for a state and a crossfade progress.
TEST (SmoothHandOver, KernelChangesAndGainTargets)
{
    struct Case
    {
        State from;
        bool member;
        State to;
    };
    // For example, silent with the band missing from the new kernel starts fadingIn, and full with
    // the band present starts fadingOut; none stays none either way.
    const Case changes[] = {
        { State::none, true, State::none },          { State::none, false, State::none },
        { State::silent, false, State::fadingIn },   { State::full, true, State::fadingOut },
        { State::fadingIn, true, State::fadingOut }, { State::fadingOut, false, State::fadingIn },
    };
    for (const auto& c : changes)
        EXPECT_EQ (SmoothHandOver::kernelChanged (c.from, c.member), c.to) << nameOf (c.from) << " member " << c.member;

    // With a progress of 0.25, fadingIn follows it at 0.25 and fadingOut takes its complement, 1 −
    // 0.25 = 0.75. Silent is 0, and full and none are 1, whatever the progress.
    const std::pair<State, float> gains[] = { { State::none, 1.0f },
                                              { State::silent, 0.0f },
                                              { State::full, 1.0f },
                                              { State::fadingIn, 0.25f },
                                              { State::fadingOut, 0.75f } };
    // Exact float equality holds here because 0.25 and 0.75 are both exactly representable, so 1 −
    // 0.25 gives 0.75 without rounding.
    for (const auto& [state, gain] : gains)
        EXPECT_EQ (SmoothHandOver::gainTarget (state, 0.25f), gain) << nameOf (state);
}
} // namespace vesk
