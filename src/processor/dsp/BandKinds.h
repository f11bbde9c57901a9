#pragma once

// What a band is and what renders it: the choice lists of the band and global parameters and the
// engine a band slot runs on. Plain C++, so everything that turns samples into samples can use
// them without the parameter layout.

namespace vesk
{
// Choice lists; a choice parameter's raw value is read truncated to an integer.
namespace BandShape
{
enum : int
{
    bell,
    flatBell,
    ripple,
    lowShelf,
    highShelf,
    tilt,
    brownian,
    runawayRes,
    lowCut,
    highCut,
    notch
};
inline constexpr const char* names[] = { "Bell",     "Flat Bell",   "Ripple",  "Low Shelf", "High Shelf", "Tilt",
                                         "Brownian", "Runaway Res", "Low Cut", "High Cut",  "Notch" };
} // namespace BandShape

namespace VeskRange
{
enum : int
{
    ms5,
    ms10,
    ms20,
    ms100,
    custom
};
inline constexpr const char* names[] = { "+/- 5 ms", "+/- 10 ms", "+/- 20 ms", "+/- 100 ms", "Custom" };
} // namespace VeskRange

namespace LfoWave
{
enum : int
{
    sine,
    triangle,
    sawUp,
    sawDown,
    square,
    custom
};
inline constexpr const char* names[] = { "Sine", "Triangle", "Saw Up", "Saw Down", "Square" };
} // namespace LfoWave

namespace VeskMode
{
enum : int
{
    time,
    freqShift,
    shep,
    fft,
    transient
};
inline constexpr const char* names[] = { "Time", "Freq Shift", "Shep", "FFT", "Transient" };
} // namespace VeskMode

namespace ClipMode
{
enum : int
{
    soft,
    hard
};
inline constexpr const char* names[] = { "Soft", "Hard" };
} // namespace ClipMode

/** The engine a band slot is rendered by, chosen by the control timer every tick. */
enum class EngineKind : int
{
    fir = 0,
    brownian = 1,
    runawayRes = 2,
    freqShift = 3,
    parallel = 4,
    shep = 5,
    fft = 6,
    smooth = 7,
    transient = 8
};
inline constexpr int numEngineKinds = 9;

/** Whether a used, switched-on band belongs in the FIR kernel. A Notch has no time move, so it
    always sits there (and on the smooth engine too); any other band only in Time mode, on the
    shared path, without smoothing, serial routing or feedback, none of which a kernel renders.
    smooth: the band's own smooth switch or the motion watch's request. */
inline bool isFirKernelMember (int shape, int mode, bool parallel, bool smooth, bool serial, double feedback) noexcept
{
    if (shape == BandShape::brownian || shape == BandShape::runawayRes || mode != VeskMode::time || parallel)
        return false;
    return shape == BandShape::notch || (! smooth && ! serial && feedback <= 0.005);
}
} // namespace vesk
