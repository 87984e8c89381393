// The scene view of the full editor: the nimbet with its moons, note ring, info panel, meters and the
// bottom row of switches; hit tests, mouse handling and the frame state the painting reads.
#pragma once

#include "DeviceImage.h"
#include "DevicePathFill.h"
#include "DeviceStars.h"
#include "EnginePicture.h"
#include "GlowComposite.h"
#include "GrainsPanel.h"
#include "HeroGeometry.h"
#include "HeroStarField.h"
#include "HeroStars.h"
#include "KeptEllipse.h"
#include "KeptShape.h"
#include "KeptText.h"
#include "LayerChange.h"
#include "NimbetScene.h"
#include "OpaqueBackdrop.h"
#include "PaintCache.h"
#include "SampleStrip.h"
#include "SnappedBool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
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
    // advance lets the peak holds fall, starts the freeze ripple, follows the hovered moon (at the pointer the
    // content read for the frame: none while the window cannot be seen), and eases the tail, the
    // massive amount and the scope rings that the scene's input carries;
    // finishFrame updates the sample strip and the grains panel, eases the glows, turns the stars and
    // repaints; while the window cannot be seen (`drawn` false) it only eases and turns, so neither a
    // paint nor the glow layers' fill and conversion runs.
    void takePicture(const Nimbet::EnginePicture& copied, float dt);
    void advance(float dt);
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
    // The frame's copy of litStarArea from before the stars turned, in storage kept from frame to frame.
    juce::RectangleList<int> litStarsBefore;
    DeviceStars starsOnDevice;
    DevicePathFill outlineOnDevice;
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
    // The pointer over the view itself (not over one of its children), in whole view pixels, as the frame
    // loop read it from the window system once for the whole frame; nothing while it is elsewhere.
    std::optional<juce::Point<float>> pointer;

    // The frame whose layers and star turn the last paint advanced. Extra paints between frames (hover
    // repaints, window exposes) draw the same images again instead of decaying and flipping them once more.
    int paintedFrame = -1;
    // Whether the paint in progress is the first one of a new frame.
    bool freshFrame = true;

    // The view pixels the last drawn frame asked to have repainted: what changed since the frame before, or
    // the whole view where the frame could not tell (HeroRepaint.cpp).
    juce::RectangleList<int> frameArea;
    // The kept pictures of the KEY header and info panel: drawn again from there while their inputs stay.
    // The bottom row is drawn directly: its translucent layers, kept apart from what lies under them, would
    // come out up to eight levels off; so are the meters, which move with every frame of sound.
    look::PaintCache headerCache, infoCache;
    // The edge tables of shapes the paint fills in the same place frame after frame: the note ring's (four per
    // note), the meters' tracks, and the bottom row's panel, its edge and its switches' dots.
    std::array<KeptShape, 48> ringShapes;
    std::array<KeptShape, 3> meterTracks;
    KeptShape rowPanel, rowEdge;
    std::array<KeptShape, 2 * heroGeometry::rowCells> rowDots;
    // The floor glow's ellipse, which stays where it is while its colour follows the sound.
    KeptEllipse floorGlowTable;
    // The glyph tables of texts drawn in the same place frame after frame: the note ring's names, the meters'
    // labels, the bottom row's titles and state lines, and the info panel's lines (drawn into its kept picture
    // whenever the heard note or the tail changes).
    std::array<KeptText, 12> ringNames;
    std::array<KeptText, 3> meterLabels;
    std::array<KeptText, 2 * heroGeometry::rowCells> rowTexts;
    std::array<KeptText, 7> infoLines;

