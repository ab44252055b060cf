/*
 * Runs one LV2 plug-in through lilv as a small host. The constructor offers the features,
 * instantiates, sorts the ports, connects controls and atom buffers and activates; parameter
 * messages are then queued, and the next run writes them into the atom inputs and calls the
 * plug-in. What it answers stays in the atom output buffers, where the reading methods find it
 * until the next run. A UridMap gives each URI its number; plug-ins keep a reference to it, so it
 * must outlive them.
 */
#include "Lv2Chain.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace peers
{
// Numbers are handed out from 1 in order of first request, since LV2 keeps 0 for no URID. Nothing
// is erased, so a number stays unique: the third new URI gets 3, and asking again finds 3.
unsigned UridMap::map(const char* uri)
{
    auto it = ids.find(uri);
    if (it != ids.end())
        return it->second;
    const unsigned id = (unsigned)ids.size() + 1;
    ids.emplace(uri, id);
    return id;
}

std::string UridMap::unmap(unsigned id) const
{
    for (const auto& [uri, value] : ids)
        if (value == id)
            return uri;
    return {};
}

unsigned UridMap::mapCallback(void* handle, const char* uri)
{
    return static_cast<UridMap*>(handle)->map(uri);
}

namespace
{
// Options and features point at other members of the same object, so it must not be copied or
// moved once filled. It lives on the heap until the destructor, since the plug-in may keep these
// pointers.
struct Features
{
    LV2_URID_Map mapFeature;
    LV2_Options_Option options[6];
    int32_t minBlock = 1, maxBlockLength, sequenceSize = 65536;
    float sampleRateValue;
    LV2_Feature mapF, optionsF, boundedF, powerOf2F;
    const LV2_Feature* list[5];
};
} // namespace

Lv2Plugin::Lv2Plugin(LilvWorld* world, const LilvPlugin* plugin, double sampleRate, int block, UridMap& urids)
    : map(urids)
{
    auto* f = new Features;
    featureStorage.push_back(f);
    f->mapFeature = {map.handle(), &UridMap::mapCallback};
    f->maxBlockLength = block;
    f->sampleRateValue = (float)sampleRate;
    const unsigned intType = map.map(LV2_ATOM__Int), floatType = map.map(LV2_ATOM__Float);
    f->options[0] = {LV2_OPTIONS_INSTANCE, 0,       map.map(LV2_BUF_SIZE__minBlockLength),
                     sizeof(int32_t),      intType, &f->minBlock};
    f->options[1] = {LV2_OPTIONS_INSTANCE, 0,       map.map(LV2_BUF_SIZE__maxBlockLength),
                     sizeof(int32_t),      intType, &f->maxBlockLength};
    // Nominal shares the maximum's variable: with a block of 512 the plug-in is told 1 to 512,
    // nominally 512.
    f->options[2] = {LV2_OPTIONS_INSTANCE, 0,       map.map(LV2_BUF_SIZE__nominalBlockLength),
                     sizeof(int32_t),      intType, &f->maxBlockLength};
    f->options[3] = {LV2_OPTIONS_INSTANCE, 0,       map.map(LV2_BUF_SIZE__sequenceSize),
                     sizeof(int32_t),      intType, &f->sequenceSize};
    f->options[4] = {LV2_OPTIONS_INSTANCE, 0,         map.map(LV2_PARAMETERS__sampleRate),
                     sizeof(float),        floatType, &f->sampleRateValue};
    f->options[5] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    f->mapF = {LV2_URID__map, &f->mapFeature};
    f->optionsF = {LV2_OPTIONS__options, f->options};
    f->boundedF = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    f->powerOf2F = {LV2_BUF_SIZE__powerOf2BlockLength, nullptr};
    f->list[0] = &f->mapF;
    f->list[1] = &f->optionsF;
    f->list[2] = &f->boundedF;
    f->list[3] = &f->powerOf2F;
    f->list[4] = nullptr;

    instance = lilv_plugin_instantiate(plugin, sampleRate, f->list);
    // The early return leaves the port lists empty, so ok() is false; run must not be called then.
    if (instance == nullptr)
    {
        error = "could not instantiate";
        return;
    }

    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    const unsigned ports = lilv_plugin_get_num_ports(plugin);
    // Sized once, before any address is taken: the plug-in keeps pointers to these floats, and a
    // later resize could leave them dangling.
    controls.assign(ports, 0.0f);
    std::vector<float> mins(ports), maxs(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    for (unsigned i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool isInput = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, audio))
            (isInput ? audioIns : audioOuts).push_back(i);
        else if (lilv_port_is_a(plugin, port, control))
        {
            // lilv reports a port without a default as NaN, which would otherwise reach the
            // plug-in as its start value.
            controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port(instance, i, &controls[i]);
            controlBySymbol[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
        }
        else if (lilv_port_is_a(plugin, port, atom))
            atoms.push_back(
                {i, isInput,
                 std::vector<unsigned char>(sizeof(LV2_Atom) + capacity + guardBytes, guardByte)});
        else
            lilv_instance_connect_port(instance, i, nullptr);
    }
    // The ports point into the vectors' own storage, 8 + 65536 + 64 bytes at the default capacity,
    // so code that reallocates one must connect it again, as setOutputCapacity does.
    for (auto& a : atoms)
        lilv_instance_connect_port(instance, a.port, a.memory.data());
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(atom);
    lilv_node_free(input);
    forgeMap = {map.handle(), &UridMap::mapCallback};
    lv2_atom_forge_init(&forge, &forgeMap);
    patchSet = map.map(LV2_PATCH__Set);
    patchGet = map.map(LV2_PATCH__Get);
    patchProperty = map.map(LV2_PATCH__property);
    patchValue = map.map(LV2_PATCH__value);
    atomChunk = map.map(LV2_ATOM__Chunk);
    lilv_instance_activate(instance);
}

// The instance goes first, as it may use the features until it is freed. After a failed
// instantiation only the features are left to delete.
Lv2Plugin::~Lv2Plugin()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    for (auto* f : featureStorage)
        delete static_cast<const Features*>(f);
}

