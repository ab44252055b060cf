// The LV2 build's entry point: a thin layer around the framework's LV2 client that answers a
// host's request for the parameters' values.
//
// A host's generic window asks for every value with a patch:Get when it opens. The client
// ignores that message and reports a value only when it changes, so a window opened later would
// show no values, and a host would show every parameter at 0 until it changed.
// Here each run first looks for a patch:Get on the control input, lets the client run, and then
// appends one patch:Set per requested parameter to the control output.
//
// The output follows the atom port contract (lv2/atom/atom.h and the atom:AtomPort
// documentation): the host sets the output to an atom:Chunk whose size is the room for the body,
// and the plug-in writes one complete atom there. Whatever the room, the control output ends as
// a well-formed atom:Sequence of complete events whose size claims no more than the room (or, with
// less room than a sequence's own header needs, as the null atom). The client's own events are cut
// back to the last complete one; answers that do not fit wait for the next runs.
//
// After activation and after each restore, every value is owed the same way, so that values that
// do not fit the room of one run go out in the next ones.
//
// The instance handle stays the client's own: the state and UI interfaces receive it unchanged.
// Only activate, run, connect_port and the state's restore are passed through this layer; the
// per-instance data is found by handle in a table of fixed pages (no lock, no allocation on the
// audio thread), which grows by a page when every slot is taken: any number of live instances.
//
// Built into the LV2 target only; the client's own descriptor function is renamed at compile
// time (see CMakeLists.txt).
#include "LastCreated.h"

// The LV2 headers' inline helpers do not build warning-free under the project's warnings.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#endif
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* nimbraleClientLv2Descriptor(uint32_t index);

namespace
{
struct Property
{
    LV2_URID urid = 0;
    const juce::RangedAudioParameter* parameter = nullptr;
};

// What the control input asks for: nothing (0), one property, or all of them (the patch:Get
// without a property, as hosts send it).
enum class Request
{
    none,
    one,
    all
};

struct Instance
{
    uint32_t controlIn = 0, controlOut = 0;
    const LV2_Atom_Sequence* in = nullptr;
    LV2_Atom_Sequence* out = nullptr;
    LV2_URID atomObject = 0, atomBlank = 0, atomUrid = 0, atomSequence = 0, patchGet = 0, patchSet = 0,
             patchProperty = 0, patchValue = 0;
    std::vector<Property> properties;
    LV2_Atom_Forge forge{};
    // Every value is owed after activation and after a restore (set off the audio thread).
    std::atomic<bool> announcementOwed{false};
    // Answers still owed: the request, and the first property not yet answered.
    Request pending = Request::none;
    LV2_URID pendingProperty = 0;
    size_t nextProperty = 0;
};

// Live instances by the client's handle, in pages of slots. Written on the host's instantiate and
// cleanup calls, read on the audio thread. Pages are added when all slots are taken and live as
// long as the library.
struct Page
{
    static constexpr size_t slots = 256;
    std::array<std::atomic<LV2_Handle>, slots> handles{};
    std::array<Instance*, slots> instances{};
    // Slots at and past this one have never been used: lookups (several per audio cycle, as some
    // hosts connect their buffers every cycle) stop there.
    std::atomic<size_t> slotsInUse{0};
    std::atomic<Page*> next{nullptr};
};
Page firstPage;

Instance* find(LV2_Handle handle) noexcept
{
    for (auto* page = &firstPage; page != nullptr; page = page->next.load(std::memory_order_acquire))
    {
        const size_t used = page->slotsInUse.load(std::memory_order_acquire);
        for (size_t i = 0; i < used; ++i)
            if (page->handles[i].load(std::memory_order_acquire) == handle)
                return page->instances[i];
    }
    return nullptr;
}

// Hosts may create instances on several threads: a slot is claimed with one exchange, and a page
// is appended with one exchange. The host uses the handle only after this returns, so its data is
// in place by then.
void keep(LV2_Handle handle, std::unique_ptr<Instance> self)
{
    for (auto* page = &firstPage;;)
    {
        for (size_t i = 0; i < Page::slots; ++i)
        {
            LV2_Handle empty = nullptr;
            if (page->handles[i].compare_exchange_strong(empty, handle, std::memory_order_acq_rel))
            {
                page->instances[i] = self.release();
                size_t used = page->slotsInUse.load(std::memory_order_relaxed);
                while (used < i + 1 &&
                       !page->slotsInUse.compare_exchange_weak(used, i + 1, std::memory_order_acq_rel))
                {
                }
                return;
            }
        }
        Page* next = page->next.load(std::memory_order_acquire);
        if (next == nullptr)
        {
            auto fresh = std::make_unique<Page>();
            if (page->next.compare_exchange_strong(next, fresh.get(), std::memory_order_acq_rel))
                next = fresh.release();
        }
        page = next;
    }
}

const LV2_URID_Map* uridMap(const LV2_Feature* const* features) noexcept
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*f)->data);
    return nullptr;
}

