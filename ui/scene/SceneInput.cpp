// Gathers one frame's scene input from the copied picture, the parameters and the scene view's values.
#include "SceneInput.h"

#include <algorithm>

namespace NimbetUI
{
namespace
{
// The nimbet centre in the scene view's coordinates.
constexpr int centreX = 634, centreY = 262;
// The array reference in copyRing ties this count to the input's ring arrays, so a differing size
// there fails to compile.
constexpr int ringPoints = 192;

// An id the tree doesn't know yields a null pointer, and `value` then stays as the caller had it.
// The atomic load gives the parameter's plain value, not its 0..1 form.
void readPlain(const juce::AudioProcessorValueTreeState& parameters, const char* id, float& value)
{
    if (const auto* raw = parameters.getRawParameterValue(id))
        value = raw->load();
}

void copyRing(const float* source, float (&target)[ringPoints])
{
    // The length isn't checked: a non-null source must hold at least 192 floats.
    if (source != nullptr)
        std::copy(source, source + ringPoints, target);
}
} // namespace

NimbetScene::Input makeSceneInput(const Nimbet::EnginePicture& picture,
                                  const juce::AudioProcessorValueTreeState& parameters,
                                  const SceneViewValues& view)
{
    NimbetScene::Input input;
    input.picture = picture;
    readPlain(parameters, "glitter", input.glitter);
    readPlain(parameters, "swirl", input.swirl);
    readPlain(parameters, "bloom", input.bloom);
    readPlain(parameters, "mix", input.mix);
    readPlain(parameters, "massive", input.massive);

    copyRing(view.scopeRing, input.scopeRing);
    copyRing(view.scopeRingOld, input.scopeRingOld);
    copyRing(view.scopeRingOlder, input.scopeRingOlder);
    input.massiveAmount = view.massiveAmount;
    input.scopeLevel = view.scopeLevel;
    input.freeze = view.freezeOn;

    // Each coordinate is rounded before the centre is taken off: a mouse at (640.4, 250.0) gives
    // the pointer (6, -12). Without a mouse the input's default stays.
    if (view.mouse.has_value())
        input.pointer = juce::Point<int>(juce::roundToInt(view.mouse->x) - centreX,
                                         juce::roundToInt(view.mouse->y) - centreY);
    return input;
}
} // namespace NimbetUI
