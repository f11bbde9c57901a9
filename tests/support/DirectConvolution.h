#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace vesk::test
{
/** Uniform noise in [-scale, scale], the same for the same seed. */
inline std::vector<float> uniformNoise (int n, unsigned seed, float scale)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> d (-scale, scale);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (random);
    return v;
}

/** The direct convolution at one output sample, in double, from the first input sample on. */
struct Reference
{
    double value = 0.0;
    double scale = 0.0; // sum of |h[k] x[i - k]|: what float rounding is relative to
};

inline Reference direct (const std::vector<float>& h, const std::vector<float>& x, int i, int from = 0)
{
    Reference r;
    for (int k = 0; k < (int) h.size() && i - k >= from; ++k)
    {
        const double term = (double) h[(size_t) k] * x[(size_t) (i - k)];
        r.value += term;
        r.scale += std::abs (term);
    }
    return r;
}
} // namespace vesk::test
