// A colour of the scene's model and glow layers: red, green and blue as floats on a 0..255 scale.
#pragma once

namespace NimbetUI
{
struct SceneRGB
{
    float red = 0.0f, green = 0.0f, blue = 0.0f;
};
} // namespace NimbetUI
