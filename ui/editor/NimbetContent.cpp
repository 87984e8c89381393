// The editor's root component: the family chrome, the KEY panel and the layout of the scene and pedal views.
#include "NimbetContent.h"

#include "Deck9.h"
#include "Edition.h"
#include "Fonts.h"
#include "Help.h"
#include "NimbetColours.h"
#include "ParameterGesture.h"
#include "Params.h"
#include "PluginProcessor.h"
#include "PresetSource.h"
#include "Snowflake.h"
#include "SceneInput.h"
#include "StallFade.h"
#include "WindowVisibility.h"

#include <cmath>

namespace
{
namespace deck9 = NimbetUI::look::deck9;

// Gathers the window's and the deck9 colours into the one palette that the header, the footer and
// the pedal's preset pill are all built with, so a colour changed here changes in all three.
tulo::family::Palette makePalette()
{
    tulo::family::Palette p;
    p.background = NimbetUI::colours::window;
    p.panel = NimbetUI::colours::panel;
    p.edge = deck9::edge;
    p.text = NimbetUI::colours::text;
    p.dim = NimbetUI::colours::dim;
    p.accent = deck9::accent;
    p.button = deck9::button;
    p.buttonHover = deck9::buttonHover;
    p.cornerRadius = 4.0f;
    return p;
}

// A big knob's share of the knob row: the large one takes 1.4 shares.
float weightOf(const NimbetUI::BigKnob& knob)
{
    return knob.large ? 1.4f : 1.0f;
}

// A missing value reads as off, so the callers need no null test of their own.
bool switchOn(const std::atomic<float>* value)
{
    return value != nullptr && value->load() >= 0.5f;
}

// The same test for a switch kept as a SnappedBool, so refreshKeyHeader can read either kind
// alike.
bool switchOn(const tulo::SnappedBool* value)
{
    return value != nullptr && value->get();
}

// Choices are stored as floats, so the index is rounded rather than cut: 1.9999 gives 2, not 1. A
// missing value gives 0, the first choice.
int choiceOf(const std::atomic<float>* value)
{
    return value != nullptr ? (int) std::nearbyint(value->load()) : 0;
}

// Adds the margin on all four sides: a 52 x 20 chip grown by 3 becomes 58 x 26, the size
// layOutScene gives its help zone.
juce::Rectangle<int> grown(juce::Rectangle<int> r, int by)
{
    return { r.getX() - by, r.getY() - by, r.getWidth() + 2 * by, r.getHeight() + 2 * by };
}

// The right and bottom edges are left out, so two rectangles that touch do not both claim a point
// on their border.
bool inside(juce::Rectangle<int> r, juce::Point<int> p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}

// The frozen sound's resting note as the KEY panel names it: plain sharps and flats, octave 4 for C4 = 60.
juce::String restNoteName(int note)
{
    static const char* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // Note 60 gives names[0] and 60 / 12 - 1 = 4, so C4; note 70 gives Bb4. Notes outside 0..127
    // are held to the nearest end, which keeps the index in the table.
    const int n = juce::jlimit(0, 127, note);
    return juce::String(names[n % 12]) + juce::String(n / 12 - 1);
}
} // namespace

