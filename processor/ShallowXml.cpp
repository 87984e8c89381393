// XML text from outside (host states, preset files) parsed only when it is plain and shallow enough for the stack.
#include "ShallowXml.h"

#include <cstring>
#include <limits>
#include <vector>

namespace ShallowXml
{
namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters JUCE's parser takes into a name, limited to ASCII: a name followed by any other byte is
// refused, so both readings end every name at the same place.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
           || c == '.' || c == '-';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A read position in the text's UTF-8 bytes; every syntax character is ASCII, so bytes of longer
// characters are only ever passed over.
struct Cursor
{
    const char* p;
    const char* end;

    bool atEnd() const { return p >= end; }

    bool at(const char* literal) const
    {
        const auto length = std::strlen(literal);
        return (std::size_t)(end - p) >= length && std::memcmp(p, literal, length) == 0;
    }

    // Moves past the next occurrence of the literal; false when there is none.
    bool skipPast(const char* literal)
    {
        const auto length = std::strlen(literal);
        for (; (std::size_t)(end - p) >= length; ++p)
        {
            if (std::memcmp(p, literal, length) == 0)
            {
                p += length;
                return true;
            }
        }
        p = end;
        return false;
    }

    void skipSpace()
    {
        while (! atEnd() && isSpace(*p))
            ++p;
    }

    std::size_t skipName()
    {
        const char* start = p;
        while (! atEnd() && isNameChar(*p))
            ++p;
        return (std::size_t)(p - start);
    }

    std::size_t skipWhile(bool (*accepted)(char), std::size_t most)
    {
        std::size_t count = 0;
        while (! atEnd() && accepted(*p) && count <= most)
        {
            ++p;
            ++count;
        }
        return count;
    }

    // At '&': one of the references whose expansion is a single character, which the parser never reads
    // as markup; any other entity could name text that it would.
    bool skipReference()
    {
        for (const char* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        {
            if (at(named))
            {
                p += std::strlen(named);
                return true;
            }
        }

        std::size_t digits = 0;
        if (at("&#x") || at("&#X"))
        {
            p += 3;
            digits = skipWhile(isHexDigit, 8);
            if (digits < 1 || digits > 8)
                return false;
        }
        else if (at("&#"))
        {
            p += 2;
            digits = skipWhile(isDigit, 12);
            if (digits < 1 || digits > 12)
                return false;
        }
        else
        {
            return false;
        }

        if (atEnd() || *p != ';')
            return false;
        ++p;
        return true;
    }

    // Past a comment or processing instruction when one starts here; `closed` tells whether it ended.
    bool skipCommentOrInstruction(bool& closed)
    {
        if (at("<!--"))
        {
            p += 4;
            closed = skipPast("-->");
            return true;
        }
        if (at("<?"))
        {
            p += 2;
            closed = skipPast("?>");
            return true;
        }
        return false;
    }

    // After a start tag's name: its attributes, then `>` or `/>`. False when the tag is not plain.
    bool skipAttributes(bool& selfClosed)
    {
        for (;;)
        {
            skipSpace();
            if (atEnd())
                return false;
            if (*p == '>')
            {
                ++p;
                selfClosed = false;
                return true;
            }
            if (at("/>"))
            {
                p += 2;
                selfClosed = true;
                return true;
            }
            if (skipName() == 0)
                return false;
            skipSpace();
            if (atEnd() || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (atEnd() || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            while (! atEnd() && *p != quote)
            {
                if (*p == '<')
                    return false;
                if (*p == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
            if (atEnd())
                return false;
            ++p;
        }
    }
};

struct Name
{
    const char* start;
    std::size_t length;
};
} // namespace

bool isShallow(const juce::String& text, int deepest)
{
    if (deepest < 1)
        return false;

    Cursor c { text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() };

    // Before the root: white space, comments and processing instructions (the declaration is one).
    for (;;)
    {
        c.skipSpace();
        bool closed = true;
        if (! c.skipCommentOrInstruction(closed))
            break;
        if (! closed)
            return false;
    }

    if (! c.at("<"))
        return false;
    ++c.p;

    // The elements open around the read position, innermost last; never more than `deepest`.
    std::vector<Name> open;
    open.reserve((std::size_t) deepest);

    for (;;)
    {
        // Here a start tag's '<' has just been read.
        const Name name { c.p, c.skipName() };
        if (name.length == 0 || (int) open.size() >= deepest)
            return false;

        bool selfClosed = false;
        if (! c.skipAttributes(selfClosed))
            return false;
        if (! selfClosed)
            open.push_back(name);
        else if (open.empty())
            return true;

        // The content of the innermost open element, up to the next start tag.
        for (;;)
        {
            if (c.atEnd())
                return false;

            if (*c.p == '&')
            {
                if (! c.skipReference())
                    return false;
                continue;
            }
            if (*c.p != '<')
            {
                ++c.p;
                continue;
            }

            // JUCE's parser loops for ever on a processing instruction followed by text inside an element.
            if (c.at("<?"))
                return false;
            bool closed = true;
            if (c.skipCommentOrInstruction(closed))
            {
                if (! closed)
                    return false;
                continue;
            }
            if (c.at("<![CDATA["))
            {
                c.p += 9;
                if (! c.skipPast("]]>"))
                    return false;
                continue;
            }
            if (c.at("</"))
            {
                c.p += 2;
                const Name end { c.p, c.skipName() };
                const auto& innermost = open.back();
                if (end.length != innermost.length || std::memcmp(end.start, innermost.start, end.length) != 0)
                    return false;
                c.skipSpace();
                if (c.atEnd() || *c.p != '>')
                    return false;
                ++c.p;
                open.pop_back();
                if (open.empty())
                    return true;
                continue;
            }

            ++c.p; // a start tag
            break;
        }
    }
}

std::unique_ptr<juce::XmlElement> parse(const juce::String& text)
{
    if (! isShallow(text))
        return {};
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parse(const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData(data) || data.getSize() < 3
        || data.getSize() > (std::size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const char*>(data.getData());
    const int size = (int) data.getSize();

    if (size >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(bytes)))
        return parse(juce::String::createStringFromData(bytes, size));

    const int skipped = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(bytes) ? 3 : 0;
    // The text ends at a zero byte, as the parser's own reading of a file does.
    const auto* zero = static_cast<const char*>(std::memchr(bytes + skipped, 0, (std::size_t)(size - skipped)));
    const int length = zero != nullptr ? (int)(zero - bytes) - skipped : size - skipped;
    // Bytes that are not UTF-8 make no text: decoding them could read past the end of the data.
    if (length <= 0 || ! juce::CharPointer_UTF8::isValidString(bytes + skipped, length))
        return {};
    return parse(juce::String::fromUTF8(bytes + skipped, length));
}
} // namespace ShallowXml
