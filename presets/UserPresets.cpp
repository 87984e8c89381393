// The user's own preset files: where they live, their names, loading one, and which one is loaded.
#include "UserPresets.h"

#include "ParameterGesture.h"
#include "PluginProcessor.h"
#include "ShallowXml.h"

#include <cmath>
#include <unordered_set>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace UserPresets
{
namespace
{
const juce::Identifier userPresetProperty { "userPreset" };
const juce::Identifier pedalViewProperty { "pedalView" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

bool isOneOf(const juce::String& id, std::initializer_list<const char*> ids)
{
    for (const auto* candidate : ids)
        if (id == candidate)
            return true;
    return false;
}
} // namespace

juce::File folder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Veltmark")
        .getChildFile("VARELIN")
        .getChildFile("Presets");
}

const juce::String& extension()
{
    static const juce::String ext { ".varelinpreset" };
    return ext;
}

// Only regular files (a link counts as what it points to): a FIFO or a device named like a preset would block
// the message thread when opened, so it is never listed and never read.
static bool isRegularFile(const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info;
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

juce::File fileFor(const juce::String& name)
{
    // A file already in the folder under exactly this name (one renamed by hand, say) is that preset's own,
    // so loading or deleting it never reaches another file whose cleaned-up name happens to match.
    if (name.isNotEmpty() && ! name.containsAnyOf("/\\") && name != "." && name != "..")
    {
        const auto exact = folder().getChildFile(name + extension());
        if (exact.existsAsFile() && exact.getParentDirectory() == folder())
            return exact;
    }
    return folder().getChildFile(juce::File::createLegalFileName(name.trim()) + extension());
}

bool canHold(const juce::String& name)
{
    return juce::File::createLegalFileName(name.trim()).trim().isNotEmpty();
}

juce::StringArray names()
{
    juce::StringArray result;
    const auto dir = folder();
    if (! dir.isDirectory())
        return result;

    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false, "*" + extension()))
    {
        if (isRegularFile(file))
            result.add(file.getFileNameWithoutExtension());
    }

    result.sortNatural();
    return result;
}

bool keptAsIs(const juce::String& id, const NimbetProcessor& processor)
{
    if (isOneOf(id, { "output", "bypass", "freeze", "ghostOn", "mixLock", "position", "glide", "grainSize",
                      "grainShape", "grainReverse", "grainColour", "grainDrift", "glideSpeed", "noteAttack",
                      "noteRelease" }))
        return true;

    if (id == "play")
        return ! processor.getSampleView().peaks.empty();

    if (id == "mix")
        if (auto* lock = processor.parameters.getRawParameterValue("mixLock"))
            return lock->load() >= 0.5f;

    return false;
}

float targetIn(const juce::ValueTree& preset, const juce::RangedAudioParameter& parameter)
{
    for (const auto& child : preset)
    {
        if (child.getProperty(idProperty).toString() != parameter.paramID)
            continue;

        // A value that is not a finite number ("nan", "inf") would reach the parameter unclamped.
        const auto value = (double) child.getProperty(valueProperty, 0.0);
        if (! std::isfinite(value))
            return parameter.getDefaultValue();
        return parameter.convertTo0to1((float) value);
    }
    return parameter.getDefaultValue();
}

juce::ValueTree read(const juce::String& name, const NimbetProcessor& processor)
{
    const auto file = fileFor(name);
    if (! isRegularFile(file))
        return {};
    const auto xml = ShallowXml::parse(file);
    if (xml == nullptr)
        return {};

    const auto whole = juce::ValueTree::fromXml(*xml);
    if (! whole.isValid())
        return {};

    std::unordered_set<juce::String> wanted;
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p))
            wanted.insert(parameter->paramID);

    // One pass over however many children the file holds; what is kept is searched once per parameter.
    juce::ValueTree kept(whole.getType());
    for (const auto& child : whole)
    {
        if (wanted.empty())
            break;
        if (wanted.erase(child.getProperty(idProperty).toString()) > 0)
            kept.appendChild(child.createCopy(), nullptr);
    }
    return kept;
}

void load(const juce::String& name, NimbetProcessor& processor)
{
    const auto preset = read(name, processor);
    if (! preset.isValid())
        return;

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr || keptAsIs(parameter->paramID, processor))
            continue;

        const float target = targetIn(preset, *parameter);
        if (std::abs(parameter->getValue() - target) > 0.000001f)
            tulo::setAsGesture(*parameter, target);
    }

    processor.setStateProperty(userPresetProperty, name);
}

juce::String loaded(const NimbetProcessor& processor)
{
    return processor.parameters.state.getProperty(userPresetProperty).toString();
}

bool save(const juce::String& name, NimbetProcessor& processor)
{
    const auto file = fileFor(name);
    file.getParentDirectory().createDirectory(); // a failure here shows as the write's failure

    auto state = processor.parameters.copyState();
    state.removeProperty(userPresetProperty, nullptr);
    state.removeProperty(pedalViewProperty, nullptr);

    const auto xml = state.createXml();
    if (xml == nullptr || ! xml->writeTo(file))
        return false;

    processor.setStateProperty(userPresetProperty, file.getFileNameWithoutExtension());
    return true;
}
} // namespace UserPresets
