// The scene view of the full editor: the nimbet with its moons, note ring, info panel, meters and the
// bottom row of switches; hit tests, mouse handling and the frame state the painting reads.
#pragma once

#include "DeviceImage.h"
#include "EnginePicture.h"
#include "GlowComposite.h"
#include "GrainsPanel.h"
#include "HeroGeometry.h"
#include "HeroStars.h"
#include "NimbetScene.h"
#include "OpaqueBackdrop.h"
#include "SampleStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class NimbetProcessor;

namespace NimbetUI
{
class Hero : public juce::Component
{
public:
    using Star = HeroStar;

    // A peak hold of the IN or OUT meter: painting raises it, the frame loop lets it fall.
    struct Hold
    {
        float value = 0.0f;
        float time = 0.0f;
    };

    explicit Hero(NimbetProcessor& processor);
    ~Hero() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The front-most visible moon whose hit circle holds the point (ties keep the lower index), else -1.
    int moonAt(juce::Point<float> point) const;
    // The note dot within 14 px of the point, else -1; none while chords lead or a moon is hovered.
    int noteAt(juce::Point<float> point) const;
    // The amount parameter's id of moon 0..3 (the index held to that range).
    juce::String moonParameter(int moon) const;

    // Where moon 0..3 stands this frame, from the scene's angles, presences, levels and sizes.
    heroGeometry::MoonPlacement placement(int moon) const;

    // Forgets the hovered moon here and in the processor (the mouse left or the view went away).
    void clearHover();

    // Stores the hovered moon and mirrors it into the processor; repaints when it changed.
    void setHoverMoon(int moon);

    // The scene view's share of one frame of the content's frame loop, in this order around the picture's
    // stall fade and the scene step (HeroFrame.cpp):
    // takePicture stores the copied picture, the key the ring shows, the ring glows, meters and bypass;
    // advance lets the peak holds fall, starts the freeze ripple, follows the hovered moon (none while the
    // window cannot be seen, where nobody points and the pointer is not read), and eases the tail, the
    // massive amount and the scope rings that the scene's input carries;
    // finishFrame updates the sample strip and the grains panel, eases the glows, turns the stars and
    // repaints; while the window cannot be seen (`drawn` false) it only eases and turns, so neither a
    // paint nor the glow layers' fill and conversion runs.
    void takePicture(const Nimbet::EnginePicture& copied, float dt);
    void advance(float dt, bool drawn = true);
    void finishFrame(float dt, bool drawn = true);

    void drawInfo(juce::Graphics& g);
    void drawMoons(juce::Graphics& g, juce::Point<float> centre, bool front);
    void drawSoftMoon(juce::Graphics& g, juce::Point<float> centre, float size, float alpha, float depth,
                      juce::Colour colour);

    static const char* const moonNames[4];

    std::function<void(int)> onMoonSelect;
    // Called as a paint of the scene starts: the view is opaque, so its owner's own paint may not run.
    std::function<void()> onPaintStart;
    NimbetProcessor& processor;
    SampleStrip strip;
    GrainsPanel grains;
    Nimbet::EnginePicture picture;
    juce::Image shadeCache;
    float shadeScale = 0.0f;
    std::array<juce::Component, 12> noteZones;
    int shownRoot = 0;
    int shownScale = 0;
    int pickMask = -1;
    bool chordsOn = false;
    bool autoKey = false;
    bool ringHover = false;
    int hoverNote = -1;
    int clickedNote = -1;
    float ringGlow = 0.0f;
    float noteGlow[12] = {};
    float noteFlash[12] = {};
    NimbetScene scene;
    std::vector<Star> stars;
    float meterGlow = 0.0f;
    float detailGlow = 0.0f;
    juce::Image starCache;
    bool starsStale = true;
    bool starsValid = false;
    juce::Image backgroundCache;
    float backgroundScale = 0.0f;
    bool backgroundOpaque = false;
    juce::Image rimCache;
    float rimScale = 0.0f;
    GlowComposite glowComposite;
    DeviceImage shadeOnDevice, rimOnDevice;
    OpaqueBackdrop backgroundOnDevice;
    std::vector<int> litStarPixels;
    juce::RectangleList<int> litStarArea;
    float scopeRing[192] = {};
    float scopeRingOld[192] = {};
    float scopeRingOlder[192] = {};
    float massiveAmount = 0.0f;
    float clock = 0.0f;
    float scopeScale = 0.1f;
    float scopeLevel = 0.0f;
    float massive = 0.0f;
    int frameCount = 0;
    float tailSeconds = 12.0f;
    float outputPeak = 0.0f;
    float inputPeak = 0.0f;
    float bypassTime = 0.0f;
    float bypassFade = 0.0f;
    bool bypassed = false;
    std::array<Hold, 2> meterHold {};
    bool freezeOn = false;
    int hoverMoon = -1;
    int pressedMoon = -1;
    std::array<juce::Component, 5> rowZones;
    bool dragged = false;
    float dragStart = 0.0f;
    float freezeAge = 10.0f;
    juce::Point<float> freezeOrigin { heroGeometry::centreX, heroGeometry::centreY };
    std::optional<juce::Point<float>> freezeClick;

    // The frame whose layers and star turn the last paint advanced. Extra paints between frames (hover
    // repaints, window exposes) draw the same images again instead of decaying and flipping them once more.
    int paintedFrame = -1;
    // Whether the paint in progress is the first one of a new frame.
    bool freshFrame = true;

private:
    juce::RangedAudioParameter* parameter(const char* id) const;
    float rawValue(const char* id) const;
    void toggleSwitch(const char* id);
    void pickNote(int note);
    void updateHoverNote(int note);
    void updateCursor(juce::Point<float> point);
    float rowTop() const;
    void takeKeyState();
    void easeScopeRing();

    // Painting steps (HeroPaint.cpp).
    float displayScale(juce::Graphics& g) const;
    void drawBackground(juce::Graphics& g, float s);
    void setUpLayers(float s);
    void fillLayers();
    void convertLayers();
    void drawStars(juce::Graphics& g, juce::Point<float> centre, float s);
    void drawShade(juce::Graphics& g, float s);
    void drawFloorGlow(juce::Graphics& g);
    void drawRim(juce::Graphics& g, float s);
    void drawNoteRing(juce::Graphics& g);
    void drawMoonTag(juce::Graphics& g);
    void drawFreeze(juce::Graphics& g);

    // Info panel steps (HeroInfo.cpp).
    void drawKeyHeader(juce::Graphics& g);
    void drawMeters(juce::Graphics& g);
    void drawBottomRow(juce::Graphics& g);
    void drawVeil(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Hero)
};
} // namespace NimbetUI
