#include "processor/dsp/SpectralBand.h"

#include "processor/dsp/FftwPlanner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>

namespace vesk
{
namespace
{
constexpr int maxN = 1 << SpectralBand::maxOrder;
constexpr float twoPi = 6.28318530717958647692f;
constexpr float pi = 3.14159265358979323846f;

/** Periodic Hann windows of every order, and the same scaled by 2/3 and by 1/N: four frames
    overlap at a hop of N / 4 and the squared windows then sum to 3/2, and the inverse transform
    is unscaled. Shared by every band and built once, so an
    order change costs no trigonometry on the audio thread. */
struct HannTables
{
    std::vector<float> analysis, synthesis;

    HannTables() : analysis ((size_t) (2 * maxN)), synthesis ((size_t) (2 * maxN))
    {
        for (int order = SpectralBand::minOrder; order <= SpectralBand::maxOrder; ++order)
        {
            const int n = 1 << order;
            for (int i = 0; i < n; ++i)
            {
                const float w = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * i / n));
                analysis[(size_t) (n + i)] = w;
                synthesis[(size_t) (n + i)] = w * (2.0f / 3.0f) / (float) n;
            }
        }
    }

    // The window of length n starts at offset n (the orders' lengths never overlap).
    const float* analysisFor (int n) const noexcept { return analysis.data() + n; }
    const float* synthesisFor (int n) const noexcept { return synthesis.data() + n; }
};

const HannTables& hannTables()
{
    static const HannTables tables;
    return tables;
}

/** atan2 within 2e-6 rad, several times cheaper than the library's; a frame takes one per bin. */
float fastAtan2 (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);
    const float big = std::max (ax, ay);
    if (big == 0.0f)
        return 0.0f;
    const float t = std::min (ax, ay) / big;
    const float t2 = t * t;
    float a =
        t
        * (0.99997726f + t2 * (-0.33262347f + t2 * (0.19354346f + t2 * (-0.11643287f + t2 * (0.05265332f + t2 * -0.01172120f)))));
    if (ay > ax)
        a = 0.5f * pi - a;
    if (x < 0.0f)
        a = pi - a;
    return y < 0.0f ? -a : a;
}

float squaredMagnitude (std::complex<float> x) noexcept
{
    return x.real() * x.real() + x.imag() * x.imag();
}

float wrapPhase (float x) noexcept
{
    return x - twoPi * std::floor ((x + pi) / twoPi);
}

float radicalInverse (unsigned n) noexcept
{
    float r = 0.0f, f = 0.5f;
    for (; n != 0; n >>= 1, f *= 0.5f)
        if ((n & 1) != 0)
            r += f;
    return r;
}
} // namespace

SpectralBand::SpectralBand() = default;
SpectralBand::~SpectralBand() = default;

void SpectralBand::prepare (double newRate, int staggerIndex)
{
    sampleRate = newRate;
    hannTables();
    for (int o = minOrder; o <= maxOrder; ++o)
    {
        const auto& plans = FftwPlanner::interleaved (1 << o);
        forwardPlans[(size_t) (o - minOrder)] = plans.forward;
        inversePlans[(size_t) (o - minOrder)] = plans.inverse;
    }

    if (frame.size() == 0)
    {
        frame.allocate ((size_t) maxN);
        spectrum.allocate ((size_t) (2 * (maxN / 2 + 1)));
    }
    magnitudes.assign ((size_t) (maxN / 2 + 1), 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        ch.input.assign ((size_t) maxN, 0.0f);
        ch.output.assign ((size_t) (2 * maxN), 0.0f);
        ch.analysisPhase.assign ((size_t) (maxN / 2 + 1), 0.0f);
        ch.synthesisPhase.assign ((size_t) (maxN / 2 + 1), 0.0f);
        ch.hopPhase = radicalInverse ((unsigned) (2 * std::max (0, staggerIndex) + c));
        ch.usedInput = ch.usedOutput = ch.usedPhases = 0;
    }
    requestedOrder = defaultOrder;
    setFftOrder (defaultOrder);
}

void SpectralBand::release()
{
    // The shared frame and ranking scratch stay where the transforms were set up to find them.
    for (auto& ch : channels)
    {
        for (auto* v : { &ch.input, &ch.output, &ch.analysisPhase, &ch.synthesisPhase })
            std::vector<float>().swap (*v);
        ch.usedInput = ch.usedOutput = ch.usedPhases = 0;
    }
}

void SpectralBand::reset() noexcept
{
    setFftOrder (order);
}

void SpectralBand::setTargets (float frequencyHz, float q, float newAmount, float gainLinear, int orderRequest) noexcept
{
    frequency = frequencyHz;
    bandQ = std::max (0.3f, q);
    amount = std::clamp (newAmount, -1.0f, 1.0f);
    gain = std::clamp (gainLinear, 0.0f, 8.0f);
    requestedOrder = orderRequest > minOrder - 1 ? std::min (orderRequest, maxOrder) : minOrder;
}

