// One glow layer's consecutive dots gathered in a fixed array and handed over a run at a time.
#pragma once

#include "GlowLayer.h"

#include <array>

namespace NimbetUI
{
// The dots go to the layer in the order they were added; while a GlowRun gathers for a layer, every dot meant
// for that layer goes through it (a dot stamped past it would land before the ones still held).
class GlowRun
{
public:
    explicit GlowRun(GlowLayer& target) : layer(target) {}
    ~GlowRun() { flush(); }
    GlowRun(const GlowRun&) = delete;
    GlowRun& operator=(const GlowRun&) = delete;

    void add(float x, float y, float radius, SceneRGB colour, float alpha)
    {
        if (count == GlowLayer::runCapacity)
            flush();
        stamps[(size_t) count++] = { x, y, radius, colour, alpha };
    }

    // Hands the dots held so far to the layer.
    void flush()
    {
        if (count > 0)
            layer.stampRun(stamps.data(), count);
        count = 0;
    }

private:
    GlowLayer& layer;
    std::array<GlowLayer::Stamp, GlowLayer::runCapacity> stamps;
    int count = 0;
};
} // namespace NimbetUI
