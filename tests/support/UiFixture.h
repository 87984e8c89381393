// The shared editor-test fixture: a processor with the editor's content, a log of parameter writes and
// gestures, hand-built mouse events, painting into images, picture writes and a temporary folder.
#pragma once

#include "PixelCount.h"
#include "MessagePump.h"
#include "NimbetContent.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace uitest
{
// Every parameter write and gesture of one processor, in the order they happened, as
// "begin id", "set id value" (normalised, 3 decimals) and "end id"; and, in `writes`, one "id=value" entry
// per finished gesture (the plain value at its end) with "unwrapped id" for a change outside any gesture.
struct ParameterLog : juce::AudioProcessorListener
{
    explicit ParameterLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~ParameterLog() override { processor.removeListener(this); }

    static juce::String idOf(juce::AudioProcessor* p, int index)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p->getParameters()[index]))
            return withId->paramID;
        return juce::String(index);
    }

    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float value) override
    {
        entries.add("set " + idOf(p, index) + " " + juce::String(value, 3));
        values.push_back(value);
        if (open.count(index) == 0)
            writes.add("unwrapped " + idOf(p, index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int index) override
    {
        entries.add("begin " + idOf(p, index));
        open.insert(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int index) override
    {
        entries.add("end " + idOf(p, index));
        open.erase(index);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p->getParameters()[index]);
        const float plain = parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
        const bool whole = plain == std::floor(plain);
        writes.add(idOf(p, index) + "=" + (whole ? juce::String((int) plain) : juce::String(plain, 3, false)));
    }

    // Only the gesture entries, without the writes between them.
    juce::StringArray gestures() const
    {
        juce::StringArray g;
        for (const auto& e : entries)
            if (! e.startsWith("set "))
                g.add(e);
        return g;
    }

    void clear()
    {
        entries.clear();
        values.clear();
        writes.clear();
    }

    juce::AudioProcessor& processor;
    juce::StringArray entries;
    std::vector<float> values;
    juce::StringArray writes;
    std::set<int> open; // parameters inside a gesture
};

// A mouse event on `component` at `position`; `downAt` is where the press began (the position itself when
// not given), so drags can be built by hand.
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                                   juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                   int clicks = 1, std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, downAt.value_or(position), now, clicks, false);
}

// A press at `from`, a drag to `to` and the release there, with the modifiers held throughout.
inline void dragBy(juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys held = {})
{
    const auto mods = held.withFlags(juce::ModifierKeys::leftButtonModifier);
    c.mouseDown(mouseEvent(c, from, mods));
    c.mouseDrag(mouseEvent(c, to, mods, 1, from));
    c.mouseUp(mouseEvent(c, to, held, 1, from));
}

// The component painted alone (with its children) into an image of its size times `scale`.
inline juce::Image paintImage(juce::Component& c, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt((float) c.getWidth() * scale)),
                      juce::jmax(1, juce::roundToInt((float) c.getHeight() * scale)), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
    return image;
}

// Something drawn straight into a fresh transparent image.
inline juce::Image drawImage(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

using testing_support::countPixels;

// Whether two colours are within `tolerance` on each of the four channels.
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Records every alert box the program opens (title, message, icon) while it is the default look and feel.
struct AlertRecorder : juce::LookAndFeel_V4
{
    struct Box
    {
        juce::String title, message;
        juce::MessageBoxIconType icon;
    };

    AlertRecorder() { juce::LookAndFeel::setDefaultLookAndFeel(this); }
    ~AlertRecorder() override
    {
        testing_support::dismissAlerts();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& b1, const juce::String& b2, const juce::String& b3,
                                         juce::MessageBoxIconType icon, int numButtons,
                                         juce::Component* associated) override
    {
        boxes.push_back({ title, message, icon });
        return juce::LookAndFeel_V4::createAlertWindow(title, message, b1, b2, b3, icon, numButtons, associated);
    }

    std::vector<Box> boxes;
};

// A fresh folder under the system's temporary folder, deleted with everything in it.
struct TempFolder
{
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("varelin-ui-test", "", false))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

    const juce::File folder;
};

// A processor with the editor's content; tests reach the content through `content` and may rebuild it.
class UiFixture : public ::testing::Test
{
protected:
    UiFixture() { rebuildContent(); }

    void rebuildContent()
    {
        content.reset();
        content = std::make_unique<NimbetContent>(processor);
    }

    float plain(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }
    float normalised(const char* id) const { return processor.parameters.getParameter(id)->getValue(); }

    // Sets a parameter by its plain value, as the host would.
    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // Changes the processor's picture under its lock, as the audio thread publishes it.
    void writePicture(const std::function<void(Nimbet::EnginePicture&)>& change)
    {
        const juce::SpinLock::ScopedLockType lock(processor.pictureLock);
        change(processor.picture);
    }

    NimbetProcessor processor;
    std::unique_ptr<NimbetContent> content;
};

// The content in the scene view with its frame loop on a clock that the test moves.
class ClockedSceneFixture : public UiFixture
{
protected:
    ClockedSceneFixture()
    {
        processor.parameters.state.setProperty("pedalView", false, nullptr);
        content->clock = [this] { return now; };
        content->tick();
    }

    // Advances the frame clock and runs one frame.
    void frameAfter(double ms)
    {
        now += ms;
        content->tick();
    }

    double now = 1.0e6;
};
} // namespace uitest
