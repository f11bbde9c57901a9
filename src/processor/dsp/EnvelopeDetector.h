#pragma once

namespace vesk
{
/** The audio side of one envelope follower: a fast envelope (level mode) and, in transient mode,
    a slow one whose difference from the fast one marks onsets. Updated once per block. */
class EnvelopeDetector
{
public:
    enum Mode : int
    {
        level = 0,
        transient = 1
    };

    /** Follows max(|a[i]|, |b[i]|) over n samples and returns the level 0..1. Samples that are not
        finite are skipped, so one bad sample cannot stick the envelope for good. */
    float process (const float* a, const float* b, int n, float rate, float attackSeconds, float releaseSeconds,
                   int mode) noexcept;

    /** An inactive follower lets its envelopes decay by 0.98 per block and reports 0. */
    float idle() noexcept
    {
        fast *= 0.98f;
        slow *= 0.98f;
        return 0.0f;
    }

    float fast = 0.0f, slow = 0.0f;
};
} // namespace vesk