// assign may move the storage, hence the new connection. With 100 bytes the buffer takes 8 + 100 +
// 64 = 172, and the guard is bytes 108 to 171.
void Lv2Plugin::setOutputCapacity(unsigned bytes)
{
    capacity = bytes;
    poisonRoom = true;
    for (auto& a : atoms)
        if (!a.input)
        {
            a.memory.assign(sizeof(LV2_Atom) + capacity + guardBytes, guardByte);
            lilv_instance_connect_port(instance, a.port, a.memory.data());
        }
}

// Gives the first atom output, or null if there is none. The pointer goes into the live buffer:
// the next run overwrites it, and setOutputCapacity may invalidate it.
const LV2_Atom_Sequence* Lv2Plugin::output() const
{
    for (const auto& a : atoms)
        if (!a.input)
            return reinterpret_cast<const LV2_Atom_Sequence*>(a.memory.data());
    return nullptr;
}

bool Lv2Plugin::guardIntact() const
{
    for (const auto& a : atoms)
        if (!a.input)
            for (size_t i = sizeof(LV2_Atom) + capacity; i < a.memory.size(); ++i)
                if (a.memory[i] != guardByte)
                    return false;
    return true;
}

bool Lv2Plugin::setControl(const std::string& symbol, float value)
{
    auto it = controlBySymbol.find(symbol);
    if (it == controlBySymbol.end())
        return false;
    controls[it->second] = value;
    return true;
}

void Lv2Plugin::setPatchParameter(const std::string& propertyUri, float value)
{
    pendingPatch.emplace_back(map.map(propertyUri.c_str()), value);
}

void Lv2Plugin::requestPatchValues(const std::string& propertyUri)
{
    pendingGets.push_back(propertyUri.empty() ? 0u : map.map(propertyUri.c_str()));
}

