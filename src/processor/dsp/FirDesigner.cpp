// The per-bin loops clamp and select inside their vectorised math; GCC if-converts (and so
// vectorises) those selects only when floating-point exceptions need not be kept exact, and
// nothing here reads the exception flags.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "processor/dsp/FirDesigner.h"

#include "processor/dsp/BandKinds.h"
#include "processor/dsp/DesignMath.h"
#include "processor/dsp/ResponseFormulas.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>
#include <vector>

namespace vesk
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double dbToNeper = std::numbers::ln10 / 20.0;

struct FftwFree
{
    void operator() (void* p) const noexcept { fftw_free (p); }
};

/** A growable array in FFTW's SIMD alignment, so every thread's scratch matches the alignment the
    cached plans were made with. */
template <typename T>
class FftwArray
{
public:
    T* reserve (size_t n)
    {
        if (n > capacity)
        {
            data.reset (static_cast<T*> (fftw_malloc (n * sizeof (T))));
            capacity = n;
        }
        return data.get();
    }

private:
    std::unique_ptr<T[], FftwFree> data;
    size_t capacity = 0;
};

/** Per-thread design scratch, kept between designs and freed when the thread ends. */
struct DesignScratch
{
    FftwArray<double> signal; // N real samples: cepstrum, then the kernel
    FftwArray<fftw_complex> spectrum; // N/2 + 1 bins
    std::vector<double> logFrequency; // log2 of each bin's frequency
    std::vector<double> logMagnitude; // natural log of the target magnitude per bin
    std::vector<double> offsetMs; // time move per bin, then the bin's phase
};

DesignScratch& designScratch()
{
    thread_local DesignScratch scratch;
    return scratch;
}

/** The design's real FFTs of one size: half spectrum to signal (unscaled inverse) and signal to
    half spectrum (forward, negative exponent). */
struct RealFftPlans
{
    fftw_plan toSignal = nullptr;
    fftw_plan toSpectrum = nullptr;
};

/** FFTW's planner is not thread-safe, its execution with new arrays is: plans are made once per
    size, under a lock, and kept for the life of the program. */
RealFftPlans plansFor (int n, double* signal, fftw_complex* spectrum)
{
    static std::mutex mutex;
    static std::array<RealFftPlans, 32> cache;

    const std::lock_guard lock (mutex);
    auto& plans = cache[(size_t) std::countr_zero ((unsigned) n)];
    if (plans.toSignal == nullptr)
    {
        plans.toSignal = fftw_plan_dft_c2r_1d (n, spectrum, signal, FFTW_ESTIMATE);
        plans.toSpectrum = fftw_plan_dft_r2c_1d (n, signal, spectrum, FFTW_ESTIMATE);
    }
    return plans;
}

double softLimitDb (double dB) noexcept
{
    // Extreme boosts and cuts are compressed so the kernel stays well-behaved.
    if (dB > 18.0)
        return 18.0 + (dB - 18.0) / 4.0;
    if (dB < -30.0)
        return -30.0 + (dB + 30.0) / 4.0;
    return dB;
}

using VMath = formulas::VectorMath;

#define VESK_DESIGN_INLINE [[gnu::always_inline]] inline

// Shapes as small function objects, so they inline into the vectorised bin loops.
struct Gaussian
{
    VESK_DESIGN_INLINE double operator() (double x) const noexcept { return formulas::gaussian<VMath> (x); }
};

struct FlatBell
{
    double exponent;
    VESK_DESIGN_INLINE double operator() (double x) const noexcept { return formulas::flatBell<VMath> (x, exponent); }
};

struct Ripple
{
    double rings;
    VESK_DESIGN_INLINE double operator() (double x) const noexcept { return formulas::ripple<VMath> (x, rings); }
};

struct LowShelf
{
    VESK_DESIGN_INLINE double operator() (double x) const noexcept { return formulas::lowShelf<VMath> (x); }
};

struct HighShelf
{
    VESK_DESIGN_INLINE double operator() (double x) const noexcept { return formulas::highShelf<VMath> (x); }
};

struct Tilt
{
    VESK_DESIGN_INLINE double operator() (double x) const noexcept { return formulas::tilt<VMath> (x); }
};

// Octave distances beyond which a shape is constant to double precision: bells fall below 1e−16
// (e^−37), shelves and tilts saturate (tanh of ±19).
constexpr double bellReach = 8.6;
constexpr double shelfReach = 16.0;

