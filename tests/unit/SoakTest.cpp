// The whole processor driven as a busy host and a restless user would drive it at once: every
// engine kind playing, every parameter automated, modulation assignments and sources edited,
// routing, bypass, undo and state restores, the timer ticking in step with the audio, and host
// blocks of any size up to twice the prepared one. One minute of audio by default;
// VESK_SOAK_SECONDS sets another length.
#include "processor/dsp/GlideBandpass.h"
#include "support/AllocationGuard.h"
#include "support/EngineScene.h"

#include <cmath>
#include <cstdlib>
#include <thread>

namespace vesk
{
namespace
{
using test::ProcessorHarness;

constexpr double rate = 48000.0;
constexpr int preparedBlock = 512;
// Far above what the gains can make of a full-scale input (input, output and auto gain, the
// kernel's soft-limited boost, twenty bands whose outputs are each bounded), far below a runaway.
constexpr float maxOutput = 1.0e4f;
constexpr int samplesPerTick = (int) (rate * 0.033);
// The layout that puts every engine kind on a band comes back this often; automation in between
// moves bands to other engines.
constexpr double relayoutSeconds = 2.5;

/** The latest edits, for the failure report. */
struct EventLog
{
    std::array<juce::String, 48> lines;
    size_t next = 0;
    void add (const juce::String& line) { lines[next++ % lines.size()] = line; }
    juce::String recent() const
    {
        juce::String text;
        for (size_t i = next > lines.size() ? next - lines.size() : 0; i < next; ++i)
            text << lines[i % lines.size()] << "\n";
        return text;
    }
};
EventLog events;

double envNumber (const char* name, double fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr && std::atof (text) > 0.0 ? std::atof (text) : fallback;
}

/** A transport that starts, stops, jumps and changes tempo. */
struct SoakPlayHead final : juce::AudioPlayHead
{
    bool playing = false;
    double seconds = 0.0, bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        return info;
    }
};

/** The input: noise, sines, impulses, full-scale square waves, and silence long
    enough for tails to decay, each for a while; the sidechain gets its own noise bursts. */
struct InputSource
{
    juce::Random random { 11 };
    int kind = 0, left = 0;
    double phase = 0.0, freq = 440.0;

    void fill (juce::AudioBuffer<float>& buffer, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (--left <= 0)
            {
                kind = random.nextInt (5);
                left = (int) (rate * (0.05 + 1.5 * random.nextDouble()));
                freq = 20.0 * std::pow (1000.0, random.nextDouble());
            }
            phase += freq / rate;
            phase -= std::floor (phase);
            float x = 0.0f;
            switch (kind)
            {
                case 0: x = 0.5f * (random.nextFloat() * 2.0f - 1.0f); break;
                case 1: x = 0.7f * (float) std::sin (juce::MathConstants<double>::twoPi * phase); break;
                case 2: x = left % 4801 == 0 ? 1.0f : 0.0f; break;
                case 3: x = phase < 0.5 ? 1.0f : -1.0f; break;
                default: break;
            }
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, kind == 0 ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) : x);
            const float side = (left / 2400) % 2 == 0 ? 0.4f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
            for (int c = 2; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, side);
        }
    }
};

/** One random edit of the modulation model, as the editor's panels make them. */
void editModulation (VeskEQProcessor& p, juce::Random& r, const std::vector<juce::String>& targets)
{
    const int count = (int) p.getAssignments().size();
    const auto anyTarget = [&] { return targets[(size_t) r.nextInt ((int) targets.size())]; };
    const auto anyIndex = [&] { return r.nextInt (count + 2) - 1; }; // sometimes out of range
    const auto anyAmount = [&] { return r.nextFloat() * 2.4f - 1.2f; }; // sometimes beyond +-1
    const int what = r.nextInt (16);
    events.add ("modulation edit " + juce::String (what) + " with " + juce::String (count) + " assignments");
    switch (what)
    {
        case 0:
        case 1:
        case 2:
            if (count < 40)
                p.addAssignment (r.nextInt (13), anyTarget(), anyAmount());
            break;
        case 3:
        case 4: p.removeAssignment (anyIndex()); break;
        case 5: p.setAssignmentDepth (anyIndex(), anyAmount()); break;
        case 6: p.setAssignmentAux (anyIndex(), r.nextInt (14) - 2, anyAmount()); break;
        case 7: p.setAssignmentTarget (anyIndex(), anyTarget()); break;
        case 8: p.setAssignmentSource (anyIndex(), r.nextInt (14) - 1); break;
        case 9: p.setLfoWave (r.nextInt (5), r.nextInt (8) - 1); break;
        case 10: p.setLfoRate (r.nextInt (5), 30.0f * std::pow (r.nextFloat(), 3.0f)); break;
        case 11:
            p.setLfoSync (r.nextInt (5), r.nextInt (30) - 2);
            p.setLfoSyncFeel (r.nextInt (5), r.nextInt (4) - 1);
            break;
        case 12:
        {
            float table[customWaveSize];
            for (auto& v : table)
                v = r.nextFloat() * 1.4f - 0.2f;
            p.setLfoTable (r.nextInt (5), table);
            p.setLfoPoints (r.nextInt (5), "0,0.1,0;0.5,0.9,0.3;1,0.2,0");
            break;
        }
        case 13:
            p.setEnvAttack (r.nextInt (3), r.nextFloat() * 1.2f);
            p.setEnvRelease (r.nextInt (3), r.nextFloat() * 6.0f);
            break;
        case 14:
            p.setEnvMode (r.nextInt (3), r.nextInt (2));
            p.setEnvSidechain (r.nextInt (3), r.nextBool());
            break;
        default:
            if (r.nextInt (20) == 0)
                p.resetModulation();
            break;
    }
}

