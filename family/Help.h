// Help titles and texts attached to any component, and finding the help that applies at a point.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tulo
{
// Stores the help in the component's properties "tuloHelpName" and "tuloHelpDescription", replacing earlier ones.
void setHelp(juce::Component& component, const juce::String& title, const juce::String& text);

namespace detail
{
extern const juce::Identifier helpNameProperty;
extern const juce::Identifier helpDescriptionProperty;

// The deepest visible child at a point (in `component`'s coordinates) that takes clicks there or ignores
// clicks altogether, trying the topmost child first; the component itself when no child is there.
juce::Component* deepestAt(juce::Component& component, juce::Point<int> point);

// The nearest component with help (a "tuloHelpName" property, whatever its value) from the deepest one at
// `point` (in root coordinates) up to, but not including, `root`; null when there is none.
juce::Component* helpAt(juce::Component& root, juce::Point<int> point);
} // namespace detail
} // namespace tulo