// Walks the events of every atom output. It needs a run in which the plug-in wrote its sequence
// header, because atom.size bounds the walk.
std::vector<std::pair<std::string, float>> Lv2Plugin::patchValuesSent() const
{
    std::vector<std::pair<std::string, float>> sent;
    const unsigned object = map.map(LV2_ATOM__Object), set = map.map(LV2_PATCH__Set),
                   property = map.map(LV2_PATCH__property), value = map.map(LV2_PATCH__value),
                   urid = map.map(LV2_ATOM__URID), floatType = map.map(LV2_ATOM__Float);
    for (const auto& a : atoms)
    {
        if (a.input)
            continue;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(a.memory.data());
        for (auto* ev = lv2_atom_sequence_begin(&seq->body);
             !lv2_atom_sequence_is_end(&seq->body, seq->atom.size, ev); ev = lv2_atom_sequence_next(ev))
        {
            if (ev->body.type != object)
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
            const LV2_Atom *p = nullptr, *v = nullptr;
            // The trailing 0 ends the argument list; a key the object lacks leaves its pointer
            // null, hence the tests before the casts.
            lv2_atom_object_get(obj, property, &p, value, &v, 0);
            if (obj->body.otype == set && p != nullptr && p->type == urid && v != nullptr &&
                v->type == floatType)
                sent.emplace_back(map.unmap(reinterpret_cast<const LV2_Atom_URID*>(p)->body),
                                  reinterpret_cast<const LV2_Atom_Float*>(v)->body);
        }
    }
    return sent;
}

// Needs ok(), since two inputs and two outputs are indexed unchecked, and n must keep within the
// block length given to the constructor.
void Lv2Plugin::run(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    lilv_instance_connect_port(instance, audioIns[0], const_cast<float*>(inL));
    lilv_instance_connect_port(instance, audioIns[1], const_cast<float*>(inR));
    lilv_instance_connect_port(instance, audioOuts[0], outL);
    lilv_instance_connect_port(instance, audioOuts[1], outR);
    for (auto& a : atoms)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a.memory.data());
        if (a.input)
        {
            lv2_atom_forge_set_buffer(&forge, a.memory.data(), a.memory.size());
            LV2_Atom_Forge_Frame seqFrame;
            // Written even with nothing pending, so that the plug-in finds a valid empty sequence
            // rather than the previous run's events.
            lv2_atom_forge_sequence_head(&forge, &seqFrame, 0);
            for (const auto& [property, value] : pendingPatch)
            {
                lv2_atom_forge_frame_time(&forge, 0);
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object(&forge, &obj, 0, patchSet);
                lv2_atom_forge_key(&forge, patchProperty);
                lv2_atom_forge_urid(&forge, property);
                lv2_atom_forge_key(&forge, patchValue);
                lv2_atom_forge_float(&forge, value);
                lv2_atom_forge_pop(&forge, &obj);
            }
            for (const unsigned property : pendingGets)
            {
                lv2_atom_forge_frame_time(&forge, 0);
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object(&forge, &obj, 0, patchGet);
                if (property != 0)
                {
                    lv2_atom_forge_key(&forge, patchProperty);
                    lv2_atom_forge_urid(&forge, property);
                }
                lv2_atom_forge_pop(&forge, &obj);
            }
            lv2_atom_forge_pop(&forge, &seqFrame);
        }
        else
        {
            // The room for the body, as the atom port contract has it; the rest is the guard.
            if (poisonRoom)
                std::fill(a.memory.begin() + sizeof(LV2_Atom), a.memory.begin() + sizeof(LV2_Atom) + capacity,
                          0xEE);
            // Set anew each run because the plug-in replaces it with the size it wrote: after 40
            // bytes of output, the next run would be offered only 40.
            seq->atom.size = capacity;
            seq->atom.type = atomChunk;
        }
    }
    // Cleared after the loop so that every atom input gets the same messages; without such a port
    // they are dropped.
    pendingPatch.clear();
    pendingGets.clear();
    lilv_instance_run(instance, (uint32_t)n);
}

// The comma expression sets LV2_PATH before the world exists, and lilv_world_load_all then scans
// that folder. The variable changes for the whole process.
Lv2Folder::Lv2Folder(const std::string& folder, const std::string& uri)
    : world((setenv("LV2_PATH", folder.c_str(), 1), lilv_world_new()))
{
    lilv_world_load_all(world);
    LilvNode* node = lilv_new_uri(world, uri.c_str());
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
}

// The plug-in found belongs to the world, so instances made from it must be destroyed before this.
Lv2Folder::~Lv2Folder()
{
    lilv_world_free(world);
}

// Cuts off the last path part: /build/lv2/Name.lv2 gives /build/lv2, and a path without a slash
// comes back whole. The environment variable, if set, wins.
std::string Lv2Folder::testedFolder(const std::string& bundle)
{
    const char* installed = std::getenv("NIMBRALE_TEST_LV2_PATH");
    return installed != nullptr ? std::string(installed) : bundle.substr(0, bundle.find_last_of('/'));
}
} // namespace peers
