// The processor's construction, lifecycle, programs, latency and the message-thread follow-up.
#include "PluginProcessor.h"

#include "Edition.h"
#include "FactoryPresets.h"
#include "Params.h"
#include "ProcessorEditorFactory.h"

namespace
{
// How often the message thread looks for a follow-up asked for off the message thread. While nobody can see
// the editor, its frames look instead: a latency change or a host's program waits for the tree a little
// longer, and the process wakes up less.
constexpr int followUpPollMs = 10;

const juce::StringArray& factoryIgnoredIds()
{
    static const juce::StringArray ids {
        "keyAuto", "keyRoot", "keyScale", "picksFor",
        "pick0", "pick1", "pick2", "pick3", "pick4", "pick5", "pick6", "pick7", "pick8", "pick9", "pick10", "pick11",
        "chords", "play", "freeze", "output", "mixLock", "bypass", "ghostOn", "position", "glide",
        "grainSize", "grainShape", "grainReverse", "grainColour", "grainDrift", "glideSpeed",
        "noteAttack", "noteRelease"
    };
    return ids;
}
} // namespace

NimbetProcessor::NimbetProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "NIMBET", Params::createLayout()),
      presets (parameters, NimbetPresets::make())
{
    presets.ignored = factoryIgnoredIds();
    presets.ignoreWhen = [this] (const juce::String& id)
    {
        return id == "mix" && isOn (cache.mixLock);
    };

    addListener (this);
    fillParameterCache();
    if (cache.bypass != nullptr)
        portBypass = std::make_unique<tulo::PortBypass> (*cache.bypass);
    triggerAsyncUpdate();
    startTimer (followUpPollMs);
}

NimbetProcessor::~NimbetProcessor()
{
    // Stop hearing parameter changes and drop a pending follow-up before any member goes; the
    // follow-up would otherwise run on a half-destroyed processor.
    removeListener (this);
    stopTimer();
    cancelPendingUpdate();
}

void NimbetProcessor::setEditorUnseen (bool unseen)
{
    if (editorUnseen.exchange (unseen) == unseen)
        return;
    restFollowUpTimer (unseen || framesPollFollowUp);
    if (! unseen)
        pollFollowUp();
}

void NimbetProcessor::setFramesPollFollowUp (bool polled)
{
    if (framesPollFollowUp == polled)
        return;
    framesPollFollowUp = polled;
    restFollowUpTimer (polled || editorUnseen.load());
    pollFollowUp();
}

void NimbetProcessor::restFollowUpTimer (bool rest)
{
    if (rest)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (followUpPollMs);
}

void NimbetProcessor::timerCallback()
{
    pollFollowUp();
}

void NimbetProcessor::pollFollowUp()
{
    if (followUpWanted.exchange (false))
        triggerAsyncUpdate();
}

void NimbetProcessor::fillParameterCache()
{
    auto sw = [this] (const char* id) { return dynamic_cast<tulo::SnappedBool*> (parameters.getParameter (id)); };
    auto raw = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };

    cache.bypass = sw ("bypass");
    cache.freeze = sw ("freeze");
    cache.keyAuto = sw ("keyAuto");
    cache.echoOn = sw ("echoOn");
    cache.shimmerOn = sw ("shimmerOn");
    cache.deepOn = sw ("deepOn");
    cache.drumsIn = sw ("drumsIn");
    cache.glitter = raw ("glitter");
    cache.swirl = raw ("swirl");
    cache.bloom = raw ("bloom");
    cache.tail = raw ("tail");
    cache.mix = raw ("mix");
    cache.massive = raw ("massive");
    cache.keyRoot = raw ("keyRoot");
    cache.keyScale = raw ("keyScale");
    for (int i = 0; i < 12; ++i)
        cache.picks[i] = raw (Params::pickId (i));
    cache.picksFor = raw ("picksFor");
    cache.echo = raw ("echo");
    cache.echoTime = raw ("echoTime");
    cache.shimmer = raw ("shimmer");
    cache.shimmerHeight = raw ("shimmerHeight");
    cache.deep = raw ("deep");
    cache.deepTail = raw ("deepTail");
    cache.duck = raw ("duck");
    cache.tone = raw ("tone");
    cache.output = raw ("output");
    cache.mixLock = sw ("mixLock");
    cache.chords = sw ("chords");
    cache.play = sw ("play");
    cache.glide = sw ("glide");
    cache.position = raw ("position");
    cache.grainSize = raw ("grainSize");
    cache.grainShape = raw ("grainShape");
    cache.grainReverse = raw ("grainReverse");
    cache.grainColour = raw ("grainColour");
    cache.grainDrift = raw ("grainDrift");
    cache.glideSpeed = raw ("glideSpeed");
    cache.noteAttack = raw ("noteAttack");
    cache.noteRelease = raw ("noteRelease");
    cache.ghostOn = sw ("ghostOn");
    cache.ghost = raw ("ghost");
    cache.ghostSwell = raw ("ghostSwell");
}

