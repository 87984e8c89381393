// The star image resampled once to the device's own pixels, so any clip draws the same star pixels.
#pragma once

#include "SoftwareBlit.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI
{
// The software renderer's nearest-pixel draw of a scaled image steps through the image afresh along each run
// of its clip, so where a clip is cut into pieces a pixel can read the image column beside the one a whole
// repaint reads. Here the image is resampled once, for the whole rows of a fixed area as a whole repaint
// takes them, into an image of device pixels; that is then copied one to one, and every clip shows the same
// pixels a whole repaint of the area shows.
class DeviceStars
{
public:
    // A run of device pixels the renderer fills along one row, and its blend level (256: the whole pixel).
    struct Run
    {
        int x, width;
        juce::uint32 level;
        bool operator==(const Run& other) const { return x == other.x && width == other.width && level == other.level; }
    };

    // The star image was drawn anew: the next draw resamples it again.
    void forget() { made = false; }

    // Draws `image`, whose lit (not clear) pixels `lit` lists each once as y * width + x, through
    // `toView` as g.drawImageTransformed at the low resampling quality would over whole rows of `area` (in
    // the context's user space; the clip the stars are drawn within), and nothing outside `area`. Where the
    // star boxes are clipped (scenePaths::clipStars) the lit device pixels are copied tile by tile,
    // otherwise the whole resampled image is drawn through the context. Returns false, having drawn nothing,
    // where the context is not the software renderer or the transform does not scale the image (a plain
    // copy, a rotation, skew or mirroring), so the caller draws otherwise.
    bool draw(juce::Graphics& g, const juce::Image& image, const std::vector<int>& lit,
              const juce::AffineTransform& toView, juce::Rectangle<int> area);

    // The device pixels the resampled image covers, and the image itself (tests).
    juce::Rectangle<int> placement() const { return placed; }
    const juce::Image& pixels()
    {
        show();
        return onDevice;
    }

private:
    // Which device pixels read which image pixels, at what level, for a whole paint of the area.
    void layOut(const juce::Image& image, const juce::AffineTransform& t, juce::Rectangle<int> deviceArea);
    // The resampled image from the star image's lit pixels.
    void fill(const juce::Image& image, const std::vector<int>& lit);
    // Writes the last fill's lit pixels into onDevice (over the ones it held), for the draws that copy it
    // whole or by tiles; the lit pixels alone are drawn from their list.
    void show();

    juce::Image onDevice;                     // the resampled image: device pixels of `placed`, once shown
    bool shown = false;                       // onDevice holds the last fill's pixels
    juce::Rectangle<int> placed;              // in device pixels
    juce::AffineTransform madeWith;           // image to device pixels, where the layout now lies
    juce::Point<int> madeFrom;                // the source image's size
    bool laidOut = false, made = false;
    // A pixel the last fill lit: y * width + x, its row (no division to find it again) and its value.
    struct LitOnDevice
    {
        int index, row;
        juce::uint32 value;
    };
    std::vector<LitOnDevice> litOnDevice;     // every pixel the last fill lit, one record each
    std::vector<int> shownOnDevice;           // y * width + x of every pixel of onDevice the last show set
    std::vector<int> litRowStarts;            // the same by rows: row y's from litRowStarts[y] in litPixels
    std::vector<softwareBlit::LitPixel> litPixels;
    std::vector<std::vector<Run>> runRows;    // the runs of each device row of a whole paint of the area
    std::vector<int> patterns, rowPattern;    // a row of each distinct run list, and each row's list
    std::vector<int> columns;                 // per pattern, the image column each device column reads
    std::vector<juce::uint32> levels;         // per pattern, each device column's blend level
    std::vector<int> firstX, endX;            // per pattern and image column, the device columns reading it
    std::vector<int> rows, rowFirst, rowEnd;  // the image row each device row reads, and its inverse
    std::vector<char> tileMarks;              // per tile of onDevice, whether it holds a lit pixel
    juce::RectangleList<int> pieces;          // tiles of onDevice holding every lit pixel, not overlapping
    bool piecesMade = false;                  // pieces are joined from tileMarks only when a draw needs them
};
} // namespace NimbetUI
