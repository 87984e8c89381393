// The bank of tuned two-pole resonators on the notes of the key between MIDI notes 48 and 96.
#pragma once

#include "Scale.h"

#include <cstdint>

namespace Nimbet
{
// A copy of one record of the bank, as `Resonators::record` gives it.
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
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; // filter history (input x, output y)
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
    // and recomputes coefficients when q, glitter or bloom moved. Never allocates. What the records
    // add to the output never steps: levels and pans move to their new values over `rampSeconds`,
    // entering notes fade in over it and notes that left the key ring on while they fade out.
    void set(int root, const Scale& scale, float q, float glitter, float bloom);

    static constexpr float rampSeconds = 0.01f;

    // One sample of the bank: eases the gates toward `mask`, runs every record (damped, or held
    // while `frozen`) and writes the panned sum. `noise` excites only while gates are in force.
    void process(float excitation, float noise, bool frozen, float& left, float& right);

    // n samples (any count), each exactly as `process` renders it: while the bank runs damped and settled
    // (no ramp, no moving gate, no noise, awake) and the processor takes four records per step, the records
    // run one after another over the samples with their state held in registers; otherwise sample by sample.
    void processBlock(const float* excitation, const float* noise, bool frozen, float* left, float* right, int n);

    // Clears every record's filter history and energy and ends any fade; gates, list and settings stay.
    void reset();

    // Whether `process` may take four records per step where the processor has the instructions for it (it
    // is asked once when the library loads). Both ways give identical results; turning it off is for
    // checking exactly that on a processor that has them.
    static void allowWideSteps(bool allowed);
    // Whether processBlock's records-outer run may take eight records per step where the processor has AVX-512 (asked
    // once when the library loads) in place of four. Both give identical results; turning it off is for checking that.
    static void allowEightWideSteps(bool allowed);

    // Records that left the key and still fade out; they follow the list in the arrays.
    int leavingCount() const { return leaving; }

    // True while the bank has rung out (every state below -160 dB) with no input: `process` then only
    // writes silence, until input arrives or something makes the bank move.
    bool isResting() const { return resting; }
    // Whether process with no excitation and no noise would only write silence and change nothing.
    bool staysSilent(bool frozen) const
    {
        return resting && ! frozen && rampCountdown == 0 && ! gatesMoving && (recordClasses & ~mask) == 0;
    }

    // Note of the record with the greatest energy above 1e-7 (first of equals), or -1.
    int loudestNote() const;

    // Record i (0 <= i < capacity) gathered from the arrays below.
    Resonator record(int i) const;

    // Records are kept as one array per field, so the per-sample run handles two records per double
    // operation and four per float one. Entries from `count` to the end of the arrays belong to no
    // record; the part of them up to the next multiple of four runs along silently.
    static constexpr int paddedCapacity = (capacity + 3) / 4 * 4;

    int note[paddedCapacity] = {};
    int degree[paddedCapacity] = {};
    // The coefficients are float values; they are held widened so the double recurrence reads them directly.
    alignas(16) double a1[paddedCapacity] = {};     // 2 r cos w
    alignas(16) double a2[paddedCapacity] = {};     // -r²
    alignas(16) double gain[paddedCapacity] = {};   // (1 - r²) / 2
    alignas(16) double twoCos[paddedCapacity] = {}; // 2 cos w
    alignas(16) float level[paddedCapacity] = {};
    alignas(16) float leftGain[paddedCapacity] = {};
    alignas(16) float rightGain[paddedCapacity] = {};
    // Filter history (input x, output y). Kept in double: the held (undamped) recurrence is only
    // marginally stable and drifts audibly in single precision over a long freeze.
    alignas(16) double x1[paddedCapacity] = {};
    alignas(16) double x2[paddedCapacity] = {};
    alignas(16) double y1[paddedCapacity] = {};
    alignas(16) double y2[paddedCapacity] = {};
    alignas(16) float energy[paddedCapacity] = {}; // smoothed power of the output after level and gate
    alignas(16) float gate[paddedCapacity] = {};   // 0..1, current opening
    // What each record adds to the left and right output per unit of its (gated) signal: level × pan
    // gain once settled, moving there in straight steps while a ramp runs; 0 for a leaving record's end.
    alignas(16) float leftMix[paddedCapacity] = {};
    alignas(16) float rightMix[paddedCapacity] = {};

    // State, public for the engine's per-sample code and the display.
    float rate = 48000.0f;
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
    void updateTargets();
    void easeGates();
    void clearSound();
    // Aims every record's output gains at their settled values and starts the ramp there.
    void retarget();
    // One sample of the ramp; at its end the gains sit on their targets and the leaving records go.
    void stepRamp();
    void finishRamp();
    void silence(int i);
    // Called after every damped sample: after a while without input, and then every so often, the
    // states are checked; when all have died away they are cleared and the bank rests.
    void noteQuiet(bool withoutInput);
    void checkRest();
    // Number of entries the per-sample loops run over: the list and the leaving records, rounded up
    // to a multiple of four.
    int runLength() const { return (count + leaving + 3) & ~3; }
    // Whether the next samples may run records outer, samples inner (see processBlock).
    bool settledAndDamped(bool frozen) const;
    // The damped run of n samples without noise, records outer; n at most blockLength.
    void runDampedBlock(const float* excitation, float* left, float* right, int n);

public:
    static constexpr int blockLength = 64;
    static constexpr int checkPeriod = 256; // quiet samples between two checks for rest

private:

    alignas(16) float target[paddedCapacity] = {}; // 1 where the record's pitch class is in `targetMask`
    int targetMask = -1;      // the mask `target` was made for, -1 none
    int recordClasses = 0;    // bit p set when some record (listed or leaving) has pitch class p
    int leaving = 0;          // records after the list that fade out
    alignas(16) float leftMixTarget[paddedCapacity] = {};
    alignas(16) float rightMixTarget[paddedCapacity] = {};
    alignas(16) float leftMixStep[paddedCapacity] = {};
    alignas(16) float rightMixStep[paddedCapacity] = {};
    int rampLength = 480;     // samples, rampSeconds at the rate
    int rampCountdown = 0;    // samples left in the ramp, 0 when settled
    bool resting = false;
    int quietSamples = 0;     // damped samples without input since the last rest check
};
} // namespace Nimbet
