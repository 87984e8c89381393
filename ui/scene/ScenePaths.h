// Which per-pixel paths the scene's drawing takes: the fast ones, or the plain loops they replace (kept to check them).
#pragma once

namespace NimbetUI::scenePaths
{
// The processor's widest vector path for the scene's pixel loops.
enum class Vector
{
    plain, // one pixel at a time, the reference every faster path must match
    sse2,
    avx2
};

// The path the glow blend and the layer conversion take; by default the widest the processor has.
Vector vector();

// Forces a path (tests and benches); a path the processor lacks falls back to the next narrower one.
void setVector(Vector path);

// Whether the AVX2 paths of the glow compositing may take sixteen pixels at a time in 512-bit registers,
// where the processor has them (AVX-512 BW); false: 256-bit registers only, as on processors without.
bool wideRegisters();
void setWideRegisters(bool on);

// Whether the star image is drawn only over the boxes its stars lit (false: the whole image, as before).
bool clipStars();
void setClipStars(bool on);

// Whether a still picture mostly clear (the rim's glows) is kept as only the part that shows (false: its
// whole square, as before).
bool cropStills();
void setCropStills(bool on);
} // namespace NimbetUI::scenePaths
