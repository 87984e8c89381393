// Resonator drive: levels the guarded input into the bank's excitation, adds chord noise, boosts the bank.
#pragma once

#include "Resonators.h"

#include <cmath>

namespace Nimbet
{
// Between the drum guard and the resonator bank: an automatic gain that levels the excitation,
// noise that excites the held chord's notes, and after the bank the ×5 make-up and the chord boost.
class ResonatorDrive
{
public:
    // Derives the per-sample coefficients for the rate (their time constants are those at 48 kHz).
    void prepare(float sampleRate);

    // Clears the envelopes, the automatic gain and the bank follower; the chord smoothing stays.
    void reset();

    // Per block: the noise amount while a chord is held, the chord boost target, and freeze.
    void set(float noiseTarget, float boostTarget, bool isFrozen);

    // One sample: guarded is the drum-guarded signal, highPassed the high-passed input.
    // Writes the bank's output pair after make-up and chord boost.
    void process(float guarded, float highPassed, Resonators& bank, float& left, float& right);

    // n samples at once, each as `process` renders it: the excitation of every sample first, then the bank over
    // them all, then make-up, boost and follower; levels receives the follower after each sample.
    void processBlock(const float* guarded, const float* highPassed, Resonators& bank, float* left, float* right,
                      float* levels, int n);

    // processBlock up to the bank (at most Resonators::blockLength samples): left/right receive the bank's own
    // pair, which a Finisher then takes sample by sample through make-up, boost and follower.
    void exciteBlock(const float* guarded, const float* highPassed, Resonators& bank, float* left, float* right, int n);

    // The part after the bank, stepped in the caller's own loop so other recursions can run beside the level
    // follower: make-up, chord boost and follower, each sample as `process` finishes it; commit hands the state
    // back to the drive.
    class Finisher
    {
    public:
        explicit Finisher(const ResonatorDrive& d)
            : boost(d.chordBoost), follower(d.resonatorLevel), boostTarget(d.boostTarget),
              boostCoefficient(d.boostCoefficient), levelAttack(d.levelAttack), levelRelease(d.levelRelease),
              // A settled (finite) boost stays where it is (each step adds (target - boost) × c = 0).
              glides(! (d.chordBoost == d.boostTarget && std::isfinite(d.chordBoost)))
        {
        }

        // The bank's pair l, r in, the finished pair out; returns the follower after the sample.
        float step(float& l, float& r)
        {
            l *= 5.0f;
            r *= 5.0f;
            if (glides)
            {
                boost += (boostTarget - boost) * boostCoefficient;
                if (std::abs(boostTarget - boost) < 1e-5f)
                    boost = boostTarget;
            }
            if (boost != 1.0f)
            {
                l *= boost;
                r *= boost;
            }
            const float mono = std::abs(0.5f * (l + r));
            follower += (mono - follower) * (mono > follower ? levelAttack : levelRelease);
            return follower;
        }

        void commit(ResonatorDrive& d) const
        {
            d.chordBoost = boost;
            d.resonatorLevel = follower;
        }

    private:
        float boost, follower;
        const float boostTarget, boostCoefficient, levelAttack, levelRelease;
        const bool glides;
    };

    // Whether a silent guarded input (+0, with the drum guard's high-passed input at `highPassed`) would leave
    // every follower, gain and the bank exactly where they are and give silence: the drive then need not run.
    bool restsOnSilence(const Resonators& bank, float highPassed) const;

    float chordBoost = 1.0f;
    float resonatorLevel = 0.0f; // follower of the bank's mono output

private:
    // The part of a sample before the bank: the excitation and the noise for it.
    void excite(float guarded, float highPassed, Resonators& bank, float& excitation, float& noise);
    // The part after: make-up, chord boost and the level follower.
    void finish(float& left, float& right);

    float guardedEnvelope = 0.0f;
    float inputEnvelope = 0.0f;
    float autoGain = 0.0f;
    float noiseAmount = 0.0f;
    float noiseTarget = 0.0f;
    float boostTarget = 1.0f;
    bool frozen = false;

    // Per-sample coefficients, given at 48 kHz and derived for the rate by `prepare`.
    float envelopeAttack = 0.02f;
    float envelopeRelease = 0.0003f;
    float gainCoefficient = 0.001f;
    float noiseCoefficient = 0.0005f;
    float boostCoefficient = 0.0002f;
    float levelAttack = 0.01f;
    float levelRelease = 0.0002f;
};
} // namespace Nimbet
