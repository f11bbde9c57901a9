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
    struct Case
    {
        const char* what;
        std::function<void()> plan;
    };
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
        std::thread planner (
            [&]
            {
            c.plan();
            planned.store (true);
        });
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        EXPECT_FALSE (planned.load()) << c.what << " planned while the lock was held";
        held.unlock();
        planner.join();
        EXPECT_TRUE (planned.load()) << c.what;
    }
}
} // namespace vesk