std::unique_ptr<Instance> describe(const LV2_URID_Map& map, juce::AudioProcessor& processor)
{
    auto self = std::make_unique<Instance>();
    const auto urid = [&map](const char* uri) { return map.map(map.handle, uri); };
    self->atomObject = urid(LV2_ATOM__Object);
    self->atomBlank = urid(LV2_ATOM__Blank);
    self->atomUrid = urid(LV2_ATOM__URID);
    self->atomSequence = urid(LV2_ATOM__Sequence);
    self->patchGet = urid(LV2_PATCH__Get);
    self->patchSet = urid(LV2_PATCH__Set);
    self->patchProperty = urid(LV2_PATCH__property);
    self->patchValue = urid(LV2_PATCH__value);
    lv2_atom_forge_init(&self->forge, const_cast<LV2_URID_Map*>(&map));
    // The client's port order: the audio inputs, the audio outputs, then control in and out.
    self->controlIn =
        (uint32_t)(processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
    self->controlOut = self->controlIn + 1;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(p))
        {
            const auto uri = juce::String(JucePlugin_LV2URI) + ":" + ranged->getParameterID();
            self->properties.push_back({urid(uri.toRawUTF8()), ranged});
        }
    return self;
}

Request requested(const Instance& self, LV2_URID& property) noexcept
{
    auto request = Request::none;
    if (self.in == nullptr)
        return request;
    for (auto* event = lv2_atom_sequence_begin(&self.in->body);
         !lv2_atom_sequence_is_end(&self.in->body, self.in->atom.size, event);
         event = lv2_atom_sequence_next(event))
    {
        if (event->body.type != self.atomObject && event->body.type != self.atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != self.patchGet)
            continue;
        const LV2_Atom* asked = nullptr;
        lv2_atom_object_get(object, self.patchProperty, &asked, 0);
        if (asked != nullptr && asked->type == self.atomUrid && request == Request::none)
        {
            property = reinterpret_cast<const LV2_Atom_URID*>(asked)->body;
            request = Request::one;
        }
        else
            request = Request::all;
    }
    return request;
}

// Whether an event's body is a complete atom: for an object, every property within it, and for a
// patch:Set, its property and its value present.
bool complete(const Instance& self, const LV2_Atom& body) noexcept
{
    if (body.type != self.atomObject && body.type != self.atomBlank)
        return true;
    if (body.size < sizeof(LV2_Atom_Object_Body))
        return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
    const auto* at = reinterpret_cast<const uint8_t*>(&object->body + 1);
    const auto* end = reinterpret_cast<const uint8_t*>(&object->body) + body.size;
    bool property = false, value = false;
    while (at < end)
    {
        if ((size_t)(end - at) < sizeof(LV2_Atom_Property_Body))
            return false;
        const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(at);
        if (prop->value.size > (size_t)(end - at) - sizeof(LV2_Atom_Property_Body))
            return false;
        property = property || prop->key == self.patchProperty;
        value = value || prop->key == self.patchValue;
        const size_t step = sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(prop->value.size);
        if (step > (size_t)(end - at))
            break; // the last property's padding may be left out
        at += step;
    }
    return object->body.otype != self.patchSet || (property && value);
}

// Makes the control output a well-formed sequence within `capacity` bytes of body: the client's
// events up to the last complete one that fits, padding included. Returns whether there is a
// sequence to append to.
bool tidyOutput(const Instance& self, uint32_t capacity) noexcept
{
    auto* sequence = self.out;
    if (capacity < sizeof(LV2_Atom_Sequence_Body))
    {
        sequence->atom = {0, 0}; // no room for a sequence: the null atom
        return false;
    }
    if (sequence->atom.type != self.atomSequence || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body))
    {
        // The client wrote nothing (it needs room for the atom header as well): an empty sequence.
        sequence->atom = {(uint32_t)sizeof(LV2_Atom_Sequence_Body), self.atomSequence};
        sequence->body = {0, 0};
        return true;
    }
    const uint32_t limit = juce::jmin(sequence->atom.size, capacity);
    uint32_t end = sizeof(LV2_Atom_Sequence_Body);
    const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
    while (limit - end >= sizeof(LV2_Atom_Event))
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + end);
        if (event->body.size > limit - end - sizeof(LV2_Atom_Event))
            break;
        const uint32_t next = end + (uint32_t)sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
        if (next > limit || !complete(self, event->body))
            break;
        end = next;
    }
    sequence->atom.size = end;
    return true;
}

