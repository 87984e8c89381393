// Fills an edge table with one colour as the software renderer does, its runs of pixels blended many at a time.
#include "SolidFill.h"

#include "ScenePaths.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_SOLID_AVX2 1
#endif

namespace NimbetUI::solidFill
{
namespace
{
#if NIMBET_SOLID_AVX2
// Source-over of one colour on eight pixels at a time as 16-bit channels: each channel of the pixel under it
// times 256 less the colour's alpha, shifted down, plus the colour's channel, held to 255. Every product is
// at most 255 * 256, so the lanes hold the renderer's 32-bit sums exactly.
__attribute__((target("avx2"))) void blendRunAvx2(juce::uint32* dest, juce::uint32 colour, int count)
{
    const auto channels = (long long) ((juce::uint64) (colour & 0xffu) | ((juce::uint64) ((colour >> 8) & 0xffu) << 16)
                                       | ((juce::uint64) ((colour >> 16) & 0xffu) << 32)
                                       | ((juce::uint64) (colour >> 24) << 48));
    const __m256i source = _mm256_set1_epi64x(channels);
    const __m256i keep = _mm256_set1_epi16((short) (256 - (int) (colour >> 24)));
    const __m256i top = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        auto* const at = reinterpret_cast<__m256i*>(dest + i);
        const __m256i under = _mm256_loadu_si256(at);
        const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(under, zero), keep), 8);
        const __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(under, zero), keep), 8);
        _mm256_storeu_si256(at, _mm256_packus_epi16(_mm256_min_epi16(_mm256_add_epi16(low, source), top),
                                                    _mm256_min_epi16(_mm256_add_epi16(high, source), top)));
    }
    if (i < count)
        blendRunPlain(dest + i, colour, count - i);
}
#endif

// The renderer's SolidColour filler for ARGB pixels, blending; its runs of eight pixels or more go to blendRun.
struct SolidRows
{
    const juce::Image::BitmapData& dest;
    juce::PixelARGB colour;
    juce::PixelARGB* line = nullptr;

    void setEdgeTableYPos(int y) { line = reinterpret_cast<juce::PixelARGB*>(dest.getLinePointer(y)); }

    void handleEdgeTablePixel(int x, int level) const { line[x].blend(colour, (juce::uint32) level); }

    void handleEdgeTablePixelFull(int x) const { line[x].blend(colour); }

    void handleEdgeTableLine(int x, int width, int level) const
    {
        auto p = colour;
        p.multiplyAlpha(level);
        run(x, width, p);
    }

    void handleEdgeTableLineFull(int x, int width) const { run(x, width, colour); }

    void run(int x, int width, juce::PixelARGB p) const
    {
        auto* const at = line + x;
        if (p.getAlpha() >= 0xff)
        {
            for (int i = 0; i < width; ++i)
                at[i].set(p);
            return;
        }
        if (width >= 8)
            blendRun(reinterpret_cast<juce::uint32*>(at), p.getNativeARGB(), width);
        else
            for (int i = 0; i < width; ++i)
                at[i].blend(p);
    }
};
} // namespace

void blendRunPlain(juce::uint32* dest, juce::uint32 colour, int count)
{
    juce::PixelARGB source;
    std::memcpy(&source, &colour, sizeof colour);
    auto* const pixels = reinterpret_cast<juce::PixelARGB*>(dest);
    for (int i = 0; i < count; ++i)
        pixels[i].blend(source);
}

void blendRun(juce::uint32* dest, juce::uint32 colour, int count)
{
#if NIMBET_SOLID_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
        return blendRunAvx2(dest, colour, count);
#endif
    blendRunPlain(dest, colour, count);
}

bool fill(SoftwareRendererState& state, const juce::EdgeTable& table, juce::PixelARGB colour)
{
#if NIMBET_SOLID_AVX2
    if (scenePaths::vector() != scenePaths::Vector::avx2 || ! state.image.isValid()
        || state.image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    if (destData.pixelStride != 4)
        return false;
    SolidRows rows { destData, colour };
    table.iterate(rows);
    return true;
#else
    juce::ignoreUnused(state, table, colour);
    return false;
#endif
}

bool fillPath(juce::Graphics& g, const juce::Path& path)
{
    if (scenePaths::vector() != scenePaths::Vector::avx2)
        return false;
    auto* const current = softwareRendererState(g);
    if (current == nullptr)
        return false;
    auto& state = *current;
    if (! state.fillType.isColour() || ! state.image.isValid() || state.image.getFormat() != juce::Image::ARGB)
        return false;
    // Graphics::fillPath, then the renderer's: nothing for an empty clip or path, or where the path's bounds
    // miss the clip's.
    if (g.getInternalContext().isClipEmpty() || path.isEmpty() || state.clip == nullptr)
        return true;
    const auto trans = state.transform.getTransformWith({});
    const auto clipRect = state.clip->getClipBounds();
    if (! path.getBoundsTransformed(trans).getSmallestIntegerContainer().intersects(clipRect))
        return true;
    using State = SoftwareRendererState;
    const State::BaseRegionType::Ptr shape = state.clip->applyClipTo(new State::EdgeTableRegionType(clipRect, path, trans));
    if (shape == nullptr)
        return true;
    const auto colour = state.fillType.colour.getPixelARGB();
    const auto* const table = dynamic_cast<const State::EdgeTableRegionType*>(shape.get());
    if (table == nullptr || ! fill(state, table->edgeTable, colour))
        shape->fillAllWithColour(state, colour, false);
    return true;
}
} // namespace NimbetUI::solidFill
