#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace nimbrale
{
// Reads the XML inside a saved state (magic number, length, UTF-8 text) with a hardened,
// continuously fuzzed parser instead of the framework's, which can loop for ever or read past
// its buffer on damaged text. Yields nothing for anything the framework's reader refuses: 8
// bytes or fewer, a wrong magic number, a length of 0, text that is not well-formed XML or not
// UTF-8. The text ends at the length field, the end of the data or a zero byte, whichever
// comes first.
//
// The tree it yields holds only what a saved state can carry: the root with its attributes and
// the root's direct child elements with theirs. Text, comments and deeper elements are
// dropped. A document type declaration (and with it any entity) is refused: this plug-in never
// writes one, and entities let a few bytes expand into gigabytes.
//
// Reading is linear in the size of the text, and the tree is a small multiple of it. The limits
// refuse what no saved state comes near: a state is about 1.5 KB.
std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes);

// Makes `children` the children of `parent` (which has none yet), in their order, in time linear
// in their number (the framework's own append walks the list for each child).
void adoptChildrenInOrder(juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& children);

struct StateXmlLimits
{
    static constexpr int maxTextBytes = 64 << 10;
    static constexpr int maxDepth = 16;
    static constexpr int maxElements = 4096; // at every depth
    static constexpr int maxChildren = 1024; // of the root
    static constexpr int maxAttributes = 16; // per element
};
} // namespace nimbrale