// Builds the children, lays them out and runs one frame before the timer starts. The order
// matters: the controls made in addControls are used without null tests by the layout and by
// applyView, so they have to exist before the size is set.
NimbetContent::NimbetContent(NimbetProcessor& p)
    : processor(p),
      palette(makePalette()),
      header(palette, "VARELIN", "In-key granular reverb", presetSource(p, *this)),
      hero(p),
      footer(*this, palette),
      pedalView(p),
      pedalPill(palette, presetSource(p, *this)),
      frameValve(*this, [this] { return clock(); })
{
    tulo::setHelp(pedalPill, "Presets", "The full VARELIN's presets. They leave your KEY alone.");
    addChildComponent(pedalView);
    addChildComponent(pedalPill);

    tulo::setHelp(header.pill, "Presets",
                  "Ready-made sounds. They leave your KEY alone. A * means you've changed something.");
    header.onInfo = [this] { showAbout(); };
    addAndMakeVisible(header);

    tulo::setHelp(hero, "The Nimbet",
                  "Your sound blooms here. Click to freeze. Drop a sound file to play it from your keys.");
    const char* const moonTitles[] = { "Echo", "Shimmer", "Deep", "Ghost" };
    for (int i = 0; i < 4; ++i)
        tulo::setHelp(hero.rowZones[(size_t) i], moonTitles[i],
                      "Click to switch " + juce::String(moonTitles[i]).toUpperCase()
                          + " on or off. Its controls show bottom right.");
    tulo::setHelp(hero.rowZones[4], "Freeze", "Click to hold the nimbet's sound as an endless pad, again to let go.");
    hero.onMoonSelect = [this](int moon) { selectMoonFromScene(moon); };
    hero.strip.onError = [this](const juce::String& message) { showMessage(message); };
    hero.onPaintStart = [this] { frameValve.paintBegan(); };
    addAndMakeVisible(hero);
    // The flag asks for the events of the scene's nested children as well. sceneFrame takes the
    // pointer's last position from this listener instead of asking the window system.
    hero.addMouseListener(&pointerWatch, true);

    addControls();

    tulo::setHelp(keyZone, "Key", "Which notes ring. Click to pick a key; ALL NOTES lets everything ring.");
    tulo::setHelp(autoZone, "Auto", "Finds the key by listening (major or minor).");
    tulo::setHelp(drumsZone, "Drums", "Off: drums don't ring the nimbet. On: they do (for a drum track).");
    tulo::setHelp(chordsZone, "Chords",
                  "Follows chords played on MIDI. In Logic, put VARELIN on an instrument track.");
    tulo::setHelp(playZone, "Play",
                  "Plays your sound from MIDI (drop one in, or REC). With none in, plays a frozen nimbet.");
    tulo::setHelp(allOnZone, "All on", "Lets all the key's notes bloom again, as the scale has them.");
    for (auto* zone : { &autoZone, &drumsZone, &chordsZone, &playZone, &allOnZone })
    {
        // The zones and keyZone let clicks through, so a press on the KEY panel reaches this
        // component's mouseDown, which tests the chip rectangles itself.
        zone->setInterceptsMouseClicks(false, false);
        zone->setVisible(true);
        keyZone.addChildComponent(*zone);
    }
    keyZone.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(keyZone);

    viewButton.onClick = [this] { toggleView(); };
    tulo::setHelp(viewButton, "Pedal", "Shows VARELIN as its pedal: six knobs, three switches. Same sound.");
    addAndMakeVisible(viewButton);

    footer.onSize = [this](juce::Component& button) {
        if (onSizeMenu)
            onSizeMenu(button);
    };
    footer.strip.infoGlyph = false;
    footer.strip.repaint();
    addAndMakeVisible(footer);

    // Setting the size runs resized, and so the first layout; applyView then settles which view is
    // shown and its width.
    setSize(sceneWidth, viewHeight);
    applyView();
    // Set just before the first frame, so that frame steps the models by about nothing rather than
    // by the time since some unset start.
    lastTick = clock();
    tick();
    // The tick above has already found out whether the window is seen. applySeen leaves a stopped
    // timer alone, so the first rate is chosen here.
    startTimer(windowHidden ? unseenFrameMs : seenFrameMs);
    processor.setFramesPollFollowUp(true);
}

NimbetContent::~NimbetContent()
{
    // Frames stop first; then the processor gets back what the editor had taken over, the unseen
    // state and the polling of its follow-up.
    stopTimer();
    processor.setEditorUnseen(false);
    processor.setFramesPollFollowUp(false);
}

// Makes the controls bound to the processor's parameters. Those held by pointer are created here
// rather than in the initialiser list, and the layout and applyView rely on all of them being
// there.
void NimbetContent::addControls()
{
    auto& state = processor.parameters;
    const auto addKnob = [&](const char* id, const char* name, const char* caption, const char* help) {
        auto knob = std::make_unique<NimbetUI::BigKnob>(state, id, name, caption);
        const juce::String upper(name);
        // The help title is the printed name with just its first letter kept large: GLITTER
        // becomes Glitter.
        tulo::setHelp(*knob, upper.substring(0, 1) + upper.substring(1).toLowerCase(), help);
        addAndMakeVisible(*knob);
        knobs.push_back(std::move(knob));
    };
    // The order of these calls fixes each knob's index, which other code uses directly: 2 is
    // BLOOM, 4 is MIX, 5 is DUCK and 6 is TONE. A knob inserted in between would shift the tail
    // caption, the mix lock and the divider onto the wrong ones.
    addKnob("glitter", "GLITTER", "sparkle and glints", "Sparkle: from a smooth glow to bright, high glints.");
    addKnob("swirl", "SWIRL", "drift and movement", "Movement: from a gentle shimmer to a wide, swirling cloud.");
    addKnob("bloom", "BLOOM", "size and tail",
            "How big it grows, and how long it rings on after you stop (2 to 18 s).");
    addKnob("massive", "MASSIVE", "wide and deep",
            "Makes the nimbet and moons wider, deeper and heavier. Your own sound stays as it is.");
    addKnob("mix", "MIX", "dry to all nimbet",
            "Your sound on its own, through to all nimbet. On an aux track, set it to 100% and lock it.");
    addKnob("duck", "DUCK", "dips while you play", "The nimbet backs off while you play, and swells up in the gaps.");
    addKnob("tone", "TONE", "dark to bright", "The nimbet's sound, darker or brighter. Double-click for neutral.");
    knobs[6]->bipolar = true;
    knobs[2]->large = true;
    knobs[2]->onCaptionClick = [this] { showTailMenu(); };

    lockButton = std::make_unique<NimbetUI::LockButton>(state, "mixLock");
    tulo::setHelp(*lockButton, "Mix Lock", "Keeps MIX where it is while you try presets.");
    addAndMakeVisible(*lockButton);

    undoButton.onClick = [this] { undoLastChange(); };
    tulo::setHelp(undoButton, "Undo", "Takes back your last change. Click again to go further back.");
    addAndMakeVisible(undoButton);

    randomButton.onClick = [this] { randomiseSound(); };
    tulo::setHelp(randomButton, "Randomise", "Rolls a new sound. Your KEY, FREEZE, GHOST and OUTPUT stay as they are.");
    addAndMakeVisible(randomButton);

    bypassButton = std::make_unique<NimbetUI::BypassButton>(state);
    tulo::setHelp(*bypassButton, "Bypass", "Your sound passes through untouched.");
    addAndMakeVisible(*bypassButton);

    outputKnob = std::make_unique<NimbetUI::OutputKnob>(state, "output");
    tulo::setHelp(*outputKnob, "Output", "VARELIN's level out. Double-click for 0 dB.");
    addAndMakeVisible(*outputKnob);

    freezeSwitch = std::make_unique<NimbetUI::BigSwitch>(state, "freeze", "FREEZE", NimbetUI::makeSnowflake());
    tulo::setHelp(*freezeSwitch, "Freeze", "Holds the nimbet's sound as an endless pad. Click again to let go.");
    addAndMakeVisible(*freezeSwitch);

    // Selected once before and once after onSelect is set, so the processor's moon (held to the list) and
    // the panel's help are in step from the start.
    moonsPanel = std::make_unique<NimbetUI::MoonsPanel>(state);
    moonsPanel->select(processor.selectedMoon);
    moonsPanel->onSelect = [this](int moon) { moonSelected(moon); };
    moonsPanel->select(processor.selectedMoon);
    addAndMakeVisible(*moonsPanel);
}

