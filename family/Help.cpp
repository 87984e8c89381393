// Help titles and texts attached to any component, and finding the help that applies at a point.
#include "Help.h"

namespace tulo
{
namespace detail
{
const juce::Identifier helpNameProperty { "tuloHelpName" };
const juce::Identifier helpDescriptionProperty { "tuloHelpDescription" };

juce::Component* deepestAt(juce::Component& component, juce::Point<int> point)
{
    for (int i = component.getNumChildComponents(); --i >= 0;)
    {
        auto* child = component.getChildComponent(i);
        if (! child->isVisible())
            continue;

        const auto local = child->getLocalPoint(&component, point);
        if (! child->getLocalBounds().contains(local))
            continue;

        bool takesClicks = true, childrenTakeClicks = true;
        child->getInterceptsMouseClicks(takesClicks, childrenTakeClicks);
        // A child that ignores clicks is entered without asking its hitTest, so a passive display
        // can still show help. One that takes clicks but refuses this point is passed over, and
        // the child beneath it gets its turn.
        if (! takesClicks || child->hitTest(local.x, local.y))
            return deepestAt(*child, local);
    }
    return &component;
}

juce::Component* helpAt(juce::Component& root, juce::Point<int> point)
{
    if (! root.getLocalBounds().contains(point))
        return nullptr;

    // Climbing lets a part without help of its own show that of the control around it. With no
    // child under the point, deepestAt returns root itself and the loop ends at once.
    for (auto* c = deepestAt(root, point); c != nullptr && c != &root; c = c->getParentComponent())
        if (c->getProperties().contains(helpNameProperty))
            return c;
    return nullptr;
}
} // namespace detail

void setHelp(juce::Component& component, const juce::String& title, const juce::String& text)
{
    // helpAt looks only for this property's presence, so even an empty title stops its climb here.
    component.getProperties().set(detail::helpNameProperty, title);
    component.getProperties().set(detail::helpDescriptionProperty, text);
}
} // namespace tulo
