// Finds and loads the built pedal plug-in through JUCE's LV2 and VST3 hosting, and unpacks saved host states.
#include "HostedPedal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Builds the format manager on the first call and keeps it until the program ends, so describing
// and loading share the same format objects. The manager owns the formats added to it.
juce::AudioPluginFormatManager& formats()
{
    static std::unique_ptr<juce::AudioPluginFormatManager> manager;
    if (manager == nullptr)
    {
        manager = std::make_unique<juce::AudioPluginFormatManager>();
        manager->addFormat(new juce::LV2PluginFormat());
        manager->addFormat(new juce::VST3PluginFormat());
    }
    return *manager;
}

// Matches on the name each JUCE format reports. The pointer belongs to the manager, and null means
// that no such format was added.
juce::AudioPluginFormat* formatFor(hosting::Format format)
{
    const auto wanted = format == hosting::Format::lv2 ? juce::String("LV2") : juce::String("VST3");
    for (auto* f : formats().getFormats())
        if (f->getName() == wanted)
            return f;
    return nullptr;
}

// Asks the format for the plug-in types in the built bundle and returns the first one. The result
// is null when the format is absent or finds nothing; loadPedal turns that into a test failure.
std::unique_ptr<juce::PluginDescription> describePedal(hosting::Format format)
{
    auto* pluginFormat = formatFor(format);
    if (pluginFormat == nullptr)
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> found;
    if (format == hosting::Format::lv2)
    {
        // An LV2 host finds plug-ins by URI among the bundles of the folders it searches.
        static bool searched = false;
        // One search for the whole process is enough, since formats() keeps returning the same
        // format object.
        if (! searched)
        {
            // A search path names the folder that holds bundles, not a bundle, hence the parent.
            const auto folder = juce::File(VARELIN_PEDAL_LV2_BUNDLE).getParentDirectory();
            pluginFormat->searchPathsForPlugins(juce::FileSearchPath(folder.getFullPathName()), false, false);
            searched = true;
        }
        pluginFormat->findAllTypesForFile(found, VARELIN_PEDAL_LV2_URI);
    }
    else
    {
        // Goes up two levels from the library's folder to the bundle, as from
        // Pedal.vst3/Contents/x86_64-linux to Pedal.vst3.
        const auto bundle = juce::File(VARELIN_PEDAL_VST3_LIBRARY_DIR).getParentDirectory().getParentDirectory();
        pluginFormat->findAllTypesForFile(found, bundle.getFullPathName());
    }

    if (found.isEmpty())
        return nullptr;
    // Copied because the OwnedArray deletes its descriptions on return.
    return std::make_unique<juce::PluginDescription>(*found[0]);
}

// Reads and writes the zero-terminated strings and little-endian numbers of the processor's blob.
struct Reader
{
    // The bytes are borrowed and must outlive the reader. The position only moves forward, and
    // only after a successful read.
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool has(size_t n) const { return at + n <= size; }

    // Looks for the next zero byte and steps past it: reading "SAMPLE" from position 0 leaves the
    // position at 7. Without a terminator before the end it returns nothing and stays where it
    // was.
    std::optional<juce::String> string()
    {
        for (size_t end = at; end < size; ++end)
            if (data[end] == 0)
            {
                auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data + at), static_cast<int>(end - at));
                at = end + 1;
                return text;
            }
        return std::nullopt;
    }

    template <typename T>
    std::optional<T> number()
    {
        // A number cut off by the end of the data gives nothing and consumes nothing.
        if (! has(sizeof(T)))
            return std::nullopt;
        T value;
        std::memcpy(&value, data + at, sizeof(T));   // the test machines are little-endian, as the blob is
        at += sizeof(T);
        return value;
    }

    // Copies count 16-bit samples, two bytes each. The length is checked before the resize, so a
    // count larger than the data allocates nothing.
    bool samples(size_t count, std::vector<int16_t>& into)
    {
        if (! has(2 * count))
            return false;
        into.resize(count);
        std::memcpy(into.data(), data + at, 2 * count);
        at += 2 * count;
        return true;
    }
};

