// The bank of tuned two-pole resonators on the notes of the key between MIDI notes 48 and 96.
#pragma once

#include "Scale.h"

#include <cstdint>

namespace Nimbet
{
// One resonator of the bank.
struct Resonator
{
    int note = 60;       // MIDI note 48..96
    int degree = 0;      // index of its pitch class in the scale's notes
    float a1 = 0.0f;     // 2 r cos w
    float a2 = 0.0f;     // -r²
    float gain = 0.0f;   // (1 - r²) / 2
    float twoCos = 0.0f; // 2 cos w
    float level = 1.0f;
    float leftGain = 0.7f;
    float rightGain = 0.7f;
    // Filter history (input x, output y). Kept in double: the held (undamped) recurrence is only
    // marginally stable and drifts audibly in single precision over a long freeze.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    float energy = 0.0f; // smoothed power of the output after level and gate
    float gate = 1.0f;   // 0..1, current opening
};

class Resonators
{
public:
    static constexpr int capacity = 50;
    static constexpr int lowestNote = 48;
    static constexpr int highestNote = 96;

    // Stores the rate, sets the gate time constants (30 ms opening, 0.5 s closing) and clears every
    // record's sound; the list, the gates and the mask stay. The next `set` recomputes coefficients.
    void prepare(float sampleRate);

    // Once per block: rebuilds the list when root or scale changed (notes that stay keep ringing)
    // and recomputes coefficients when q, glitter or bloom moved. Never allocates.
    void set(int root, const Scale& scale, float q, float glitter, float bloom);

    // One sample of the bank: eases the gates toward `mask`, runs every record (damped, or held
    // while `frozen`) and writes the panned sum. `noise` excites only while gates are in force.
    void process(float excitation, float noise, bool frozen, float& left, float& right);

    // Clears every record's filter history and energy; gates, list and settings stay.
    void reset();

    // Note of the record with the greatest energy above 1e-7 (first of equals), or -1.
    int loudestNote() const;

    // State, public for the engine's per-sample code and the display.
    float rate = 48000.0f;
    Resonator resonators[capacity];
    int count = 0;
    int root = -1;
    bool unbuilt = true;
    Scale scale;
    float lastQ = -1.0f;
    float lastGlitter = -1.0f;
    float lastBloom = -1.0f;
    int mask = 0xfff;              // bit p set when pitch class p may sound; written by the engine
    std::uint32_t noiseSeed = 22222; // state of the chord-noise generator the engine's excitation uses
    bool gatesMoving = false;
    float gateRise = 0.001f;
    float gateFall = 0.0001f;

private:
    void rebuild(int newRoot, const Scale& newScale);
    void computeCoefficients(float q, float glitter, float bloom);
};
} // namespace Nimbet
