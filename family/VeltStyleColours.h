// The maker's general style colours.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velt::style::colours
{
// Opaque colours in a palette separate from tulo::colours. Here panel and text equal that
// palette's panel and textPrimary, but nothing ties them together, so changing one side leaves the
// other.
inline const juce::Colour window { 0xff0f1012 };
inline const juce::Colour frame { 0xff1e1f24 };
inline const juce::Colour panel { 0xff222328 };
inline const juce::Colour panelEdge { 0xff2e3036 };
inline const juce::Colour well { 0xff1a1b1f };
inline const juce::Colour track { 0xff34363d };
inline const juce::Colour text { 0xffe8e8ec };
inline const juce::Colour muted { 0xff8a8c94 };
inline const juce::Colour label { 0xffb4b6bd };
inline const juce::Colour faint { 0xff5c5e66 };
} // namespace velt::style::colours
