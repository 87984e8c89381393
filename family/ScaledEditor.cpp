// The family's plug-in editor base: one content component laid out at a fixed base size and scaled as a whole.
#include "ScaledEditor.h"

#include "Settings.h"

namespace tulo
{
namespace detail
{
// Keeps the content at its base size and scales it with a transform, so the editor's width alone
// holds the present zoom. The constructor and setBaseSize() pass the saved zoom through fitted()
// and applyZoom(), while a menu item calls applyZoom() directly. Size changes arrive in resized(),
// which stores the zoom unless justFitted says the screen chose it.
double fitZoom(double wanted, int baseWidth, int baseHeight, juce::Rectangle<int> userArea)
{
    const double widthLimit = 0.95 * userArea.getWidth();
    const double heightLimit = std::max(0.0, (double) userArea.getHeight() - 80.0);
    const auto fits = [&](double z) { return baseWidth * z <= widthLimit && baseHeight * z <= heightLimit; };

    double z = wanted;
    // Steps above the wanted zoom change nothing. With a 1600 x 900 base on a 1280 x 800 area the
    // limits are 1216 x 720: a wanted 0.9 fails, 0.85 gives 1360 and fails, 0.75 gives 1200 x 675
    // and stays.
    for (const double step : { 1.0, 0.9, 0.85, 0.75, 0.6 })
        if (! fits(z))
            z = std::min(z, step);
    return fits(z) ? z : std::min(wanted, 0.6);
}
} // namespace detail

namespace
{
constexpr double defaultZoom = 0.9;
constexpr int sizeSteps[] = { 60, 75, 85, 100, 115, 125, 150, 175, 200 };
} // namespace

ScaledEditor::ScaledEditor(juce::AudioProcessor& owner, juce::Component& contentToScale, juce::String id,
                           double minimumZoom, double maximumZoom)
    : juce::AudioProcessorEditor(owner),
      content(&contentToScale),
      settingsId(std::move(id)),
      minZoom(minimumZoom),
      maxZoom(maximumZoom),
      keepClickable(*this)
{
    baseWidth = content->getWidth();
    baseHeight = content->getHeight();
    addAndMakeVisible(content);

    applyLimits();
    setConstrainer(&constrainer);
    setResizable(true, true);

    // The limits must be set from the base size before this first sizing.
    applyZoom(fitted(settings::zoomFor(settingsId, defaultZoom)));
    // Cleared here as well as in resized(), so that a later resize by the user is stored.
    justFitted = false;
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::applyLimits()
{
    const double aspect = baseHeight > 0 ? baseWidth / (double) baseHeight : 0.0;
    // An aspect ratio of 0 tells the constrainer to fix none, which also covers a base height of
    // 0.
    constrainer.setFixedAspectRatio(aspect > 0.0 ? aspect : 0.0);
    constrainer.setSizeLimits(juce::roundToInt(minZoom * baseWidth), juce::roundToInt(minZoom * baseHeight),
                              juce::roundToInt(maxZoom * baseWidth), juce::roundToInt(maxZoom * baseHeight));
}

void ScaledEditor::applyZoom(double zoom)
{
    const double z = juce::jlimit(minZoom, maxZoom, zoom);
    setSize(juce::roundToInt(baseWidth * z), juce::roundToInt(baseHeight * z));
}

void ScaledEditor::resized()
{
    const double scale = getWidth() / (double) baseWidth;
    content->setTransform(juce::AffineTransform::scale((float) scale));
    content->setBounds(0, 0, baseWidth, baseHeight);

    // Rounded to whole percents, so a 733 pixel wide editor on a base of 1000 stores 0.73.
    if (! justFitted)
        settings::saveZoom(settingsId, juce::roundToInt(scale * 100.0) / 100.0);
    justFitted = false;
}

double ScaledEditor::fitted(double wanted)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no display to measure, justFitted is left as it was.
    if (display == nullptr)
        return std::max(wanted, minZoom);

    const double z = detail::fitZoom(wanted, baseWidth, baseHeight, display->userArea);
    justFitted = true;
    return std::max(z, minZoom);
}

void ScaledEditor::setBaseSize(int width, int height)
{
    // Read before the base changes, because currentZoom() divides the present width by the old
    // baseWidth.
    const double zoom = settings::zoomFor(settingsId, currentZoom());
    baseWidth = width;
    baseHeight = height;
    applyLimits();

    const double z = fitted(zoom);
    // A resize inside applyZoom() clears the flag, so it is remembered for the explicit resized()
    // below.
    const bool measuredDisplay = justFitted;
    applyZoom(z);

    // The content must take its new base size even when the editor's size stayed the same. A zoom that
    // fitted() chose for the screen is not the user's choice: this layout must not store it either.
    justFitted = measuredDisplay;
    resized();
    justFitted = false;
}

juce::PopupMenu ScaledEditor::buildSizeMenu()
{
    const double present = currentZoom();
    juce::PopupMenu menu;
    for (const int step : sizeSteps)
    {
        const double c = step / 100.0;
        // The small tolerance keeps a step that equals a limit from being dropped by
        // floating-point rounding.
        if (c < minZoom - 0.000001 || c > maxZoom + 0.000001)
            continue;

        // Sizes are whole pixels, so the present zoom is rarely exactly a step; 0.853 still ticks
        // 85%.
        menu.addItem(juce::String(step) + "%", true, std::abs(present - c) < 0.005,
                     [safe = juce::Component::SafePointer<ScaledEditor>(this), c] {
                         if (auto* editor = safe.getComponent())
                             editor->applyZoom(c);
                     });
    }
    return menu;
}

void ScaledEditor::showSizeMenu(juce::Component& target)
{
    buildSizeMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target));
}
} // namespace tulo
