// A plug-in's factory presets and the one place that applies them and knows the current one.
#include "PresetList.h"

#include "ParameterGesture.h"

#include <cmath>

namespace tulo
{
namespace
{
// Applies presets to the parameters and keeps the current number in an atomic, resolved from a
// number and a name in the state tree. load writes the parameters and then both properties through
// remember, while loadValuesAhead writes the parameters and the atomic only. A change of either
// property outside remember, or a redirected tree, reaches the listener callbacks, which resolve
// the number again.
const juce::Identifier presetProperty { "preset" };
const juce::Identifier presetNameProperty { "presetName" };
const juce::String defaultName { "Default" };
} // namespace

PresetList::PresetList(juce::AudioProcessorValueTreeState& stateToUse, std::vector<Preset> presetsToUse)
    : state(stateToUse), presets(std::move(presetsToUse))
{
    // Properties already in the tree send no callback when a listener is added, so the constructor
    // has to resolve the number itself.
    state.state.addListener(this);
    refreshCurrent();
}

PresetList::~PresetList()
{
    state.state.removeListener(this);
}

int PresetList::getCurrent() const
{
    return current.load();
}

juce::String PresetList::nameOf(int number) const
{
    return (number >= 1 && number <= count()) ? presets[(size_t) (number - 1)].name : defaultName;
}

bool PresetList::isIgnored(const juce::RangedAudioParameter& parameter) const
{
    const auto id = parameter.getParameterID();

    for (const auto& ignoredId : ignored)
        if (ignoredId == id)
            return true;

    return ignoreWhen ? ignoreWhen(id) : false;
}

float PresetList::targetValue(int number, const juce::RangedAudioParameter& parameter) const
{
    number = juce::jlimit(0, count(), number);
    if (number == 0)
        return parameter.getDefaultValue();

    const auto id = parameter.getParameterID();
    for (const auto& [valueId, plain] : presets[(size_t) (number - 1)].values)
    {
        if (valueId == id)
        {
            // A value that is not a number (or infinite) loads the default instead.
            return std::isfinite(plain) ? parameter.convertTo0to1(plain) : parameter.getDefaultValue();
        }
    }

    return parameter.getDefaultValue();
}

void PresetList::load(int number)
{
    number = juce::jlimit(0, count(), number);
    applyValues(number);
    remember(number);
}

void PresetList::loadValuesAhead(int number)
{
    number = juce::jlimit(0, count(), number);
    applyValues(number);
    // The tree still holds the previous number and name here, so a refresh before remember runs
    // would bring the previous preset back.
    current.store(number);
}

void PresetList::applyValues(int number)
{
    for (auto* each : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(each);
        if (parameter == nullptr || isIgnored(*parameter))
            continue;

        const float target = targetValue(number, *parameter);

        // A parameter that somehow holds a non-finite value is always repaired.
        const float now = parameter->getValue();
        if (std::isfinite(now) && std::abs(now - target) <= 0.000001f)
            continue;

        setAsGesture(*parameter, target);
    }
}

void PresetList::remember(int number)
{
    const juce::ScopedLock lock(treeLock);
    // The two properties change one after the other; the current number is resolved once both are in.
    remembering.store(true);
    // setProperty calls listeners before it returns. Going from preset 2 to 5, this write leaves 5
    // beside the name of 2, and resolving that pair would follow the name back to 2.
    state.state.setProperty(presetProperty, number, nullptr);
    state.state.setProperty(presetNameProperty, nameOf(number), nullptr);
    remembering.store(false);
    refreshCurrent();
}

// The name outranks the number, so a saved state finds its preset in a reordered list: stored as 3
// but now listed fifth, it resolves to 5. An empty or unknown name leaves the number to decide,
// held to the list's range. Among presets sharing a name, the stored number wins if it carries
// that name, otherwise the first match.
int PresetList::resolveCurrent() const
{
    const auto& tree = state.state;
    const int stored = juce::jlimit(0, count(), (int) tree.getProperty(presetProperty, 0));
    const auto name = tree.getProperty(presetNameProperty).toString();

    if (name.isEmpty() || name == nameOf(stored))
        return stored;

    if (name == defaultName)
        return 0;

    for (int number = 1; number <= count(); ++number)
        if (presets[(size_t) (number - 1)].name == name)
            return number;

    return stored;
}

void PresetList::refreshCurrent()
{
    current.store(resolveCurrent());
}

void PresetList::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree's listeners also hear property changes in its children, so the comparison lets only
    // the root's own properties through.
    if (! remembering.load() && tree == state.state && (property == presetProperty || property == presetNameProperty))
        refreshCurrent();
}

void PresetList::valueTreeRedirected(juce::ValueTree& tree)
{
    if (tree == state.state)
        refreshCurrent();
}
} // namespace tulo
