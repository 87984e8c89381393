// The scene view's texts and instruments: the KEY header, the info panel, the meters, the bottom row of
// switches and the BYPASSED veil.
#include "Hero.h"

#include "HeroAlpha.h"

#include "BypassButton.h"
#include "Deck9.h"
#include "Deep.h"
#include "Echo.h"
#include "Fonts.h"
#include "Ghost.h"
#include "HeroText.h"
#include "NimbetColours.h"
#include "PluginProcessor.h"
#include "SolidFill.h"
#include "UserPresets.h"

#include <cstring>

namespace NimbetUI
{
namespace deck9 = look::deck9;

namespace
{
const juce::Colour brightAccent()
{
    return deck9::accent.interpolatedWith(juce::Colours::white, 0.45f);
}


// Takes a strip off the top of the area and shrinks the area in place, so calls in sequence lay
// lines out downwards. The height is capped at what is left: once the area is used up, further
// strips come out flat at its bottom edge instead of running past it.
juce::Rectangle<float> cut(juce::Rectangle<float>& area, float height)
{
    return area.removeFromTop(std::min(height, area.getHeight()));
}

// The path fillRoundedRectangle fills, as the context makes it.
juce::Path roundedPath(juce::Rectangle<float> area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(area, corner);
    return p;
}

// What g.fillRoundedRectangle(area, corner) draws with a colour, its pixels blended many at a time: the meters'
// bars move with every frame of sound, so no table of theirs is kept, and the veil's fades with each frame.
void fillRounded(juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Both ways of filling take this same path and the colour the caller has already set, so
    // whichever one runs covers the same shape.
    const auto path = roundedPath(area, corner);
    if (! solidFill::fillPath(g, path))
        g.fillPath(path);
}

// The outline drawRoundedRectangle fills for the bottom row's edge at `top`, stroked as the context strokes
// it for its pixel scale; made again only when either changes.
const juce::Path& rowEdgePath(float top, float pixelScale)
{
    // The kept stroke is shared by every caller in the process and overwritten when either
    // argument changes, so a returned reference holds good only until the next call with other
    // arguments. The starting scale of -1 makes the first call build it.
    static float madeTop = -1.0f, madeScale = -1.0f;
    static juce::Path stroke;
    if (top != madeTop || pixelScale != madeScale)
    {
        madeTop = top;
        madeScale = pixelScale;
        stroke.clear();
        // The rectangle is inset by half a pixel so that a line one pixel wide, centred on it,
        // covers the panel's outermost pixels: 344 to 924 across, just as the panel itself spans.
        juce::PathStrokeType(1.0f).createStrokedPath(stroke, roundedPath({ 344.5f, top + 0.5f, 579.0f, 31.0f }, 5.0f), {},
                                                     pixelScale);
    }
    return stroke;
}

// Floats compare by their bits: the same bits make the same texts.
bool sameBits(float a, float b)
{
    // Unlike ==, this finds a NaN equal to itself, so inputs holding one do not count as changed
    // for ever. It also tells 0 from -0, which costs at most a needless remake of the same text.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// Each input the title is built from has to be compared here. A field added to HeaderInputs but
// left out of this test would let a changed header pass as unchanged.
bool Hero::HeaderInputs::operator==(const HeaderInputs& o) const
{
    return listening == o.listening && chordOn == o.chordOn && chordMask == o.chordMask && lowestNote == o.lowestNote
           && root == o.root && scale == o.scale;
}

// The tail goes by its bits and the names by their contents, so a different factory preset counts
// as a change even when all the flags agree.
bool Hero::InfoInputs::operator==(const InfoInputs& o) const
{
    return factory == o.factory && frozen == o.frozen && heard == o.heard && sameBits(tail, o.tail) && user == o.user
           && factoryName == o.factoryName && factoryBank == o.factoryBank;
}

bool Hero::RowInputs::operator==(const RowInputs& o) const
{
    // The float arrays are compared element by element by their bits, while the switches, the
    // hovered cell and the row's top follow in one expression.
    for (size_t i = 0; i < kind.size(); ++i)
        if (! sameBits(kind[i], o.kind[i]) || ! sameBits(amount[i], o.amount[i]))
            return false;
    return on == o.on && hovered == o.hovered && sameBits(top, o.top);
}

// Takes a snapshot of what the header depends on, so that the title can be built from one
// consistent set of values and two snapshots can be compared.
Hero::HeaderInputs Hero::headerInputs() const
{
    HeaderInputs from;
    // Listening holds only while the automatic key is on and the picture has no key yet; as soon
    // as a key is found, the title goes by the other fields.
    from.listening = isOn(processor.cache.keyAuto) && ! picture.keyFound;
    from.chordOn = picture.chordOn;
    from.chordMask = picture.chordMask;
    from.lowestNote = processor.lowestHeldPitch.load();
    from.root = shownRoot;
    from.scale = shownScale;
    return from;
}

juce::String Hero::keyHeaderTitle() const
{
    return keyHeaderTitle(headerInputs());
}

// Works from the given snapshot and not from the live members, so the title belongs to exactly the
// inputs the caller compared.
juce::String Hero::keyHeaderTitle(const HeaderInputs& from) const
{
    return heroText::keyHeaderTitle(from.listening, from.chordOn, from.chordMask, from.lowestNote, from.root, from.scale);
}

void Hero::drawKeyHeader(juce::Graphics& g)
{
    // The box ends 16 px short of the right edge whatever the width: in a view 1000 px wide it
    // runs from 584 to 984.
    const juce::Rectangle<float> area { (float) getWidth() - 416.0f, 9.0f, 400.0f, 20.0f };

    const auto font = tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.16f);
    juce::AttributedString text;
    text.append("KEY   ", font, deck9::caption);
    text.append(keyHeaderTitle(), font, brightAccent());
    // Caption and title are one text set to the right, so a longer title pushes the word KEY
    // further left and the gap between them stays the same.
    text.setJustification(juce::Justification::centredRight);
    text.draw(g, area);
}

Hero::InfoInputs Hero::infoInputs() const
{
    InfoInputs from;
    from.user = UserPresets::loaded(processor);
    const int current = processor.presets.getCurrent();
    // The current preset's number counts from 1, so 1 reads entry 0. Anything below 1 or above the
    // count means no factory preset: the flag stays unset and infoTexts then passes null for the
    // name and bank.
    if (current >= 1 && current <= processor.presets.count())
    {
        const auto& factory = processor.presets.presets[(size_t) (current - 1)];
        from.factory = true;
        from.factoryName = factory.name;
        from.factoryBank = factory.bank;
    }
    from.frozen = freezeOn;
    // The freeze state goes in with the pitch as well as into its own field, since the heard note
    // depends on both.
    from.heard = heroText::heardNote(picture.pitch, freezeOn);
    from.tail = tailSeconds;
    return from;
}

Hero::InfoTexts Hero::infoTexts() const
{
    return infoTexts(infoInputs());
}

// Builds the five texts from the snapshot alone. The pointers to the factory name and bank point
// into the snapshot, so it must live through the calls; null stands for no factory preset.
Hero::InfoTexts Hero::infoTexts(const InfoInputs& from) const
{
    return { from.frozen ? "FROZEN" : "NOW BLOOMING",
             heroText::presetName(from.user, from.factory ? &from.factoryName : nullptr),
             heroText::presetBank(from.user, from.factory ? &from.factoryBank : nullptr), heroText::hearing(from.heard),
             heroText::tail(from.tail, from.frozen) };
}

void Hero::drawInfo(juce::Graphics& g)
{
    // The blocks below ask for 202 px in all: 20 for the caption, 40 for the name, 46 for the bank
    // and 48 for each of the two rows. The area has 200, so the last gap is cut from 16 to 14,
    // which nothing drawn depends on.
    juce::Rectangle<float> area { 98.0f, 150.0f, 230.0f, 200.0f };
    // Walks through the kept lines, one per text drawn: caption, name, bank, then a label and a
    // value for each row, seven in all. infoLines must hold at least that many, and the drawing
    // order must stay fixed so that a kept line meets the same text again on the next paint.
    auto* line = infoLines.data();
    static const auto captionFont = tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.26f);
    static const auto valueFont = tulo::fonts::mono(11.0f, false);
    static const auto nameFont = tulo::fonts::sans(26.0f, tulo::fonts::semiBold);

