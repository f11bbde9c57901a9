#include "editor/eq/TableRange.h"
#include "support/ProcessorFixture.h"

namespace vesk
{
namespace
{
/** The editor's limits must be the ones a host sees on the parameter itself, for every band
    parameter (whose slot order differs from the host order) and every global one; a choice
    spans its items in whole steps. */
void expectSameAsParameter (const TableRange& r, const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    const auto what = p.getParameterID();
    EXPECT_EQ ((float) r.start, range.start) << what;
    EXPECT_EQ ((float) r.end, range.end) << what;
    EXPECT_EQ ((float) r.interval, range.interval) << what;
    EXPECT_EQ ((float) r.skew, range.skew) << what;
    // The parameter keeps its default normalised: through a skew it comes back within a step of a float.
    EXPECT_FLOAT_EQ ((float) r.defaultValue, range.convertFrom0to1 (p.getDefaultValue())) << what;
    EXPECT_EQ (r.clip (-1.0e9), r.start) << what;
    EXPECT_EQ (r.clip (1.0e9), r.end) << what;
}

TEST (TableRange, BandAndGlobalRangesAreThoseTheHostSees)
{
    test::ProcessorHarness h;
    for (int slot = 0; slot < numBandParams; ++slot)
    {
        auto* p = h->getParameterState().getParameter (bandParamId (7, BandParameterIds::suffixes[(size_t) slot]));
        ASSERT_NE (p, nullptr) << slot;
        expectSameAsParameter (bandRange (slot), *p);
    }
    for (const auto& row : globalParamRows())
    {
        auto* p = h->getParameterState().getParameter (row.id);
        ASSERT_NE (p, nullptr) << row.id;
        expectSameAsParameter (globalRange (row.id), *p);
    }
}

TEST (TableRange, LimitsAreTheDecimalsTheTableWrites)
{
    // Read from a float parameter, 0.98 would be 0.98000001907...: the editor compares typed and
    // computed values with the decimal itself.
    const std::pair<double, double> cases[] = {
        { bandRange (BandParameterIds::fb).end, 0.98 },        { bandRange (BandParameterIds::q).start, 0.3 },
        { bandRange (BandParameterIds::lfoRate).start, 0.02 }, { bandRange (BandParameterIds::time).interval, 0.01 },
        { bandRange (BandParameterIds::rangeHz).start, 1.0 },  { globalRange (GlobalParameterIds::mix).defaultValue, 100.0 },
    };
    for (const auto& [value, written] : cases)
        EXPECT_EQ (value, written);
}
} // namespace
} // namespace vesk
