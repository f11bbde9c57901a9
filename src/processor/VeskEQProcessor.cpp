#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
// The parameters whose change asks the timer for a new design, besides every band parameter.
// The routing decides which bands the kernel holds, so it asks for a new design too.
constexpr const char* rebuildGlobals[] = { GlobalParameterIds::outGain, GlobalParameterIds::agc, GlobalParameterIds::bandsSerial,
                                           GlobalParameterIds::zeroLat, GlobalParameterIds::linPhase };
} // namespace

VeskEQProcessor::VeskEQProcessor (MillisecondClock clockToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, &undoManager, "PARAMS", createParameterLayout()),
      // Writing a parameter notifies the host, so the model asks for the smooth rule outside its lock.
      modulation (
          parameters, undoManager, [this] { control.requestRebuild(); },
          [this] (const juce::String& targetId) { control.applySmoothRule (targetId); }),
      engine (parameters, modulation),
      control (parameters, modulation, engine,
               clockToUse ? std::move (clockToUse) : MillisecondClock ([] { return juce::Time::getMillisecondCounter(); }),
               { [this] { return hostState(); },
                 [this] (int samples)
                 {
                     if (samples != getLatencySamples())
                         setLatencySamples (samples);
                 },
                 [this] { return getSerialOrder(); } })
{
    for (int band = 0; band < numBands; ++band)
        for (int slot : bandListenerOrder())
            parameters.addParameterListener (bandParamId (band, BandParameterIds::suffixes[(size_t) slot]), this);

    for (auto* id : rebuildGlobals)
        parameters.addParameterListener (id, this);

    for (int band = 0; band < numBands; ++band)
        for (auto* suffix : { "freq", "time" })
            if (auto* p = parameters.getParameter (bandParamId (band, suffix)))
                p->addListener (this);

    startTimer (33);
}

VeskEQProcessor::~VeskEQProcessor()
{
    stopTimer();
    for (int band = 0; band < numBands; ++band)
        for (auto* suffix : { "freq", "time" })
            if (auto* p = parameters.getParameter (bandParamId (band, suffix)))
                p->removeListener (this);

    for (int band = 0; band < numBands; ++band)
        for (int slot : bandListenerOrder())
            parameters.removeParameterListener (bandParamId (band, BandParameterIds::suffixes[(size_t) slot]), this);
    for (auto* id : rebuildGlobals)
        parameters.removeParameterListener (id, this);
}

bool VeskEQProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != out)
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.inputBuses[1];
        if (! side.isDisabled() && side != juce::AudioChannelSet::mono() && side != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

double VeskEQProcessor::getTailLengthSeconds() const
{
    // Deliberately a fixed 48 kHz: the kernel length is what hosts need to flush, not the rate.
    return engine.getFirLength() / 48000.0;
}

juce::AudioProcessorParameter* VeskEQProcessor::getBypassParameter() const
{
    return parameters.getParameter (GlobalParameterIds::bypassAll);
}

float VeskEQProcessor::getBandParam (int band, const juce::String& suffix) const noexcept
{
    const int slot = BandParameterIds::slotOf (suffix);
    return getBandParam (band, slot < 0 ? (int) BandParameterIds::used : slot);
}

void VeskEQProcessor::resetBand (int band)
{
    if (band < 0 || band >= numBands)
        return;
    for (int slot : bandResetOrder())
        if (auto* p = parameters.getParameter (bandParamId (band, BandParameterIds::suffixes[(size_t) slot])))
            p->setValueNotifyingHost (p->getDefaultValue());
}
BandControl::HostState VeskEQProcessor::hostState() const noexcept
{
    BandControl::HostState state;
    state.sampleRate = sampleRateHz.load();
    state.samplesProcessed = audioSamplesProcessed.load();
    state.playing = hostPlaying.load();
    state.positionSeconds = hostTimeSeconds.load();
    state.bpm = hostBpm.load();
    state.editorOpen = editorOpen.load();
    state.dragActive = nodeDragActive.load();
    return state;
}

void VeskEQProcessor::timerCallback()
{
    modulation.watchStateTree();
    control.tickFromTimer (isNonRealtime());
}
} // namespace vesk
