// JUCE's FFT chooses its engine at run time; this build must run it on FFTW. The test binary is
// linked with the FFTW planners wrapped, so a plan made by JUCE's own code is seen here.
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace
{
std::atomic<int> fftwPlans { 0 };
}

extern "C"
{
    void* __real_fftwf_plan_dft_r2c_1d (int, void*, void*, int);
    void* __real_fftwf_plan_dft_1d (int, void*, void*, int, int);

    void* __wrap_fftwf_plan_dft_r2c_1d (int n, void* in, void* out, int flags)
    {
        ++fftwPlans;
        return __real_fftwf_plan_dft_r2c_1d (n, in, out, flags);
    }

    void* __wrap_fftwf_plan_dft_1d (int n, void* in, void* out, int sign, int flags)
    {
        ++fftwPlans;
        return __real_fftwf_plan_dft_1d (n, in, out, sign, flags);
    }
}

TEST (FftEngine, JuceFftRunsOnFftw)
{
    const int before = fftwPlans.load();
    juce::dsp::FFT fft (10);
    EXPECT_GT (fftwPlans.load(), before) << "JUCE's FFT did not plan with FFTW";

    // And it computes the right thing: a sine in bin 37 lands in bin 37.
    std::vector<float> data (2048, 0.0f);
    for (int i = 0; i < 1024; ++i)
        data[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * 37.0 * i / 1024.0);
    fft.performFrequencyOnlyForwardTransform (data.data());
    const auto peak = std::max_element (data.begin(), data.begin() + 512) - data.begin();
    EXPECT_EQ (peak, 37);
    EXPECT_NEAR (data[37], 512.0f, 0.01f);
}
