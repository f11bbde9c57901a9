#include "processor/dsp/SmoothHandOver.h"

namespace vesk
{
SmoothHandOver::Step SmoothHandOver::next (State state, const Tick& t) noexcept
{
    Step r { state, t.kind, Request::keep };
    const bool following = state != State::none;
    const bool fading = state == State::fadingIn || state == State::fadingOut;

    if (t.watched && (t.moving || (t.dragActive && following)))
    {
        // A moving band the kernel would render goes to the smooth engine, which follows motion;
        // it stays silent until a kernel without it fades in.
        if (t.kind == EngineKind::fir)
        {
            if (! following)
                r.state = State::silent;
            r.kind = EngineKind::smooth;
            r.request = Request::ask;
        }
    }
    else if (following)
    {
        r.request = Request::withdraw;
        if (t.kind == EngineKind::fir)
        {
            // Stay smooth until the kernel that takes the band back has faded in.
            if (t.smoothApplied || state != State::silent || ! t.inKernel)
                r.kind = EngineKind::smooth;
            else
                r.state = State::none;
        }
        else if (! (t.kind == EngineKind::smooth && t.handsOver && (t.inKernel || fading)))
        {
            r.state = State::none;
        }
        // Otherwise the kernel still holds the band, or is fading it out: keep following it.
    }
    else if (t.handsOver && t.kind == EngineKind::smooth && t.inKernel)
    {
        // Switched onto the smooth engine while the kernel still renders the band: stay silent
        // and fade in as the kernel without it fades in, instead of doubling the band at once.
        r.state = State::silent;
    }
    else if (t.handsOver && t.kind == EngineKind::fir && ! t.inKernel)
    {
        // Switched back to FIR before a kernel holds the band: keep rendering it smooth until
        // that kernel fades in.
        r.kind = EngineKind::smooth;
        r.state = State::full;
    }

    if (! t.fadePending && r.state == State::fadingIn)
        r.state = State::full;
    else if (! t.fadePending && r.state == State::fadingOut)
        r.state = State::silent;
    return r;
}

SmoothHandOver::State SmoothHandOver::kernelChanged (State state, bool member) noexcept
{
    if (state == State::none)
        return state;
    return member ? State::fadingOut : State::fadingIn;
}

float SmoothHandOver::gainTarget (State state, float fadeProgress) noexcept
{
    switch (state)
    {
        case State::silent: return 0.0f;
        case State::fadingIn: return fadeProgress;
        case State::fadingOut: return 1.0f - fadeProgress;
        case State::none:
        case State::full:
        default: return 1.0f;
    }
}
} // namespace vesk
