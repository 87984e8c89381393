// Keeps an editor clickable while a host's panel window lies over it at the mouse position.
#include "HostWindows.h"

namespace tulo::hostwindows
{
bool isCovered(juce::Component& component)
{
    // View-service windows exist only on macOS; with none, no editor can be covered by one.
    juce::ignoreUnused(component);
    return false;
}

KeepClickable::KeepClickable(juce::Component& editorToWatch, CoverTest coverTest, Clock clock)
    : editor(editorToWatch),
      covered(coverTest ? coverTest : CoverTest(isCovered)),
      now(clock ? std::move(clock) : Clock([] { return juce::Time::getMillisecondCounter(); }))
{
    // Only macOS has view-service windows: elsewhere the plain test never finds one, so nothing is watched.
#if JUCE_MAC
    constexpr bool coverable = true;
#else
    const bool coverable = (bool) coverTest;
#endif
    if (coverable)
        startTimer(50);
}

KeepClickable::~KeepClickable()
{
    stopTimer();
}

void KeepClickable::timerCallback()
{
    const juce::uint32 present = now();
    if ((juce::uint32) (present - lastNudge) < 500u)
        return;
    if (! covered(editor))
        return;

    lastNudge = present;
    const auto remembered = editor.getBounds();
    editor.setBounds(remembered.withHeight(remembered.getHeight() + 1));

    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<juce::Component>(&editor), remembered] {
        if (auto* e = safe.getComponent())
            e->setSize(remembered.getWidth(), remembered.getHeight());
    });
}
} // namespace tulo::hostwindows