/** Adds a band's shape, scaled by gain, to the dB sum of every bin, and its time move weighted by
    the shape to the bins' time moves. Within reach of the centre the shape is computed; below and
    above it takes the constant values given. */
template <typename Shape>
VESK_DESIGN_INLINE void addShaped (const ResponseBand& band, double gain, double reach, double below, double above, int bins,
                                   const double* logFrequency, double* dB, double* offsetMs, Shape shape)
{
    const double centre = std::log2 (band.freq);
    const double scale = octaveScale (band);
    const double time = band.time;
    const int first = (int) (std::lower_bound (logFrequency, logFrequency + bins, centre - reach / scale) - logFrequency);
    const int last = (int) (std::upper_bound (logFrequency + first, logFrequency + bins, centre + reach / scale) - logFrequency);

    const auto addConstant = [&] (int from, int to, double v)
    {
        const double dBStep = gain * v;
        const double timeStep = std::min (std::abs (v), 1.0) * time;
        for (int i = from; i < to; ++i)
        {
            dB[i] += dBStep;
            offsetMs[i] += timeStep;
        }
    };
    if (below != 0.0)
        addConstant (0, first, below);
    if (above != 0.0)
        addConstant (last, bins, above);

    if (time == 0.0)
    {
        for (int i = first; i < last; ++i)
            dB[i] += gain * shape ((logFrequency[i] - centre) * scale);
        return;
    }
    for (int i = first; i < last; ++i)
    {
        const double v = shape ((logFrequency[i] - centre) * scale);
        dB[i] += gain * v;
        offsetMs[i] += std::min (std::abs (v), 1.0) * time;
    }
}

template <formulas::CutKind kind>
VESK_DESIGN_INLINE void addCut (const ResponseBand& band, int bins, double binHz, double* dB)
{
    const double order = formulas::cutOrder (band.slope);
    const double q = band.q;
    const double corner = band.freq;
    if (band.shape == BandShape::lowCut)
        for (int i = 0; i < bins; ++i)
        {
            const double c = corner / std::max (i * binHz, 1.0);
            dB[i] += formulas::cutDb<VMath, kind> (c * c, q, order);
        }
    else
        for (int i = 0; i < bins; ++i)
        {
            const double c = std::max (i * binHz, 1.0) * (1.0 / corner);
            dB[i] += formulas::cutDb<VMath, kind> (c * c, q, order);
        }
}

VESK_DESIGN_INLINE void addNotch (const ResponseBand& band, int bins, double binHz, double* dB)
{
    const double q = band.q;
    const double centre = band.freq;
    for (int i = 0; i < bins; ++i)
    {
        const double ratio = std::max (i * binHz, 1.0) * (1.0 / centre);
        dB[i] += formulas::notchDb<VMath> (ratio * ratio, q);
    }
}

VESK_DESIGN_INLINE void addBand (const ResponseBand& band, int bins, double binHz, const double* logFrequency, double* dB,
                                 double* offsetMs)
{
    const double gain = band.gain;
    switch (band.shape)
    {
        case BandShape::lowCut:
        case BandShape::highCut:
            switch (formulas::cutKind (formulas::cutOrder (band.slope)))
            {
                case formulas::CutKind::firstOrder: addCut<formulas::CutKind::firstOrder> (band, bins, binHz, dB); break;
                case formulas::CutKind::secondOrder: addCut<formulas::CutKind::secondOrder> (band, bins, binHz, dB); break;
                case formulas::CutKind::higherOrder: addCut<formulas::CutKind::higherOrder> (band, bins, binHz, dB); break;
            }
            break;
        case BandShape::notch: addNotch (band, bins, binHz, dB); break;
        case BandShape::flatBell:
            addShaped (band, gain, bellReach, 0.0, 0.0, bins, logFrequency, dB, offsetMs,
                       FlatBell { formulas::flatBellExponent (band.flatness) });
            return;
        case BandShape::ripple:
        {
            const double rings = std::clamp (band.rings, 1.0, 6.0);
            addShaped (band, gain, bellReach * ((rings - 1.0) * 0.5 + 1.0), 0.0, 0.0, bins, logFrequency, dB, offsetMs,
                       Ripple { rings });
            return;
        }
        case BandShape::lowShelf:
            addShaped (band, gain, shelfReach, 1.0, 0.0, bins, logFrequency, dB, offsetMs, LowShelf {});
            return;
        case BandShape::highShelf:
            addShaped (band, gain, shelfReach, 0.0, 1.0, bins, logFrequency, dB, offsetMs, HighShelf {});
            return;
        case BandShape::tilt: addShaped (band, gain, shelfReach, -1.0, 1.0, bins, logFrequency, dB, offsetMs, Tilt {}); return;
        default: addShaped (band, gain, bellReach, 0.0, 0.0, bins, logFrequency, dB, offsetMs, Gaussian {}); return;
    }

    // Cuts and notches have their own dB curves; their time move is weighted by the bell shape.
    if (band.time != 0.0)
        addShaped (band, 0.0, bellReach, 0.0, 0.0, bins, logFrequency, dB, offsetMs, Gaussian {});
}

