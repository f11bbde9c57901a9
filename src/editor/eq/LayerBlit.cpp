/*
 * Draws sparse layer images straight into the pixels of JUCE's software renderer. findPixelRuns
 * scans a premultiplied ARGB image once for the stretch of each row that holds non-zero pixels.
 * blendRunsOver and copyOpaqueRunsOver then walk those runs against each rectangle of the current
 * clip and blend or copy only those pixels into the renderer's target image, with an SSE2 path for
 * tightly packed ARGB rows. softwareState reaches the renderer's saved state through a
 * derived-class member pointer. Wherever that state, a rectangle-list clip or an ARGB or RGB
 * target is missing, the draw calls return false so the caller can draw another way.
 */
#include "editor/eq/LayerBlit.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk
{
namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

/** The renderer keeps its state to itself; a derived class may name the state stack. */
SoftwareState* softwareState (juce::Graphics& g)
{
    // Deriving from the renderer makes its protected stack nameable; the member pointer is then
    // applied to the base object.
    struct Access : juce::LowLevelGraphicsSoftwareRenderer
    {
        static SoftwareState* stateOf (juce::LowLevelGraphicsSoftwareRenderer& r) { return (r.*&Access::stack).operator->(); }
    };
    // Any other context type fails the cast and yields nullptr.
    if (auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()))
        return Access::stateOf (*renderer);
    return nullptr;
}

/** Premultiplied source over an ARGB row, four pixels at a time: each channel becomes
    min (255, src + (dest * (256 - srcAlpha)) >> 8), to the bit what JUCE's own blend gives. */
void blendArgbRow (juce::PixelARGB* dest, const juce::PixelARGB* src, int count) noexcept
{
    // Shared with the scalar loop, which finishes the last 0 to 3 pixels, or every pixel when SSE2
    // is absent.
    int i = 0;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    // Channels are widened to 16 bits: dest × (256 - alpha) is at most 255 × 256 = 65280, which
    // fits an unsigned lane, and the logical shift treats it as unsigned. With alpha 128 and dest
    // 200, the result is 200 × 128 >> 8 = 100, plus the source channel.
    const auto full = _mm_set1_epi16 (256);
    const auto blendHalf = [&] (__m128i s, __m128i d)
    {
        // Each pixel's alpha, in all four of its 16-bit lanes.
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
        return _mm_add_epi16 (s, _mm_srli_epi16 (_mm_mullo_epi16 (d, _mm_sub_epi16 (full, alpha)), 8));
    };
    for (; i + 4 <= count; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));
        // The low unpack zero-extends pixels 0 and 1, the high unpack pixels 2 and 3.
        const auto low = blendHalf (_mm_unpacklo_epi8 (s, zero), _mm_unpacklo_epi8 (d, zero));
        const auto high = blendHalf (_mm_unpackhi_epi8 (s, zero), _mm_unpackhi_epi8 (d, zero));
        // The unsigned saturating pack clamps sums up to 510 back to 255, which gives the min
        // (255, …).
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_packus_epi16 (low, high));
    }
#endif
    for (; i < count; ++i)
        dest[i].blend (src[i]);
}

template <typename Dest>
void blendRow (juce::uint8* dest, int destStride, const juce::PixelARGB* src, int count) noexcept
{
    // The vector path needs a tightly packed ARGB target; an RGB or strided target blends pixel by
    // pixel through its own blend.
    if constexpr (std::is_same_v<Dest, juce::PixelARGB>)
        if (destStride == (int) sizeof (juce::PixelARGB))
            return blendArgbRow (reinterpret_cast<juce::PixelARGB*> (dest), src, count);
    for (int i = 0; i < count; ++i, dest += destStride)
        reinterpret_cast<Dest*> (dest)->blend (src[i]);
}

/** Opaque source pixels onto a row: for an ARGB target a plain copy, which is what blending them gives. */
template <typename Dest>
void copyRow (juce::uint8* dest, int destStride, const juce::PixelARGB* src, int count) noexcept
{
    if constexpr (std::is_same_v<Dest, juce::PixelARGB>)
        if (destStride == (int) sizeof (juce::PixelARGB))
        {
            std::memcpy (dest, src, (size_t) count * sizeof (juce::PixelARGB));
            return;
        }
    // A per-pixel set converts each source pixel for an RGB or strided target.
    for (int i = 0; i < count; ++i, dest += destStride)
        reinterpret_cast<Dest*> (dest)->set (src[i]);
}

