# Test binaries that need JUCE: each links one edition's shared-code library, so JUCE is not compiled again.
add_library(varelin_juce_test_main_full STATIC support/JuceTestMain.cpp)
target_link_libraries(varelin_juce_test_main_full PUBLIC GTest::gtest Varelin_config)
add_library(varelin_juce_test_main_pedal STATIC support/JuceTestMain.cpp)
target_link_libraries(varelin_juce_test_main_pedal PUBLIC GTest::gtest VarelinPedal_config)

# varelin_add_juce_tests(name folder edition) with edition full or pedal: one binary from tests/<folder>/*.cpp.
function(varelin_add_juce_tests name folder edition)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(VARELIN_SANITIZE OR VARELIN_SANITIZE_THREAD)
        # The real-time guard replaces the allocator and the lock calls, which the sanitizers own.
        list(FILTER sources EXCLUDE REGEX "Realtime[^/]*\\.cpp$")
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(${name} PRIVATE varelin_juce_test_main_${edition})
    # Test data beside the sources, found without relying on how the compiler spells __FILE__.
    target_compile_definitions(${name} PRIVATE VARELIN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
    # Tests that put windows and dialogs on the one virtual display run alone: X requests of one test
    # process can name windows that another test process is tearing down at the same moment.
    set(serial FALSE)
    if(folder MATCHES "^(family|presets|ui|ui_pedal)$")
        set(serial TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${folder}" RUN_SERIAL ${serial})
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
if(TARGET processor_tests AND NOT VARELIN_SANITIZE AND NOT VARELIN_SANITIZE_THREAD)
    target_sources(processor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/RealtimeGuard.cpp)
    target_link_libraries(processor_tests PRIVATE ${CMAKE_DL_LIBS})
endif()

# The processor tests render every program through the engine and through the reference engine.
if(TARGET processor_tests)
    target_sources(processor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/reference/ComparisonRenders.cpp)
    target_include_directories(processor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/reference)
    varelin_add_reference_twin(processor_tests ${CMAKE_CURRENT_SOURCE_DIR}/reference/ComparisonRenders.cpp)
endif()

# The pedal's parameter tests also read the LV2 metadata generated with the bundle.
if(TARGET params_pedal_tests AND TARGET VarelinPedal_LV2)
    add_dependencies(params_pedal_tests VarelinPedal_LV2)
    target_compile_definitions(params_pedal_tests PRIVATE
        VARELIN_PEDAL_LV2_BUNDLE="$<TARGET_FILE_DIR:VarelinPedal_LV2>")
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/HostTests.cmake)