// Brings everything in line with the chosen view: visibility, pills, footer line, size and layout.
// The constructor calls it once, and tick calls it again when the processor's choice and the shown
// view differ.
void NimbetContent::applyView()
{
    // The pedal edition stays in the pedal view whatever the processor's setting says, and its
    // view button is hidden below.
    pedalShown = pedalEdition || processor.isPedalView();
    viewButton.showingPedal = pedalShown;
    viewButton.repaint();

    for (juce::Component* c : { (juce::Component*) &header, (juce::Component*) &hero, (juce::Component*) lockButton.get(),
                                (juce::Component*) freezeSwitch.get(), (juce::Component*) moonsPanel.get(), &keyZone, (juce::Component*) &undoButton,
                                (juce::Component*) &randomButton, (juce::Component*) bypassButton.get(),
                                (juce::Component*) outputKnob.get() })
        c->setVisible(! pedalShown);
    for (auto& knob : knobs)
        knob->setVisible(! pedalShown);
    pedalView.setVisible(pedalShown);
    pedalPill.setVisible(pedalShown);
    viewButton.setVisible(! pedalEdition);
    // A moon left hovered in a hidden scene would stay softened in the engine.
    if (pedalShown)
        hero.clearHover();

    // The pill of the view not shown is paused, and both are while the window is unseen. applySeen
    // sets the same pair when the window's visibility changes, so the two places have to agree.
    header.pill.setPaused(pedalShown || windowHidden);
    pedalPill.setPaused(! pedalShown || windowHidden);

    footer.strip.lineColour = pedalShown ? juce::Colours::transparentBlack : palette.edge;
    footer.strip.repaint();

    // An open key picker is sized to cover the whole content, so it is closed rather than left
    // lying over the other view.
    keyPicker.reset();

    const int width = pedalShown ? pedalWidth : sceneWidth;
    // setBounds runs resized when the size changes. If the width is already right, the children
    // still need the new view's layout, so resized is called directly.
    if (getWidth() == width)
        resized();
    else
        setBounds(getX(), getY(), width, viewHeight);

    if (onViewSize)
        onViewSize(width, viewHeight);

    // A step of zero seconds lets the pedal view pick up the current values before its first paint
    // without moving anything in time.
    if (pedalShown)
        pedalView.tick(0.0f);

    repaint();
}

// Lays out whichever view applyView last chose, then stretches an open about panel or key picker
// over the whole content.
void NimbetContent::resized()
{
    pedalPill.style = 1;
    header.style = 0;

    if (pedalShown)
        layOutPedal();
    else
        layOutScene();

    if (aboutPanel != nullptr)
        aboutPanel->setBounds(getLocalBounds());
    if (keyPicker != nullptr)
        keyPicker->setBounds(getLocalBounds());
}

// Places the pedal view's children at fixed heights; the width alone is taken from the component.
void NimbetContent::layOutPedal()
{
    const int W = getWidth();
    // The view starts 44 pixels above the content, so its top strip is cut off by the content's
    // edge.
    pedalView.setBounds(0, -44, W, NimbetUI::PedalView::viewHeight);
    pedalPill.setBounds(W / 2 - 200, 734, 400, 34);
    // The 132 pixels are the 16 margin on the left, the 8 gap, the 92 wide view button and the 16
    // margin on the right. Without that button, in the pedal edition, the footer gives up just the
    // two margins.
    footer.setBounds(16, 776, pedalEdition ? W - 32 : W - 132, 40);
    viewButton.setBounds(footer.getRight() + 8, footer.getY() + (footer.getHeight() - 24) / 2, 92, 24);
}

