# The engine as of a fixed commit, unpacked from git at configure time and built under the namespace
# NimbetReference, so the benchmark and the comparison tests run it beside the engine of the tree.
# Re-point it with -DVARELIN_REFERENCE_ENGINE=<commit>; without git or the commit nothing is built and
# the benchmark and tests run the tree's engine alone.
set(VARELIN_REFERENCE_ENGINE "e4b93b9" CACHE STRING "Commit whose engine/ is built as the reference engine")

find_package(Git QUIET)
find_package(Threads REQUIRED)
set(VARELIN_REFERENCE_ENGINE_DIR "")
if(GIT_FOUND AND VARELIN_REFERENCE_ENGINE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --verify --quiet
                            ${VARELIN_REFERENCE_ENGINE}^{commit}
                    OUTPUT_VARIABLE reference_commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE parsed)
    if(parsed EQUAL 0 AND reference_commit)
        set(unpacked ${CMAKE_BINARY_DIR}/reference_engine/${reference_commit})
        if(NOT EXISTS ${unpacked}/engine/Engine.h)
            file(MAKE_DIRECTORY ${unpacked})
            execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} archive --format=tar
                                    --output=${unpacked}/engine.tar ${reference_commit} engine
                            RESULT_VARIABLE archived)
            if(archived EQUAL 0)
                file(ARCHIVE_EXTRACT INPUT ${unpacked}/engine.tar DESTINATION ${unpacked})
            endif()
        endif()
        if(EXISTS ${unpacked}/engine/Engine.h)
            set(VARELIN_REFERENCE_ENGINE_DIR ${unpacked}/engine)
        endif()
    endif()
endif()

if(VARELIN_REFERENCE_ENGINE_DIR)
    message(STATUS "Reference engine: ${VARELIN_REFERENCE_ENGINE} (${reference_commit})")
    file(GLOB reference_sources ${VARELIN_REFERENCE_ENGINE_DIR}/*.cpp)
    add_library(nimbet_engine_reference STATIC ${reference_sources})
    # Every name the engine declares lives in its namespace, so renaming that one name keeps the two apart.
    target_compile_definitions(nimbet_engine_reference PRIVATE Nimbet=NimbetReference)
    target_include_directories(nimbet_engine_reference PRIVATE ${VARELIN_REFERENCE_ENGINE_DIR})
    target_compile_options(nimbet_engine_reference PRIVATE -w)
    target_link_libraries(nimbet_engine_reference PUBLIC Threads::Threads)
else()
    message(STATUS "Reference engine: not built (no git, or ${VARELIN_REFERENCE_ENGINE} not found)")
endif()

# varelin_add_reference_twin(target source): compiles `source`, written against the engine in namespace
# Nimbet, once more against the reference engine (where Nimbet reads NimbetReference) into `target`.
function(varelin_add_reference_twin target source)
    if(TARGET nimbet_engine_reference)
        get_filename_component(twin_name ${source} NAME_WE)
        if(NOT TARGET ${twin_name}_reference)
            add_library(${twin_name}_reference OBJECT ${source})
            target_compile_definitions(${twin_name}_reference PRIVATE Nimbet=NimbetReference VARELIN_REFERENCE_BUILD=1)
            target_include_directories(${twin_name}_reference PRIVATE ${VARELIN_REFERENCE_ENGINE_DIR} ${ARGN})
        endif()
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${twin_name}_reference>)
        target_link_libraries(${target} PRIVATE nimbet_engine_reference)
        target_compile_definitions(${target} PRIVATE VARELIN_HAS_REFERENCE_ENGINE=1)
    endif()
endfunction()