template <typename Dest, bool opaque>
void drawRuns (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& src, const std::vector<PixelRun>& runs,
               juce::Point<int> origin, const juce::RectangleList<int>& clip)
{
    for (auto area : clip)
    {
        // Clipping to the target's bounds keeps writes inside the image.
        area = area.getIntersection ({ dest.width, dest.height });
        for (const auto& run : runs)
        {
            const int y = origin.y + run.y;
            if (y < area.getY() || y >= area.getBottom())
                continue;
            // Runs are in image coordinates and origin shifts them. With origin.x 100, a run [5,
            // 40) and an area covering x 120 to 130, the result is left 120 and right 130, read
            // from source column 20.
            const int left = std::max (origin.x + run.left, area.getX());
            const int right = std::min (origin.x + run.right, area.getRight());
            if (left >= right)
                continue;
            const auto* from = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (left - origin.x, run.y));
            if constexpr (opaque)
                copyRow<Dest> (dest.getPixelPointer (left, y), dest.pixelStride, from, right - left);
            else
                blendRow<Dest> (dest.getPixelPointer (left, y), dest.pixelStride, from, right - left);
        }
    }
}
} // namespace

std::optional<juce::AffineTransform> softwareDeviceTransform (juce::Graphics& g)
{
    if (auto* state = softwareState (g))
        return state->transform.getTransform();
    return std::nullopt;
}

bool softwareClipIsRectangles (juce::Graphics& g)
{
    auto* state = softwareState (g);
    // A null clip (everything clipped away) also counts, matching drawRunsOver's handling.
    return state != nullptr && (state->clip == nullptr || dynamic_cast<const RectangleClip*> (state->clip.get()) != nullptr);
}

void findPixelRuns (const juce::Image& image, int bridge, std::vector<PixelRun>& runs)
{
    runs.clear();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Each row is read as 32-bit words, so only the debug assertion checks the format.
    jassert (data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4);
    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::uint32*> (data.getLinePointer (y));
        const auto* end = row + data.width;
        // A zero word is a fully transparent premultiplied pixel, so runs start at the next
        // non-zero word.
        for (const auto* p = row; (p = std::find_if (p, end, [] (juce::uint32 v) { return v != 0; })) != end;)
        {
            const int left = (int) (p - row);
            // With bridge 3, X 0 0 X stays one run: the gap reaches only 2 before the second X
            // moves last. X 0 0 0 X splits into [0, 1) and a run from 4. With bridge 1, any zero
            // pixel ends a run.
            const auto* last = p; // the last pixel seen, before a gap of at least `bridge`
            for (++p; p != end; ++p)
                if (*p != 0)
                    last = p;
                else if (p - last >= bridge)
                    break;
            // Exclusive end just past the last non-zero pixel, so trailing transparent pixels are
            // excluded.
            const int right = (int) (last - row) + 1;
            runs.push_back ({ y, left, right });
        }
    }
}

namespace
{
template <bool opaque>
bool drawRunsOver (juce::Graphics& g, const juce::Image& image, const std::vector<PixelRun>& runs, juce::Point<int> origin)
{
    auto* state = softwareState (g);
    if (state == nullptr)
        return false;
    // Nothing is drawn, yet the call counts as handled so the caller does not draw again.
    if (state->clip == nullptr) // clipped away entirely
        return true;
    const auto* clip = dynamic_cast<const RectangleClip*> (state->clip.get());
    if (clip == nullptr)
        return false;

    const auto format = state->image.getFormat();
    // Other target formats, such as single-channel, fall back to the caller.
    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return false;
    const auto bounds = juce::Rectangle<int> (origin.x, origin.y, image.getWidth(), image.getHeight());
    // A layer wholly outside the clip is likewise handled with nothing to draw.
    if (! clip->clip.intersectsRectangle (bounds))
        return true;

    const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    if (format == juce::Image::ARGB)
        drawRuns<juce::PixelARGB, opaque> (dest, src, runs, origin, clip->clip);
    else
        drawRuns<juce::PixelRGB, opaque> (dest, src, runs, origin, clip->clip);
    return true;
}
} // namespace

bool blendRunsOver (juce::Graphics& g, const juce::Image& image, const std::vector<PixelRun>& runs, juce::Point<int> origin)
{
    return drawRunsOver<false> (g, image, runs, origin);
}

bool copyOpaqueRunsOver (juce::Graphics& g, const juce::Image& image, const std::vector<PixelRun>& runs, juce::Point<int> origin)
{
    return drawRunsOver<true> (g, image, runs, origin);
}
} // namespace vesk