namespace
{
// Cuts a strip of `width` (or what is left) from the right of `band` and centres a `w` x `h` rectangle on it.
juce::Rectangle<int> slotFromRight(juce::Rectangle<int>& band, int width, int w, int h)
{
    // The band shrinks by the strip taken, so later calls go on to its left. The result keeps its
    // full w x h even if the strip is narrower: a 78 wide button on a 50 wide strip sticks out 14
    // pixels on both sides.
    const auto strip = band.removeFromRight(std::min(width, band.getWidth()));
    return { strip.getX() + (strip.getWidth() - w) / 2, strip.getY() + (strip.getHeight() - h) / 2, w, h };
}
} // namespace

// Fits the buttons around the header's own parts. It reads the pill's and the info button's
// bounds, so the header has to be laid out first, as layOutScene does.
void NimbetContent::layOutHeaderRow()
{
    const auto pill = header.pill.getBounds();
    const auto info = header.info.getBounds();
    // The pill's bounds are relative to the header, so the header's position is added. Starting
    // 104 left of the pill leaves a gap of 12 beside the 92 wide button.
    randomButton.setBounds(header.getX() + pill.getX() - 104, header.getY() + pill.getY() + pill.getHeight() / 2 - 13,
                           92, 26);

    // The free band runs from 24 past the pill to 16 before the info button. When those cross,
    // left is pulled back to right, so the band is empty and not negative.
    const int left = header.getX() + std::min(pill.getRight() + 24, info.getX() - 16);
    const int right = header.getX() + info.getX() - 16;
    juce::Rectangle<int> band(left, header.getY(), std::max(right - left, 0), header.getHeight());
    // Filled from the right: output, undo, then bypass, with gaps of 14. When room runs short, the
    // later ones lose their place in the band first.
    outputKnob->setBounds(slotFromRight(band, 168, 168, 36));
    band.removeFromRight(std::min(14, band.getWidth()));
    undoButton.setBounds(slotFromRight(band, 78, 78, 26));
    band.removeFromRight(std::min(14, band.getWidth()));
    bypassButton->setBounds(slotFromRight(band, 108, 108, 26));
}

// Shares the knob row out by weight and hangs the mix lock and the divider on the result. It reads
// knobPanel, which layOutScene sets just before the call.
void NimbetContent::layOutKnobs()
{
    const juce::Rectangle<int> knobRow(knobPanel.getX() + 6, knobPanel.getY() + 12,
                                       std::max(knobPanel.getWidth() - 12, 0), std::max(knobPanel.getHeight() - 24, 0));
    float weightSum = 0.0f;
    for (auto& knob : knobs)
        weightSum += weightOf(*knob);
    // Six knobs of weight 1 and the large one of 1.4 make 7.4 shares: a row 740 wide gives slots
    // of 100, and 140 for BLOOM.
    const float unit = (float) knobRow.getWidth() / weightSum;
    int x = knobRow.getX();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Each slot is rounded on its own, so the last knob can end a few pixels short of the
        // row's end or past it.
        const int slot = juce::roundToInt(weightOf(*knobs[i]) * unit);
        knobs[i]->setBounds(x, knobRow.getY() + (knobRow.getHeight() - NimbetUI::BigKnob::height) / 2, slot,
                            NimbetUI::BigKnob::height);
        x += slot;
    }

    const auto mix = knobs[4]->getBounds();
    // Tied to the MIX knob's centre rather than to the panel, so the lock moves along when the
    // knobs are spread differently.
    lockButton->setBounds(mix.getX() + mix.getWidth() / 2 + 26, mix.getY() + 2, 20, 20);
    // The slots touch, so this is the border between MIX and DUCK. paintPanelBack draws the line
    // there.
    dividerX = (mix.getRight() + knobs[5]->getX()) / 2;
}

