// The content's sound-file drop: the drag test and the hand-over of the decoded sound to the processor.
#include "NimbetContent.h"

#include "PluginProcessor.h"
#include "SoundFileDecoder.h"

bool NimbetContent::isSoundFile(const juce::String& path)
{
    return NimbetUI::soundFile::hasSoundExtension(path);
}

bool NimbetContent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return files.size() == 1 && isSoundFile(files[0]);
}

void NimbetContent::filesDropped(const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag(files))
        return;

    // A relative path names no file the user dragged; it is refused like an unreadable file.
    const juce::File file(juce::File::isAbsolutePath(files[0]) ? juce::File(files[0]) : juce::File());
    auto sound = NimbetUI::soundFile::decode(file);

    juce::String message;
    if (! sound.readable)
        message = "VARELIN can't read that file (WAV, AIFF, FLAC, MP3 or Ogg).";
    else
        message = processor.useSample(std::move(sound.mono), sound.rate, file.getFileNameWithoutExtension());

    if (message.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "VARELIN", message);
}
