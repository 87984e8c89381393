// The sample strip's waveform: the user's sound with the marker, its spread, the voices' playheads
// and the recording's progress; pressing and dragging moves the marker.
#include "SampleWave.h"

#include "Deck9.h"
#include "Fonts.h"
#include "ParameterGesture.h"
#include "SampleStrip.h"

#include <cmath>

namespace NimbetUI
{
namespace
{
// Paints the sound in two layers and turns mouse presses into gestures on the "position"
// parameter. The slow layer, with frame, spread band and peaks, is kept in base and has a
// pre-rendered image of the peaks beneath it; playheads and marker are drawn over it on each
// paint. State comes from the owning strip, and a drag writes the parameter and then has the strip
// update, which brings the new marker back here. Painting, hit testing and the outline share the
// same margins, 4.5 px at each side and 5.5 px above and below, so they have to change together.
constexpr float left = 4.5f; // the waveform area's left edge, inside the frame
constexpr float top = 5.5f;

juce::Rectangle<float> frameOf(float w, float h)
{
    return { 0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f) };
}

juce::String recordingText(float seconds)
{
    return "Recording...  " + SampleStrip::secondsText(seconds) + " s";
}
} // namespace

juce::Path SampleWave::peakOutline(const std::vector<float>& peaks, float width, float height)
{
    juce::Path path;
    const size_t n = peaks.size();
    if (n == 0)
        return path;

    // In a component 48 px high the waveform is 37 high, so half is 18.5 and mid is 24, the
    // component's own centre.
    const float half = height / 2.0f;
    const float mid = top + half;
    // A single point has no spacing to spread over; it sits at the left edge.
    const float step = n > 1 ? width / (float) (n - 1) : 0.0f;
    const auto x = [&](size_t i) { return left + (float) i * step; };
    const auto a = [&](size_t i) { return std::max(peaks[i] * half, 0.6f); };

    path.startNewSubPath(x(0), mid - a(0));
    for (size_t i = 1; i < n; ++i)
        path.lineTo(x(i), mid - a(i));
    // Counts down from n - 1 to 0; testing before the decrement keeps the unsigned index from
    // wrapping inside the loop.
    for (size_t i = n; i-- > 0;)
        path.lineTo(x(i), mid + a(i));
    path.closeSubPath();
    return path;
}

SampleWave::SampleWave(SampleStrip& owner) : strip(owner) {}

std::optional<float> SampleWave::positionAt(float x, int width)
{
    const float span = (float) std::max(width - 9, 0);
    if (span <= 0.0f)
        return std::nullopt;
    // For a width of 309 the span is 300, so x = 154.5 gives (154.5 - 4.5) / 300 = 0.5. Presses in
    // the side margins land on 0 or 1.
    return juce::jlimit(0.0f, 1.0f, (x - left) / span);
}

void SampleWave::paint(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    const auto fillFrame = [w, h](juce::Graphics& kept) {
        kept.setColour(juce::Colour(0xeb090b0e));
        kept.fillRoundedRectangle(frameOf(w, h), 4.0f);
    };
    look::PaintKey key;
    key << getWidth() << getHeight() << strip.isLoaded() << strip.recording;

    if (strip.isLoaded())
    {
        const float width = std::max(0.0f, w - 9.0f);
        const float marker = left + strip.position * width;
        const float seconds = strip.view.seconds;
        // width / seconds is pixels per second, so the bracket is a time to either side of the
        // marker. With swirl 0.5 it is 0.3 x 0.25 + 0.004 = 0.079 s, which is 7.9 px for a 3 s
        // sound over 300 px. The added 0.004 keeps a narrow band at swirl 0.
        const float spread =
            seconds > 0.0f ? (0.3f * strip.swirl * strip.swirl + 0.004f) * width / seconds : 0.0f;
        // Marker and spread belong to the key because the band and the highlighted peaks are part
        // of the kept layer. Playheads stay out of it, so their movement does not redraw the
        // peaks.
        key << strip.view.generation << marker << spread;
        base.draw(g, getLocalBounds(), key, [&](juce::Graphics& kept) {
            fillFrame(kept);
            paintLoadedBase(kept, w, h, marker, spread);
        });
        paintLoadedTop(g, w, h, marker);
        // Over a loaded sound the progress bar is drawn outside the kept layer, so the advancing
        // time does not invalidate it.
        if (strip.recording)
            paintProgress(g, w, h);
        return;
    }

    // Empty, the only change is the recording's time.
    if (strip.recording)
        key << recordingText(strip.recordedSeconds) << strip.recordedSeconds;
    base.draw(g, getLocalBounds(), key, [&](juce::Graphics& kept) {
        fillFrame(kept);
        paintEmpty(kept, w, h);
        if (strip.recording)
            paintProgress(kept, w, h);
    });
}