const juce::String NimbetProcessor::getName() const
{
    return pedalEdition ? "VARELIN Pedal" : "VARELIN";
}

double NimbetProcessor::getTailLengthSeconds() const
{
    if (cache.tail != nullptr && cache.tail->load() > 1.5f)
        return 40.0;
    return 28.0;
}

void NimbetProcessor::reset()
{
    engine.reset();
    engine.clearGhostDelay();
}

juce::AudioProcessorParameter* NimbetProcessor::getBypassParameter() const
{
    if (wrapperType == wrapperType_LV2 && portBypass != nullptr)
        return portBypass.get();
    return cache.bypass;
}

juce::AudioProcessorEditor* NimbetProcessor::createEditor()
{
    return createNimbetEditor (*this);
}

int NimbetProcessor::getNumPrograms()
{
    return (int) presets.presets.size() + 1;
}

int NimbetProcessor::getCurrentProgram()
{
    return presets.getCurrent();
}

bool NimbetProcessor::onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void NimbetProcessor::setCurrentProgram (int index)
{
    if (onMessageThread())
    {
        pendingProgram.store (-1); // an earlier program chosen off the message thread is superseded
        applyPendingState();
        presets.load (index);
        setStateProperty ("userPreset", juce::String());
        return;
    }

    // A host thread (hosts on Linux choose programs off the message thread) gets the values at once, so a
    // parameter it sets right after the program change lands on top of the program, not under it. Only the
    // tree's properties wait for the message thread, which alone touches the tree.
    index = juce::jlimit (0, presets.count(), index);
    presets.loadValuesAhead (index);
    pendingProgram.store (index);
    requestFollowUp();
}

const juce::String NimbetProcessor::getProgramName (int index)
{
    if (index >= 1 && index <= (int) presets.presets.size())
        return presets.presets[(size_t) index - 1].name;
    return "Default";
}

bool NimbetProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (in == stereo && out == stereo) || (in == mono && out == stereo) || (in == mono && out == mono);
}

bool NimbetProcessor::isPedalView() const
{
    // Asked on every frame: the name is pooled once, not looked up in the string pool each time.
    static const juce::Identifier pedalView ("pedalView");
    return (bool) parameters.state.getProperty (pedalView, false);
}

void NimbetProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    applyPendingState();
    const juce::ScopedLock lock (presets.treeLock);
    parameters.state.setProperty (name, value, nullptr);
}

void NimbetProcessor::applyLatency()
{
    const double rate = getSampleRate();
    const int oneSecond = rate > 0.0 ? (int) rate : 48000;
    setLatencySamples (ghostApplied ? oneSecond : 0);
}

void NimbetProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    const auto& all = getParameters();
    if (cache.ghostOn == nullptr || ! juce::isPositiveAndBelow (parameterIndex, all.size())
        || all[parameterIndex] != cache.ghostOn)
        return;

    const bool on = ghostSwitchOn();
    if (on == ghostSeen.load())
        return;
    ghostSeen.store (on);

    if (onMessageThread())
    {
        ghostApplied = on;
        applyLatency();
    }
    else
    {
        requestFollowUp();
    }
}

void NimbetProcessor::handleAsyncUpdate()
{
    // The end-of-take flag is cleared before the state is looked at: a flag the audio thread raised for a
    // take that REC dropped a moment later would otherwise stay up and keep the next full take from
    // ever being collected. Raised again after this point, it comes with a follow-up of its own.
    recordingEndPosted.store (false);
    if (engine.recState.load() == 2)
        finishRecording();

    applyPendingState();

    const int program = pendingProgram.exchange (-1);
    if (program >= 0)
    {
        // The values were loaded when the program was chosen; what is left is the tree's part of it.
        presets.remember (program);
        setStateProperty ("userPreset", juce::String());
    }

    if (ghostSeen.load() != ghostApplied)
    {
        ghostApplied = ghostSeen.load();
        applyLatency();
        return;
    }

    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void NimbetProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    engine.prepare (sampleRate, maximumBlockSize);

    if (monoScratch.getNumChannels() != 1 || monoScratch.getNumSamples() != maximumBlockSize)
        monoScratch.setSize (1, juce::jmax (maximumBlockSize, 0));

    const bool on = ghostSwitchOn();
    ghostSeen.store (on);
    ghostApplied = on;
    setLatencySamples (on ? (int) sampleRate : 0);
}

//==============================================================================
// The plug-in's factory function: it only builds the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NimbetProcessor();
}
