// Setting a host parameter the way a user's edit does: inside a change gesture of its own.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tulo
{
// Begins a gesture, sets the normalised value notifying the host, and ends the gesture. Hosts record the
// write as one edit, and the processor's undo hears the gesture begin before the value moves.
inline void setAsGesture(juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}
} // namespace tulo