void SampleWave::paintEmpty(juce::Graphics& g, float w, float h)
{
    const auto frame = frameOf(w, h);
    juce::Path outline;
    outline.addRoundedRectangle(frame, 4.0f);
    juce::Path dashed;
    const float dashes[] = { 3.0f, 3.0f };
    // createDashedStroke turns the dashes into a shape of their own, which is why the result is
    // filled and not stroked.
    juce::PathStrokeType(1.0f).createDashedStroke(dashed, outline, dashes, 2);
    g.setColour(look::deck9::edge.brighter(0.5f));
    g.fillPath(dashed);

    g.setFont(tulo::fonts::sans(10.0f, tulo::fonts::regular));
    if (strip.recording)
    {
        g.setColour(SampleStrip::recordRed);
        g.drawText(recordingText(strip.recordedSeconds) + " of 10", frame, juce::Justification::centred, false);
    }
    else
    {
        g.setColour(look::deck9::caption);
        g.drawText("Drop a sound on the window, or press REC", frame, juce::Justification::centred, false);
    }
}

void SampleWave::paintLoadedBase(juce::Graphics& g, float w, float h, float marker, float spread)
{
    namespace deck9 = look::deck9;
    g.setColour(deck9::edge);
    g.drawRoundedRectangle(frameOf(w, h), 4.0f, 1.0f);

    const float width = std::max(0.0f, w - 9.0f);
    const float height = std::max(0.0f, h - 11.0f);

    const juce::Rectangle<float> waveArea(left, top, width, height);
    g.setColour(deck9::accent.withAlpha((juce::uint8) 0x1a));
    // The intersection cuts the band at the waveform's edges when the marker is near the start or
    // end.
    g.fillRect(juce::Rectangle<float>(marker - spread, top, 2.0f * spread, height).getIntersection(waveArea));

    // Rendered at the context's own pixel scale (0.9 at the default zoom, 1.8 at that zoom on a dense
    // display), so the image maps one to one onto device pixels and is never resampled soft.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Marker and spread are rounded to device pixels, so a move too small to see reuses the image:
    // at scale 1, markers at 100.2 and 100.4 share one key.
    const auto key = juce::String(strip.view.generation) + " " + juce::String(juce::roundToInt(marker * scale)) + " "
                     + juce::String(juce::roundToInt(spread * scale)) + " " + juce::String(getWidth()) + "x"
                     + juce::String(getHeight()) + "@" + juce::String(scale);
    if (key != cacheKey || ! cache.isValid())
    {
        cacheKey = key;
        renderCache(scale, marker, spread);
    }
    // Images are drawn with the current opacity, and the band's faint colour was set last; without
    // this the peaks would come out nearly transparent.
    g.setOpacity(1.0f);
    // The image size was rounded to whole pixels, so the factors come from its real size: 309 px
    // at scale 0.9 makes an image 278 wide, stretched back by 309 / 278.
    g.drawImageTransformed(cache, juce::AffineTransform::scale(w / (float) cache.getWidth(),
                                                               h / (float) cache.getHeight()));
}

void SampleWave::paintLoadedTop(juce::Graphics& g, float w, float h, float marker)
{
    namespace deck9 = look::deck9;
    const float width = std::max(0.0f, w - 9.0f);
    const float height = std::max(0.0f, h - 11.0f);

    for (int i = 0; i < 8; ++i)
    {
        const float p = strip.playheads[i];
        // Written as a negated comparison so that NaN is skipped along with the -1 of an idle
        // voice.
        if (! (p >= 0.0f))
            continue;
        const float v = strip.voiceLevels[i];
        // Level 0 gives an alpha of 0.25, 0.5 gives 0.55, and 1 or more gives 0.85; a negative
        // level is drawn at the minimum.
        const float alpha = v < 0.0f ? 0.25f : std::min(v, 1.0f) * 0.6f + 0.25f;
        g.setColour(juce::Colours::white.withAlpha(alpha));
        g.fillRect(left + std::min(p, 1.0f) * width - 0.5f, 7.5f, 1.0f, std::max(0.0f, height - 4.0f));
    }

    g.setColour(deck9::accent);
    g.fillRect(marker - 0.75f, 2.5f, 1.5f, std::max(0.0f, h - 5.0f));
    juce::Path triangle;
    triangle.addTriangle(marker - 4.5f, 1.5f, marker + 4.5f, 1.5f, marker, 7.5f);
    g.fillPath(triangle);

    if (strip.recording)
    {
        g.setColour(SampleStrip::recordRed);
        g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
        g.drawText(recordingText(strip.recordedSeconds),
                   juce::Rectangle<float>(6.5f, 3.5f, std::max(0.0f, w - 13.0f), std::max(0.0f, h - 7.0f)),
                   juce::Justification::topRight, false);
    }
}

