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
// the inverse against the signal it came from.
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
        FftwBuffer in ((size_t) n), spectrum ((size_t) n), scratch ((size_t) n), out ((size_t) n);
        std::copy (x.begin(), x.end(), in.get());
        fft.forward (in.get(), spectrum.get(), scratch.get());

        // Packed and split: real parts, then imaginary parts with the last bin's real part first.
        const float* re = spectrum.get();
        const float* im = spectrum.get() + n / 2;
        const auto bin = [&] (int k) -> std::pair<double, double>
        {
            if (k == n / 2)
                return { im[0], 0.0 };
            return { re[k], k == 0 ? 0.0 : im[k] };
        };

        // Float rounding grows with the log of the size, relative to a bin's typical magnitude.
        const double binScale = std::sqrt ((double) n / 3.0);
        const double tolerance = 1.0e-6 * std::log2 ((double) n) * binScale;
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            const auto [r, i] = bin (k);
            worst = std::max ({ worst, std::abs (r - want[(size_t) k][0]), std::abs (i - want[(size_t) k][1]) });
        }
        EXPECT_LT (worst, tolerance) << label << ": forward";

        fft.inverse (spectrum.get(), scratch.get(), out.get());
        worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (out.get()[i] - (double) n * x[(size_t) i]));
        EXPECT_LT (worst, tolerance * binScale) << label << ": inverse";

        // In place, as the convolver runs it: the signal overwrites its spectrum.
        fft.forward (in.get(), spectrum.get(), scratch.get());
        fft.inverse (spectrum.get(), scratch.get(), spectrum.get());
        EXPECT_TRUE (std::equal (out.get(), out.get() + n, spectrum.get())) << label << ": in place";
    }
}
} // namespace vesk