/** A host's automation of one parameter, to any value of its range. Switches that silence
    bands or the whole plug-in are mostly turned on, so most of the soak has something playing. */
void automateOne (VeskEQProcessor& p, juce::Random& r)
{
    const auto& parameters = p.getParameters();
    auto* parameter = parameters[r.nextInt (parameters.size())];
    const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
    float value = r.nextFloat();
    if (id.endsWith ("_used") || id.endsWith ("_on"))
        value = r.nextInt (6) == 0 ? 0.0f : 1.0f;
    else if (id == "bypassAll")
        value = r.nextInt (8) == 0 ? 1.0f : 0.0f;
    else if (id == "bandsSerial")
        value = r.nextInt (3) == 0 ? 1.0f : 0.0f;
    parameter->setValueNotifyingHost (value);
    events.add (id + " = " + juce::String (dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (value)));
}

juce::String randomSerialOrder (juce::Random& r)
{
    juce::StringArray order;
    for (int i = r.nextInt (numBands + 3); --i >= 0;)
        order.add (juce::String (r.nextInt (numBands + 2) - 1));
    return order.joinIntoString (",");
}

struct Problem
{
    juce::String what;
    double atSeconds = 0.0;
    int blockSize = 0;
};

/** What a failure report needs to reproduce the scene: each band's engine and the full state. */
juce::String describe (VeskEQProcessor& p)
{
    juce::String text = "engines:";
    for (int b = 0; b < numBands; ++b)
        text << " " << (int) p.audioEngine().band (b).engineKind.load();
    juce::MemoryBlock state;
    p.getStateInformation (state);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        text << "\n" << xml->toString();
    text << "\nlatest edits:\n" << events.recent();
    return text;
}
} // namespace

