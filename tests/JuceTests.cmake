# Test binaries that need JUCE: each links one edition's shared-code library, so JUCE is not compiled again.
add_library(varelin_juce_test_main_full STATIC support/JuceTestMain.cpp)
target_link_libraries(varelin_juce_test_main_full PUBLIC GTest::gtest Varelin_config)
add_library(varelin_juce_test_main_pedal STATIC support/JuceTestMain.cpp)
target_link_libraries(varelin_juce_test_main_pedal PUBLIC GTest::gtest VarelinPedal_config)

# varelin_add_juce_tests(name folder edition) with edition full or pedal: one binary from tests/<folder>/*.cpp.
function(varelin_add_juce_tests name folder edition)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(${name} PRIVATE varelin_juce_test_main_${edition})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${folder}")
endfunction()

varelin_add_juce_tests(family_tests family full)
varelin_add_juce_tests(params_tests params full)
varelin_add_juce_tests(params_pedal_tests params_pedal pedal)
varelin_add_juce_tests(presets_tests presets full)
varelin_add_juce_tests(processor_tests processor full)
varelin_add_juce_tests(processor_pedal_tests processor_pedal pedal)
varelin_add_juce_tests(ui_tests ui full)
varelin_add_juce_tests(ui_pedal_tests ui_pedal pedal)

# The processor tests run the audio thread under the real-time guard, which replaces the allocator and the
# blocking lock calls of that one binary.
if(TARGET processor_tests)
    target_sources(processor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/RealtimeGuard.cpp)
    target_link_libraries(processor_tests PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(processor_tests PRIVATE VARELIN_HAS_PROCESSOR=$<BOOL:${VARELIN_HAS_PROCESSOR}>)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/HostTests.cmake)
