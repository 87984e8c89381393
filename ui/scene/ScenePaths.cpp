// The scene's choice of per-pixel paths, from what the processor has.
#include "ScenePaths.h"

#include <atomic>

namespace NimbetUI::scenePaths
{
namespace
{
// AVX2 is asked of the processor at run time, while SSE2 is settled by the build's target.
Vector widest()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return Vector::avx2;
#endif
#if defined(__SSE2__)
    return Vector::sse2;
#else
    return Vector::plain;
#endif
}

bool has512()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    // All three are needed, since the 512-bit row blend is compiled for exactly this set.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
           && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

// Initialised top to bottom, so each detected value must stay above the atomic that starts from
// it.
const Vector available = widest();
std::atomic<Vector> chosen { available };
const bool available512 = has512();
std::atomic<bool> chosen512 { available512 };
std::atomic<bool> starsClipped { true };
std::atomic<bool> stillsCropped { true };
} // namespace

Vector vector()
{
    // Relaxed order is enough because no other data is published through the setting.
    return chosen.load(std::memory_order_relaxed);
}

void setVector(Vector path)
{
    // The comparison relies on the enum running from narrowest to widest: with sse2 (1) available,
    // asking for avx2 (2) stores sse2, and plain (0) stays plain.
    chosen.store((int) path > (int) available ? available : path, std::memory_order_relaxed);
}

bool wideRegisters()
{
    return chosen512.load(std::memory_order_relaxed);
}

void setWideRegisters(bool on)
{
    // The row blend asks for this only on the avx2 path, so it has no effect there under a
    // narrower one.
    chosen512.store(on && available512, std::memory_order_relaxed);
}

bool clipStars()
{
    return starsClipped.load(std::memory_order_relaxed);
}

void setClipStars(bool on)
{
    starsClipped.store(on, std::memory_order_relaxed);
}

bool cropStills()
{
    return stillsCropped.load(std::memory_order_relaxed);
}

void setCropStills(bool on)
{
    stillsCropped.store(on, std::memory_order_relaxed);
}
} // namespace NimbetUI::scenePaths