// Stacks header, scene, control row and footer from the top. y is the next free line and rest the
// height left; each band takes the smaller of its wish and rest, so a short window gives flat
// bands and not negative heights. In full they need 58 + 8 + 540 + 8 + 160 + 8 + 28 = 810 pixels.
void NimbetContent::layOutScene()
{
    const int W = getWidth();
    const int H = std::max(getHeight(), 0);
    const int innerWidth = std::max(W - 32, 0);

    header.setBounds(16, 0, innerWidth, std::min(H, 58));
    int rest = H - header.getHeight();
    int y = header.getBottom();
    layOutHeaderRow();

    const auto gap = [&] {
        const int g = std::min(rest, 8);
        y += g;
        rest -= g;
    };

    gap();
    const int sceneHeight = std::min(rest, 540);
    hero.setBounds(16, y, innerWidth, sceneHeight);
    y += sceneHeight;
    rest -= sceneHeight;

    gap();
    const int rowHeight = std::min(rest, 160);
    juce::Rectangle<int> row(16, y, innerWidth, rowHeight);
    y += rowHeight;
    rest -= rowHeight;

    // Cuts from the right: moons, freeze, KEY panel, with gaps of 8. The knob panel keeps what is
    // left, which is the row less 710 pixels.
    const auto fromRight = [&row](int width) { return row.removeFromRight(std::min(width, row.getWidth())); };
    moonsPanel->setBounds(fromRight(330));
    fromRight(8);
    freezeSwitch->setBounds(fromRight(130));
    fromRight(8);
    headerArea = fromRight(226);
    fromRight(8);
    knobPanel = row;
    // The zone covers exactly the KEY panel, so positions inside it are the panel's less kx and
    // ky.
    keyZone.setBounds(headerArea);
    layOutKnobs();

    const int kx = headerArea.getX(), ky = headerArea.getY(), kw = headerArea.getWidth();
    // The chips are in this component's coordinates, because paintKeyPanel draws them and
    // mouseDown tests them there. They follow from headerArea alone, which is why the paint key
    // can leave them out.
    autoChip = { kx + kw - 68, ky + 9, 52, 20 };
    drumsChip = { kx + kw - 136, ky + 9, 62, 20 };
    titleArea = { kx + 20, ky + 55, kw - 40, 26 };
    chordsChip = { kx + 20, ky + 120, 70, 20 };
    playChip = { kx + 96, ky + 120, 50, 20 };
    allOnChip = { titleArea.getRight() - 58, titleArea.getBottom() + 2, 58, 18 };

    // The zones are children of keyZone, so these are relative to it. Each matches its chip grown
    // by 3: the AUTO chip at kw - 68 and 9 gives kw - 71 and 6. A moved chip needs its zone moved
    // too.
    autoZone.setBounds(kw - 71, 6, 58, 26);
    drumsZone.setBounds(kw - 139, 6, 68, 26);
    chordsZone.setBounds(17, 117, 76, 26);
    // Wider than its chip, so the help also shows over the MIDI light beside it; a click there
    // still does nothing.
    playZone.setBounds(std::min(kw - 12, 96), 117, std::max(kw - 108, 0), 26);
    allOnZone.setBounds(allOnChip.getX() - kx - 3, allOnChip.getY() - ky - 3, 64, 24);

    gap();
    footer.setBounds(16, y, std::max(W - 132, 0), std::min(rest, 28));
    viewButton.setBounds(footer.getRight() + 8, footer.getY() + (footer.getHeight() - 24) / 2, 92, 24);
}

void NimbetContent::paint(juce::Graphics& g)
{
    // Told before any drawing, and paired with paintEnded in paintOverChildren, so the valve's
    // span covers the children's painting as well.
    frameValve.paintBegan();

    g.fillAll(NimbetUI::colours::window);
    if (pedalShown)
        return;

    // The kept panels reach a little past their edges, so a glow or a long title past an edge is kept too.
    constexpr int margin = 6;
    // The panel and the divider are the values this picture depends on, so it is drawn afresh
    // after a layout and otherwise reused.
    NimbetUI::look::PaintKey knobRowKey;
    knobRowKey << knobPanel << dividerX;
    knobPanelCache.draw(g, knobPanel.expanded(margin), knobRowKey,
                        [this](juce::Graphics& kept) { paintPanelBack(kept, knobPanel); });

    NimbetUI::look::PaintKey keyKey;
    // These are the fields paintKeyPanel reads, kept current by refreshKeyHeader. One left out
    // would leave an old picture standing after it changes.
    keyKey << headerArea << title << subtitle << keyAuto << drumsIn << chords << play << midiRecent << picksActive;
    keyPanelCache.draw(g, headerArea.expanded(margin), keyKey, [this](juce::Graphics& kept) { paintKeyPanel(kept); });
}

