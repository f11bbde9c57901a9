#include "processor/dsp/FftwBuffer.h"
#include "processor/dsp/FftwPlanner.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vesk
{
// FFTW's planner is global to the process and not thread-safe: a plan made by anyone (JUCE's FFT,
// the FIR designer's double-precision plans, any other library) must wait while the one planner
// lock is held, and go ahead once it is released.
TEST (FftwPlanner, EveryPlannerCallInTheProcessWaitsForTheOneLock)
{
    struct Case { const char* what; std::function<void()> plan; };
    const Case cases[] = {
        { "JUCE's FFT", [] { juce::dsp::FFT fft (11); } },
        { "a double-precision plan", []
          {
              std::vector<double> signal (1024);
              std::vector<fftw_complex> spectrum (513);
              fftw_destroy_plan (fftw_plan_dft_r2c_1d (1024, signal.data(), spectrum.data(), FFTW_ESTIMATE));
          } },
        { "a single-precision plan", []
          {
              std::vector<fftwf_complex> data (256);
              fftwf_destroy_plan (fftwf_plan_dft_1d (256, data.data(), data.data(), FFTW_FORWARD, FFTW_ESTIMATE));
          } },
    };
    for (const auto& c : cases)
    {
        std::unique_lock held (FftwPlanner::lock());
        std::atomic<bool> planned { false };
        std::thread planner ([&] { c.plan(); planned.store (true); });
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        EXPECT_FALSE (planned.load()) << c.what << " planned while the lock was held";
        held.unlock();
        planner.join();
        EXPECT_TRUE (planned.load()) << c.what;
    }
}

// The audio thread runs these plans on its own buffers: they must transform correctly out of
// place on arrays other than the ones planned with (checked against a single cosine's bins).
TEST (FftwPlanner, UnbufferedPlansTransformAndInvert)
{
    constexpr int n = 1024;
    FftwBuffer signal (n), back (n), spectrum (2 * FftwBuffer::alignedStride (n / 2 + 1));
    for (int i = 0; i < n; ++i)
        signal.get()[i] = (float) std::cos (2.0 * 3.14159265358979323846 * 5.0 * i / n);

    const auto& split = FftwPlanner::split (n);
    const int stride = FftwBuffer::alignedStride (n / 2 + 1);
    float* re = spectrum.get();
    float* im = re + stride;
    fftwf_execute_split_dft_r2c (split.forward, signal.get(), re, im);
    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (re[k], k == 5 ? n / 2.0 : 0.0, 1e-2) << k;
        EXPECT_NEAR (im[k], 0.0, 1e-2) << k;
    }
    fftwf_execute_split_dft_c2r (split.inverse, re, im, back.get());
    for (int i = 0; i < n; i += 31)
        EXPECT_NEAR (back.get()[i] / n, signal.get()[i], 1e-5) << i;

    const auto& interleaved = FftwPlanner::interleaved (n);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());
    fftwf_execute_dft_r2c (interleaved.forward, signal.get(), bins);
    EXPECT_NEAR (bins[5][0], n / 2.0, 1e-2);
    EXPECT_NEAR (bins[4][0], 0.0, 1e-2);
    fftwf_execute_dft_c2r (interleaved.inverse, bins, back.get());
    for (int i = 0; i < n; i += 31)
        EXPECT_NEAR (back.get()[i] / n, signal.get()[i], 1e-5) << i;
}
} // namespace vesk