// The byte count leaves out the terminator, so it is written separately. An empty text becomes a
// single zero byte.
void writeString(juce::MemoryOutputStream& out, const juce::String& text)
{
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
}

// Compares bytes rather than using C string functions, because a state block may hold zeros and
// need not end with one. A pattern longer than the block gives npos.
size_t findBytes(const juce::MemoryBlock& block, const char* pattern, size_t patternSize)
{
    const auto* bytes = static_cast<const char*>(block.getData());
    for (size_t i = 0; i + patternSize <= block.getSize(); ++i)
        if (std::memcmp(bytes + i, pattern, patternSize) == 0)
            return i;
    return std::string::npos;
}

// The LV2 host saves the plug-in's state as Turtle text; the JUCE plug-in keeps its blob in one string property
// ("...:StateString") as JUCE's base-64 text.
struct Lv2StateString
{
    // The range is half-open, and end is set only once begin has been found. Callers therefore
    // need to test end alone.
    size_t begin = std::string::npos, end = std::string::npos;   // the characters between the quotes
};

// Takes the first quoted text after the key. In StateString "QUJD", counted from the key, the
// opening quote is at 12, so begin is 13 and end is 17. The base-64 text contains no quotes, so
// the next one closes it.
Lv2StateString findLv2StateString(const juce::MemoryBlock& hostState)
{
    Lv2StateString where;
    const auto key = findBytes(hostState, "StateString", 11);
    if (key == std::string::npos)
        return where;
    const auto* text = static_cast<const char*>(hostState.getData());
    for (size_t i = key; i < hostState.getSize(); ++i)
        if (text[i] == '"')
        {
            where.begin = i + 1;
            break;
        }
    if (where.begin == std::string::npos)
        return where;
    for (size_t i = where.begin; i < hostState.getSize(); ++i)
        if (text[i] == '"')
        {
            where.end = i;
            break;
        }
    return where;
}

// Unpacks the binary form in which JUCE wraps XML; the result is null when the block is not in
// that form.
std::unique_ptr<juce::XmlElement> vst3StateXml(const juce::MemoryBlock& hostState)
{
    return juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
}
} // namespace

//==============================================================================
const char* hosting::formatName(Format format)
{
    return format == Format::lv2 ? "LV2" : "VST3";
}

// Finds the plug-in, creates it and brings it to the state of one in a running host. On failure it
// records a test failure and returns null, so callers must check the pointer before use.
std::unique_ptr<juce::AudioPluginInstance> hosting::loadPedal(Format format, double sampleRate, int blockSize)
{
    auto description = describePedal(format);
    if (description == nullptr)
    {
        ADD_FAILURE() << "the built " << formatName(format) << " bundle was not found by the host";
        return nullptr;
    }

    juce::String error;
    auto instance = formats().createPluginInstance(*description, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "the host could not load the " << formatName(format) << " plug-in: " << error;
        return nullptr;
    }

    // Buses are enabled before prepareToPlay, so the plug-in is prepared for its full channel
    // count. The buffer below is sized from that count too.
    instance->enableAllBuses();
    instance->prepareToPlay(sampleRate, blockSize);

    // One block of silence, as a running host has played before anyone touches a control: JUCE's LV2 host drops
    // parameter changes made before the plug-in's first run.
    juce::AudioBuffer<float> silence(std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                     blockSize);
    // A new AudioBuffer holds undefined samples until it is cleared. It has the larger of the
    // input and output counts because processBlock works in place.
    silence.clear();
    juce::MidiBuffer noMidi;
    instance->processBlock(silence, noMidi);
    return instance;
}

juce::String hosting::hostParameterId(Format format, const juce::String& parameterId)
{
    // The mask keeps the number within 31 bits: a hash of 0x80000005 becomes 5, written as decimal
    // text.
    if (format == Format::vst3)   // JUCE's VST3 plug-ins number each parameter by the hash of its id, top bit clear
        return juce::String(static_cast<juce::uint32>(parameterId.hashCode()) & 0x7fffffffu);
    return "des:" + juce::String(VARELIN_PEDAL_LV2_URI) + ":" + parameterId;   // LV2: the parameter's URI
}

