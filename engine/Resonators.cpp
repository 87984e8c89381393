// Resonator bank: list building per key, coefficients per control change, and the per-sample run.
#include "Resonators.h"

#include "Filters.h"

#include <cmath>

namespace Nimbet
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double goldenAngle = 2.39996;
constexpr float energyCoefficient = 0.0005f;
} // namespace

void Resonators::prepare(float sampleRate)
{
    rate = sampleRate;
    gateRise = timeConstantCoefficient(0.03f, rate);
    gateFall = timeConstantCoefficient(0.5f, rate);
    lastQ = -1.0f; // the coefficients depend on the rate
    for (auto& r : resonators)
    {
        r.x1 = r.x2 = r.y1 = r.y2 = 0.0;
        r.energy = 0.0f;
    }
}

void Resonators::reset()
{
    for (auto& r : resonators)
    {
        r.x1 = r.x2 = r.y1 = r.y2 = 0.0;
        r.energy = 0.0f;
    }
}

void Resonators::set(int newRoot, const Scale& newScale, float q, float glitter, float bloom)
{
    if (unbuilt || newRoot != root || newScale != scale)
        rebuild(newRoot, newScale);

    // A NaN never compares as unchanged.
    const bool unchanged = std::fabs(q - lastQ) <= 0.5f && std::fabs(glitter - lastGlitter) <= 0.005f
                           && std::fabs(bloom - lastBloom) <= 0.005f;
    if (! unchanged)
        computeCoefficients(q, glitter, bloom);
}

void Resonators::rebuild(int newRoot, const Scale& newScale)
{
    root = newRoot;
    scale = newScale;
    unbuilt = false;

    // The old list is read from a copy so that notes staying in the key keep ringing.
    Resonator old[capacity];
    const int oldCount = count;
    for (int i = 0; i < oldCount; ++i)
        old[i] = resonators[i];

    const int usedNotes = scale.count < 0 ? 0 : (scale.count > 12 ? 12 : scale.count);
    count = 0;
    for (int note = lowestNote; note <= highestNote && count < capacity; ++note)
    {
        const int pitchClass = ((note - root) % 12 + 12) % 12;
        int degree = -1;
        for (int k = 0; k < usedNotes; ++k)
            if (scale.notes[k] == pitchClass)
            {
                degree = k;
                break;
            }
        if (degree < 0)
            continue;

        Resonator r = resonators[count];
        r.note = note;
        r.degree = degree;
        r.x1 = r.x2 = r.y1 = r.y2 = 0.0;
        r.energy = 0.0f;
        r.gate = ((mask >> (note % 12)) & 1) ? 1.0f : 0.0f;
        for (int i = 0; i < oldCount; ++i)
            if (old[i].note == note)
            {
                r.x1 = old[i].x1;
                r.x2 = old[i].x2;
                r.y1 = old[i].y1;
                r.y2 = old[i].y2;
                r.energy = old[i].energy;
                r.gate = old[i].gate;
                break;
            }
        gatesMoving = gatesMoving || r.gate != 1.0f;

        const double theta = (0.5 + 0.42 * std::sin(count * goldenAngle)) * pi / 2.0;
        r.leftGain = (float) std::cos(theta);
        r.rightGain = (float) std::sin(theta);
        resonators[count] = r;
        ++count;
    }
    lastQ = -1.0f;
}

void Resonators::computeCoefficients(float q, float glitter, float bloom)
{
    lastQ = q;
    lastGlitter = glitter;
    lastBloom = bloom;

    const double low = 0.35 + 0.65 * bloom;
    const double high = 0.25 + 0.95 * glitter;
    for (int i = 0; i < count; ++i)
    {
        Resonator& r = resonators[i];
        const double f = 440.0 * std::pow(2.0, (r.note - 69) / 12.0);
        const double w = 2.0 * pi * f / rate;
        const double radius = std::exp(-pi * (f / q) / rate);
        r.a1 = (float) (2.0 * radius * std::cos(w));
        r.a2 = (float) (-radius * radius);
        r.gain = (float) (0.5 * (1.0 - radius * radius));
        r.twoCos = (float) (2.0 * std::cos(w));
        r.level = (float) (low + (r.note - lowestNote) / 48.0 * (high - low));
    }
}

void Resonators::process(float excitation, float noise, bool frozen, float& left, float& right)
{
    double sumLeft = 0.0, sumRight = 0.0;

    // Each record's output: run the chosen form, shift the history, pan and measure.
    auto emit = [&](Resonator& r, double y, double in, float outputGain) {
        r.x2 = r.x1;
        r.x1 = in;
        r.y2 = r.y1;
        r.y1 = y;
        const float o = (float) y * r.level * outputGain;
        sumLeft += o * r.leftGain;
        sumRight += o * r.rightGain;
        r.energy += (o * o - r.energy) * energyCoefficient;
    };

    if (mask == 0xfff && ! gatesMoving)
    {
        if (frozen)
            for (int i = 0; i < count; ++i)
            {
                Resonator& r = resonators[i];
                emit(r, r.twoCos * r.y1 - r.y2, 0.0, 1.0f);
            }
        else
            for (int i = 0; i < count; ++i)
            {
                Resonator& r = resonators[i];
                emit(r, r.a1 * r.y1 + r.a2 * r.y2 + r.gain * ((double) excitation - r.x2), excitation, 1.0f);
            }
    }
    else
    {
        bool anyMoving = false;
        for (int i = 0; i < count; ++i)
        {
            Resonator& r = resonators[i];
            const float target = ((mask >> (r.note % 12)) & 1) ? 1.0f : 0.0f;
            r.gate += (target - r.gate) * (target > r.gate ? gateRise : gateFall);
            if (target == 1.0f && r.gate > 0.9999f)
                r.gate = 1.0f;
            anyMoving = anyMoving || r.gate != 1.0f;
        }
        gatesMoving = anyMoving;

        if (frozen)
            for (int i = 0; i < count; ++i)
            {
                Resonator& r = resonators[i];
                emit(r, r.twoCos * r.y1 - r.y2, 0.0, gatesMoving ? r.gate : 1.0f);
            }
        else if (! gatesMoving)
            for (int i = 0; i < count; ++i)
            {
                Resonator& r = resonators[i];
                emit(r, r.a1 * r.y1 + r.a2 * r.y2 + r.gain * ((double) excitation - r.x2), excitation, 1.0f);
            }
        else
            for (int i = 0; i < count; ++i)
            {
                Resonator& r = resonators[i];
                const double in = (double) ((noise + excitation) * r.gate);
                emit(r, r.a1 * r.y1 + r.a2 * r.y2 + r.gain * (in - r.x2), in, r.gate);
            }
    }

    left = (float) sumLeft;
    right = (float) sumRight;
}

int Resonators::loudestNote() const
{
    int note = -1;
    float loudest = 1e-7f;
    for (int i = 0; i < count; ++i)
        if (resonators[i].energy > loudest)
        {
            loudest = resonators[i].energy;
            note = resonators[i].note;
        }
    return note;
}
} // namespace Nimbet