// Appends answers owed after the events already in the output, as far as its room allows; the
// rest waits for the next run.
void answer(Instance& self, uint32_t capacity) noexcept
{
    auto* sequence = self.out;
    const uint32_t used = sequence->atom.size;
    int64_t when = 0;
    for (auto* event = lv2_atom_sequence_begin(&sequence->body);
         !lv2_atom_sequence_is_end(&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next(event))
        when = event->time.frames;

    auto* forge = &self.forge;
    const uint32_t room = capacity > used ? capacity - used : 0;
    lv2_atom_forge_set_buffer(forge, static_cast<uint8_t*>(LV2_ATOM_BODY(&sequence->atom)) + used, room);
    uint32_t written = 0;
    for (; self.nextProperty < self.properties.size(); ++self.nextProperty)
    {
        const auto& p = self.properties[self.nextProperty];
        if (self.pending == Request::one && p.urid != self.pendingProperty)
            continue;
        LV2_Atom_Forge_Frame frame;
        const bool fits =
            lv2_atom_forge_frame_time(forge, when) != 0 &&
            lv2_atom_forge_object(forge, &frame, 0, self.patchSet) != 0 &&
            lv2_atom_forge_key(forge, self.patchProperty) != 0 && lv2_atom_forge_urid(forge, p.urid) != 0 &&
            lv2_atom_forge_key(forge, self.patchValue) != 0 &&
            lv2_atom_forge_float(forge, p.parameter->convertFrom0to1(p.parameter->getValue())) != 0;
        if (fits)
            lv2_atom_forge_pop(forge, &frame);
        // A write that does not fit leaves the forge where it was, padding included: count only
        // events that end, padded, within the room.
        if (!fits || forge->offset != lv2_atom_pad_size(forge->offset))
            break;
        written = forge->offset;
    }
    sequence->atom.size = used + written;
    if (self.nextProperty == self.properties.size())
        self.pending = Request::none;
}

// A new request joins those still owed: one property more turns them into all.
void owe(Instance& self, Request request, LV2_URID property) noexcept
{
    if (request == Request::none)
        return;
    const bool same =
        self.pending == Request::one && request == Request::one && property == self.pendingProperty;
    if (self.pending == Request::none)
    {
        self.pending = request;
        self.pendingProperty = property;
    }
    else if (!same)
    {
        self.pending = Request::all;
    }
    if (!same || request == Request::all)
        self.nextProperty = 0;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features)
{
    const auto* client = nimbraleClientLv2Descriptor(0);
    const auto* map = uridMap(features);
    nimbrale::lastProcessorCreatedOnThisThread() = nullptr;
    auto handle = client->instantiate(client, rate, bundle, features);
    auto* processor = nimbrale::lastProcessorCreatedOnThisThread();
    if (handle == nullptr || map == nullptr || processor == nullptr)
        return handle;
    keep(handle, describe(*map, *processor));
    return handle;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    if (auto* self = find(handle))
    {
        if (port == self->controlIn)
            self->in = static_cast<const LV2_Atom_Sequence*>(data);
        else if (port == self->controlOut)
            self->out = static_cast<LV2_Atom_Sequence*>(data);
    }
    nimbraleClientLv2Descriptor(0)->connect_port(handle, port, data);
}

void run(LV2_Handle handle, uint32_t frames)
{
    const auto* client = nimbraleClientLv2Descriptor(0);
    auto* self = find(handle);
    if (self == nullptr)
        return client->run(handle, frames);
    LV2_URID property = 0;
    const auto request = requested(*self, property);
    owe(*self, request, property);
    if (self->announcementOwed.exchange(false, std::memory_order_acquire))
        owe(*self, Request::all, 0);
    // The host sets the output to a chunk as large as the room it has, before each run.
    const uint32_t capacity = self->out != nullptr ? self->out->atom.size : 0;
    client->run(handle, frames);
    if (self->out == nullptr)
        return;
    if (tidyOutput(*self, capacity) && self->pending != Request::none)
        answer(*self, capacity);
}

void cleanup(LV2_Handle handle)
{
    for (auto* page = &firstPage; page != nullptr; page = page->next.load(std::memory_order_acquire))
        for (size_t i = 0; i < Page::slots; ++i)
            if (page->handles[i].load(std::memory_order_acquire) == handle)
            {
                // The slot is given back last, so no new instance can take it while it is cleared.
                delete page->instances[i];
                page->instances[i] = nullptr;
                page->handles[i].store(nullptr, std::memory_order_release);
            }
    nimbraleClientLv2Descriptor(0)->cleanup(handle);
}

void oweAnnouncement(LV2_Handle handle) noexcept
{
    if (auto* self = find(handle))
        self->announcementOwed.store(true, std::memory_order_release);
}

void activate(LV2_Handle handle)
{
    if (const auto* client = nimbraleClientLv2Descriptor(0); client->activate != nullptr)
        client->activate(handle);
    oweAnnouncement(handle);
}

std::atomic<const LV2_State_Interface*> clientState{nullptr};

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t flags, const LV2_Feature* const* features)
{
    const auto status = clientState.load()->restore(handle, retrieve, state, flags, features);
    oweAnnouncement(handle);
    return status;
}

const void* extensionData(const char* uri)
{
    const void* data = nimbraleClientLv2Descriptor(0)->extension_data(uri);
    if (data == nullptr || std::strcmp(uri, LV2_STATE__interface) != 0)
        return data;
    const auto* client = static_cast<const LV2_State_Interface*>(data);
    if (client->restore == nullptr)
        return data;
    clientState.store(client);
    static const LV2_State_Interface state{client->save, restore};
    return &state;
}
} // namespace

// LV2_SYMBOL_EXPORT carries the C linkage.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    const auto* client = nimbraleClientLv2Descriptor(index);
    if (client == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor{client->URI, instantiate,        connectPort, activate,
                                           run,         client->deactivate, cleanup,     extensionData};
    return &descriptor;
}
