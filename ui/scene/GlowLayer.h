// A software light buffer of the scene: soft dots add up in floats and the changed spans become an ARGB image.
#pragma once

#include "SceneColour.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace NimbetUI
{
namespace glowDot
{
struct Dot;
}

class GlowLayer
{
public:
    enum Clip
    {
        none = 0,
        disc = 1
    };

    // A pixel box; minimums of 2^30 and maximums of -1 mean nothing was touched.
    struct Box
    {
        int minX, minY, maxX, maxY;
        bool isEmpty() const { return minX > maxX || minY > maxY; }
    };

    static constexpr int untouchedMin = 1073741824;
    static constexpr int untouchedMax = -1;
    static constexpr int polarBins = 512;

    // Sizes the buffers for `area` (scene units relative to the nimbet centre) at `scale` pixels per unit;
    // does nothing when size, area and clip are unchanged, so the light accumulated so far stays.
    void setUp(juce::Rectangle<float> area, float scale, Clip clip);

    // A dot whose alpha is not above this adds nothing (nor is it noted as touched).
    static constexpr float faintestAlpha = 0.0005f;

    // Adds a soft dot of `radius` scene units at (x, y), brightest at its centre, cut by the clip mask.
    void stamp(float x, float y, float radius, SceneRGB colour, float alpha);

    // One soft dot as stamp takes it.
    struct Stamp
    {
        float x, y, radius;
        SceneRGB colour;
        float alpha;
    };
    // The dots a caller gathers before handing them over (stampRun takes any number, this many at a time).
    static constexpr int runCapacity = 32;
    // Adds stamps[0..count) as that many stamp calls in this order would, bit for bit. A caller that makes dots
    // for several layers in turn (a ray's spark, trail and body dots) hands each layer its dots together, so the
    // layer's light stays in the caches for them instead of being evicted by the other layers' dots in between.
    void stampRun(const Stamp* stamps, int count);

    // Adds stamps[0..count) as stampRun does, bit for bit, made for runs of small dots (a glint's, the particles'
    // trails): each dot's checks and box are worked out in place and its rows noted eight at a time.
    void stampSmallRun(const Stamp* stamps, int count);

    // Adds `first` then `second`, as two stamp calls would, bit for bit: a particle's pair of dots on one centre
    // goes over the rows once.
    void stampPair(const Stamp& first, const Stamp& second);

    // Fills the per-pixel polar tables once per set-up.
    void ensurePolar();

    // Converts what changed since the last conversion (and what changed before it) into `image`, then
    // decays the buffer by `persistence`.
    void toImage();

    // The light a decayed channel is cleared below, so a persistent layer's light ends and its work with it.
    // However often a pixel is cleared, the light it misses adds up to less than half a level (before the
    // dither), so no byte moves by more than one.
    float faintLight() const;

    juce::Rectangle<float> area;
    float scale = 1.0f;
    Clip clip = none;
    float persistence = 0.0f;
    // Whether a persistent layer clears its faint light and converts only the spans still lit (false: its
    // light decays for ever and its whole image is converted every time, as before).
    bool trimFaint = true;
    int width = 0, height = 0;
    std::vector<float> rgb;
    std::vector<float> mask;
    juce::Image image;
    std::vector<float> cacheA, cacheB, cacheC;
    float cacheKey = -1.0f;
    // The largest of cacheA: how much one unit of a light weighted by it can change a pixel.
    float cachePeak = 0.0f;
    std::vector<float> polarRadius;
    std::vector<unsigned short> polarBin;
    Box dirty { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
    Box lastDirty { 0, 0, -1, -1 };
    std::vector<int> rowMin, rowMax;
    std::vector<int> lastRowMin, lastRowMax;
    // Per row, the columns where the disc's mask is exactly one (every column without the disc).
    std::vector<int> fullMin, fullMax;
    // One dot's squared column and row distances, with room for a group of eight past the last of either.
    std::vector<float> columnD2, rowD2;

    // A still light written whole (the halo's field while its inputs hold) need not be written, converted
    // and cleared again every frame: its copy `base` is put back where a conversion cleared the buffer, so
    // the buffer holds it between frames and only the spans stamped since need converting. While `baseHeld`
    // the writer adds nothing and this frame's dots add onto the base as they would onto a fresh write.
    // `baseWanted`: this frame's whole write is such a base (without persistence), kept at its conversion.
    std::vector<float> base;
    std::array<float, 4> baseKey {}, lastKey {};
    bool baseHeld = false, baseWanted = false, lastKeyValid = false;
    // While the base is held: per row, the columns whose image the last conversion may have written from other
    // light than the base's (its stamps), which the next one rewrites.
    std::vector<int> heldMin, heldMax;
    // Per row, the columns still lit after a persistent layer's last conversion: the next one starts there.
    std::vector<int> carryMin, carryMax;
    // The light cleared at this conversion (zero: none).
    float faint = 0.0f;

    // The side of the square cells whose image changes the conversion notes.
    static constexpr int changeCell = 8;
    // Counts every conversion and every new picture, for as long as the layer lives (never reset), so a
    // reader can tell which changes it has seen.
    juce::uint32 conversions = 0, pictures = 0;
    // Per cell of changeCell x changeCell image pixels (changeColumns a row): the count of the last
    // conversion that wrote a different value to any of its pixels (0: none since the picture was made), and
    // one spare cell at the end.
    std::vector<juce::uint32> cellChange;
    int changeColumns = 0;

    // Whether the buffer holds the base written under `key`, so the writer can leave it; when it holds another
    // one the buffer is cleared for a fresh write, and that write is kept as the base once its key is the
    // same as the last frame's (a light that changes every frame is not worth the copies). Keys count as the
    // same while no entry differs by more than its `tolerance`: a writer whose light moves by less than the
    // picture can show keeps its base until the drift adds up to that.
    bool holdsBase(const std::array<float, 4>& key, const std::array<float, 4>& tolerance = {}, bool clear = true);
    // For a whole write that is not still: the buffer is cleared of any base held and none is kept.
    void dropBase(bool clear = true);
    // With `clear` false, a base given up is left in the buffer for a writer that overwrites every value (as
    // one that adds onto a cleared buffer would leave it); `leftBase` says whether it was.
    bool leftBase = false;

    // A run of columns in a row (first > last: none).
    struct Span
    {
        int first, last;
    };

private:
    // The stamp's checks, its box in pixels and its light; notes the box as touched. False: nothing to add.
    bool prepare(const Stamp& s, glowDot::Dot& dot);
    // Up to eight stamps (count of them) prepared together, as prepare() takes them one after another, into
    // dots[0..): returns how many are kept. Only for a processor with AVX2.
    int prepareEight(const Stamp* stamps, int count, glowDot::Dot* dots);
    // Both dots of a pair on one centre as prepare takes them, bit for bit, with the centre's checks and position
    // worked out once and the touched rows noted once, for the larger box (which holds the smaller one's).
    void prepareCentred(const Stamp& first, const Stamp& second, glowDot::Dot& a, glowDot::Dot& b, bool& hasA, bool& hasB);
    // Notes rows loY..hiY as touched from column loX to hiX, as prepare notes a dot's box.
    void noteRows(int loX, int loY, int hiX, int hiY);
    // Adds a prepared dot one pixel (or four) at a time.
    void stampPlain(const glowDot::Dot& dot);
    void fillMask();
    void findFullSpans();
    void convertPixel(int x, int y, juce::uint32* pixel);
    // The columns of row y between first and last that still hold light after the conversion, into
    // carryMin/carryMax (first > last when none does).
    void findCarried(int y, int first, int last);
    // Converts pixels first..last of row y into out[0..], four, eight or sixteen at a time where the processor can,
    // noting the cells where a pixel's value changed. With `refill` (the light of pixel `first` on) the light
    // left behind is refill's in place of the decayed light: a kept base goes back while the row is at hand;
    // then the columns whose light may have differed from refill's are returned (all of them on the paths that
    // do not compare; first > last: none). Without refill: none.
    Span convertSpan(int y, int first, int last, juce::uint32* out, const float* refill = nullptr);
    // Notes a change in row y's cells holding columns first..last.
    void noteChange(int y, int first, int last);
};
} // namespace NimbetUI