/** Target log magnitude and time move for bins 0..N/2. Built for AVX2 where the processor has it. */
__attribute__ ((target_clones ("avx2", "default"))) void evaluateBins (const ResponseBand* bands, int count, double binHz,
                                                                       int half, double latencyMs, double shiftLimitMs,
                                                                       double* logFrequency, double* dB, double* offsetMs)
{
    const int bins = half + 1;
    for (int i = 0; i < bins; ++i)
    {
        logFrequency[i] = designmath::log (std::max (i * binHz, 1.0)) * designmath::log2e;
        dB[i] = 0.0;
        offsetMs[i] = 0.0;
    }

    for (int b = 0; b < count; ++b)
        if (bands[b].enabled)
            addBand (bands[b], bins, binHz, logFrequency, dB, offsetMs);

    // A move earlier than the latency would need a non-causal kernel; at least 0.5 ms of total
    // delay stays.
    const double earliestMs = latencyMs > 0.5 ? 0.5 - latencyMs : 0.0;
    const double latestMs = std::max (earliestMs, shiftLimitMs);
    for (int i = 0; i < bins; ++i)
    {
        dB[i] = softLimitDb (dB[i]) * dbToNeper;
        offsetMs[i] = std::clamp (offsetMs[i], earliestMs, latestMs);
    }
}

VESK_DESIGN_INLINE void setBin (fftw_complex& bin, double logMagnitude, double angle)
{
    const double r = designmath::reduceAngle (angle);
    const double magnitude = designmath::exp (logMagnitude);
    bin[0] = magnitude * designmath::cosReduced (r);
    bin[1] = magnitude * designmath::sinReduced (r);
}

/** Bins 0..N/2 from log magnitude and phase (plus, for minimum phase, the angle already in the
    bins' imaginary parts). */
__attribute__ ((target_clones ("avx2", "default"))) void setBins (int half, const double* logMagnitude, const double* phase,
                                                                  bool addAngle, fftw_complex* spectrum)
{
    if (addAngle)
        for (int i = 0; i <= half; ++i)
            setBin (spectrum[i], logMagnitude[i], phase[i] + spectrum[i][1]);
    else
        for (int i = 0; i <= half; ++i)
            setBin (spectrum[i], logMagnitude[i], phase[i]);
    spectrum[0][1] = 0.0;
    spectrum[half][1] = 0.0;
}

#undef VESK_DESIGN_INLINE

/** Phase of the minimum-phase filter with the given log magnitude, via the folded real cepstrum. */
void minimumPhaseAngles (int n, const double* logMagnitude, double* signal, fftw_complex* spectrum, const RealFftPlans& plans)
{
    const int half = n / 2;
    for (int i = 0; i <= half; ++i)
    {
        spectrum[i][0] = logMagnitude[i];
        spectrum[i][1] = 0.0;
    }
    fftw_execute_dft_c2r (plans.toSignal, spectrum, signal);

    // Fold the cepstrum onto its causal half: keep 0 and N/2, double 1..N/2−1, drop the rest.
    const double scale = 1.0 / n;
    signal[0] *= scale;
    signal[half] *= scale;
    for (int i = 1; i < half; ++i)
        signal[i] *= 2.0 * scale;
    std::fill (signal + half + 1, signal + n, 0.0);

    fftw_execute_dft_r2c (plans.toSpectrum, signal, spectrum);
}
} // namespace

