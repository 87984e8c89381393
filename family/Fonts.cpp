// The family's embedded typefaces, each parsed once from the program's own font data.
#include "Fonts.h"

#include "TuloFonts.h"

namespace tulo::fonts
{
namespace
{
// Parses the data anew at every call and keeps nothing, so each caller holds the result in a
// function-local static: parsed on first use, then shared by every font made from it.
juce::Typeface::Ptr load(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, (size_t) size);
}

juce::String licenceText(const char* data, int size)
{
    // Null data, a size of zero or less, or a leading zero byte counts as no text, tested in that
    // order so that data[0] is read only when there is a byte to read.
    if (data == nullptr || size <= 0 || data[0] == 0)
        return {};
    return juce::String::fromUTF8(data, size);
}

juce::Typeface::Ptr sansTypeface(Weight weight)
{
    // The licence texts travel with the faces that need them; reading them once here keeps them in use.
    static const bool licencesKept = licences().isNotEmpty();
    // The first call parses all four weights, whichever one was asked for; later calls only pick.
    // C++ runs each static's initialiser once even when threads arrive together.
    static const juce::Typeface::Ptr regular = load(TuloFonts::InterRegular_ttf, TuloFonts::InterRegular_ttfSize);
    static const juce::Typeface::Ptr medium = load(TuloFonts::InterMedium_ttf, TuloFonts::InterMedium_ttfSize);
    static const juce::Typeface::Ptr semiBold = load(TuloFonts::InterSemiBold_ttf, TuloFonts::InterSemiBold_ttfSize);
    static const juce::Typeface::Ptr bold = load(TuloFonts::InterBold_ttf, TuloFonts::InterBold_ttfSize);
    juce::ignoreUnused(licencesKept);

    switch (weight)
    {
        case Weight::medium:   return medium;
        case Weight::semiBold: return semiBold;
        case Weight::bold:     return bold;
        case Weight::regular:
        default:               return regular;
    }
}
} // namespace

juce::Font fromTypeface(const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}

juce::Font sans(float size, Weight weight)
{
    return fromTypeface(sansTypeface(weight), size);
}

juce::Font mono(float size, bool bold)
{
    // Both faces are parsed on the first call, even if only one is ever drawn.
    static const juce::Typeface::Ptr regular = load(TuloFonts::JetBrainsMonoRegular_ttf, TuloFonts::JetBrainsMonoRegular_ttfSize);
    static const juce::Typeface::Ptr boldFace = load(TuloFonts::JetBrainsMonoBold_ttf, TuloFonts::JetBrainsMonoBold_ttfSize);
    return fromTypeface(bold ? boldFace : regular, size);
}

juce::Font brand(float size)
{
    static const juce::Typeface::Ptr face = load(TuloFonts::MichromaRegular_ttf, TuloFonts::MichromaRegular_ttfSize);
    return fromTypeface(face, size);
}

juce::String licences()
{
    juce::String text;
    // The list sets the order of the texts. The line feeds are added even after an empty text, so
    // the result holds at least eight characters.
    for (auto [data, size] : { std::pair { TuloFonts::InterOFL_txt, TuloFonts::InterOFL_txtSize },
                               std::pair { TuloFonts::JetBrainsMonoOFL_txt, TuloFonts::JetBrainsMonoOFL_txtSize },
                               std::pair { TuloFonts::MichromaOFL_txt, TuloFonts::MichromaOFL_txtSize },
                               std::pair { TuloFonts::ChakraPetchOFL_txt, TuloFonts::ChakraPetchOFL_txtSize } })
        text << licenceText(data, size) << "\n\n";
    return text;
}
} // namespace tulo::fonts
