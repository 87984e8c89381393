# Tests that use the built deliverables from outside: a plug-in host that loads the pedal edition's LV2 and VST3
# bundles through JUCE's own hosting, and the standalone application started for real.
if(NOT TARGET VarelinPedal_LV2 OR NOT TARGET VarelinPedal_VST3)
    return()
endif()

if(NOT TARGET PkgConfig::VARELIN_CODECS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VARELIN_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
endif()

# JUCE compiled once more, this time with LV2 and VST3 hosting switched on (the editions never host plug-ins).
add_library(varelin_plugin_host_juce STATIC)
target_link_libraries(varelin_plugin_host_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_basics
        juce::juce_events
        juce::juce_core
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_audio_basics
    PUBLIC
        PkgConfig::VARELIN_CODECS
        juce::juce_recommended_config_flags)
target_compile_definitions(varelin_plugin_host_juce PUBLIC
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

add_library(varelin_plugin_host_config INTERFACE)
target_include_directories(varelin_plugin_host_config INTERFACE
    $<TARGET_PROPERTY:varelin_plugin_host_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(varelin_plugin_host_config INTERFACE
    $<TARGET_PROPERTY:varelin_plugin_host_juce,COMPILE_DEFINITIONS>)
target_link_libraries(varelin_plugin_host_config INTERFACE varelin_plugin_host_juce)

file(GLOB VARELIN_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/*.cpp)
add_executable(plugin_host_tests ${VARELIN_HOST_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/JuceTestMain.cpp)
target_include_directories(plugin_host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(plugin_host_tests PRIVATE varelin_plugin_host_config GTest::gtest)
add_dependencies(plugin_host_tests VarelinPedal_LV2 VarelinPedal_VST3)
# The LV2 bundle is the folder of its library; the VST3 library sits two folders below its bundle.
target_compile_definitions(plugin_host_tests PRIVATE
    VARELIN_PEDAL_LV2_BUNDLE="$<TARGET_FILE_DIR:VarelinPedal_LV2>"
    VARELIN_PEDAL_VST3_LIBRARY_DIR="$<TARGET_FILE_DIR:VarelinPedal_VST3>"
    VARELIN_PEDAL_LV2_URI="$<TARGET_PROPERTY:VarelinPedal,JUCE_LV2URI>")
gtest_discover_tests(plugin_host_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS host)

# Debian's LV2 validator on the built pedal bundle.
add_test(NAME lv2_validate
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/validate-lv2-bundle.sh "$<TARGET_FILE_DIR:VarelinPedal_LV2>")
set_tests_properties(lv2_validate PROPERTIES LABELS lv2 TIMEOUT 120)

# The standalone application, started under the virtual display and closed again.
if(TARGET Varelin_Standalone)
    add_test(NAME standalone_smoke
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/standalone/smoke.sh $<TARGET_FILE:Varelin_Standalone>)
    set_tests_properties(standalone_smoke PROPERTIES LABELS standalone TIMEOUT 120)
endif()