juce::AudioBuffer<float> FirDesigner::designKernel (const ResponseBand* bands, int count, double sampleRate, double latencyMs,
                                                    double shiftLimitMs, int designSize, int kernelLength, bool minimumPhase)
{
    const int n = designSize;
    const int half = n / 2;
    const double binHz = sampleRate / n;

    auto& scratch = designScratch();
    double* signal = scratch.signal.reserve ((size_t) n);
    fftw_complex* spectrum = scratch.spectrum.reserve ((size_t) half + 1);
    scratch.logFrequency.resize ((size_t) half + 1);
    scratch.logMagnitude.resize ((size_t) half + 1);
    scratch.offsetMs.resize ((size_t) half + 1);
    const auto plans = plansFor (n, signal, spectrum);

    double* logMagnitude = scratch.logMagnitude.data();
    double* phase = scratch.offsetMs.data();
    evaluateBins (bands, count, binHz, half, latencyMs, shiftLimitMs, scratch.logFrequency.data(), logMagnitude, phase);

    // After this the spectrum's imaginary parts hold the minimum-phase angle of each bin.
    if (minimumPhase)
        minimumPhaseAngles (n, logMagnitude, signal, spectrum, plans);

    // Group delay at each bin is the latency plus the bin's time move; the phase is its running
    // integral over frequency.
    const double phaseStep = twoPi * binHz / 1000.0;
    double running = 0.0;
    for (int i = 1; i <= half; ++i)
    {
        running -= phaseStep * (phase[i] + latencyMs);
        phase[i] = running;
    }
    phase[0] = 0.0;

    setBins (half, logMagnitude, phase, minimumPhase, spectrum);
    fftw_execute_dft_c2r (plans.toSignal, spectrum, signal);

    juce::AudioBuffer<float> kernel (1, kernelLength);
    float* out = kernel.getWritePointer (0);
    const double scale = 1.0 / n;
    const int fadeIn = latencyMs >= 0.5 ? 32 : 0;
    const int fadeOut = std::min (kernelLength / 8, 1024);
    for (int i = 0; i < kernelLength; ++i)
    {
        double w = 1.0;
        if (i < fadeIn)
            w *= 0.5 - 0.5 * std::cos (std::numbers::pi * i / fadeIn);
        if (i >= kernelLength - fadeOut)
            w *= 0.5 - 0.5 * std::cos (std::numbers::pi * (kernelLength - 1 - i) / fadeOut);
        out[i] = (float) (w * signal[i] * scale);
    }
    return kernel;
}

bool FirDesigner::isMember (const FirBandInput& slot, bool serialRouting) noexcept
{
    return slot.used && slot.on
           && isFirKernelMember (slot.shape, slot.veskMode, slot.parallel, slot.smoothVesk || slot.smoothNow, serialRouting,
                                 slot.fb);
}

double FirDesigner::ringTimeMs (const ResponseBand& band) noexcept
{
    // ln(1000) time constants of a resonance whose bandwidth is freq / q.
    const double ms = band.q * 6.9 / (std::max (band.freq, 20.0) * std::numbers::pi) * 1000.0;
    return std::min (ms, maxRingTimeMs);
}

int FirDesigner::kernelLengthFor (double ringMs, double shiftLimitMs, double latencyMs, double sampleRate) noexcept
{
    // Short rings fit in the 2048 samples every kernel has anyway.
    const double ring = ringMs > 40.0 ? ringMs : 0.0;
    const int needed = 2048 + (int) ((ring + shiftLimitMs + latencyMs) / 1000.0 * sampleRate);
    const int length = (int) std::bit_ceil ((unsigned) std::max (needed, 1));
    return std::clamp (length, minKernelLength, maxKernelLength);
}

int FirDesigner::designSizeFor (int kernelLength) noexcept
{
    return std::min (kernelLength < 32768 ? 4 * kernelLength : 2 * kernelLength, maxDesignSize);
}

void FirDesigner::reset()
{
    glides = {};
    hasLastInputs = false;
}

bool FirDesigner::sameInputs (const DesignInputs& a, const DesignInputs& b) noexcept
{
    const auto band = [] (const ResponseBand& r)
    { return std::tie (r.enabled, r.freq, r.gain, r.q, r.time, r.shape, r.rings, r.slope, r.flatness); };
    // Whether the smooth flags changed is a request to design, not an input of the kernel.
    const auto global = [] (const FirDesignSettings& s)
    { return std::tie (s.sampleRate, s.latencyMs, s.maxVeskRangeMs, s.linearPhase, s.serialRouting); };
    if (a.count != b.count || global (a.settings) != global (b.settings))
        return false;
    for (int i = 0; i < a.count; ++i)
        if (band (a.members[(size_t) i]) != band (b.members[(size_t) i]))
            return false;
    return true;
}

