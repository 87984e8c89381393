// The family window settings file: the zoom of each kind of editor, shared by every family editor.
#include "Settings.h"

#include "SettingsFiles.h"

#include <cmath>
#include <limits>

namespace tulo::settings
{
namespace detail
{
juce::PropertiesFile& windowFile()
{
    // Read once and kept for the process: a write stores every key held here.
    static juce::PropertiesFile properties = [] {
        const auto options = tulo::detail::settingsOptions("Window");
        return juce::PropertiesFile(tulo::detail::settingsFile(options), options);
    }();
    return properties;
}
} // namespace detail

namespace
{
juce::PropertiesFile& file()
{
    return detail::windowFile();
}

juce::String keyFor(const juce::String& id)
{
    return "zoom." + id;
}

bool approximatelyEqual(double a, double b)
{
    const auto difference = std::abs(a - b);
    return a == b || difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}
} // namespace

double zoomFor(const juce::String& id, double fallback)
{
    auto& properties = file();
    const auto key = keyFor(id);
    if (! properties.containsKey(key))
        return fallback;
    const auto zoom = properties.getDoubleValue(key, fallback);
    return std::isfinite(zoom) && zoom > 0.0 ? zoom : fallback;
}

void saveZoom(const juce::String& id, double zoom)
{
    if (approximatelyEqual(zoomFor(id, -1.0), zoom))
        return;
    auto& properties = file();
    properties.setValue(keyFor(id), zoom);
    tulo::detail::saveNow(properties);
}
} // namespace tulo::settings