void NimbetContent::paintPanelBack(juce::Graphics& g, juce::Rectangle<int> panel)
{
    const auto r = panel.toFloat();
    g.setGradientFill(juce::ColourGradient(deck9::panelTop, 0.0f, r.getY(), deck9::panelBottom, 0.0f, r.getBottom(),
                                           false));
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(deck9::edge);
    // Moved in by half a pixel, so the one pixel line falls on whole pixels instead of blurring
    // over two.
    g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
                           std::max(r.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
    // Both panels share this background; the rectangle tells which one is being drawn, and just
    // the knob panel gets the divider.
    if (panel == knobPanel)
        g.fillRect(dividerX, knobPanel.getY() + 22, 1, knobPanel.getHeight() - 44);
}

void NimbetContent::paintKeyPanel(juce::Graphics& g)
{
    paintPanelBack(g, headerArea);

    const int kx = headerArea.getX();
    deck9::drawSectionName(g, "KEY", juce::Rectangle<int>(kx + 20, autoChip.getY(), 60, 20).toFloat(),
                           juce::Justification::centredLeft);

    deck9::drawButton(g, autoChip.toFloat(), "AUTO", keyAuto, false, true, true);
    deck9::drawButton(g, drumsChip.toFloat(), "DRUMS", drumsIn, false, true, true);
    deck9::drawButton(g, chordsChip.toFloat(), "CHORDS", chords, false, true, true);
    deck9::drawButton(g, playChip.toFloat(), "PLAY", play, false, true, true);

    // A recent note lights the dot only while CHORDS or PLAY is on, since otherwise MIDI has no
    // use here.
    const bool lit = midiRecent && (chords || play);
    const juce::Rectangle<float> dot((float) playChip.getRight() + 11.0f - 2.5f,
                                     (float) playChip.getY() + playChip.getHeight() / 2.0f - 2.5f, 5.0f, 5.0f);
    g.setColour(lit ? deck9::accent : deck9::track.brighter(0.3f));
    g.fillEllipse(dot);
    g.setColour(deck9::caption);
    g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
    g.drawText(lit ? "MIDI in" : "MIDI",
               juce::Rectangle<float>(dot.getRight() + 6.0f, (float) playChip.getY(),
                                      (float) headerArea.getRight() - dot.getRight() - 20.0f,
                                      (float) playChip.getHeight()),
               juce::Justification::centredLeft, true);

    // Kept in a variable because the picks dot below measures the title in this same font.
    const auto titleFont = tulo::fonts::brand(17.0f).withExtraKerningFactor(0.12f);
    g.setColour(NimbetUI::colours::text);
    g.setFont(titleFont);
    g.drawText(title, titleArea, juce::Justification::centredLeft, false);

    g.setColour(deck9::caption);
    g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
    g.drawText(subtitle, juce::Rectangle<int>(titleArea.getX(), titleArea.getBottom() + 4, titleArea.getWidth(), 14),
               juce::Justification::centredLeft, true);

    if (picksActive)
    {
        const float w = titleFont.getStringWidthFloat(title);
        // The dot sits 9 past the title's end, but at most 3 before the area's right edge, so a
        // long title cannot push it out.
        const float cx = std::min((float) titleArea.getX() + w + 9.0f, (float) titleArea.getRight() - 3.0f);
        const float cy = (float) (titleArea.getY() + titleArea.getHeight() / 2 - 1);
        g.setColour(deck9::accent.withAlpha((juce::uint8) 0x40));
        g.fillEllipse(cx - 5.5f, cy - 5.5f, 11.0f, 11.0f);
        g.setColour(deck9::accent);
        g.fillEllipse(cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
        // Drawn under the same flag that mouseDown tests, so the button can be clicked exactly
        // when it shows.
        deck9::drawButton(g, allOnChip.toFloat(), "ALL ON", false, false, false, true);
    }
}

// Runs after the children are painted, which makes it the place to close what paint opened with
// paintBegan.
void NimbetContent::paintOverChildren(juce::Graphics&)
{
    frameValve.paintEnded();
}

// Flips the state the chip shows, not the parameter's current one, so a click does what the user
// sees even if the value moved since the last frame. An unknown id changes nothing.
void NimbetContent::toggle(const char* parameterId, bool shownState)
{
    if (auto* parameter = processor.parameters.getParameter(parameterId))
        tulo::setAsGesture(*parameter, shownState ? 0.0f : 1.0f);
}

void NimbetContent::mouseDown(const juce::MouseEvent& e)
{
    if (pedalShown)
        return;

    // The first match wins, and the order matters in one place: ALL ON grown by 3 overlaps the
    // title's enlarged area by a few rows, so it is tested first or those clicks would open the
    // key picker. Without active picks it is skipped and the title gets them.
    const auto p = e.getPosition();
    if (inside(grown(autoChip, 3), p))
        toggle("keyAuto", keyAuto);
    else if (inside(grown(chordsChip, 3), p))
        toggle("chords", chords);
    else if (inside(grown(playChip, 3), p))
        toggle("play", play);
    else if (inside(grown(drumsChip, 3), p))
        toggle("drumsIn", drumsIn);
    else if (picksActive && inside(grown(allOnChip, 3), p))
        processor.setNotePicks(-1, 0);
    else if (inside({ titleArea.getX() - 4, titleArea.getY() - 8, titleArea.getWidth() + 8, titleArea.getHeight() + 16 }, p))
        showKeyPicker();
}

void NimbetContent::timerCallback()
{
    // The processor's own follow-up timer rests while the frames look for it, skipped ones too.
    processor.pollFollowUp();

    // Lives to the end of the callback, so the tick below runs inside it.
    const tulo::FrameValve::Frame frame(frameValve);
    // A skipped frame asks whether the window shows again only while it was unseen: each question is a
    // round trip to the window system.
    if (! frame.skipped() || (windowHidden && ! windowUnseen()))
        tick();
}

// One frame: find out whether the window is seen, measure the step, settle the view, move its
// models, then refresh the texts. The constructor also calls it once by hand.
void NimbetContent::tick()
{
    const double now = clock();

    // In a window nobody can see, the models keep stepping but nothing is drawn: no repaint, so no paint
    // and no glow layer work. Without a window repaints are no-ops anyway, and pictures painted off screen
    // need the whole frame.
    const bool wasHidden = windowHidden;
    // Read before the step is measured, because the longest step allowed depends on it.
    windowHidden = windowUnseen();
    const bool drawn = ! windowHidden;
    if (windowHidden != wasHidden)
        applySeen();

    // A step is held to 0.1 s, so a stall (or the return of a window unseen for long) does not jump the
    // models; unseen, the frames come a third as often and each may step three times as far.
    const double hold = windowHidden ? 0.1 * unseenFrameMs / seenFrameMs : 0.1;
    // A gap of 0.25 s in a seen window counts as 0.1, and a clock that went backwards counts as 0,
    // so the models are not stepped back.
    const float dt = (float) juce::jlimit(0.0, hold, (now - lastTick) / 1000.0);
    lastTick = now;

    // The view is held by the processor, so a change made there is noticed here by comparing. The
    // pedal edition has one view and needs this just when that is not yet shown.
    if (pedalEdition ? ! pedalShown : processor.isPedalView() != pedalShown)
        applyView();

    if (pedalShown)
    {
        // The pedal view repaints what changed since its last frame; a hidden one catches up when shown.
        if (drawn)
            pedalFrame(dt);
    }
    else
    {
        // The lock is held for the copy alone. The scene then works on its own picture, so whoever
        // else wants the lock does not wait for a frame.
        Nimbet::EnginePicture copy;
        {
            const juce::SpinLock::ScopedLockType lock(processor.pictureLock);
            copy = processor.picture;
        }
        hero.takePicture(copy, dt);
        sceneFrame(dt, drawn);
    }

    // Run in both views and in an unseen window too, so the scene's texts and button are already
    // right when it comes back.
    refreshTailCaption();
    refreshUndoButton();
    refreshKeyHeader();
}

// Called from tick when the seen state changes. It tells the processor, changes the frame rate and
// pauses or wakes the parts that run by themselves.
void NimbetContent::applySeen()
{
    processor.setEditorUnseen(windowHidden);
    // The constructor's first tick can get here before the timer runs; starting it is then left to
    // the constructor, so this does nothing.
    if (isTimerRunning())
        startTimer(windowHidden ? unseenFrameMs : seenFrameMs);
    footer.strip.setPaused(windowHidden);
    header.pill.setPaused(pedalShown || windowHidden);
    pedalPill.setPaused(! pedalShown || windowHidden);
    if (onSeenChange)
        onSeenChange(! windowHidden);
}

bool NimbetContent::windowUnseen()
{
    // The cover's answer is kept between its questions, so a covered window asks the window system nothing
    // on most frames; the hidden test is a round trip every time.
    return coverWatch.isCovered(*this) || tulo::windowvisibility::isInHiddenWindow(*this);
}

void NimbetContent::pedalFrame(float dt)
{
    pedalView.tick(dt);
}

// Steps the scene by one frame: calm a stalled picture, find the pointer, advance the hero, feed
// the scene from it, finish. When not drawn, the models still move.
void NimbetContent::sceneFrame(float dt, bool drawn)
{
    // The picture calms down once blocks stop coming or after a while in bypass; the meters only when the
    // processor itself is late, so a bypassed signal still shows on them.
    const auto secondsSinceBlock = [this] { return (clock() - processor.lastBlockTime.load()) / 1000.0; };
    // Times in milliseconds become seconds, and the longer of the two waits counts: 5 s in bypass
    // with blocks still coming gives 5.
    const double stalled = std::max((double) hero.bypassTime, secondsSinceBlock());
    NimbetUI::stallFade::apply(hero.picture, stalled);
    // The meters wait for the blocks themselves to be late, but then use the same factor as the
    // picture, so after a long bypass they drop by the full amount at once.
    if (secondsSinceBlock() > NimbetUI::stallFade::graceSeconds)
    {
        const float f = NimbetUI::stallFade::factor(stalled);
        hero.outputPeak *= f;
        hero.inputPeak *= f;
    }

    // The pointer over the scene itself (not one of its children), once for the hovered moon, the scene and
    // the bottom row's hover: where the scene's mouse events last put it, which is where it still is (asking
    // the window system would cost a round trip every frame); in a window nobody sees it is not read at all.
    hero.pointer.reset();
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto screen = pointerWatch.screenPosition();
    // The cheap tests come first. A pointer over a child of the scene fails the last one, so no
    // moon counts as hovered through it.
    if (drawn && screen.has_value() && mouse.getComponentUnderMouse() == &hero)
    {
        // The stored position is tested again against the scene as it lies now, since the scene
        // may have moved or been resized after that event.
        if (hero.reallyContains(hero.getLocalPoint(nullptr, *screen), false))
            hero.pointer = hero.getLocalPoint(nullptr, screen->roundToInt()).toFloat();
    }

    // The pointer has to be settled before this, and the values handed to the scene below are read
    // after it, so they belong to the same frame.
    hero.advance(dt);

    NimbetUI::SceneViewValues view;
    view.scopeRing = hero.scopeRing;
    view.scopeRingOld = hero.scopeRingOld;
    view.scopeRingOlder = hero.scopeRingOlder;
    view.massiveAmount = hero.massiveAmount;
    view.scopeLevel = hero.scopeLevel;
    view.freezeOn = hero.freezeOn;
    view.mouse = hero.pointer;
    hero.scene.update(NimbetUI::makeSceneInput(hero.picture, processor.parameters, view), dt);

    hero.finishFrame(dt, drawn);
}

// Shows the tail choice under BLOOM: 0 is short, 2 is endless and the rest read as normal. The
// knob is repainted only when the text differs, as this runs on every tick.
void NimbetContent::refreshTailCaption()
{
    const int t = choiceOf(processor.cache.tail);
    const juce::String text = t == 0 ? "tail: short" : t == 2 ? "tail: endless" : "tail: normal";
    auto& bloom = *knobs[2];
    if (bloom.caption != text)
    {
        bloom.caption = text;
        bloom.repaint();
    }
}

// The undo state is polled each tick, and the button is touched just when it changed.
void NimbetContent::refreshUndoButton()
{
    const bool can = processor.canUndo();
    if (undoButton.isEnabled() != can)
        undoButton.setEnabled(can);
}

// Works out the whole panel in local values, then compares them with what is shown. The subtitle
// is settled by layers, the later overriding the earlier: the key, the picks, CHORDS, then PLAY.
void NimbetContent::refreshKeyHeader()
{
    // The KEY panel: title, subtitle and chips, from the switches and the key in force.
    const bool autoOn = switchOn(processor.cache.keyAuto);
    int pictureRoot = 0, pictureScale = 0, restNote = -1;
    bool keyFound = false, frozenPlay = false, hasSample = false;
    {
        // Copies a few plain values and lets go, so the text work below happens outside the lock.
        const juce::SpinLock::ScopedLockType lock(processor.pictureLock);
        pictureRoot = processor.picture.keyRoot;
        pictureScale = processor.picture.keyScale;
        keyFound = processor.picture.keyFound;
        frozenPlay = processor.picture.freezeVoicesOn;
        restNote = processor.picture.baseNote;
        hasSample = processor.picture.hasSample;
    }

    // A mask of -1 means no picks. Otherwise bit i is set when pick i is on.
    int root = 0, scale = 0, mask = -1;
    const bool chordsOn = switchOn(processor.cache.chords);
    if (autoOn)
    {
        // With AUTO on, the key comes from the engine's picture, not from the KEY parameters, and
        // the picks are not looked at.
        root = pictureRoot;
        scale = pictureScale;
    }
    else
    {
        const int rawScale = choiceOf(processor.cache.keyScale);
        scale = juce::jlimit(0, 8, rawScale);
        // Scale 0 lets every note ring, so a root left over from an earlier key is ignored there
        // and the title does not name it.
        root = rawScale > 0 ? juce::jlimit(0, 11, choiceOf(processor.cache.keyRoot)) : 0;
        // The picks carry the scale they were made for, plus one: those for scale 3 are stored
        // with 4 and stop counting when the scale changes. A stored 0 matches none.
        if (processor.cache.picksFor != nullptr && choiceOf(processor.cache.picksFor) == scale + 1)
        {
            mask = 0;
            for (int i = 0; i < 12; ++i)
                if (switchOn(processor.cache.picks[(size_t) i]))
                    mask |= 1 << i;
            // No pick switched on counts as having no picks, so the panel does not claim a key
            // with zero notes.
            if (mask == 0)
                mask = -1;
        }
        // CHORDS sets the picks aside, so the dot and ALL ON go away while it is on.
        if (chordsOn)
            mask = -1;
    }

    auto newTitle = Params::keyTitle(root, scale);
    juce::String newSubtitle;
    if (autoOn)
        newSubtitle = keyFound ? "found from what's playing" : "listening for the key...";
    else
        newSubtitle = scale == 0 ? "every note rings: click to choose a key" : "notes outside it are left out";

    if (mask > 0)
    {
        // Picks 0, 4 and 7 give 1 + 16 + 128 = 145, which has three bits set, so the line reads
        // "your picks: 3 notes".
        const int n = juce::countNumberOfBits((juce::uint32) mask);
        newSubtitle = "your picks: " + juce::String(n) + (n == 1 ? " note" : " notes");
    }

    if (chordsOn)
    {
        // With nothing held the mask is 0, and the title stays with the key worked out above.
        const int midiMask = processor.midiMask.load();
        if (midiMask != 0)
        {
            newTitle = Params::chordTitle(midiMask, processor.lowestHeldPitch.load()).toUpperCase();
            newSubtitle = "the chord you're playing rings";
        }
        else
        {
            newSubtitle = "play a chord on MIDI (the KEY rings till then)";
        }
    }

    const bool playOn = switchOn(processor.cache.play);
    // PLAY replaces the subtitle alone, so a chord's name stays in the title. A loaded sample is
    // named before a frozen nimbet when both are there.
    if (playOn)
    {
        if (hasSample)
            newSubtitle = "your keys play your sound (SAMPLE)";
        else if (frozenPlay)
            newSubtitle = "play the frozen nimbet from MIDI: it's " + restNoteName(restNote) + " at rest";
        else
            newSubtitle = "FREEZE, then play what's inside from MIDI";
    }

    const bool drumsOn = switchOn(processor.cache.drumsIn);
    // The MIDI light stays on for half a second after the last note; with the clock in
    // milliseconds that is 500.
    const bool recent = clock() - processor.lastNoteTime.load() < 500.0;
    const bool picks = mask > 0;

    // Without this test the panel would be repainted on every tick, and its kept picture would
    // save little.
    if (newTitle != title || newSubtitle != subtitle || autoOn != keyAuto || drumsOn != drumsIn
        || chordsOn != chords || recent != midiRecent || playOn != play || picks != picksActive)
    {
        title = newTitle;
        subtitle = newSubtitle;
        keyAuto = autoOn;
        drumsIn = drumsOn;
        chords = chordsOn;
        midiRecent = recent;
        play = playOn;
        picksActive = picks;
        allOnZone.setVisible(picksActive);
        // Just the panel's own area is marked for drawing, cut to the component in case the layout
        // reaches past it.
        repaint(headerArea.getIntersection(getLocalBounds()));
    }
}