FirDesign FirDesigner::rebuild (std::span<const FirBandInput> slots, const FirDesignSettings& settings)
{
    FirDesign design;
    std::array<ResponseBand, maxSlots> members {};
    int count = 0;
    double motion = 0.0;
    double largestTime = 0.0;

    const int numSlots = std::min ((int) slots.size(), maxSlots);
    for (int b = 0; b < numSlots; ++b)
    {
        const auto& slot = slots[(size_t) b];
        auto& g = glides[(size_t) b];

        if (! isMember (slot, settings.serialRouting))
        {
            auto withoutSmoothNow = slot;
            withoutSmoothNow.smoothNow = false;
            const bool outOnlyForSmoothNow = isMember (withoutSmoothNow, settings.serialRouting);
            if (! slot.used || ! slot.on || outOnlyForSmoothNow)
                g.initialised = false;
            continue;
        }

        if (! g.initialised)
        {
            g.freq = slot.freq;
            g.gain = slot.gain;
            g.q = slot.q;
            g.time = slot.timeMs;
            g.initialised = true;
        }

        const double move =
            std::max ({ std::abs (slot.timeMs - g.time) / std::max (slot.rangeMs, 1.0), std::abs (slot.gain - g.gain) / 15.0,
                        std::abs (std::log2 (std::max (slot.freq, 20.0) / std::max (g.freq, 20.0))) / 1.5 });
        motion = std::max (motion, move);

        // A target that has stopped moving is reached at once; a moving one is followed partly,
        // the more the further away it is.
        const bool targetHeld = std::abs (slot.freq - g.lastFreq) <= 0.01 && std::abs (slot.gain - g.lastGain) <= 0.001
                                && std::abs (slot.timeMs - g.lastTime) <= 0.001;
        const double h = targetHeld ? 1.0 : std::clamp (1.6 * move + 0.35, 0.35, 0.85);
        g.lastFreq = slot.freq;
        g.lastGain = slot.gain;
        g.lastTime = slot.timeMs;

        g.freq += (slot.freq - g.freq) * h;
        g.gain += (slot.gain - g.gain) * h;
        g.q += (slot.q - g.q) * h;
        g.time += (slot.timeMs - g.time) * h;

        if (std::abs (slot.freq - g.freq) > 0.5 || std::abs (slot.gain - g.gain) > 0.02 || std::abs (slot.q - g.q) > 0.005
            || std::abs (slot.timeMs - g.time) > 0.01)
            design.keepGliding = true;

        largestTime = std::max (largestTime, g.time);
        auto& band = members[(size_t) count++];
        band.enabled = true;
        band.freq = g.freq;
        band.gain = g.gain;
        band.q = g.q;
        band.time = slot.shape == BandShape::notch ? 0.0 : g.time;
        band.shape = slot.shape;
        setShapeTerms (band, slot.aux1, slot.aux2, slot.aux2Raw);
    }

    design.empty = count == 0;

    DesignInputs inputs;
    std::copy_n (members.begin(), count, inputs.members.begin());
    inputs.count = count;
    inputs.settings = settings;
    if (! settings.smoothFlagsChanged && hasLastInputs && sameInputs (inputs, lastInputs))
        return design;
    lastInputs = inputs;
    hasLastInputs = true;

    // Every member rings, not only cuts and notches: a narrow low bell needs a long kernel too.
    double ring = 0.0;
    for (int i = 0; i < count; ++i)
        ring = std::max (ring, ringTimeMs (members[(size_t) i]));

    const double rate = settings.sampleRate;
    const double latency = settings.latencyMs;
    design.shiftLimitMs = std::min (settings.maxVeskRangeMs, largestTime + 5.0);
    design.ringTimeMs = ring;
    design.kernelLength = kernelLengthFor (ring, design.shiftLimitMs, latency, rate);
    // A linear-phase kernel rings as much before its centre as after; without that much latency
    // (zero latency included) its causal half alone has the wrong magnitude.
    design.minimumPhase = ! settings.linearPhase || latency <= 0.0 || latency < ring;
    design.kernel = designKernel (members.data(), count, rate, latency, design.shiftLimitMs, designSizeFor (design.kernelLength),
                                  design.kernelLength, design.minimumPhase);

    design.crossfadeSeconds = settings.smoothFlagsChanged ? 0.045 : std::clamp (0.045 - motion * 0.03, 0.022, 0.045);
    design.fadeLength = std::max (256, (int) (rate * design.crossfadeSeconds));
    design.changed = true;
    return design;
}
} // namespace vesk
