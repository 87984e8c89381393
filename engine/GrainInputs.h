// What the grain players read from the rest of the engine: capture buffers, the playing user sample, controls.
#pragma once

#include "EngineSettings.h"

#include <cstddef>
#include <cstdint>

namespace Nimbet
{
// The capture buffers as the grains see them. writeCount advances while capturing, so the view is
// refreshed whenever it changes (it is three pointers and a few numbers).
struct CaptureView
{
    const float* buffers[3] = { nullptr, nullptr, nullptr }; // plain, low-passed 9 kHz, low-passed 4.2 kHz
    int length = 0;                // captureLength
    std::int64_t writeCount = 0;   // samples written since reset
    std::int64_t freezePosition = 0;
    std::int64_t joinPosition = 0; // where writing resumed after a freeze; no live grain reads across it

    bool usable() const { return length > 16 && buffers[0] != nullptr && buffers[1] != nullptr && buffers[2] != nullptr; }

    // Views any capture that names its members like the engine's (buffers[3] vectors, captureLength,
    // writeCount, freezePosition, joinPosition); empty buffers give an unusable view.
    template <typename Capture>
    static CaptureView of(const Capture& c)
    {
        CaptureView view;
        bool sized = c.captureLength > 0;
        for (int v = 0; v < 3; ++v)
            sized = sized && c.buffers[v].size() >= (std::size_t) c.captureLength;
        if (sized)
        {
            for (int v = 0; v < 3; ++v)
                view.buffers[v] = c.buffers[v].data();
            view.length = c.captureLength;
        }
        view.writeCount = c.writeCount;
        view.freezePosition = c.freezePosition;
        view.joinPosition = c.joinPosition;
        return view;
    }
};

// The playing (live) set of the user sample: three versions of `length` samples (each followed by 16 zeros).
struct SampleView
{
    const float* versions[3] = { nullptr, nullptr, nullptr };
    int length = 0;
    float root = 60.0f;   // folded root, MIDI note with fraction
    float period = 0.0f;  // samples per cycle of the root, 0 without a root

    bool playable() const { return length >= 1 && versions[0] != nullptr && versions[1] != nullptr && versions[2] != nullptr; }
};

// The grain players read their controls straight from the engine's settings record.
using GrainSettings = EngineSettings;

// What the freeze voices' base note is derived from when they begin.
struct BaseNoteContext
{
    int freezeNote = -1;      // note of the frozen sound, -1 when unknown
    bool chordsOn = false;
    int chordMask = 0;        // held pitch classes, bit 0 = C
    int keyRoot = 0;          // root of the key in force, 0..11
};
} // namespace Nimbet
