// Fills an edge table with one colour as the software renderer does, its runs of pixels blended many at a time.
#pragma once

#include "SoftwareRendererState.h"

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI::solidFill
{
// Blends `colour` (premultiplied, as the renderer's fill colour gives it) over the state's image wherever
// `table` covers it, as the renderer's solid-colour fill (EdgeTableFillers::SolidColour, blending) does: the
// same levels and rounding, pixel for pixel; only its pixels are blended eight at a time.
// Returns false, having drawn nothing, where it cannot (no AVX2, a target other than ARGB, or the plain
// paths chosen), so the caller fills through the renderer.
bool fill(SoftwareRendererState& state, const juce::EdgeTable& table, juce::PixelARGB colour);

// Does what g.fillPath(path) does with a colour as the context's fill: the renderer's own edge table (made
// within the clip's rows the path reaches, pathTableArea) met with the clip, filled through fill() above. False, having drawn nothing,
// where it cannot (another kind of context or fill, or where fill() cannot), so the caller fills the path.
bool fillPath(juce::Graphics& g, const juce::Path& path);

// A run of `count` pixels blended under `colour` whole, eight at a time where the processor can.
void blendRun(juce::uint32* dest, juce::uint32 colour, int count);
// The same one pixel at a time through the renderer's own pixel blend: the reference blendRun must match.
void blendRunPlain(juce::uint32* dest, juce::uint32 colour, int count);
} // namespace NimbetUI::solidFill