TEST (Soak, EveryEngineUnderRandomAutomationAndModulation)
{
    const double seconds = envNumber ("VESK_SOAK_SECONDS", 60.0);
    const auto seed = (juce::int64) envNumber ("VESK_SOAK_SEED", 20240611.0);
    SCOPED_TRACE ("seed " + juce::String (seed).toStdString());

    ProcessorHarness h;
    auto layout = h->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (h->setBusesLayout (layout));
    SoakPlayHead transport;
    h->setPlayHead (&transport);
    h->prepareToPlay (rate, preparedBlock);

    juce::Random r (seed);
    const auto targets = test::modulationTargetIds();
    InputSource input;
    juce::AudioBuffer<float> buffer (4, 2 * preparedBlock);
    juce::MidiBuffer midi;
    std::vector<juce::MemoryBlock> savedStates;
    std::array<bool, test::numEngineKinds> kindsSeen {};

    const auto total = (juce::int64) (seconds * rate);
    juce::int64 done = 0, nextLayout = 0;
    int sinceTick = 0, allocatingBlocks = 0;
    float loudest = 0.0f;
    std::vector<Problem> problems;

    while (done < total && problems.empty())
    {
        if (done >= nextLayout)
        {
            test::putBandsOnEveryEngine (h, r);
            events.add ("every engine laid out");
            h.set ("bypassAll", 0.0f);
            h.set ("bandsSerial", r.nextInt (4) == 0 ? 1.0f : 0.0f);
            nextLayout += (juce::int64) (relayoutSeconds * rate);
        }

        // Between blocks: automation, modulation edits and the occasional structural change.
        for (int k = r.nextInt (5); --k >= 0;)
            automateOne (*h, r);
        if (r.nextInt (3) == 0)
            editModulation (*h, r, targets);

        const int n = r.nextInt (5) == 0 ? 1 + r.nextInt (32) : 1 + r.nextInt (2 * preparedBlock);
        buffer.setSize (4, n, false, false, true);
        input.fill (buffer, n);
        {
            const test::ScopedAllocationCounter allocations;
            h->processBlock (buffer, midi);
            if (allocations.count() > 0 && allocatingBlocks++ == 0)
                problems.push_back ({ "in processBlock, " + juce::String (allocations.describe()), done / rate, n });
        }
        for (int c = 0; c < 2 && problems.empty(); ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (c, i);
                if (! std::isfinite (y) || std::fpclassify (y) == FP_SUBNORMAL || std::abs (y) > maxOutput)
                {
                    problems.push_back ({ "output " + juce::String (y) + " on channel " + juce::String (c) + " sample "
                                              + juce::String (i) + "\n" + describe (*h),
                                          (double) (done + i) / rate, n });
                    break;
                }
                loudest = std::max (loudest, std::abs (y));
            }
        }
        done += n;
        transport.seconds += transport.playing ? n / rate : 0.0;

        sinceTick += n;
        if (sinceTick < samplesPerTick)
            continue;
        sinceTick -= samplesPerTick;

        // The message thread's share of the next 33 ms.
        h->beginUndoTransaction();
        const int action = r.nextInt (120);
        if (action < 10)
            events.add ("message-thread action " + juce::String (action));
        switch (action)
        {
            case 0: h->undo(); break;
            case 1: h->redo(); break;
            case 2:
                savedStates.emplace_back();
                h->getStateInformation (savedStates.back());
                break;
            case 3:
                if (! savedStates.empty())
                {
                    const auto& state = savedStates[(size_t) r.nextInt ((int) savedStates.size())];
                    h->setStateInformation (state.getData(), (int) state.getSize());
                }
                break;
            case 4: h->setSerialOrder (randomSerialOrder (r)); break;
            case 5: transport.playing = ! transport.playing; break;
            case 6:
                transport.seconds = 1000.0 * r.nextDouble();
                transport.bpm = 20.0 + 300.0 * r.nextDouble();
                break;
            case 7: h->setEditorOpen (! h->isEditorOpen()); break;
            case 8: h->setNodeDragActive (! h->isNodeDragActive()); break;
            case 9: h->prepareToPlay (rate, preparedBlock); break;
            default: break;
        }
        h.tick();
        events.add ("tick at " + juce::String (done / rate, 3) + " s");
        for (int b = 0; b < numBands; ++b)
            if (h.get (bandParamId (b, "used")) > 0.5f && h.get (bandParamId (b, "on")) > 0.5f)
                kindsSeen[(size_t) h->audioEngine().band (b).engineKind.load()] = true;
        // JUCE's loader thread builds the kernels the timer hands over.
        std::this_thread::yield();
    }

    for (const auto& p : problems)
        ADD_FAILURE() << p.what << " at " << p.atSeconds << " s, block of " << p.blockSize;
    EXPECT_EQ (allocatingBlocks, 0);
    for (int kind = 0; kind < test::numEngineKinds; ++kind)
        EXPECT_TRUE (kindsSeen[(size_t) kind]) << "engine kind " << kind << " never ran";
    EXPECT_GT (loudest, 0.01f) << "the soak played silence";
    EXPECT_EQ (test::firstParameterOutOfRange (*h), juce::String());
    h->setPlayHead (nullptr);
}
// Longer soaks once ended in NaN from parallel and smooth bands near 20 Hz: the per-sample
// coefficient glide stopped short of its target once a step rounded away, and near 20 Hz the
// stable region is narrower than that shortfall. This is the smallest reproduction.
TEST (Soak, LowBandpassSettlesStableAfterAnyGlide)
{
    juce::Random r (5);
    int growing = 0;
    for (int trial = 0; trial < 50; ++trial)
    {
        GlideBandpass bandpass;
        bandpass.prepare (rate);
        bandpass.setTarget (20.0f + 200.0f * r.nextFloat(), 0.3f + 3.0f * r.nextFloat());
        bandpass.reset();
        // Modulated frequency and Q, a new target every timer tick, ending at the bottom of the range.
        for (int tick = 0; tick < 20; ++tick)
        {
            const bool last = tick == 19;
            bandpass.setTarget (last ? 20.0f : 20.0f + 100.0f * r.nextFloat() * r.nextFloat(), 0.3f + 3.0f * r.nextFloat());
            for (int n = 0; n < (last ? (int) rate : samplesPerTick); ++n)
                for (int c = 0; c < 2; ++c)
                    bandpass.processSample (0.0f, c);
        }
        // Impulse response: a stable section has decayed by orders of magnitude two seconds on.
        float early = 0.0f, late = 0.0f;
        for (int n = 0; n < 3 * (int) rate; ++n)
        {
            const float y = std::abs (bandpass.processSample (n == 0 ? 1.0f : 0.0f, 0));
            bandpass.processSample (0.0f, 1);
            if (n < (int) (0.1 * rate))
                early = std::max (early, y);
            else if (n >= (int) (2.9 * rate))
                late = std::max (late, y);
        }
        growing += ! (late < 0.01f * early);
    }
    EXPECT_EQ (growing, 0) << "of 50 glides ending at 20 Hz";
}
} // namespace vesk
