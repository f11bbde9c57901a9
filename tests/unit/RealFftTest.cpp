#include "processor/dsp/FftwPlanner.h"
#include "processor/dsp/RealFft.h"
#include "support/DirectConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vesk
{
// The real transform the convolver runs is the discrete Fourier transform, in FFTW's layout and
// scale, at every size: the smallest (no full vector of bins to split), sizes around one vector's
// worth and the convolver's largest. Checked against FFTW's double-precision real transform, and
// the inverse against the signal it came from; the inverse ignores the imaginary parts of the
// first and last bin, as a real inverse must.
TEST (RealFft, IsTheFourierTransformBothWaysAtEverySize)
{
    for (const int n : { 4, 8, 16, 32, 64, 128, 1024, 65536, 524288 })
    {
        const std::string label = std::to_string (n) + " points";
        const auto x = test::uniformNoise (n, (unsigned) n, 1.0f);

        std::vector<double> signal (x.begin(), x.end());
        std::vector<fftw_complex> want ((size_t) (n / 2 + 1));
        const auto plan = fftw_plan_dft_r2c_1d (n, signal.data(), want.data(), FFTW_ESTIMATE);
        fftw_execute (plan);
        fftw_destroy_plan (plan);

        const auto& fft = FftwPlanner::real (n);
        ASSERT_EQ (fft.getSize(), n);
        FftwBuffer in ((size_t) n), spectrum ((size_t) (n + 2)), out ((size_t) n);
        std::copy (x.begin(), x.end(), in.get());
        fft.forward (in.get(), spectrum.get());

        // Float rounding grows with the log of the size, relative to a bin's typical magnitude.
        const double binScale = std::sqrt ((double) n / 3.0);
        const double tolerance = 1.0e-6 * std::log2 ((double) n) * binScale;
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
            worst = std::max ({ worst, std::abs (spectrum.get()[2 * k] - want[(size_t) k][0]),
                                std::abs (spectrum.get()[2 * k + 1] - want[(size_t) k][1]) });
        EXPECT_LT (worst, tolerance) << label << ": forward";
        EXPECT_EQ (spectrum.get()[1], 0.0f) << label;
        EXPECT_EQ (spectrum.get()[n + 1], 0.0f) << label;

        spectrum.get()[1] = 123.0f;
        spectrum.get()[n + 1] = -77.0f;
        fft.inverse (spectrum.get(), out.get());
        worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (out.get()[i] - (double) n * x[(size_t) i]));
        EXPECT_LT (worst, tolerance * binScale) << label << ": inverse";
    }
}
} // namespace vesk
