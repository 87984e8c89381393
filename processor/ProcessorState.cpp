// Saving and restoring the processor's state blob: the parameter tree, the frozen sound and the user sample.
#include "PluginProcessor.h"

#include "ShallowXml.h"
#include "StateBlob.h"

#include <cmath>
#include <utility>

namespace
{
const juce::String stateMagic ("NIMBET-STATE");
const juce::String frozenMagic ("FROZEN");
const juce::String sampleMagic ("SAMPLE");

constexpr double lowestRate = 8000.0;
constexpr double highestRate = 768000.0;

bool isUsableRate (float rate)
{
    return std::isfinite (rate) && rate >= lowestRate && rate <= highestRate;
}

bool isUsablePeak (float peak)
{
    return std::isfinite (peak) && peak > 0.0f && peak <= 16.0f;
}

bool isParameterChild (const juce::ValueTree& child, const juce::String& id)
{
    return child.hasType ("PARAM") && child.getProperty ("id").toString() == id;
}

// Whether a text is a decimal number and nothing else: sign, digits with at most one point, and an exponent.
bool isDecimalText (const juce::String& text)
{
    auto c = text.getCharPointer();
    auto digits = [&c] {
        int count = 0;
        for (; juce::CharacterFunctions::isDigit (*c); ++c)
            ++count;
        return count;
    };
    if (*c == '+' || *c == '-')
        ++c;
    int mantissa = digits();
    if (*c == '.')
    {
        ++c;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (digits() == 0)
            return false;
    }
    return c.isEmpty();
}

// Whether the value text of a stored parameter is a finite decimal number and nothing else. Empty text,
// words and hexadecimal numbers are not: the tree's reader would take them for 0 (or a part of them).
bool isFiniteText (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        return std::isfinite ((double) value);
    const auto text = value.toString().trim();
    return isDecimalText (text) && std::isfinite (text.getDoubleValue());
}
} // namespace

void NimbetProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
    StateBlob::Writer writer (destData);

    writer.writeString (stateMagic);
    writer.writeInt (1);

    juce::ValueTree tree;
    {
        // A tree a host restored that still waits for the message thread is what the host handed over last;
        // otherwise the live tree is copied under its lock, since the copy writes into it.
        const juce::ScopedLock lock (presets.treeLock);
        if (pendingTree.isValid())
        {
            tree = pendingTree.createCopy();
            writeCurrentValues (tree);
        }
        else
        {
            tree = parameters.copyState();
        }
    }

    // A program a host chose on its own thread has its values in already; its name joins them in the copy
    // as it will in the tree.
    const int program = pendingProgram.load();
    if (program >= 0 && tree.isValid())
    {
        tree.setProperty ("preset", program, nullptr);
        tree.setProperty ("presetName", getProgramName (program), nullptr);
        tree.setProperty ("userPreset", juce::String(), nullptr);
    }

    if (tree.isValid())
    {
        if (auto xml = tree.createXml())
            writer.writeString (xml->toString());
        else
            writer.writeString ({});
    }
    else
    {
        writer.writeString ({});
    }

    if (isOn (cache.play) && isOn (cache.freeze))
    {
        std::vector<float> frozen;
        float rate = 0.0f;
        int note = -1;
        {
            const std::lock_guard<std::mutex> lock (engine.frozenLock);
            const int count = std::min (engine.frozenCount, (int) engine.frozenSound.size());
            if (count >= 1)
                frozen.assign (engine.frozenSound.begin(), engine.frozenSound.begin() + count);
            rate = engine.frozenRate;
            note = engine.frozenNote;
        }
        if (! frozen.empty())
        {
            writer.writeString (frozenMagic);
            writer.writeFloat (rate);
            writer.writeInt (note);
            writer.writeInt ((std::int32_t) frozen.size());
            writer.writeSound (frozen);
        }
    }

    std::vector<float> raw;
    float rawRate = 0.0f;
    float rawRoot = -1.0f;
    {
        auto& store = engine.sampleStore;
        const std::lock_guard<std::mutex> lock (store.sampleLock);
        if (! store.userSample.empty())
        {
            raw = store.userSample;
            rawRate = store.userSampleRate;
            rawRoot = store.userSampleRoot;
        }
    }
    if (! raw.empty())
    {
        writer.writeString (sampleMagic);
        writer.writeString (getSampleView().name);
        writer.writeFloat (rawRate);
        writer.writeFloat (rawRoot);
        writer.writeInt ((std::int32_t) raw.size());
        writer.writeSound (raw);
    }
}

void NimbetProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    StateBlob::Reader reader (data, (std::size_t) sizeInBytes);
    if (reader.readString() != stateMagic)
        return;

    reader.readInt(); // version: read, not compared

    // A tree nested deeper than the state ever is, or in a form the parser could read differently, is skipped
    // like any unreadable tree: parsing it would recurse once per level.
    if (auto xml = ShallowXml::parse (reader.readString()))
    {
        if (xml->getTagName().equalsIgnoreCase ("NIMBET"))
        {
            const auto tree = sanitisedTree (juce::ValueTree::fromXml (*xml));
            // The restored tree names its own preset: a program still waiting for the message thread is dropped.
            pendingProgram.store (-1);
            if (onMessageThread())
            {
                applyStateTree (tree);
            }
            else
            {
                // The message thread owns the tree: a host thread sets the values, which are atomics, and
                // hands the whole tree over, so nothing of the tree it replaces outlives it.
                applyParameterValues (tree);
                const juce::ScopedLock lock (presets.treeLock);
                pendingTree = tree;
            }
        }
    }

    juce::String tag = reader.readStringIfAny();

    if (tag == frozenMagic)
    {
        const float rate = reader.readFloat();
        const std::int32_t note = reader.readInt (0);
        const std::int32_t count = reader.readInt (0);
        const float peak = reader.readFloat();

        const std::uint64_t bytesNeeded = count > 0 ? 2u * (std::uint64_t) count : 0u;
        const bool bytesThere = count > 0 && bytesNeeded <= (std::uint64_t) reader.remaining();
        const bool countFits = isUsableRate (rate) && (std::int64_t) count <= (std::int64_t) (3.0 * rate) + 16;

        if (bytesThere && countFits && isUsablePeak (peak))
        {
            auto samples = reader.readSound (count, peak);
            const std::size_t room = (std::size_t) (3.0 * engine.rate) + 16;
            if (samples.size() < room)
                samples.resize (room, 0.0f);
            {
                const std::lock_guard<std::mutex> lock (engine.frozenLock);
                engine.frozenSound.swap (samples);
                engine.frozenCount = count;
                engine.frozenRate = rate;
                engine.frozenNote = note;
            }
            engine.restorePending.store (true);
        }
        else if (bytesThere)
        {
            // Refused, but its length is known: step over its samples so a section behind it still counts.
            reader.skip (bytesNeeded);
        }

        tag = reader.readStringIfAny();
    }

    bool sampleTaken = false;
    if (tag == sampleMagic)
    {
        const auto name = reader.readString();
        const float rate = reader.readFloat();
        const float root = reader.readFloat();
        const std::int32_t count = reader.readInt (0);
        const float peak = reader.readFloat();

        const bool rootUsable = std::isfinite (root) && root >= -1.0f && root <= 127.0f;
        const bool countFits = isUsableRate (rate) && count >= 1
                               && (std::int64_t) count <= (std::int64_t) (20.0 * rate) + 16;
        const bool bytesThere = count >= 1 && 2u * (std::uint64_t) count <= (std::uint64_t) reader.remaining();

        if (countFits && bytesThere && rootUsable && isUsablePeak (peak))
        {
            const auto samples = reader.readSound (count, peak);
            engine.sampleStore.loadSample (samples.data(), (int) samples.size(), rate, root);
            describeSample (samples, rate, root, name);
            sampleTaken = true;
        }
    }

    if (! sampleTaken && engine.sampleStore.hasSample.load())
    {
        engine.sampleStore.clearSample();
        describeSample ({}, 0.0f, -1.0f, {});
    }

    if (onMessageThread())
    {
        if (ghostSwitchOn() != ghostApplied)
        {
            ghostSeen.store (ghostSwitchOn());
            ghostApplied = ghostSeen.load();
            applyLatency();
        }
    }
    else
    {
        requestFollowUp();
    }
}

juce::ValueTree NimbetProcessor::sanitisedTree (const juce::ValueTree& tree) const
{
    // A stored value that is missing or not a finite number ("nan", "inf", "abc") gives the parameter its
    // default, and so does a parameter the tree does not hold: the restored state alone decides every
    // value, whatever was there before and whichever thread restores it. The root is accepted in any
    // letter case but always kept under the processor's own type.
    juce::ValueTree copy ("NIMBET");
    copy.copyPropertiesAndChildrenFrom (tree, nullptr);
    for (auto* each : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        if (parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        bool held = false;
        for (auto child : copy)
        {
            if (! isParameterChild (child, id))
                continue;
            held = true;
            if (! child.hasProperty ("value") || ! isFiniteText (child.getProperty ("value")))
                child.setProperty ("value", defaultValue, nullptr);
        }
        if (! held)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", defaultValue, nullptr);
            copy.appendChild (child, nullptr);
        }
    }
    return copy;
}

