#pragma once

#include "processor/ValueText.h"
#include "processor/dsp/BandKinds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vesk
{
constexpr int numBands = 20;
constexpr int numBandParams = 19;
constexpr int numGlobalParams = 15;
constexpr int numParameters = numBands * numBandParams + numGlobalParams; // 395

enum class ParamKind
{
    boolean,
    floating,
    choice
};

/** One row of the parameter table: everything the layout, the resets and the readers need. */
struct ParamRow
{
    const char* id; // band rows: the suffix after "b<N>_"
    const char* name;
    ParamKind kind;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    float defaultValue = 0.0f;
    ValueTextKind text = ValueTextKind::plain; // how hosts and the editor show and read the value
    const char* const* choices = nullptr;
    int numChoices = 0;
};

/** The band suffixes in slot order: the index into bandParams and getBandParam.
    Same as the host order except that "rangeHz" (slot 17) comes before "fb" (slot 18). */
namespace BandParameterIds
{
enum Slot : int
{
    used,
    on,
    freq,
    gain,
    q,
    time,
    shape,
    range,
    rangeMs,
    lfoWave,
    lfoRate,
    lfoDepth,
    aux1,
    aux2,
    veskMode,
    parallel,
    smoothVesk,
    rangeHz,
    fb
};
inline constexpr std::array<const char*, numBandParams> suffixes { "used",     "on",         "freq",    "gain",    "q",
                                                                   "time",     "shape",      "range",   "rangeMs", "lfoWave",
                                                                   "lfoRate",  "lfoDepth",   "aux1",    "aux2",    "veskMode",
                                                                   "parallel", "smoothVesk", "rangeHz", "fb" };
/** Slot of a suffix, or -1 when the suffix is not a band parameter. */
int slotOf (const juce::String& suffix) noexcept;
} // namespace BandParameterIds

namespace GlobalParameterIds
{
inline constexpr const char* outGain = "outGain";
inline constexpr const char* inGain = "inGain";
inline constexpr const char* agc = "agc";
inline constexpr const char* polarity = "polarity";
inline constexpr const char* bypassAll = "bypassAll";
inline constexpr const char* clipOn = "clipOn";
inline constexpr const char* clipMode = "clipMode";
inline constexpr const char* zeroLat = "zeroLat";
inline constexpr const char* linPhase = "linPhase";
inline constexpr const char* mix = "mix";
inline constexpr const char* bandsSerial = "bandsSerial";
} // namespace GlobalParameterIds

/** The 19 band parameters in host order (the order the layout adds them). */
const std::array<ParamRow, numBandParams>& bandParamRows();
/** The 15 global parameters in host order, after the 380 band parameters. */
const std::array<ParamRow, numGlobalParams>& globalParamRows();

/** Band slots in the order the processor registers its parameter listeners. */
const std::array<int, numBandParams>& bandListenerOrder();
/** Band slots that resetBand returns to their defaults: the listener order without "used" and "fb". */
const std::array<int, numBandParams - 2>& bandResetOrder();

/** "b" + band + "_" + suffix. */
juce::String bandParamId (int band, const juce::String& suffix);

/** The row of a band slot. */
const ParamRow& bandRowForSlot (int slot);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace vesk
