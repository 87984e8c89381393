// How the pedal's NOTE switch and knob film strip read their parameters: plain functions of a value.
#pragma once

namespace NimbetUI::pedalPositions
{
// The NOTE switch position for a "keyScale" index: Major 0, All notes 1, Minor 2; any other scale shows
// the major side (0) when it holds the major third and the minor side (2) when not. An index outside
// 0..8 counts as all twelve notes and shows 0.
int noteSwitchPosition(int scaleIndex);

// The "keyScale" index a NOTE switch position chooses: Major for 0, Minor for 2, All notes otherwise.
int scaleForNotePosition(int position);

// The knob strip frame for a normalised value: value x 80 rounded (halves to even), held to 0..80.
int knobFrame(float normalised);
} // namespace NimbetUI::pedalPositions
