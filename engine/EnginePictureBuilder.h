// Fills the display record from the engine's state, on the audio thread right after a block.
#pragma once

#include "EnginePicture.h"

namespace Nimbet
{
class Engine;

// Builds a fresh record: levels, pitch, key, moons, sample voices, recording, freeze voices and the
// scope trace aligned to a rising crossing. Reads only; never allocates.
void fillPicture(const Engine& engine, EnginePicture& picture);
} // namespace Nimbet
