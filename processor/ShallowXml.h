// XML text from outside (host states, preset files) parsed only when it is plain and shallow enough for the stack.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ShallowXml
{
// The deepest element nesting read, the root being level 1. What this program writes nests 2 levels (the root
// and one element per parameter); 16 leaves room for a hand-made file's extra children, while the parser's and
// the tree's recursion (a few hundred bytes of stack per level) stay far below any thread's stack.
inline constexpr int deepestLevel = 16;

// Whether the text is one element in the plain form of XML this program writes and JUCE reads the same way,
// nested at most `deepest` levels. Checked in one pass without recursion: an optional declaration, comments
// and processing instructions around the root; start tags as `<` name, attributes name="value" or
// name='value', then `>` or `/>`; end tags naming their element; text, comments and CDATA sections inside
// elements; `&` only as &amp; &lt; &gt; &quot; &apos; or a numeric reference. Anything else (a document type
// declaration, another entity, `<` inside a value, a processing instruction inside an element, a tag left
// open) is refused, so the parser never meets an element the scan did not count, nor text it cannot get past.
// What follows the root's end is not looked at.
bool isShallow(const juce::String& text, int deepest = deepestLevel);

// The root element of the text, or null when the text is not shallow or does not parse.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text);

// As parse(text) for the file's content, taken as UTF-8 (a byte order mark skipped) or, after a UTF-16 byte
// order mark, as UTF-16; null when the file cannot be read or its bytes are not text in that encoding.
std::unique_ptr<juce::XmlElement> parse(const juce::File& file);
} // namespace ShallowXml
