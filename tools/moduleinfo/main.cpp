// nimbrale-vst3-moduleinfo MODULE OUT NAME VERSION: writes the moduleinfo.json of a VST3 bundle
// (VST 3.7.5 and later) from the built module's own factory, as hosts read it to scan without
// loading the module: the factory's vendor, address and flags, and each class's identity. Run
// after each build of the module, on the system it is built for (under Wine for Windows).
#include "Vst3Module.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += (char)c;
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += (char)c;
    }
    return out + "\"";
}

// Reads a fixed-size field of the factory's structs. The size bound comes first in the loop test,
// so a field filled to its last byte without a terminator is not read past its end.
std::string text(const char* chars, size_t size)
{
    size_t n = 0;
    while (n < size && chars[n] != '\0')
        ++n;
    return std::string(chars, n);
}

// A class identity as the format writes it: the four 32-bit words of the identifier, in hex. On
// Windows the bytes are laid out as a COM GUID, elsewhere in order.
std::string identity(const TUID id)
{
    // 16 bytes give 32 hex digits; the last byte holds the terminator.
    char out[33];
#if defined(_WIN32)
    // Loading the first eight bytes as integers applies the machine's byte order: on little-endian
    // Windows the bytes 78 56 34 12 print as 12345678. memcpy is used because the identifier is a
    // plain char array with no promised alignment.
    unsigned data1 = 0;
    unsigned short data2 = 0, data3 = 0;
    std::memcpy(&data1, id, 4);
    std::memcpy(&data2, id + 4, 2);
    std::memcpy(&data3, id + 6, 2);
    std::snprintf(out, sizeof out, "%08X%04X%04X", data1, data2, data3);
    // The integers above filled digits 0 to 15. Byte 8 goes to offset 16 and byte 15 to offset 30,
    // so the last terminator lands on out[32].
    for (int i = 8; i < 16; ++i)
        std::snprintf(out + 16 + 2 * (i - 8), 3, "%02X", (unsigned char)id[i]);
#else
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02X", (unsigned char)id[i]);
#endif
    return out;
}

// Empty parts are dropped: "Fx||Delay|" split at '|' gives "Fx" and "Delay". An empty text gives
// an empty list, for which main leaves the key out altogether.
std::vector<std::string> split(const std::string& s, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, by);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}
} // namespace

int main(int argc, char** argv)
{
    // Wrong usage exits with 2; the failures further down exit with 1, so a build script can tell
    // them apart.
    if (argc != 5)
    {
        std::fputs("usage: nimbrale-vst3-moduleinfo MODULE OUT NAME VERSION\n", stderr);
        return 2;
    }
    Vst3Module module(argv[1]);
    if (module.factory == nullptr)
    {
        std::fprintf(stderr, "nimbrale-vst3-moduleinfo: %s: %s\n", argv[1], module.error.c_str());
        return 1;
    }
    PFactoryInfo factoryInfo{};
    module.factory->getFactoryInfo(&factoryInfo);
    void* queried = nullptr;
    if (module.factory->queryInterface(IPluginFactory2_iid, &queried) != kResultOk)
    {
        std::fputs("nimbrale-vst3-moduleinfo: the factory has no class information of version 2\n", stderr);
        return 1;
    }
    auto* factory2 = static_cast<IPluginFactory2*>(queried);

    std::ostringstream json;
    // JSON allows no comma after the last member of an object, so the caller has to say which flag
    // is the last.
    const auto flag = [&](const char* name, int32 bit, bool last)
    {
        json << "      " << quoted(name) << ": " << ((factoryInfo.flags & bit) != 0 ? "true" : "false")
             << (last ? "\n" : ",\n");
    };
    json << "{\n  \"Name\": " << quoted(argv[3]) << ",\n  \"Version\": " << quoted(argv[4]) << ",\n";
    json << "  \"Factory Info\": {\n";
    json << "    \"Vendor\": " << quoted(text(factoryInfo.vendor, sizeof factoryInfo.vendor)) << ",\n";
    json << "    \"URL\": " << quoted(text(factoryInfo.url, sizeof factoryInfo.url)) << ",\n";
    json << "    \"E-Mail\": " << quoted(text(factoryInfo.email, sizeof factoryInfo.email)) << ",\n";
    json << "    \"Flags\": {\n";
    flag("Unicode", PFactoryInfo::kUnicode, false);
    flag("Classes Discardable", PFactoryInfo::kClassesDiscardable, false);
    flag("Component Non Discardable", PFactoryInfo::kComponentNonDiscardable, true);
    json << "    }\n  },\n  \"Classes\": [";
    const int32 count = factory2->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        // A fresh zeroed struct for each class, so that nothing of the previous class can show up
        // in this one.
        PClassInfo2 c{};
        if (factory2->getClassInfo2(i, &c) != kResultOk)
        {
            std::fprintf(stderr, "nimbrale-vst3-moduleinfo: class %d has no information\n", (int)i);
            return 1;
        }
        // The separator goes before every class but the first, which leaves no trailing comma.
        // With no classes the loop is skipped and the array is still valid JSON.
        json << (i == 0 ? "\n" : ",\n") << "    {\n";
        json << "      \"CID\": " << quoted(identity(c.cid)) << ",\n";
        json << "      \"Category\": " << quoted(text(c.category, sizeof c.category)) << ",\n";
        json << "      \"Name\": " << quoted(text(c.name, sizeof c.name)) << ",\n";
        json << "      \"Vendor\": " << quoted(text(c.vendor, sizeof c.vendor)) << ",\n";
        json << "      \"Version\": " << quoted(text(c.version, sizeof c.version)) << ",\n";
        json << "      \"SDKVersion\": " << quoted(text(c.sdkVersion, sizeof c.sdkVersion)) << ",\n";
        const auto subCategories = split(text(c.subCategories, sizeof c.subCategories), '|');
        if (!subCategories.empty())
        {
            json << "      \"Sub Categories\": [";
            for (size_t s = 0; s < subCategories.size(); ++s)
                json << (s == 0 ? "" : ", ") << quoted(subCategories[s]);
            json << "],\n";
        }
        json << "      \"Class Flags\": " << c.classFlags << ",\n";
        json << "      \"Cardinality\": " << c.cardinality << ",\n";
        json << "      \"Snapshots\": []\n    }";
    }
    json << "\n  ]\n}\n";
    // Gives back the reference that queryInterface added; factory2 must not be used after this.
    factory2->release();

    // The file is opened only now that the whole text is in memory, so a class that failed above
    // leaves an earlier OUT untouched. Binary mode keeps the line ends as "\n" on Windows too.
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << json.str();
    // Closing flushes the buffer and records a failure in the stream state. The single test after
    // it therefore catches a failed open, write or flush; testing before the close could miss a
    // full disk.
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "nimbrale-vst3-moduleinfo: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
