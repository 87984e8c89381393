// Inputs for the scene model's tests: quiet and loud frames of the picture.
#pragma once

#include "NimbetScene.h"
#include "Scale.h"

namespace scenetest
{
constexpr float frame = 1.0f / 30.0f;

// A frame with nothing sounding, in the key of all twelve notes.
inline NimbetUI::NimbetScene::Input silence()
{
    return {};
}

// A frame with one scale degree sounding at `strength` (levels and input level), loudest when strong enough.
inline NimbetUI::NimbetScene::Input note(int degree, float strength = 1.0f, int scaleKind = 1)
{
    NimbetUI::NimbetScene::Input input;
    input.picture.scale = Nimbet::Scale::ofKind(scaleKind);
    input.picture.inputLevel = strength;
    input.picture.levels[degree] = strength;
    input.picture.loudestDegree = strength >= 0.05f ? degree : -1;
    return input;
}

// Every moon switched on at full amount and activity.
inline void allMoonsBusy(NimbetUI::NimbetScene::Input& input)
{
    auto& p = input.picture;
    p.echoAmount = p.shimmerAmount = p.deepAmount = p.ghostAmount = 1.0f;
    p.echoActivity = p.shimmerActivity = p.deepActivity = p.ghostActivity = 1.0f;
}

inline void run(NimbetUI::NimbetScene& scene, const NimbetUI::NimbetScene::Input& input, float seconds,
                float dt = frame)
{
    for (int i = 0, n = (int) (seconds / dt + 0.5f); i < n; ++i)
        scene.update(input, dt);
}
} // namespace scenetest
