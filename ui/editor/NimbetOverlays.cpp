// The About panel and the key picker laid over the whole content, and their removal when they ask to close.
#include "NimbetContent.h"

#include "PluginProcessor.h"

namespace
{
// An overlay's close request: removes it on a later pass of the message loop, never inside its own
// handler. Only the overlay that asked goes; one that has since been replaced by a new one, or the
// content itself, may be gone by then, and then nothing happens.
template <typename Overlay>
std::function<void()> removalOf(NimbetContent& content, std::unique_ptr<Overlay> NimbetContent::*member)
{
    return [safeContent = juce::Component::SafePointer<NimbetContent>(&content),
            safeOverlay = juce::Component::SafePointer<juce::Component>((content.*member).get()), member] {
        juce::MessageManager::callAsync([safeContent, safeOverlay, member] {
            auto* c = safeContent.getComponent();
            auto* asking = safeOverlay.getComponent();
            if (c != nullptr && asking != nullptr && (c->*member).get() == asking)
                (c->*member).reset();
        });
    };
}
} // namespace

void NimbetContent::showOverlay(juce::Component& overlay)
{
    addAndMakeVisible(overlay);
    overlay.toFront(false);
    overlay.setBounds(getLocalBounds());
    overlay.grabKeyboardFocus();
}

tulo::family::AboutPanel::Info NimbetContent::aboutInfo()
{
    tulo::family::AboutPanel::Info info;
    info.name = "VARELIN";
    info.tagline = "In-key granular reverb";
    info.version = "1.0.2";
    info.reviewUrl = juce::String(VARELIN_REVIEW_SITE) + "/plugins/varelin/?review=1#reviews";
    return info;
}

void NimbetContent::showAbout()
{
    aboutPanel = std::make_unique<tulo::family::AboutPanel>(palette, aboutInfo());
    aboutPanel->onClose = removalOf(*this, &NimbetContent::aboutPanel);
    showOverlay(*aboutPanel);
}

void NimbetContent::showKeyPicker()
{
    keyPicker = std::make_unique<NimbetUI::KeyPicker>(processor.parameters, headerArea.toFloat());
    keyPicker->onClose = removalOf(*this, &NimbetContent::keyPicker);
    showOverlay(*keyPicker);
}
