#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace vesk
{
/** Floats in FFTW's SIMD alignment. A plan made on one such array runs on any other with the
    same alignment, so every buffer handed to a shared plan comes from here (and offsets into
    it stay multiples of alignedStride's granule). Zero-filled on allocation. */
class FftwBuffer
{
public:
    /** Counts of floats rounded up so that consecutive sub-arrays keep the alignment. */
    static constexpr int alignedStride (int floats) noexcept { return (floats + 15) & ~15; }

    FftwBuffer() = default;
    explicit FftwBuffer (std::size_t floats) { allocate (floats); }

    void allocate (std::size_t floats)
    {
        data.reset (floats == 0 ? nullptr : fftwf_alloc_real (floats));
        count = data == nullptr ? 0 : floats;
        std::fill_n (data.get(), count, 0.0f);
    }

    float* get() const noexcept { return data.get(); }
    std::size_t size() const noexcept { return count; }

private:
    struct Free
    {
        void operator() (float* p) const noexcept { fftwf_free (p); }
    };

    std::unique_ptr<float[], Free> data;
    std::size_t count = 0;
};
} // namespace vesk
