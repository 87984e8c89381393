// How the shown picture calms down when no fresh audio blocks arrive (host stopped, or bypassed for a while).
#pragma once

#include "EnginePicture.h"

namespace NimbetUI::stallFade
{
// Seconds without a fresh block before the picture starts to fade.
constexpr double graceSeconds = 0.15;

// The share of the picture that remains after `seconds` without fresh blocks: 1 up to the grace time,
// then exp(-(seconds - 0.15) / 1.2).
float factor(double seconds);

// After more than the grace time: no input level, no note and no loudest degree; the note levels, the
// moons' activity and the scope scaled by factor(seconds). Within the grace time nothing changes.
void apply(Nimbet::EnginePicture& picture, double seconds);
} // namespace NimbetUI::stallFade
