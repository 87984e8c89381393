// Value texts and parsers of the float parameters.
#include "ParamTexts.h"

#include <cmath>

namespace Params
{
namespace
{
// Keeps only the characters of `text` that are in `allowed` and reads the leading decimal
// number of what remains (0 when there is none).
float numberOver(const juce::String& text, const char* allowed)
{
    // Dropped characters close the gaps between digits, so "1a2" reads as 12. A minus after the
    // first digit ends the number: "3-4" gives 3.
    return (float) text.retainCharacters(allowed).getDoubleValue();
}

const char* const signedDigits = "0123456789.-";
const char* const unsignedDigits = "0123456789.";

// Rounded to nearest with halves to even, on the single-precision product.
int roundedTimes(float value, float factor)
{
    return juce::roundToInt(value * factor);
}
} // namespace

juce::String percentText(float value, int)
{
    return juce::String(roundedTimes(value, 100.0f)) + "%";
}

juce::String toneText(float value, int)
{
    // Rounding comes before the test for zero, so 0.004 reads "neutral" and a "bright 0" cannot
    // appear.
    const int amount = roundedTimes(std::abs(value), 100.0f);
    if (amount == 0)
        return "neutral";
    return juce::String(value < 0.0f ? "dark " : "bright ") + juce::String(amount);
}

juce::String levelText(float value, int)
{
    const double v = value;
    // Values too small for the one decimal become exactly 0, so -0.04 reads "0.0 dB" and not "-0.0
    // dB".
    const float shown = std::abs(v) < 0.05 ? 0.0f : value;
    return juce::String(v > 0.05 ? "+" : "") + juce::String(shown, 1) + " dB";
}

juce::String sizeText(float value, int)
{
    return "x" + juce::String(value, value < 1.0f ? 2 : 1);
}

juce::String shapeText(float value, int)
{
    // The distance from the centre is at most 0.5 within the range, so times 200 it reads as 0 to
    // 100: 0.25 gives "hard 50" and 0.75 gives "thin 50".
    const float distance = std::abs(value - 0.5f);
    if ((double) distance < 0.005)
        return "soft";
    return juce::String(value < 0.5f ? "hard " : "thin ") + juce::String(roundedTimes(distance, 200.0f));
}

juce::String speedText(float value, int)
{
    if ((double) std::abs(value) < 0.01)
        return "stopped";
    return juce::String(value < 0.0f ? "back x" : "x") + juce::String(std::abs(value), 2);
}

juce::String timeText(float value, int)
{
    if (value < 1.0f)
        return juce::String(roundedTimes(value, 1000.0f)) + " ms";
    return juce::String(value, 2) + " s";
}

float percentFromText(const juce::String& text)
{
    // The minus sign is kept so that "-5" is held to 0 instead of being read as 5%.
    return juce::jlimit(0.0f, 1.0f, numberOver(text, signedDigits) / 100.0f);
}

float toneFromText(const juce::String& text)
{
    // With a word in the text, the word alone sets the sign: "dark 30" and "dark -30" both give
    // -0.3. Only a bare number uses its own sign.
    const float amount = std::abs(numberOver(text, signedDigits)) / 100.0f;
    if (text.containsIgnoreCase("dark"))
        return -std::min(amount, 1.0f);
    if (text.containsIgnoreCase("bright"))
        return std::min(amount, 1.0f);
    return juce::jlimit(-1.0f, 1.0f, numberOver(text, signedDigits) / 100.0f);
}

float sizeFromText(const juce::String& text)
{
    return juce::jlimit(0.25f, 4.0f, numberOver(text, unsignedDigits));
}

float shapeFromText(const juce::String& text)
{
    const auto lower = text.toLowerCase();
    const float number = numberOver(lower, unsignedDigits);
    // The inverse of the 200 in `shapeText`: "hard 50" gives an amount of 0.25 and so the value
    // 0.25. Holding the number to 100 keeps the result within 0 to 1.
    const float amount = number < 0.0f ? 0.0f : std::min(number, 100.0f) / 200.0f;

    if (lower.contains("hard") || lower.contains("-"))
        return 0.5f - amount;
    if (lower.contains("thin"))
        return 0.5f + amount;
    return 0.5f;
}

float speedFromText(const juce::String& text)
{
    const auto lower = text.toLowerCase();
    if (lower.contains("stop"))
        return 0.0f;

    const float number = numberOver(lower, unsignedDigits);
    const float amount = number < 0.0f ? 0.0f : std::min(number, 2.0f);
    // The number was read without its sign, so the direction comes from the text: "back x0.50" and
    // "-0.5" both give -0.5.
    return (lower.contains("back") || lower.contains("-")) ? -amount : amount;
}

float timeFromText(const juce::String& text)
{
    const auto lower = text.toLowerCase();
    const float number = numberOver(lower, unsignedDigits);

    // This test must come before the one for "s", which "ms" also contains; otherwise "15 ms"
    // would become 15 seconds.
    if (lower.contains("ms"))
        return number / 1000.0f;
    if (lower.contains("s"))
        return number;
    // Without a unit, a number above 8 is taken as milliseconds: "250" gives 0.25 s, while "8"
    // stays 8 s. The result is not held to a range here.
    return number > 8.0f ? number / 1000.0f : number;
}
} // namespace Params
