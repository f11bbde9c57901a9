#include "processor/dsp/FirDesigner.h"

#include "processor/ParameterLayout.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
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
    FftwArray<double> signal;          // N real samples: cepstrum, then the kernel
    FftwArray<fftw_complex> spectrum;  // N/2 + 1 bins
    std::vector<double> logMagnitude;  // natural log of the target magnitude per bin
    std::vector<double> offsetMs;      // time move per bin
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

bool isCutOrNotch (int shape) noexcept
{
    return shape == BandShape::lowCut || shape == BandShape::highCut || shape == BandShape::notch;
}

/** A band with what the per-bin loop needs precomputed. */
struct BinBand
{
    const ResponseBand* band;
    double logCentre;
    double scale;
    bool dbFromFrequency; // cuts and notches have their own dB curves; the rest scale the shape
};

/** Target log magnitude and time move for bins 0..N/2. */
void evaluateBins (const ResponseBand* bands, int count, double binHz, int half, double latencyMs,
                   double shiftLimitMs, double* logMagnitude, double* offsetMs)
{
    std::vector<BinBand> active;
    active.reserve ((size_t) count);
    for (int b = 0; b < count; ++b)
        if (bands[b].enabled)
            active.push_back ({ &bands[b], std::log2 (bands[b].freq), octaveScale (bands[b]), isCutOrNotch (bands[b].shape) });

    // A move earlier than the latency would need a non-causal kernel; at least 0.5 ms of total
    // delay stays.
    const double earliestMs = latencyMs > 0.5 ? 0.5 - latencyMs : 0.0;

    for (int i = 0; i <= half; ++i)
    {
        const double f = std::max (i * binHz, 1.0);
        const double logF = std::log2 (f);
        double dB = 0.0;
        double offset = 0.0;
        for (const auto& bb : active)
        {
            const auto& band = *bb.band;
            const double x = (logF - bb.logCentre) * bb.scale;
            double shape;
            if (bb.dbFromFrequency)
            {
                dB += bandResponseDb (f, band);
                if (band.time == 0.0)
                    continue;
                shape = shapeAtDistance (x, band);
            }
            else
            {
                shape = shapeAtDistance (x, band);
                dB += band.gain * shape;
            }
            if (band.time != 0.0)
                offset += std::min (std::abs (shape), 1.0) * band.time;
        }
        logMagnitude[i] = softLimitDb (dB) * dbToNeper;
        offsetMs[i] = std::clamp (offset, earliestMs, std::max (earliestMs, shiftLimitMs));
    }
}

/** Phase of the minimum-phase filter with the given log magnitude, via the folded real cepstrum. */
void minimumPhaseAngles (int n, const double* logMagnitude, double* signal, fftw_complex* spectrum,
                         const RealFftPlans& plans)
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

juce::AudioBuffer<float> FirDesigner::designKernel (const ResponseBand* bands, int count, double sampleRate,
                                                    double latencyMs, double shiftLimitMs, int designSize,
                                                    int kernelLength, bool minimumPhase)
{
    const int n = designSize;
    const int half = n / 2;
    const double binHz = sampleRate / n;

    auto& scratch = designScratch();
    double* signal = scratch.signal.reserve ((size_t) n);
    fftw_complex* spectrum = scratch.spectrum.reserve ((size_t) half + 1);
    scratch.logMagnitude.resize ((size_t) half + 1);
    scratch.offsetMs.resize ((size_t) half + 1);
    double* logMagnitude = scratch.logMagnitude.data();
    double* offsetMs = scratch.offsetMs.data();
    const auto plans = plansFor (n, signal, spectrum);

    evaluateBins (bands, count, binHz, half, latencyMs, shiftLimitMs, logMagnitude, offsetMs);

    // After this the spectrum's imaginary parts hold the minimum-phase angle of each bin.
    if (minimumPhase)
        minimumPhaseAngles (n, logMagnitude, signal, spectrum, plans);

    // Group delay at each bin is the latency plus the bin's time move; the phase is its running
    // integral over frequency.
    const double phaseStep = twoPi * binHz / 1000.0;
    double phase = 0.0;
    for (int i = 0; i <= half; ++i)
    {
        if (i > 0)
            phase -= phaseStep * (offsetMs[i] + latencyMs);
        const double angle = phase + (minimumPhase ? spectrum[i][1] : 0.0);
        const double magnitude = std::exp (logMagnitude[i]);
        spectrum[i][0] = magnitude * std::cos (angle);
        spectrum[i][1] = (i == 0 || i == half) ? 0.0 : magnitude * std::sin (angle);
    }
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
    if (! slot.used || ! slot.on || slot.shape == BandShape::brownian || slot.shape == BandShape::runawayRes
        || slot.veskMode != VeskMode::time || slot.parallel)
        return false;
    // A notch has no time move, so it can always stay in the kernel.
    return slot.shape == BandShape::notch
           || (! slot.smoothVesk && slot.fb <= 0.005 && ! serialRouting && ! slot.smoothNow);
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
    hasSignature = false;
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

        const double move = std::max ({ std::abs (slot.timeMs - g.time) / std::max (slot.rangeMs, 1.0),
                                        std::abs (slot.gain - g.gain) / 15.0,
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
        band.rings = slot.aux1 * 5.0 + 1.0;
        band.slope = cutSlopeForAux (slot.aux2Raw);
        band.flatness = slot.aux2;
    }

    design.empty = count == 0;

    double signature = count * 977.0 + settings.latencyMs * 1.0009;
    for (int i = 0; i < count; ++i)
    {
        const auto& m = members[(size_t) i];
        signature += m.freq * 1.0013 + m.gain * 7.7 + m.q * 17.3 + m.time * 3.1 + m.shape * 61.0 + m.rings * 5.0
                     + m.slope * 0.13 + m.flatness * 41.7;
    }
    if (! settings.linearPhase)
        signature += 100003.0;
    if (settings.serialRouting)
        signature += 50021.0;
    design.signature = signature;

    if (! settings.smoothFlagsChanged && hasSignature && signature == lastSignature)
        return design;
    lastSignature = signature;
    hasSignature = true;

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
    design.kernel = designKernel (members.data(), count, rate, latency, design.shiftLimitMs,
                                  designSizeFor (design.kernelLength), design.kernelLength, design.minimumPhase);

    design.crossfadeSeconds = settings.smoothFlagsChanged ? 0.045 : std::clamp (0.045 - motion * 0.03, 0.022, 0.045);
    design.fadeLength = std::max (256, (int) (rate * design.crossfadeSeconds));
    design.changed = true;
    return design;
}
} // namespace vesk