    const auto drawCaption = [&](const juce::String& text, juce::Colour colour, float gap) {
        g.setColour(colour);
        g.setFont(captionFont);
        (line++)->drawText(g, text, cut(area, 12.0f), juce::Justification::centredLeft, false);
        cut(area, gap);
    };
    // A row is a caption with a small gap and its value beneath, so it uses two kept lines. The
    // caption leaves its own colour and font set, which is why both are set again for the value.
    const auto drawRow = [&](const juce::String& label, const juce::String& value) {
        drawCaption(label, deck9::caption, 4.0f);
        g.setColour(colours::text);
        g.setFont(valueFont);
        (line++)->drawText(g, value, cut(area, 16.0f), juce::Justification::centredLeft, false);
        cut(area, 16.0f);
    };

    // The texts are worked out once, before anything is drawn, so all the lines show the same
    // moment.
    const auto texts = infoTexts();
    drawCaption(texts.caption, deck9::accent, 8.0f);

    g.setColour(colours::text);
    g.setFont(nameFont);
    (line++)->drawFittedText(g, texts.name, cut(area, 34.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.75f);
    cut(area, 6.0f);

    drawCaption(texts.bank, deck9::accent, 34.0f);
    drawRow("HEARING", texts.hearing);
    drawRow("TAIL", texts.tail);
}

// Returns five values in a fixed order: the bars for in, out and bloom, then the hold marks for in
// and out. A hold is never given below its bar: with a bar at 0.7 and a stored hold at 0.5, the
// mark comes out at 0.7.
std::array<float, 5> Hero::meterValues() const
{
    float bloom = 0.0f;
    // While frozen the bloom bar is full whatever the levels say. Otherwise it is the loudest of
    // at most twelve degrees, each capped at 1, and an empty scale leaves it at 0.
    if (freezeOn)
        bloom = 1.0f;
    else
        for (int d = 0; d < std::min(picture.scale.count, 12); ++d)
            bloom = std::max(bloom, std::min(picture.levels[d], 1.0f));

    const float in = heroText::meterLevel(inputPeak), out = heroText::meterLevel(outputPeak);
    return { in, out, bloom, in >= meterHold[0].value ? in : meterHold[0].value,
             out >= meterHold[1].value ? out : meterHold[1].value };
}

// Lifts the stored holds to the bars and restarts their time. It does not lower them. paint calls
// it just before drawMeters, which reads the stored values directly, so a mark is not drawn
// beneath a bar that has just risen.
void Hero::raiseHolds()
{
    const auto shown = meterValues();
    for (size_t k = 0; k < meterHold.size(); ++k)
        if (shown[k] >= meterHold[k].value)
        {
            meterHold[k].value = shown[k];
            meterHold[k].time = 0.0f;
        }
}

void Hero::drawMeters(juce::Graphics& g)
{
    const float w2 = std::max(0.0f, (float) getWidth() - 20.0f);
    static const char* const labels[] = { "IN", "OUT", "BLOOM" };
    const auto shown = meterValues();
    const float values[] = { shown[0], shown[1], shown[2] };

    for (int k = 0; k < 3; ++k)
    {
        // The meters hang from the right edge, 48 px apart. In a view 1020 px wide, w2 is 1000 and
        // their centres lie at 788, 836 and 884.
        const float x = w2 - 212.0f + 48.0f * (float) k;
        const float v = values[k];

        g.setColour(deck9::track);
        const juce::Rectangle<float> track { x - 1.5f, 140.0f, 3.0f, 210.0f };
        // The track stays where it is while the width does, so it is worth keeping; its key is its
        // rectangle, so a new width makes a new shape.
        fillKept(g, &meterTracks[(size_t) k], shapeKey(track), [&] { return roundedPath(track, 1.5f); },
                 [&] { g.fillRoundedRectangle(track, 1.5f); });

        // A nearly empty bar is skipped, and so is a level that is not a number, since the
        // comparison is then false.
        if (v > 0.002f)
        {
            // Bars grow upwards from 350. At a level of 0.25 the top is 140 + 0.75 * 210 = 297.5
            // and the height 52.5, which ends at 350 again.
            const float top = 140.0f + (1.0f - v) * 210.0f;
            g.setColour(deck9::accent.withAlpha((juce::uint8) 0x2e));
            // A faint bar 8 px wide goes down first and the solid 3 px bar on top of it, so the
            // accent appears to glow.
            fillRounded(g, { x - 4.0f, top, 8.0f, std::max(0.0f, 210.0f * v) }, 3.0f);
            g.setColour(deck9::accent);
            fillRounded(g, { x - 1.5f, top, 3.0f, 210.0f * v }, 1.5f);
        }

        // Bloom has no hold mark; only the first two meters use meterHold.
        if (k < 2)
        {
            const auto& hold = meterHold[(size_t) k];
            if (hold.value > 0.01f)
            {
                // The mark turns red once the hold passes 0.995, and because it goes by the hold
                // and not the bar, it stays red after the level has dropped.
                g.setColour(hold.value > 0.995f ? juce::Colour(0xd9ff5a5a)
                                                : brightAccent().withAlpha((juce::uint8) 0xd9));
                g.fillRect(x - 2.5f, 140.0f + (1.0f - hold.value) * 210.0f, 5.0f, 1.2f);
            }
        }

        g.setColour(deck9::label);
        static const auto labelFont = tulo::fonts::sans(8.0f, tulo::fonts::medium).withExtraKerningFactor(0.22f);
        g.setFont(labelFont);
        meterLabels[(size_t) k].drawText(g, labels[k], juce::Rectangle<float>(x - 30.0f, 360.0f, 60.0f, 12.0f),
                                         juce::Justification::centred, false);
    }
}

// Gathers what the bottom row's look depends on, with the parameters still in their normalised
// form; rowState turns them into words later.
Hero::RowInputs Hero::rowInputs() const
{
    RowInputs from;
    const auto& cache = processor.cache;
    // This order has to match the moons' parameters, the state lines in rowState and the titles in
    // drawBottomRow, for all of them are read by the same index. Freeze comes last, as index 4.
    const std::array<const tulo::SnappedBool*, 4> moonOn { cache.echoOn, cache.shimmerOn, cache.deepOn, cache.ghostOn };
    for (size_t i = 0; i < 4; ++i)
    {
        from.on[i] = isOn(moonOn[i]);
        const auto* kind = moonParameters.kind[i];
        const auto* amount = moonParameters.amount[i];
        // A parameter that is not there counts as 0, as it does again in rowState.
        from.kind[i] = kind != nullptr ? kind->getValue() : 0.0f;
        from.amount[i] = amount != nullptr ? amount->getValue() : 0.0f;
    }
    from.on[4] = freezeOn;

    from.top = rowTop();
    // Without a pointer, the point (-1, -1) stands in. It lies left of the first cell, which
    // begins at 344, so nothing is hovered.
    const auto mouse = pointer.value_or(juce::Point<float> { -1.0f, -1.0f });
    for (int i = 0; i < heroGeometry::rowCells; ++i)
    {
        const float x = 344.0f + 116.0f * (float) i;
        // The left and top edges belong to a cell and the right and bottom edges do not, so
        // neighbours never both claim a point: x = 460 is in cell 1, not in cell 0.
        if (mouse.x >= x && mouse.x < x + 116.0f && mouse.y >= from.top && mouse.y < from.top + 32.0f)
            from.hovered = i;
    }
    return from;
}

Hero::RowState Hero::rowState() const
{
    return rowState(rowInputs());
}

// Makes the row's words from the snapshot. The parameters are used only to convert the kinds from
// their normalised values, not to read their present ones, so the result fits the snapshot even if
// a control has moved since.
Hero::RowState Hero::rowState(const RowInputs& from) const
{
    // A kind's plain value, as its parameter converts its normalised one; 0 without one.
    const auto plain = [this, &from](size_t moon) {
        const auto* p = moonParameters.kind[moon];
        return p != nullptr ? p->convertFrom0to1(from.kind[moon]) : 0.0f;
    };
    const auto& amount = from.amount;

    RowState row;
    row.on = from.on;
    // Choices are rounded before they are limited to their list, so a plain value of 2.6 becomes
    // entry 3, and one past the end takes the last entry. The shimmer's value is passed on as it
    // is, without rounding.
    row.states = {
        heroText::stateLine(Nimbet::Echo::timeName(juce::jlimit(0, 7, juce::roundToInt(plain(0)))), amount[0]),
        heroText::stateLine(heroText::shimmerHeightName(plain(1)), amount[1]),
        heroText::stateLine(Nimbet::Deep::tailName(juce::jlimit(0, 4, juce::roundToInt(plain(2)))), amount[2]),
        heroText::stateLine(Nimbet::Ghost::kindName(juce::jlimit(0, 2, juce::roundToInt(plain(3)))), amount[3]),
        from.on[4] ? "frozen" : "off",
    };
    row.hovered = from.hovered;
    return row;
}

void Hero::drawBottomRow(juce::Graphics& g)
{
    const float top = rowTop();
    g.setColour(juce::Colour(0xdb0c0d10));
    const juce::Rectangle<float> panel { 344.0f, top, 580.0f, 32.0f }, edge { 344.5f, top + 0.5f, 579.0f, 31.0f };
    fillKept(g, &rowPanel, shapeKey(panel), [&] { return roundedPath(panel, 5.0f); },
             [&] { g.fillRoundedRectangle(panel, 5.0f); });
    g.setColour(deck9::edge);
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The kept outline is keyed by the pixel scale as well as the rectangle, because the stroke
    // itself is made for that scale; with the rectangle alone, a move to another display would go
    // on using the old stroke.
    fillKept(g, &rowEdge, shapeKey(edge, pixelScale), [&] { return rowEdgePath(top, pixelScale); },
             [&] { g.drawRoundedRectangle(edge, 5.0f, 1.0f); });

    const auto& row = currentRowState();
    const auto& on = row.on;
    const auto& states = row.states;
    static const char* const titles[] = { "ECHO", "SHIMMER", "DEEP", "GHOST", "FREEZE" };

    for (int i = 0; i < heroGeometry::rowCells; ++i)
    {
        const float x = 344.0f + 116.0f * (float) i;
        const bool hovered = i == row.hovered;
        if (hovered)
        {
            // The wash is inset by 3 px on each side of the cell, which leaves 110 of 116 across
            // and 26 of 32 down.
            g.setColour(juce::Colour(0x12ffffff));
            fillRounded(g, { x + 3.0f, top + 3.0f, 110.0f, 26.0f }, 4.0f);
        }

        if (on[(size_t) i])
        {
            // The halo's gradient is clear 6 px from the dot's centre at (x + 14, top + 10), and
            // the disc filled with it reaches 7.5 px, so its edge cannot show.
            g.setGradientFill(juce::ColourGradient(deck9::accent.withAlpha((juce::uint8) 0x80), x + 14.0f, top + 10.0f,
                                                   deck9::accent.withAlpha((juce::uint8) 0), x + 20.0f, top + 10.0f,
                                                   true));
            const juce::Rectangle<float> halo { x + 6.5f, top + 2.5f, 15.0f, 15.0f };
            // Each cell owns two kept shapes, the halo at the even index and the dot at the odd
            // one: cell 3 uses 6 and 7.
            fillKept(g, &rowDots[(size_t) (2 * i)], shapeKey(halo), [&] { return discPath(halo); }, [&] { g.fillEllipse(halo); });
        }
        g.setColour(on[(size_t) i] ? deck9::accent : juce::Colour(0xff3a3f48));
        const juce::Rectangle<float> dot { x + 11.5f, top + 7.5f, 5.0f, 5.0f };
        fillKept(g, &rowDots[(size_t) (2 * i + 1)], shapeKey(dot), [&] { return discPath(dot); }, [&] { g.fillEllipse(dot); });

        // Being on wins over being hovered, so the pointer brightens only the title of a switch
        // that is off.
        g.setColour(on[(size_t) i] ? brightAccent() : hovered ? juce::Colour(0xd9ffffff) : deck9::label);
        static const auto titleFont = tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.2f);
        g.setFont(titleFont);
        rowTexts[(size_t) (2 * i)].drawText(g, titles[i], juce::Rectangle<float>(x + 24.0f, top + 4.0f, 92.0f, 12.0f),
                                            juce::Justification::centredLeft, false);

        g.setColour(on[(size_t) i] ? deck9::label : deck9::caption);
        static const auto stateFont = tulo::fonts::sans(9.5f, tulo::fonts::regular);
        g.setFont(stateFont);
        // Titles take the even kept texts and states the odd ones. A state too long for its 86 px
        // is squeezed to no less than 0.8 of its width on one line, which keeps it inside its own
        // cell.
        rowTexts[(size_t) (2 * i + 1)].drawFittedText(
            g, states[(size_t) i], juce::Rectangle<int>(juce::roundToInt(x + 24.0f), juce::roundToInt(top + 16.0f), 86, 12),
            juce::Justification::centredLeft, 1, 0.8f);
    }
}

void Hero::drawVeil(juce::Graphics& g)
{
    // Written as a negated test so that a fade that is not a number leaves the view uncovered, as
    // a fade near zero does.
    if (! (bypassFade > 0.01f))
        return;
    const float w2 = std::max(0.0f, (float) getWidth() - 20.0f);
    const float h2 = std::max(0.0f, std::max(0.0f, (float) getHeight() - 38.0f) - 10.0f);

    // Veil and word follow the same fade at different strengths: halfway through, the veil is at
    // 0.3 and the word at 0.425.
    g.setColour(withSceneAlpha(colours::hero, 0.6f * bypassFade));
    fillRounded(g, { 10.0f, 38.0f, w2, h2 }, 5.0f);
    g.setColour(withSceneAlpha(BypassButton::amber, 0.85f * bypassFade));
    g.setFont(tulo::fonts::sans(10.0f, tulo::fonts::semiBold).withExtraKerningFactor(0.5f));
    // The box is centred on (634, 262), the middle of the nimbet.
    g.drawText("BYPASSED", juce::Rectangle<float>(534.0f, 255.0f, 200.0f, 14.0f), juce::Justification::centred,
               false);
}
} // namespace NimbetUI
