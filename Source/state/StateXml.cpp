#include "StateXml.h"

#include <expat.h>

#include <cstring>
#include <vector>

namespace nimbrale
{
namespace
{
struct Builder
{
    XML_Parser parser = nullptr;
    std::unique_ptr<juce::XmlElement> root;
    // The root's children, in order. The framework's element appends walk the list built so far,
    // so they are linked in only at the end, each in constant time.
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    int depth = 0;
    int elements = 0;
    bool failed = false;

    void fail()
    {
        if (!failed)
            XML_StopParser(parser, XML_FALSE);
        failed = true;
    }

    static void start(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = *static_cast<Builder*>(user);
        if (b.failed)
            return;
        ++b.depth;
        if (++b.elements > StateXmlLimits::maxElements || b.depth > StateXmlLimits::maxDepth)
            return b.fail();
        if (b.depth > 2)
            return; // deeper than a saved state goes: dropped
        int count = 0;
        while (attributes[2 * count] != nullptr)
            ++count;
        if (count > StateXmlLimits::maxAttributes)
            return b.fail();
        if (b.depth == 1)
        {
            b.root = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));
        }
        else
        {
            if ((int)b.children.size() >= StateXmlLimits::maxChildren)
                return b.fail();
            b.children.push_back(std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name)));
        }
        auto& element = b.depth == 1 ? *b.root : *b.children.back();
        // Each set walks the attributes so far: bounded above, so at most a few hundred steps.
        for (int i = 0; i < count; ++i)
            element.setAttribute(juce::String::fromUTF8(attributes[2 * i]),
                                 juce::String::fromUTF8(attributes[2 * i + 1]));
    }

    static void end(void* user, const XML_Char*) { --static_cast<Builder*>(user)->depth; }

    // Any document type declaration, and any entity declaration should one get past it.
    static void refuseDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Builder*>(user)->fail();
    }
    static void refuseEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                             const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Builder*>(user)->fail();
    }
};

juce::uint32 readLE32(const juce::uint8* p) noexcept
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const juce::uint8*>(data);
    if (readLE32(bytes) != 0x21324356u)
        return nullptr;
    const auto length = (juce::int64)readLE32(bytes + 4);
    if (length <= 0 || (length & 0x80000000) != 0) // the framework reads the length as a signed int
        return nullptr;
    auto textBytes = (size_t)juce::jmin(length, (juce::int64)sizeInBytes - 8);
    const auto* text = reinterpret_cast<const char*>(bytes + 8);
    if (const void* zero = std::memchr(text, 0, textBytes))
        textBytes = (size_t)(static_cast<const char*>(zero) - text);
    if (textBytes == 0 || textBytes > (size_t)StateXmlLimits::maxTextBytes)
        return nullptr;

    Builder builder;
    builder.parser = XML_ParserCreate("UTF-8");
    if (builder.parser == nullptr)
        return nullptr;
    XML_SetUserData(builder.parser, &builder);
    XML_SetElementHandler(builder.parser, &Builder::start, &Builder::end);
    XML_SetStartDoctypeDeclHandler(builder.parser, &Builder::refuseDoctype);
    XML_SetEntityDeclHandler(builder.parser, &Builder::refuseEntity);
    XML_SetParamEntityParsing(builder.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    const auto status = XML_Parse(builder.parser, text, (int)textBytes, XML_TRUE);
    XML_ParserFree(builder.parser);
    if (status != XML_STATUS_OK || builder.failed || builder.root == nullptr)
        return nullptr;
    adoptChildrenInOrder(*builder.root, builder.children);
    return std::move(builder.root);
}

void adoptChildrenInOrder(juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& children)
{
    // Prepending is constant time, and from the last child to the first keeps their order.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement(it->release());
    children.clear();
}
} // namespace nimbrale
