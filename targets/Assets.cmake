# Embedded assets: one binary-data library per generated namespace, gathered in the interface target
# varelin_assets that both editions link.
set(VARELIN_ASSETS ${VARELIN_ROOT}/assets)

juce_add_binary_data(varelin_assets_fonts
    HEADER_NAME TuloFonts.h
    NAMESPACE TuloFonts
    SOURCES
        ${VARELIN_ASSETS}/fonts/Inter-Regular.ttf
        ${VARELIN_ASSETS}/fonts/Inter-Medium.ttf
        ${VARELIN_ASSETS}/fonts/Inter-SemiBold.ttf
        ${VARELIN_ASSETS}/fonts/Inter-Bold.ttf
        ${VARELIN_ASSETS}/fonts/JetBrainsMono-Regular.ttf
        ${VARELIN_ASSETS}/fonts/JetBrainsMono-Bold.ttf
        ${VARELIN_ASSETS}/fonts/Michroma-Regular.ttf
        ${VARELIN_ASSETS}/fonts/licences/Inter-OFL.txt
        ${VARELIN_ASSETS}/fonts/licences/JetBrainsMono-OFL.txt
        ${VARELIN_ASSETS}/fonts/licences/Michroma-OFL.txt
        ${VARELIN_ASSETS}/fonts/licences/ChakraPetch-OFL.txt)

juce_add_binary_data(varelin_assets_brand
    HEADER_NAME TuloBrand.h
    NAMESPACE TuloBrand
    SOURCES
        ${VARELIN_ASSETS}/brand/veltmarkwordmark.svg
        ${VARELIN_ASSETS}/brand/veltmarkblockwordmark.svg)

# The pedal view's artwork, drawn by assets/pedal/make_pedal_art.py and committed beside it.
set(VARELIN_PEDAL_ART base labels knob foot_up foot_down led0_on led1_on
    toggle0_0 toggle0_1 toggle0_2 toggle1_0 toggle1_1 toggle1_2 toggle2_0 toggle2_1 toggle2_2)
list(TRANSFORM VARELIN_PEDAL_ART PREPEND ${VARELIN_ASSETS}/pedal/)
list(TRANSFORM VARELIN_PEDAL_ART APPEND .png)
juce_add_binary_data(varelin_assets_pedal
    HEADER_NAME PedalArtData.h
    NAMESPACE PedalArtData
    SOURCES ${VARELIN_PEDAL_ART})

add_library(varelin_assets INTERFACE)
target_link_libraries(varelin_assets INTERFACE varelin_assets_fonts varelin_assets_brand varelin_assets_pedal)

# JUCE's binary-data step depends only on its list of input files, which configuring rewrites: so an asset
# changed in place (a rebuilt font, redrawn artwork) reconfigures the build, and its data is generated again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${VARELIN_ASSETS}/fonts/Inter-Regular.ttf ${VARELIN_ASSETS}/fonts/Inter-Medium.ttf
    ${VARELIN_ASSETS}/fonts/Inter-SemiBold.ttf ${VARELIN_ASSETS}/fonts/Inter-Bold.ttf
    ${VARELIN_ASSETS}/fonts/JetBrainsMono-Regular.ttf ${VARELIN_ASSETS}/fonts/JetBrainsMono-Bold.ttf
    ${VARELIN_ASSETS}/fonts/Michroma-Regular.ttf
    ${VARELIN_ASSETS}/brand/veltmarkwordmark.svg ${VARELIN_ASSETS}/brand/veltmarkblockwordmark.svg
    ${VARELIN_PEDAL_ART})