private:
    juce::RangedAudioParameter* parameter(const char* id) const;
    float rawValue(const char* id) const;
    // The bottom row's moons, left to right: each one's amount and kind, looked up by name once (the row
    // shows their normalised values and converts them as the parameters do). Null where there is none.
    struct MoonParameters
    {
        explicit MoonParameters(NimbetProcessor& processor);
        std::array<juce::RangedAudioParameter*, 4> amount, kind;
    };
    const MoonParameters moonParameters;
    // A raw value from the processor's parameter cache: 0 for a parameter there is not.
    static float valueOf(const std::atomic<float>* raw) { return raw != nullptr ? raw->load() : 0.0f; }
    // A switch from the processor's parameter cache: off for a switch there is not.
    static bool isOn(const tulo::SnappedBool* on) { return on != nullptr && on->get(); }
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
    void drawStars(juce::Graphics& g, juce::Rectangle<int> area, float s, bool newFrame);
    starField::Canvas starCanvas();
    starField::Light starLight() const;
    void drawShade(juce::Graphics& g, float s);
    void drawFloorGlow(juce::Graphics& g);
    void drawFloorGlowHere(juce::Graphics& g);
    juce::Colour floorGlowColour() const;
    void drawRim(juce::Graphics& g, float s);
    void drawNoteRing(juce::Graphics& g);
    void drawMoonTag(juce::Graphics& g);
    void drawFreeze(juce::Graphics& g);

    // The frame's repaint (HeroRepaint.cpp). With the device the last paint drew to, the glow layers are
    // filled and converted and the stars redrawn in the frame itself rather than in the paint, so the frame
    // knows which pixels change; false while that device is not known or the view's size changed since.
    bool prepareFrame();
    // The view pixels that change with this frame, from what the glow layers, stars and moons lit now and
    // last frame, the note ring and nimbet, and the instruments whose drawn values changed.
    // The list lives in the view and keeps its storage from frame to frame.
    const std::vector<juce::Rectangle<int>>& changedArea(bool starsRedrawn, const juce::RectangleList<int>& oldStars);
    // The instruments' areas in view pixels.
    juce::Rectangle<int> keyHeaderArea() const;
    juce::Rectangle<int> infoArea() const;
    juce::Rectangle<int> meterArea() const;
    juce::Rectangle<int> rowArea() const;

    // The drawn texts and values of the instruments (HeroInfo.cpp).
    struct InfoTexts
    {
        juce::String caption, name, bank, hearing, tail;
    };
    struct RowState
    {
        std::array<bool, heroGeometry::rowCells> on {};
        std::array<juce::String, heroGeometry::rowCells> states;
        int hovered = -1;
    };
    // What the KEY header's title, the info panel's texts and the bottom row's state are made from, and
    // nothing else (floats compare by their bits).
    struct HeaderInputs
    {
        bool listening = false, chordOn = false;
        int chordMask = 0, lowestNote = 0, root = 0, scale = 0;
        bool operator==(const HeaderInputs& other) const;
    };
    struct InfoInputs
    {
        juce::String user, factoryName, factoryBank;
        bool factory = false, frozen = false;
        int heard = -1; // the heard pitch class, -1 for none
        float tail = 0.0f;
        bool operator==(const InfoInputs& other) const;
    };
    struct RowInputs
    {
        std::array<bool, heroGeometry::rowCells> on {};
        std::array<float, 4> kind {}, amount {}; // normalised, the moons left to right
        int hovered = -1;
        float top = 0.0f;
        bool operator==(const RowInputs& other) const;
    };
    HeaderInputs headerInputs() const;
    InfoInputs infoInputs() const;
    RowInputs rowInputs() const;
    juce::String keyHeaderTitle() const;
    juce::String keyHeaderTitle(const HeaderInputs& from) const;
    InfoTexts infoTexts() const;
    InfoTexts infoTexts(const InfoInputs& from) const;
    // IN, OUT and BLOOM, and the holds of IN and OUT as the paint raises them.
    std::array<float, 5> meterValues() const;
    RowState rowState() const;
    RowState rowState(const RowInputs& from) const;
    // The drawn inputs of each instrument, for their kept pictures and the frame's repaint. The texts' keys
    // are made anew only when what the texts are made from changed.
    const look::PaintKey& keyHeaderKey() const;
    const look::PaintKey& infoPanelKey() const;
    // Adds the view pixels the meters change since the last frame's values (all of them the first time).
    void meterChanges(std::vector<juce::Rectangle<int>>& area);
    const look::PaintKey& rowStateKey() const;
    template <typename Inputs>
    struct MadeKey
    {
        std::optional<Inputs> from;
        look::PaintKey key;
    };
    mutable MadeKey<HeaderInputs> headerKeyMade;
    mutable MadeKey<InfoInputs> infoKeyMade;
    mutable MadeKey<RowInputs> rowKeyMade;
    // The bottom row's state rowStateKey last made, and that state now, made anew only when its inputs changed.
    mutable RowState rowMade;
    const RowState& currentRowState() const;
    // Painting raises a peak hold to the level it shows.
    void raiseHolds();

    // Info panel steps (HeroInfo.cpp).
    void drawKeyHeader(juce::Graphics& g);
    void drawMeters(juce::Graphics& g);
    void drawBottomRow(juce::Graphics& g);
    void drawVeil(juce::Graphics& g);

    // What the last paint drew to: the display scale, the view's bounds; and the frame and scale whose glow
    // layers and stars the frame step prepared.
    float paintScale = 0.0f;
    float paintDensity = 0.0f;
    juce::Rectangle<int> paintBounds;
    int preparedFrame = -1;
    float preparedScale = 0.0f;
    // What the last frame drew where it can move: each glow layer's pixels, each moon's area, whether the
    // veil or a moon's tag showed; and the drawn inputs of the instruments, note ring and nimbet.
    std::array<LayerChange, 7> layerChanges;
    std::array<juce::Rectangle<int>, 4> moonAreas {};
    std::vector<juce::Rectangle<int>> changedParts, uncomparedParts; // changedArea's lists, kept between frames
    bool veilShown = false;
    bool tagShown = false;
    look::PaintKey headerKey, infoKey, rowKey, ringKey, ringNotesKey, floorKey;
    // The meters' drawn values (meterValues) at the last frame, none before the first.
    std::optional<std::array<float, 5>> metersShown;
    // Each note's own light on the ring (how strongly it sounds, its hover glow and click flash).
    std::array<std::array<float, 3>, 12> noteLights {};


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Hero)
};
} // namespace NimbetUI