void SampleWave::paintProgress(juce::Graphics& g, float w, float h)
{
    // The bar is full at 10 s, so 2.5 s fills a quarter of it; longer times stay at full width.
    const float k = juce::jlimit(0.0f, 1.0f, strip.recordedSeconds / 10.0f);
    g.setColour(SampleStrip::recordRed.withAlpha((juce::uint8) 0xb2));
    g.fillRect(3.5f, h - 3.5f, std::max(0.0f, w - 7.0f) * k, 1.5f);
}

void SampleWave::renderCache(float scale, float marker, float spread)
{
    const int w = getWidth();
    const int h = getHeight();
    // At least one pixel each way keeps the image valid for a component without size. It starts
    // out transparent, so the band painted beneath shows through.
    cache = juce::Image(juce::Image::ARGB, std::max(1, juce::roundToInt((float) w * scale)),
                        std::max(1, juce::roundToInt((float) h * scale)), true);

    juce::Graphics g(cache);
    g.addTransform(juce::AffineTransform::scale(scale));

    const float width = std::max(0.0f, (float) w - 9.0f);
    const float height = std::max(0.0f, (float) h - 11.0f);
    const auto path = peakOutline(strip.view.peaks, width, height);

    g.setColour(juce::Colour(0xff3b414b));
    g.fillPath(path);

    // The peaks are filled again in a lighter colour, clipped to the spread plus 1 px each side:
    // marker 100 and spread 7.9 give columns 91 to 109. The clip stays in force on this context,
    // so the fill of the whole outline has to come first.
    const int x0 = juce::roundToInt(marker - spread - 1.0f);
    const int x1 = juce::roundToInt(marker + spread + 1.0f);
    const int y0 = juce::roundToInt(4.5f);
    const int y1 = juce::roundToInt(height + 6.5f);
    g.reduceClipRegion(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    g.setColour(look::deck9::accent.interpolatedWith(juce::Colours::white, 0.45f).withAlpha((juce::uint8) 0xbf));
    g.fillPath(path);
}

void SampleWave::dragTo(float x)
{
    auto* parameter = strip.processor.parameters.getParameter("position");
    const auto value = positionAt(x, getWidth());
    if (parameter != nullptr && value.has_value())
        parameter->setValueNotifyingHost(parameter->convertTo0to1(*value));
    // Reads the written value back into the strip, so the marker follows the mouse without waiting
    // for the owner's next update.
    strip.update(nullptr);
}

void SampleWave::mouseDown(const juce::MouseEvent& e)
{
    auto* parameter = strip.processor.parameters.getParameter("position");
    if (! strip.isLoaded() || parameter == nullptr)
        return;
    // The gesture opens before the first value is written, so the host sees the press and the drag
    // as one change. The flag records that mouseUp owes the closing call.
    parameter->beginChangeGesture();
    dragging = true;
    dragTo(e.position.x);
}

void SampleWave::mouseDrag(const juce::MouseEvent& e)
{
    // A press on an empty strip opened no gesture, so its drag must not write values.
    if (dragging)
        dragTo(e.position.x);
}

void SampleWave::mouseUp(const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // The test is on the flag and not on isLoaded, so the gesture is closed even if the sound is
    // cleared during the drag.
    dragging = false;
    if (auto* parameter = strip.processor.parameters.getParameter("position"))
        parameter->endChangeGesture();
}

void SampleWave::mouseDoubleClick(const juce::MouseEvent&)
{
    if (! strip.isLoaded())
        return;
    // JUCE calls this after the second click's mouseUp, so the drag gesture is already closed and
    // the default replaces the position which that click set.
    if (auto* parameter = strip.processor.parameters.getParameter("position"))
        tulo::setAsGesture(*parameter, parameter->getDefaultValue());
}
} // namespace NimbetUI
