// One frame's input for the scene model, gathered from the copied picture, the parameters and the scene view.
#pragma once

#include "NimbetScene.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace NimbetUI
{
// The scene view's own values of this frame that travel with the scene's input.
struct SceneViewValues
{
    const float* scopeRing = nullptr;       // 192 values each; null leaves the input's zeros
    const float* scopeRingOld = nullptr;
    const float* scopeRingOlder = nullptr;
    float massiveAmount = 0.0f;
    float scopeLevel = 0.0f;
    bool freezeOn = false;
    std::optional<juce::Point<float>> mouse;  // in the scene view's coordinates; empty when not over it
};

// The input of one scene step: the faded picture, the plain values of glitter, swirl, bloom, mix and
// massive (a missing parameter keeps the input's default), the view's values, and the mouse as whole
// pixels relative to the nimbet centre.
NimbetScene::Input makeSceneInput(const Nimbet::EnginePicture& picture,
                                  const juce::AudioProcessorValueTreeState& parameters,
                                  const SceneViewValues& view);
} // namespace NimbetUI
