// Draws a mostly clear image through a scaling transform, as the software renderer's nearest-pixel draw would,
// visiting only the device pixels that show one of the image's few lit pixels.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI::sparseResample
{
// Draws `image` as g.drawImageTransformed(image, transform) does with the low resampling quality: the same
// pixels from the same clip, with the same stepping through the image, where `lit` lists, in increasing order,
// y * width + x of every pixel of the image that is not clear. A clear pixel adds nothing, so only the device
// pixels that read a listed one are drawn. Entries outside the image are passed over. Only a scale and a
// translation are taken. Returns false, having drawn nothing, where it cannot (another kind of context, a
// rotation, skew or mirroring, another resampling quality, a format other than ARGB, or the plain paths
// chosen), so the caller draws through the context.
bool draw(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
          const std::vector<int>& lit);
} // namespace NimbetUI::sparseResample
