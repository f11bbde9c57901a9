// The display's spectrum analysis runs on every repainting frame while audio plays. Its buffers are
// part of the display, so the analysis itself allocates nothing; the only allocator calls are the
// scratch buffers FFTW takes and frees inside each execution of JUCE's transform.
#include "support/AllocationGuard.h"
#include "support/ProcessorFixture.h"

#include "editor/eq/EqDisplay.h"

namespace vesk
{
TEST (EqDisplaySpectrum, AnalysisStepAllocatesNothingOfItsOwn)
{
    test::ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    h->setEditorOpen (true);
    h.run (test::noise (8192, 0.5f), 512);
    EqDisplay display (*h);
    display.stopTimer();
    display.spectrum().update(); // the transform's first run may set itself up
    float level = 0.0f;
    std::vector<test::AllocatorCall> calls;
    {
        const test::ScopedAllocationCounter allocations;
        display.spectrum().update();
        level = display.spectrum().levelAt (1000.0, 48000.0);
        calls = allocations.calls();
    }
    for (const auto& call : calls)
        EXPECT_TRUE (call.stackContains ("libfftw3f")) << call.describe();
    EXPECT_GT (level, -64.0f); // the noise was analysed, not silence
}
} // namespace vesk