void NimbetProcessor::applyStateTree (const juce::ValueTree& tree)
{
    // A restore on the message thread supersedes an earlier one still waiting.
    const juce::ScopedLock lock (presets.treeLock);
    pendingTree = {};
    parameters.replaceState (tree);
}

void NimbetProcessor::applyPendingState()
{
    if (! onMessageThread())
        return;

    const juce::ScopedLock lock (presets.treeLock);
    if (! pendingTree.isValid())
        return;

    // The values were set when the host restored the tree, and the host (or its automation on the audio
    // thread) may have moved some since. Replacing the live tree would push every value of the tree back into
    // its parameter, undoing a move made between reading the values and the replacement; so the live tree is
    // brought into line in place: its properties and its children's order become the restored tree's, and a
    // parameter's value text is written only where it does not already say the parameter's present value.
    const auto tree = std::exchange (pendingTree, {});
    auto live = parameters.state;
    live.copyPropertiesFrom (tree, nullptr);

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto wanted = tree.getChild (i);
        int found = -1;
        for (int j = i; j < live.getNumChildren() && found < 0; ++j)
        {
            const auto candidate = live.getChild (j);
            if (candidate.getType() == wanted.getType()
                && candidate.getProperty ("id").toString() == wanted.getProperty ("id").toString())
                found = j;
        }
        if (found < 0)
        {
            live.addChild (wanted.createCopy(), i, nullptr);
            continue;
        }
        if (found != i)
            live.moveChild (found, i, nullptr);
        syncChild (live.getChild (i), wanted);
    }
    while (live.getNumChildren() > tree.getNumChildren())
        live.removeChild (live.getNumChildren() - 1, nullptr);
}

void NimbetProcessor::syncChild (juce::ValueTree child, const juce::ValueTree& wanted) const
{
    for (int k = child.getNumProperties(); --k >= 0;)
    {
        const auto name = child.getPropertyName (k);
        if (name != juce::Identifier ("value") && ! wanted.hasProperty (name))
            child.removeProperty (name, nullptr);
    }
    for (int k = 0; k < wanted.getNumProperties(); ++k)
    {
        const auto name = wanted.getPropertyName (k);
        if (name != juce::Identifier ("value") && ! child.getProperty (name).equalsWithSameType (wanted.getProperty (name)))
            child.setProperty (name, wanted.getProperty (name), nullptr);
    }

    const auto* raw = child.hasType ("PARAM") ? parameters.getRawParameterValue (child.getProperty ("id").toString())
                                              : nullptr;
    if (raw == nullptr)
    {
        if (! child.getProperty ("value").equalsWithSameType (wanted.getProperty ("value")))
            child.setProperty ("value", wanted.getProperty ("value"), nullptr);
        return;
    }

    // The restored spelling is kept where it still names the present value; a text already naming the present
    // value is left to the tree's own flush; anything else (a damaged text left by an earlier restore) is put
    // right. A write of the present value moves no parameter.
    const float present = raw->load();
    const auto restored = wanted.getProperty ("value");
    const bool restoredIsPresent = isFiniteText (restored) && (float) restored == present;
    const auto current = child.getProperty ("value");
    if (restoredIsPresent)
    {
        if (current.toString() != restored.toString())
            child.setProperty ("value", restored, nullptr);
    }
    else if (! (child.hasProperty ("value") && isFiniteText (current) && (float) current == present))
    {
        child.setProperty ("value", present, nullptr);
    }
}

void NimbetProcessor::writeCurrentValues (juce::ValueTree& tree) const
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr)
            continue;
        const auto id = withId->getParameterID();
        const float value = parameters.getRawParameterValue (id)->load();

        for (auto child : tree)
            if (isParameterChild (child, id)
                && (! child.hasProperty ("value") || (float) child.getProperty ("value") != value))
                child.setProperty ("value", value, nullptr);
    }
}

void NimbetProcessor::applyParameterValues (const juce::ValueTree& tree)
{
    // A parameter the tree does not hold goes to its default. Of several children for one parameter the
    // last counts, as it does when the tree replaces the live one.
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr)
            continue;
        juce::ValueTree child;
        for (const auto& each : tree)
            if (isParameterChild (each, withId->getParameterID()))
                child = each;
        const float normalised = child.isValid() && child.hasProperty ("value")
                                     ? withId->convertTo0to1 ((float) (double) child.getProperty ("value"))
                                     : withId->getDefaultValue();
        withId->setValueNotifyingHost (normalised);
    }
}
