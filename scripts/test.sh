#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (GUI tests under a virtual display),
# then runs the engine tests, the processor tests and the editor's tests that read crafted input or outlive
# their owners again in AddressSanitizer +
# UndefinedBehaviorSanitizer builds of their own, and the processor tests once more in a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

# The engine alone: cheap, no JUCE.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARELIN_WITH_JUCE=OFF -DVARELIN_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"

# The processor's tests (state blob reading, fuzzing, sample intake) and the editor's sound-file drop (crafted file
# headers) with the full edition compiled for the sanitizers.
cmake -S . -B build-sanitize-processor -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARELIN_SANITIZE=ON
cmake --build build-sanitize-processor -j"$jobs" --target processor_tests ui_tests

# The processor's tests with ThreadSanitizer, among them the audio, a host's and the message thread working one
# processor together. Only the processor's test binary is built in this folder, at -O1 with line tables only:
# a fifth less compile work than -O2 -g, with stack traces that still name files and lines.
cmake -S . -B build-sanitize-thread -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARELIN_SANITIZE_THREAD=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build build-sanitize-thread -j"$jobs" --target processor_tests

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build-sanitize-processor --output-on-failure -j"$jobs" -L '^processor$'
# The editor's tests that read outside input, write raw pixels or outlive what made them: crafted sound-file
# headers, the star image replaced at another size, cleared through its list of pixel indices and resampled
# straight into the renderer's pixels, the scene's backdrop copied onto them (alone and in the whole scene
# view), the glow layers stamped, blended and composited and the radial fills written straight into the
# renderer's pixels, the caches resampled straight into image memory, the kept drawings copied back onto
# device pixels, overlays and menus whose removals and results arrive after their owner is gone, the window
# list read from the X server's replies while real windows cover the editor. The UI tests keep one X display
# connection open on purpose, so its allocations are not leaks.
LSAN_OPTIONS=suppressions="$PWD/tests/support/lsan-ui.supp" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build-sanitize-processor --output-on-failure \
    -R '^(FileDrop|ScenePointer|KeptShape|KeptText|HeroStarField|HeroRepaint|LayerChangeTest|DeviceStars|DevicePathFill|OpaqueBackdrop|HeroFastPaths|HeroGlowField|GlowBlend|DeviceImage|SoftwareBlit|GlowComposite|GlowTrail|GlowStampExact|RadialFill|PaintCache|OverlaysTest|MoonsPanelTest|Commands|CoveredWindow)\.'

# Any report of ThreadSanitizer fails the test that caused it (the process ends with its exit code 66). The fuzzing
# of ten thousand state blobs runs on one thread, so it has no race to show; AddressSanitizer runs it above.
TSAN_OPTIONS="second_deadlock_stack=1" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build-sanitize-thread --output-on-failure -j"$jobs" -L '^processor$' -E 'TenThousandMutatedBlobs'
