#pragma once

// Saved states of hostile shapes, written to a given size: what a damaged or crafted project can
// hand the plug-in, up to the reader's limits. Used by the tests and the restore benchmark.

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hostile
{
// A saved state around the given XML text, as the plug-in writes one: magic number, length, the
// text and a zero byte.
inline juce::MemoryBlock stateBytes(const std::string& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int)xml.size());
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return block;
}

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Repeats `item(i)` between `head` and `tail` until the text is `bytes` long (or as close below
// as whole items allow), then pads it to exactly `bytes` with spaces inside the root.
inline std::string fill(const std::string& head, const std::function<std::string(size_t)>& item,
                        const std::string& tail, size_t bytes)
{
    std::string text = head;
    for (size_t i = 0;; ++i)
    {
        auto next = item(i);
        if (text.size() + next.size() + tail.size() > bytes)
            break;
        text += next;
    }
    if (text.size() + tail.size() < bytes)
        text.append(bytes - text.size() - tail.size(), ' ');
    return text + tail;
}

struct Shape
{
    const char* name;
    std::function<std::string(size_t bytes)> xml; // text of exactly `bytes` bytes where possible
};

// The shapes that once froze or bloated a host.
inline std::vector<Shape> shapes()
{
    const std::string root = declaration + "<Nimbrale>";
    const std::string end = "</Nimbrale>";
    return {
        // Nested entities: each level ten of the one below, nine levels, in a value.
        {"entities",
         [=](size_t bytes)
         {
             std::string dtd = declaration + "<!DOCTYPE Nimbrale [<!ENTITY e0 \"0.4000000000\">";
             for (int level = 1; level < 10; ++level)
             {
                 dtd += "<!ENTITY e" + std::to_string(level) + " \"";
                 for (int k = 0; k < 10; ++k)
                     dtd += "&e" + std::to_string(level - 1) + ";";
                 dtd += "\">";
             }
             return fill(
                 dtd, [](size_t i) { return "<!ENTITY p" + std::to_string(i) + " \"x\">"; },
                 "]><Nimbrale><PARAM id=\"delay\" value=\"&e9;\"/></Nimbrale>", bytes);
         }},
        // As many PARAM children as fit, all of one known id.
        {"children",
         [=](size_t bytes)
         {
             return fill(
                 root,
                 [](size_t i) { return "<PARAM id=\"delay\" value=\"0." + std::to_string(i % 10) + "\"/>"; },
                 end, bytes);
         }},
        // One PARAM with as many attributes as fit.
        {"attributes",
         [=](size_t bytes)
         {
             return fill(
                 root + "<PARAM id=\"delay\" value=\"0.5\"",
                 [](size_t i) { return " a" + std::to_string(i) + "=\"0\""; }, "/>" + end, bytes);
         }},
        // As many PARAMs of ids this version does not know as fit.
        {"unknown ids",
         [=](size_t bytes)
         {
             return fill(
                 root, [](size_t i) { return "<PARAM id=\"future" + std::to_string(i) + "\" value=\"1\"/>"; },
                 end, bytes);
         }},
        // Text that grows when written out again: the framework writes every character outside
        // ASCII as a character reference, and '"' as "&quot;". A root attribute of 'é' (2 bytes
        // read, 6 written), one of '"' in single quotes (1 read, 6 written), and as many unknown
        // ids as are kept, each with a value of emoji (4 bytes read, 9 written).
        {"non-ASCII root attribute",
         [=](size_t bytes)
         {
             return fill(
                 declaration + "<Nimbrale future=\"", [](size_t) { return std::string("\xc3\xa9"); },
                 "\"><PARAM id=\"delay\" value=\"0.5\"/>" + end, bytes);
         }},
        {"escaping root attribute",
         [=](size_t bytes)
         {
             return fill(
                 declaration + "<Nimbrale future='", [](size_t) { return std::string("\""); },
                 "'><PARAM id=\"delay\" value=\"0.5\"/>" + end, bytes);
         }},
        {"unknown ids of emoji",
         [=](size_t bytes)
         {
             std::string emoji;
             for (int i = 0; i < 64; ++i)
                 emoji += "\xf0\x9f\x8e\xb8";
             return fill(
                 root + "<PARAM id=\"delay\" value=\"0.5\"/>",
                 [=](size_t i)
                 {
                     return i < 64 ? "<PARAM id=\"future" + std::to_string(i) + "\" value=\"" + emoji + "\"/>"
                                   : std::string(bytes, ' '); // too long to fit: ends the filling
                 },
                 end, bytes);
         }},
        // One value as long as fits: 0.5 followed by zeros.
        {"longest value",
         [=](size_t bytes)
         {
             const std::string head = root + "<PARAM id=\"delay\" value=\"0.5";
             const std::string tail = "\"/>" + end;
             return head +
                    std::string(bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0,
                                '0') +
                    tail;
         }},
    };
}
} // namespace hostile
