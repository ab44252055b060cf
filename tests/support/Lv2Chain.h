#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A minimal LV2 host on lilv, just enough for JUCE's LV2 (urid:map, options, bounded block
// length, atom ports) and the usual effect plug-ins: runs stereo plug-ins in a chain.
namespace peers
{
class UridMap;

class Lv2Plugin
{
public:
    Lv2Plugin(LilvWorld* world, const LilvPlugin* plugin, double sampleRate, int maxBlock, UridMap& urids);
    ~Lv2Plugin();
    bool ok() const noexcept { return instance != nullptr && audioIns.size() == 2 && audioOuts.size() == 2; }
    std::string error;

    // Sends a parameter change (patch:Set of a float) with the next run, for JUCE's plug-ins.
    void setPatchParameter(const std::string& propertyUri, float value);
    // Asks for parameter values (patch:Get) with the next run: one property, or all if empty.
    void requestPatchValues(const std::string& propertyUri = {});
    // The patch:Set messages of float values that the plug-in wrote in its last run: property
    // URI and value, in order.
    std::vector<std::pair<std::string, float>> patchValuesSent() const;
    // Sets a control input port by symbol.
    bool setControl(const std::string& symbol, float value);

    // The room offered for the body of each atom output from the next run on, as a host with small
    // or odd buffers offers it; a guard region follows it. From then on the room is also filled
    // with a pattern before each run (as no real host does, and so not by default: a benchmark
    // would count the filling), so that a plug-in that reads what it did not write shows.
    void setOutputCapacity(unsigned bytes);
    // The atom output of the last run (one control output), and whether the guard region after
    // its room is untouched.
    const LV2_Atom_Sequence* output() const;
    unsigned outputCapacity() const noexcept { return capacity; }
    bool guardIntact() const;
    static constexpr unsigned guardBytes = 64;
    static constexpr unsigned char guardByte = 0xA5;

    void run(const float* inL, const float* inR, float* outL, float* outR, int n);

    // The instance's own handle, as a host passes it to a UI through instance-access.
    void* handle() const noexcept
    {
        return instance != nullptr ? lilv_instance_get_handle(instance) : nullptr;
    }

private:
    LilvInstance* instance = nullptr;
    UridMap& map;
    std::vector<unsigned> audioIns, audioOuts;
    std::vector<float> controls;
    std::map<std::string, unsigned> controlBySymbol;
    struct AtomBuffer
    {
        unsigned port;
        bool input;
        std::vector<unsigned char> memory;
    };
    std::vector<AtomBuffer> atoms;
    std::vector<std::pair<unsigned, float>> pendingPatch;
    std::vector<unsigned> pendingGets; // property URIDs; 0 asks for all
    unsigned capacity = 65536;
    bool poisonRoom = false;
    std::vector<const void*> featureStorage;
    // Mapped once: a host does not map URIs on every run.
    LV2_URID_Map forgeMap{};
    LV2_Atom_Forge forge{};
    unsigned patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0, atomChunk = 0;
};

// A lilv world that holds the bundles of one folder (LV2_PATH is set to it), and one plug-in
// of them, found by URI (null if absent).
class Lv2Folder
{
public:
    Lv2Folder(const std::string& folder, const std::string& uri);
    ~Lv2Folder();
    Lv2Folder(const Lv2Folder&) = delete;
    Lv2Folder& operator=(const Lv2Folder&) = delete;
    LilvWorld* const world;
    const LilvPlugin* plugin = nullptr;

    // The folder of a tested bundle: the build's bundle's folder, or the installed copy's that
    // NIMBRALE_TEST_LV2_PATH names (lilv scans LV2_PATH's folders for bundles, not bundles).
    static std::string testedFolder(const std::string& bundle);
};

class UridMap
{
public:
    unsigned map(const char* uri);
    std::string unmap(unsigned id) const;
    void* handle() { return this; }
    static unsigned mapCallback(void* handle, const char* uri);

private:
    std::map<std::string, unsigned> ids;
};
} // namespace peers