void SpectralBand::setFftOrder (int newOrder) noexcept
{
    order = newOrder;
    const int n = 1 << order;
    for (auto& ch : channels)
    {
        if (ch.input.empty())
            continue;
        // Only the part the new order reads needs to be zero, and of that only what was used.
        const int phases = n / 2 + 1;
        std::fill_n (ch.input.begin(), std::min (ch.usedInput, n), 0.0f);
        std::fill_n (ch.output.begin(), std::min (ch.usedOutput, 2 * n), 0.0f);
        std::fill_n (ch.analysisPhase.begin(), std::min (ch.usedPhases, phases), 0.0f);
        std::fill_n (ch.synthesisPhase.begin(), std::min (ch.usedPhases, phases), 0.0f);
        ch.usedInput = std::max (ch.usedInput, n);
        ch.usedOutput = std::max (ch.usedOutput, 2 * n);
        ch.usedPhases = std::max (ch.usedPhases, phases);
        ch.writePos = ch.readPos = 0;
        ch.hopCounter = (int) (ch.hopPhase * (float) (n / 4));
    }
}

void SpectralBand::processFrame (int channel, int n, int hop) noexcept
{
    auto& ch = channels[(size_t) channel];
    const auto& tables = hannTables();
    float* data = frame.get();

    // Oldest sample first: the ring's write position is the oldest sample.
    const int firstPart = n - ch.writePos;
    juce::FloatVectorOperations::multiply (data, ch.input.data() + ch.writePos, tables.analysisFor (n), firstPart);
    juce::FloatVectorOperations::multiply (data + firstPart, ch.input.data(), tables.analysisFor (n) + firstPart, ch.writePos);

    float* spectrumData = spectrum.get();
    fftwf_execute_dft_r2c (forwardPlans[(size_t) (order - minOrder)], data, reinterpret_cast<fftwf_complex*> (spectrumData));
    auto* bins = reinterpret_cast<std::complex<float>*> (spectrumData);

    const int half = n / 2;
    const float binWidth = (float) (sampleRate / n);
    const float halfWidth = std::clamp (frequency / bandQ, 30.0f, 8000.0f);
    int lo = (int) ((frequency - halfWidth) / binWidth);
    lo = std::min (lo <= 0 ? 1 : lo, half - 1);
    const int hi = std::clamp ((int) ((frequency + halfWidth) / binWidth), lo, half - 1);

    // Ranked on squared magnitudes: same order, no square roots.
    float squaredThreshold = 0.0f;
    if (amount > 0.01f)
    {
        const int count = hi - lo + 1;
        float squaredPeak = 1.0e-18f;
        for (int k = lo; k <= hi; ++k)
        {
            const float m2 = squaredMagnitude (bins[k]);
            magnitudes[(size_t) (k - lo)] = m2;
            squaredPeak = std::max (squaredPeak, m2);
        }
        const float share = 1.0f - amount;
        const int rank = std::clamp ((int) std::lround (share * share * share * (float) count), 1, count);
        std::nth_element (magnitudes.begin(), magnitudes.begin() + (rank - 1), magnitudes.begin() + count);
        squaredThreshold = std::max (magnitudes[(size_t) (rank - 1)], squaredPeak * 1.0e-8f);
    }

    float* analysisPhase = ch.analysisPhase.data();
    float* synthesisPhase = ch.synthesisPhase.data();
    if (amount < -0.01f)
    {
        // Each bin's phase advance is split into its centre-frequency part and the measured
        // deviation; the deviation is scaled by amount + 1, so -1 leaves only the centre.
        const float deviationShare = amount + 1.0f;
        for (int k = lo; k <= hi; ++k)
        {
            const auto x = bins[k];
            const float phi = fastAtan2 (x.imag(), x.real());
            const float expected = twoPi * (float) (((long long) k * hop) & (n - 1)) / (float) n;
            const float deviation = wrapPhase (phi - analysisPhase[k] - expected);
            analysisPhase[k] = phi;
            synthesisPhase[k] = wrapPhase (expected + synthesisPhase[k] + deviationShare * deviation);
            bins[k] = std::polar (gain * std::sqrt (squaredMagnitude (x)), synthesisPhase[k]) - x;
        }
    }
    else
    {
        // The output phase is the measured one, so a kept bin becomes (gain - 1) X and a
        // dropped one -X.
        for (int k = lo; k <= hi; ++k)
        {
            const auto x = bins[k];
            const float phi = fastAtan2 (x.imag(), x.real());
            analysisPhase[k] = phi;
            synthesisPhase[k] = phi;
            const bool kept = squaredMagnitude (x) >= squaredThreshold;
            bins[k] = x * (kept ? gain - 1.0f : -1.0f);
        }
    }

    std::fill (spectrumData, spectrumData + 2 * lo, 0.0f);
    std::fill (spectrumData + 2 * (hi + 1), spectrumData + 2 * (half + 1), 0.0f);
    fftwf_execute_dft_c2r (inversePlans[(size_t) (order - minOrder)], reinterpret_cast<fftwf_complex*> (spectrumData), data);

    const int tail = 2 * n - ch.readPos;
    const float* synthesis = tables.synthesisFor (n);
    if (tail >= n)
    {
        juce::FloatVectorOperations::addWithMultiply (ch.output.data() + ch.readPos, data, synthesis, n);
    }
    else
    {
        juce::FloatVectorOperations::addWithMultiply (ch.output.data() + ch.readPos, data, synthesis, tail);
        juce::FloatVectorOperations::addWithMultiply (ch.output.data(), data + tail, synthesis + tail, n - tail);
    }
}
} // namespace vesk