juce::AudioProcessorParameter* hosting::findParameter(juce::AudioPluginInstance& plugin, Format format,
                                                      const juce::String& parameterId)
{
    // The id is first put in the form the host sees. Only hosted parameters carry an id, hence the
    // cast, and the result is null when none matches. The plug-in keeps ownership of the
    // parameter.
    const auto wanted = hostParameterId(format, parameterId);
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

void hosting::setParameter(juce::AudioPluginInstance& plugin, Format format, const juce::String& parameterId,
                           float normalisedValue)
{
    auto* parameter = findParameter(plugin, format, parameterId);
    // On an unknown id the assertion leaves this function only; the calling test runs on with a
    // failure recorded.
    ASSERT_NE(parameter, nullptr) << parameterId;
    // The gesture calls frame the change the way a user's drag of a control would. The value is
    // normalised, from 0 to 1.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalisedValue);
    parameter->endChangeGesture();
}

void hosting::pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Decodes the processor's bytes from the host's wrapping: base-64 text in the IComponent element
// for VST3, or in the quoted string for LV2. An empty block means that the place was not found.
juce::MemoryBlock hosting::processorBlobOf(Format format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock blob;
    if (format == Format::vst3)
    {
        if (auto xml = vst3StateXml(hostState))
            if (auto* component = xml->getChildByName("IComponent"))
                blob.fromBase64Encoding(component->getAllSubText());
    }
    else
    {
        const auto where = findLv2StateString(hostState);
        if (where.end != std::string::npos)
            blob.fromBase64Encoding(juce::String::fromUTF8(static_cast<const char*>(hostState.getData()) + where.begin,
                                                           static_cast<int>(where.end - where.begin)));
    }
    return blob;
}

// The counterpart of processorBlobOf: puts another blob into a saved host state and leaves the
// rest as it was. The result is empty when the state has no place for a blob.
juce::MemoryBlock hosting::withProcessorBlob(Format format, const juce::MemoryBlock& hostState,
                                             const juce::MemoryBlock& processorBlob)
{
    juce::MemoryBlock result;
    if (format == Format::vst3)
    {
        auto xml = vst3StateXml(hostState);
        if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
            return result;

        // Keep whatever the wrapper stored behind the processor's own bytes (its private data).
        const auto old = processorBlobOf(format, hostState);
        // Parsing the old blob shows where the processor's part ends. With 120 old bytes of which
        // 100 are parsed, the last 20 are appended to the new blob. An old blob that does not
        // parse adds nothing.
        const auto oldBlob = parseStateBlob(old.getData(), old.getSize());
        juce::MemoryBlock component(processorBlob);
        if (oldBlob.valid && oldBlob.size < old.getSize())
            component.append(static_cast<const char*>(old.getData()) + oldBlob.size, old.getSize() - oldBlob.size);

        auto* child = xml->getChildByName("IComponent");
        // The old text must go first, because getAllSubText would join both texts on the next
        // read.
        child->deleteAllTextElements();
        child->addTextElement(component.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary(*xml, result);
    }
    else
    {
        const auto where = findLv2StateString(hostState);
        if (where.end == std::string::npos)
            return result;
        const auto* text = static_cast<const char*>(hostState.getData());
        // MemoryBlock's own encoding puts the length before the characters, so it has to be read
        // back with fromBase64Encoding and not with a standard decoder.
        const auto encoded = processorBlob.toBase64Encoding();
        // Copies everything up to and including the opening quote, then the new text, then the
        // rest from the closing quote on. The new text may therefore have any length.
        result.append(text, where.begin);
        result.append(encoded.toRawUTF8(), encoded.getNumBytesAsUTF8());
        result.append(text + where.end, hostState.getSize() - where.end);
    }
    return result;
}

// Reads the header, then an optional FROZEN and an optional SAMPLE section, in that order. The
// blob is valid once the header is read. A section that is cut short is left out, and what was
// read before it is kept.
hosting::StateBlob hosting::parseStateBlob(const void* data, size_t size)
{
    StateBlob blob;
    Reader in { static_cast<const uint8_t*>(data), size };

    // A missing string compares as unequal too, so empty or unterminated data also ends here.
    if (in.string() != juce::String("NIMBET-STATE"))
        return blob;
    // The number must be present, but its value is not checked.
    if (! in.number<int32_t>())
        return blob;
    auto tree = in.string();
    if (! tree)
        return blob;
    blob.tree = *tree;
    blob.valid = true;
    // The size counts whole parts only and grows after each complete section. For a tree of "ab"
    // it is 13 + 4 + 3 = 20 here. withProcessorBlob relies on it to find the bytes behind the
    // blob.
    blob.size = in.at;

    // Any other text found here matches neither section, so bytes that follow the blob are not
    // counted in its size.
    auto tag = in.has(1) ? in.string() : std::optional<juce::String>();
    if (tag == juce::String("FROZEN"))
    {
        SoundSection s;
        auto rate = in.number<float>();
        auto note = in.number<int32_t>();
        auto count = in.number<int32_t>();
        auto peak = in.number<float>();
        // The order matters: the count must be known and not negative before the cast, since -1
        // would become a huge size_t. The samples are read last, once the fields before them are
        // there.
        if (! rate || ! note || ! count || ! peak || *count < 0 || ! in.samples(static_cast<size_t>(*count), s.samples))
            return blob;
        s.rate = *rate;
        // This section stores a whole note number, while SAMPLE stores a float; both end up in
        // root.
        s.root = static_cast<float>(*note);
        s.peak = *peak;
        blob.frozen = s;
        blob.size = in.at;
        // The next tag is read only after a complete FROZEN section. Without one, the tag already
        // read is still to be tested for SAMPLE.
        tag = in.has(1) ? in.string() : std::optional<juce::String>();
    }
    if (tag == juce::String("SAMPLE"))
    {
        SoundSection s;
        auto name = in.string();
        auto rate = in.number<float>();
        auto root = in.number<float>();
        auto count = in.number<int32_t>();
        auto peak = in.number<float>();
        if (! name || ! rate || ! root || ! count || ! peak || *count < 0
            || ! in.samples(static_cast<size_t>(*count), s.samples))
            return blob;
        s.name = *name;
        s.rate = *rate;
        s.root = *root;
        s.peak = *peak;
        blob.sample = s;
        blob.size = in.at;
    }
    return blob;
}

// Writes the layout that parseStateBlob reads, so field order and widths must change in both
// together. JUCE's stream writes numbers in little-endian order on any machine.
juce::MemoryBlock hosting::writeStateBlob(const StateBlob& blob)
{
    juce::MemoryOutputStream out;
    writeString(out, "NIMBET-STATE");
    out.writeInt(1);
    writeString(out, blob.tree);
    if (blob.frozen)
    {
        writeString(out, "FROZEN");
        out.writeFloat(blob.frozen->rate);
        // The cast drops a fraction, so a root of 60.5 is stored as 60 and does not survive a
        // round trip.
        out.writeInt(static_cast<int>(blob.frozen->root));
        out.writeInt(static_cast<int>(blob.frozen->samples.size()));
        out.writeFloat(blob.frozen->peak);
        for (auto v : blob.frozen->samples)
            out.writeShort(v);
    }
    if (blob.sample)
    {
        writeString(out, "SAMPLE");
        writeString(out, blob.sample->name);
        out.writeFloat(blob.sample->rate);
        out.writeFloat(blob.sample->root);
        // Counts samples, not bytes; the reader doubles it.
        out.writeInt(static_cast<int>(blob.sample->samples.size()));
        out.writeFloat(blob.sample->peak);
        for (auto v : blob.sample->samples)
            out.writeShort(v);
    }
    return out.getMemoryBlock();
}
