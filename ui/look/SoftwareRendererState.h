// Reaches the software renderer's current drawing state (target image, transform, clip, fill) from a Graphics.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
using SoftwareRendererState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The renderer keeps its current state to itself; a member pointer named through a derived class reaches it
// without changing the renderer. Returns nullptr where the context is not the software renderer.
inline SoftwareRendererState* softwareRendererState(juce::Graphics& g)
{
    struct Access : juce::LowLevelGraphicsSoftwareRenderer
    {
        static SoftwareRendererState& stateOf(juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            return *(renderer.*(&Access::stack));
        }
    };
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
    return renderer != nullptr ? &Access::stateOf(*renderer) : nullptr;
}
} // namespace NimbetUI
