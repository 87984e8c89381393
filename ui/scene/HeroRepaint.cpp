// The scene view's repaint of one frame: only the pixels that can have changed since the frame before.
#include "Hero.h"

#include "HeroGlow.h"
#include "HeroNoteRing.h"
#include "HeroStarField.h"

#include <cmath>
#include <cstring>

namespace NimbetUI
{
namespace
{
// The freeze overlay's square: the note ring round the nimbet and everything inside it.
const juce::Rectangle<int> ringArea = juce::Rectangle<float>(2.0f * 233.0f, 2.0f * 233.0f)
                                          .withCentre(heroGeometry::centre())
                                          .getSmallestIntegerContainer();

} // namespace

juce::Rectangle<int> Hero::keyHeaderArea() const
{
    return juce::Rectangle<int>(getWidth() - 416, 9, 400, 20).expanded(2);
}

juce::Rectangle<int> Hero::infoArea() const
{
    return juce::Rectangle<int>(98, 150, 230, 200).expanded(4);
}

juce::Rectangle<int> Hero::meterArea() const
{
    const float first = std::max(0.0f, (float) getWidth() - 20.0f) - 212.0f;
    return juce::Rectangle<float>::leftTopRightBottom(first - 30.0f, 138.0f, first + 96.0f + 30.0f, 374.0f)
        .getSmallestIntegerContainer()
        .expanded(2);
}

juce::Rectangle<int> Hero::rowArea() const
{
    return juce::Rectangle<float>(344.0f, rowTop(), 580.0f, 32.0f).getSmallestIntegerContainer().expanded(2);
}

namespace
{
// A key made from `from` by `make`, made anew only when `from` is not what it was last made from.
template <typename Inputs, typename Make>
const look::PaintKey& keyFor(std::optional<Inputs>& madeFrom, look::PaintKey& made, Inputs&& from, Make&& make)
{
    if (! madeFrom.has_value() || ! (*madeFrom == from))
    {
        made = make(from);
        madeFrom = std::move(from);
    }
    return made;
}
} // namespace

const look::PaintKey& Hero::keyHeaderKey() const
{
    return keyFor(headerKeyMade.from, headerKeyMade.key, headerInputs(), [this](const HeaderInputs& from) {
        look::PaintKey key;
        key << keyHeaderTitle(from);
        return key;
    });
}

const look::PaintKey& Hero::infoPanelKey() const
{
    return keyFor(infoKeyMade.from, infoKeyMade.key, infoInputs(), [this](const InfoInputs& from) {
        const auto texts = infoTexts(from);
        look::PaintKey key;
        key << texts.caption << texts.name << texts.bank << texts.hearing << texts.tail;
        return key;
    });
}

void Hero::meterChanges(std::vector<juce::Rectangle<int>>& area)
{
    const auto now = meterValues();
    if (! metersShown.has_value())
    {
        area.push_back(meterArea());
        metersShown = now;
        return;
    }
    const auto& before = *metersShown;
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Each part as drawMeters places it, with two pixels round it for the edges' shading.
    const auto add = [&area](juce::Rectangle<float> r) { area.push_back(r.getSmallestIntegerContainer().expanded(2)); };
    const float w2 = std::max(0.0f, (float) getWidth() - 20.0f);
    for (size_t k = 0; k < 3; ++k)
    {
        const float x = w2 - 212.0f + 48.0f * (float) k;
        if (! same(before[k], now[k]))
        {
            // A bar whose top moved changes only between the two tops (with their rounded corners, 3 high) and
            // at its foot, whose float end may round the other way; one that came or went, over all its height.
            const bool was = before[k] > 0.002f, is = now[k] > 0.002f;
            const float topBefore = 140.0f + (1.0f - before[k]) * 210.0f, topNow = 140.0f + (1.0f - now[k]) * 210.0f;
            if (was && is && std::isfinite(topBefore) && std::isfinite(topNow))
            {
                add(juce::Rectangle<float>::leftTopRightBottom(x - 4.0f, std::min(topBefore, topNow), x + 4.0f,
                                                               std::max(topBefore, topNow) + 3.0f));
                add({ x - 4.0f, 347.0f, 8.0f, 3.0f });
            }
            else if (was || is)
                add(juce::Rectangle<float>::leftTopRightBottom(x - 4.0f, 138.0f, x + 4.0f, 352.0f));
        }
        // The peak hold's line, where it was and where it is.
        if (k < 2 && ! same(before[k + 3], now[k + 3]))
            for (const float hold : { before[k + 3], now[k + 3] })
                if (hold > 0.01f && std::isfinite(hold))
                    add({ x - 2.5f, 140.0f + (1.0f - hold) * 210.0f, 5.0f, 1.2f });
    }
    metersShown = now;
}

const look::PaintKey& Hero::rowStateKey() const
{
    return keyFor(rowKeyMade.from, rowKeyMade.key, rowInputs(), [this](const RowInputs& from) {
        rowMade = rowState(from);
        look::PaintKey key;
        key << rowMade.hovered << from.top;
        for (size_t i = 0; i < rowMade.on.size(); ++i)
            key << rowMade.on[i] << rowMade.states[i];
        return key;
    });
}

const Hero::RowState& Hero::currentRowState() const
{
    rowStateKey();
    return rowMade;
}

bool Hero::prepareFrame()
{
    if (! (paintScale > 0.0f) || paintBounds != getLocalBounds())
        return false;
    setUpLayers(paintScale);
    fillLayers();
    convertLayers();
    preparedFrame = frameCount;
    preparedScale = paintScale;
    return true;
}

const std::vector<juce::Rectangle<int>>& Hero::changedArea(bool starsRedrawn, const juce::RectangleList<int>& oldStars)
{
    auto& area = changedParts;
    area.clear();

    for (int moon = 0; moon < 4; ++moon)
    {
        const auto m = placement(moon);
        const float r = 2.6f * m.size;
        const auto now = m.alpha >= 0.005f && r > 0.0f && std::isfinite(r) && m.position.isFinite()
                             ? juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(m.position).getSmallestIntegerContainer().expanded(2)
                             : juce::Rectangle<int>();
        area.push_back(now);
        area.push_back(moonAreas[(size_t) moon]);
        moonAreas[(size_t) moon] = now;
    }

    const auto starsFrom = area.size();
    if (starsRedrawn)
    {
        area.insert(area.end(), oldStars.begin(), oldStars.end());
        area.insert(area.end(), litStarArea.begin(), litStarArea.end());
    }

    const auto starsTo = area.size();

    const auto keep = [&area](look::PaintKey& kept, const look::PaintKey& now, juce::Rectangle<int> where) {
        if (now != kept)
        {
            area.push_back(where);
        }
        kept = now;
    };

    // The note ring and the nimbet's own drawings (its stills are fixed). Each note is drawn within its own
    // box from the ring's shared state and its own light, so a note that sounds louder repaints alone; the
    // floor glow repaints its box when its colour does; the freeze overlay, while it shows or just went, the
    // whole ring.
    look::PaintKey notes;
    notes << shownRoot << shownScale << pickMask << chordsOn << ringGlow << picture.chordOn << picture.chordMask;
    const bool allNotes = notes != ringNotesKey;
    ringNotesKey = notes;
    const auto sounding = noteRing::activity(picture);
    for (int pc = 0; pc < 12; ++pc)
    {
        const std::array<float, 3> light { sounding[(size_t) pc], noteGlow[pc], noteFlash[pc] };
        if (allNotes || std::memcmp(light.data(), noteLights[(size_t) pc].data(), sizeof(light)) != 0)
            area.push_back(noteRing::noteBox(pc));
        noteLights[(size_t) pc] = light;
    }
    look::PaintKey floor;
    floor << floorGlowColour();
    keep(floorKey, floor, heroGeometry::floorGlowArea());
    look::PaintKey ring;
    ring << freezeOn;
    if (freezeOn)
        ring << freezeAge << scene.time;
    keep(ringKey, ring, ringArea);
    keep(headerKey, keyHeaderKey(), keyHeaderArea());
    keep(infoKey, infoPanelKey(), infoArea());
    // The meters repaint only where their bars and peak holds moved.
    meterChanges(area);
    keep(rowKey, rowStateKey(), rowArea());

    // The grains panel's knobs keep their faces and ask for nothing themselves.
    if (grains.isVisible())
        area.push_back(grains.getBounds());

    // The glow layers need not compare what the areas above repaint anyway; the stars' boxes are left out,
    // as they come only every other frame and a cell left uncompared is reported when next compared.
    auto& covered = uncomparedParts;
    covered.assign(area.begin(), area.begin() + (std::ptrdiff_t) starsFrom);
    covered.insert(covered.end(), area.begin() + (std::ptrdiff_t) starsTo, area.end());
    const GlowLayer* layers[] = { &scene.haloLayer,  &scene.bodyLayer,      &scene.trailLayer,   &scene.sparkLayer,
                                  &scene.frontLayer, &scene.moonFrontLayer, &scene.moonBackLayer };
    for (size_t i = 0; i < layerChanges.size(); ++i)
        layerChanges[i].track(*layers[i], area, covered);

    return area;
}
} // namespace NimbetUI
