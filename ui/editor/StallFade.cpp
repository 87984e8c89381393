// How the shown picture calms down when no fresh audio blocks arrive (host stopped, or bypassed for a while).
#include "StallFade.h"

#include <cmath>

namespace NimbetUI::stallFade
{
float factor(double seconds)
{
    return seconds > graceSeconds ? (float) std::exp(-(seconds - graceSeconds) / 1.2) : 1.0f;
}

void apply(Nimbet::EnginePicture& picture, double seconds)
{
    if (! (seconds > graceSeconds))
        return;
    const float f = factor(seconds);
    picture.inputLevel = 0.0f;
    picture.pitch = -1.0f;
    picture.loudestDegree = -1;
    for (auto& level : picture.levels)
        level *= f;
    picture.echoActivity *= f;
    picture.shimmerActivity *= f;
    picture.deepActivity *= f;
    picture.ghostActivity *= f;
    for (auto& point : picture.scope)
        point *= f;
}
} // namespace NimbetUI::stallFade
