// The Windows module's editor as a screen reader receives it: through the framework's UI
// Automation provider, walked as UIA's core walks it (the root the window answers WM_GETOBJECT
// with, then IRawElementProviderFragment::Navigate, GetPropertyValue and GetPatternProvider), and
// the events the provider raises, observed where the framework calls UIA: the module's look-ups of
// UIAutomationCore's functions are answered with the test's own, which record each call. (Wine's
// own UIA client cannot descend into a window, and its UIAutomationCore has no notifications.)
//
// Runs in a process of its own: the framework looks the functions up once, when the first window
// is asked for its root.
#include <gtest/gtest.h>

#include "Vst3Host.h"

#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;

// The patterns and numbers of UI Automation that the toolchain's headers lack.
enum ToggleState
{
    // Element::toggle and Told::value hold these numbers as plain ints, and both use -1 for none,
    // so a missing state can't be mistaken for Off, which is 0.
    ToggleState_Off = 0,
    ToggleState_On = 1,
    ToggleState_Indeterminate = 2
};
// Calls go through the vtable by position, so the methods must stay in this order after IUnknown's
// three. A swapped pair would compile and call the wrong function in the provider.
MIDL_INTERFACE("56d00bd0-c4f4-433c-a836-1a52a57e0892") IToggleProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState * state) = 0;
};
// Only the two step sizes are read here, but they come last in the vtable. Leaving out any of the
// five methods before them would shift their slots.
MIDL_INTERFACE("36dc7aef-33e6-4691-afe1-2be7274b3d33") IRangeValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* value) = 0;
};
MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a") IValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * readOnly) = 0;
};
// These give __uuidof its value for each interface, which patternOf passes to QueryInterface. The
// bytes must match the identifier in the declaration above, or the query asks for a different
// interface.
__CRT_UUID_DECL(IToggleProvider, 0x56d00bd0, 0xc4f4, 0x433c, 0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92)
__CRT_UUID_DECL(IRangeValueProvider, 0x36dc7aef, 0x33e6, 0x4691, 0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d,
                0x33)
__CRT_UUID_DECL(IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a)

namespace
{
constexpr long rootObjectId = -25;           // UiaRootObjectId
constexpr EVENTID liveRegionChanged = 20024; // UIA_LiveRegionChangedEventId
constexpr int checkBoxType = 50002, hyperlinkType = 50005;

// What the framework told UIA.
struct Told
{
    // The kind decides which fields carry anything: a property has its id and either a value or a
    // text, an event only its id, and a notification only its text, with id 0.
    enum Kind
    {
        property,
        event,
        notification
    } kind;
    std::wstring element; // its name
    int id = 0;           // the property or the event
    int value = -1;       // a property's new value, where it is a number
    std::wstring text;    // a notification's text, a property's text
};
// Filled by the three recording functions below in the order the calls arrive. The test clears it
// before each action, so what it then finds belongs to that action.
std::vector<Told> told;
// Holds one reference, taken in returnRawElementProvider and given back at the end of the test.
IRawElementProviderSimple* root = nullptr;

// Gives an empty string for a null element, a failed call or a property that isn't a string. The
// text is copied before VariantClear frees the BSTR.
std::wstring nameOf(IRawElementProviderSimple* element)
{
    VARIANT v;
    VariantInit(&v);
    std::wstring name;
    if (element != nullptr && SUCCEEDED(element->GetPropertyValue(UIA_NamePropertyId, &v)) && v.vt == VT_BSTR)
        name = v.bstrVal;
    VariantClear(&v);
    return name;
}

BOOL WINAPI clientsAreListening()
{
    return TRUE; // a screen reader is running
}
LRESULT WINAPI returnRawElementProvider(HWND, WPARAM, LPARAM, IRawElementProviderSimple* provider)
{
    // Only the first provider is kept. It needs a reference of its own because the test goes on
    // using it long after this call has returned.
    if (root == nullptr && provider != nullptr)
    {
        provider->AddRef();
        root = provider;
    }
    // The test ignores the result of its WM_GETOBJECT message and reads `root` instead, so no real
    // UIA result is needed here.
    return 0;
}
HRESULT WINAPI propertyChanged(IRawElementProviderSimple* element, PROPERTYID id, VARIANT, VARIANT now)
{
    // The name is read while the event is being raised, so the test can look events up by name and
    // needn't compare provider pointers.
    Told t{Told::property, nameOf(element), id, -1, {}};
    // VARIANT_TRUE is -1, the same number that stands for no value in Told, so a boolean is turned
    // into 1 or 0 and not copied as it is.
    if (now.vt == VT_I4)
        t.value = now.lVal;
    else if (now.vt == VT_BOOL)
        t.value = now.boolVal != VARIANT_FALSE ? 1 : 0;
    else if (now.vt == VT_BSTR && now.bstrVal != nullptr)
        t.text = now.bstrVal;
    told.push_back(t);
    return S_OK;
}
HRESULT WINAPI automationEvent(IRawElementProviderSimple* element, EVENTID id)
{
    told.push_back({Told::event, nameOf(element), id, -1, {}});
    return S_OK;
}
HRESULT WINAPI notification(IRawElementProviderSimple* element, int, int, BSTR text, BSTR)
{
    told.push_back({Told::notification, nameOf(element), 0, -1, text != nullptr ? text : L""});
    return S_OK;
}

using GetProcAddressType = FARPROC(WINAPI*)(HMODULE, LPCSTR);
// Set by answerLookUpsOf before the import is redirected, since lookUp passes on to it every
// look-up it doesn't answer itself.
GetProcAddressType realGetProcAddress = nullptr;

// The cast drops the function's type, so the compiler can't check it against what the caller
// expects. Each replacement must keep the parameters and the WINAPI convention of the UIA function
// it stands for.
template <class F> FARPROC asProc(F f)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

FARPROC WINAPI lookUp(HMODULE module, LPCSTR name)
{
    // GetProcAddress also takes an ordinal in place of a name, as a small number with a zero high
    // word. Comparing that as a string would read from an invalid address.
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0)
    {
        // A matching name is answered whatever the module handle, without asking the real
        // function, so it doesn't matter whether the system's UIAutomationCore has that export.
        if (std::strcmp(name, "UiaClientsAreListening") == 0)
            return asProc(&clientsAreListening);
        if (std::strcmp(name, "UiaReturnRawElementProvider") == 0)
            return asProc(&returnRawElementProvider);
        if (std::strcmp(name, "UiaRaiseAutomationPropertyChangedEvent") == 0)
            return asProc(&propertyChanged);
        if (std::strcmp(name, "UiaRaiseAutomationEvent") == 0)
            return asProc(&automationEvent);
        if (std::strcmp(name, "UiaRaiseNotificationEvent") == 0)
            return asProc(&notification);
    }
    return realGetProcAddress(module, name);
}

// Points the module's import of KERNEL32's GetProcAddress at `lookUp`.
bool answerLookUpsOf(HMODULE module)
{
    // A module handle is the address the image is loaded at, and the offsets in its headers count
    // from there. The import table is therefore read from memory, not from the file.
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return false;
    // The array of imported libraries has no count; an entry of zeros ends it.
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import)
    {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "KERNEL32.dll") != 0)
            continue;
        // Two arrays run in parallel: the first still holds the imported names, while the loader
        // has overwritten the second with addresses. The index of a name in one is the index of
        // its address in the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses)
        {
            // An import by ordinal has no name record, so its entry must not be followed as an
            // offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetProcAddress") != 0)
                continue;
            DWORD was = 0;
            // The address table may be read-only once the module is loaded, so its page is made
            // writable for the one store and then given back its former protection.
            if (!VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &was))
                return false;
            // Saved before the slot is overwritten. This must run only once for a loaded module: a
            // second pass would save lookUp as the real function, and it would then call itself
            // without end.
            realGetProcAddress = reinterpret_cast<GetProcAddressType>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(&lookUp);
            VirtualProtect(&addresses->u1.Function, sizeof(void*), was, &was);
            return true;
        }
    }
    return false;
}

// One element as the walk reads it.
struct Element
{
    // Owns the reference that Navigate returned. It is a plain pointer, so copying an Element adds
    // no reference, and the test releases each one exactly once.
    IRawElementProviderFragment* fragment = nullptr;
    std::wstring name, value;
    // A toggle of -1 means the element has no Toggle pattern.
    int controlType = 0, live = 0, toggle = -1;
    bool focused = false, range = false;
    double small = 0.0, large = 0.0;
};

// Returns null when the element lacks the pattern, which may also show as a successful call with a
// null result. Otherwise the caller owns the returned reference and must release it.
template <class Interface> Interface* patternOf(IRawElementProviderSimple* simple, PATTERNID pattern)
{
    IUnknown* unknown = nullptr;
    if (FAILED(simple->GetPatternProvider(pattern, &unknown)) || unknown == nullptr)
        return nullptr;
    Interface* result = nullptr;
    unknown->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&result));
    unknown->Release();
    return result;
}

int intProperty(IRawElementProviderSimple* simple, PROPERTYID id)
{
    VARIANT v;
    VariantInit(&v);
    // A failed call and a type other than integer or boolean both give 0, so a caller can't tell a
    // missing property from a zero one.
    int result = 0;
    if (SUCCEEDED(simple->GetPropertyValue(id, &v)))
        result = v.vt == VT_I4 ? v.lVal : (v.vt == VT_BOOL ? (v.boolVal != VARIANT_FALSE) : 0);
    VariantClear(&v);
    return result;
}

// Takes over the caller's reference to the fragment without adding one. If the query below fails,
// the element still carries the fragment, so it is released with the others.
Element read(IRawElementProviderFragment* fragment)
{
    Element e;
    e.fragment = fragment;
    IRawElementProviderSimple* simple = nullptr;
    if (FAILED(
            fragment->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&simple))))
        return e;
    e.name = nameOf(simple);
    e.controlType = intProperty(simple, UIA_ControlTypePropertyId);
    e.live = intProperty(simple, UIA_LiveSettingPropertyId);
    e.focused = intProperty(simple, UIA_HasKeyboardFocusPropertyId) != 0;
    if (auto* toggle = patternOf<IToggleProvider>(simple, UIA_TogglePatternId))
    {
        // If the call fails, the state stays Indeterminate and can't pass for Off in the test's
        // check.
        ToggleState state = ToggleState_Indeterminate;
        toggle->get_ToggleState(&state);
        e.toggle = (int)state;
        toggle->Release();
    }
    if (auto* range = patternOf<IRangeValueProvider>(simple, UIA_RangeValuePatternId))
    {
        e.range = true;
        range->get_SmallChange(&e.small);
        range->get_LargeChange(&e.large);
        range->Release();
    }
    if (auto* value = patternOf<IValueProvider>(simple, UIA_ValuePatternId))
    {
        BSTR text = nullptr;
        if (SUCCEEDED(value->get_Value(&text)) && text != nullptr)
            e.value = text;
        // SysFreeString accepts null, so this also covers a failed call.
        SysFreeString(text);
        value->Release();
    }
    simple->Release();
    return e;
}

// Every element under `from`, depth first, as a reader's walk meets them.
void walk(IRawElementProviderFragment* from, std::vector<Element>& out)
{
    // `from` itself is not recorded. If it holds A and D, and A holds B and C, the result is A, B,
    // C, D.
    IRawElementProviderFragment* child = nullptr;
    if (FAILED(from->Navigate(NavigateDirection_FirstChild, &child)))
        return;
    while (child != nullptr)
    {
        out.push_back(read(child));
        // The recursion is given the pointer, not the entry just added, because the vector may
        // move its entries as it grows.
        walk(child, out);
        IRawElementProviderFragment* next = nullptr;
        if (FAILED(child->Navigate(NavigateDirection_NextSibling, &next)))
            next = nullptr;
        child = next; // the elements stay referenced by `out` until the test ends
    }
}

std::string narrow(const std::wstring& w)
{
    std::string s;
    // Anything outside ASCII becomes a question mark, which is enough for the printed list; the
    // checks compare the wide strings.
    for (wchar_t c : w)
        s += c < 128 ? (char)c : '?';
    return s;
}

// The first match in walk order wins. The pointer leads into the vector, so it is good only while
// the vector is left unchanged.
const Element* named(const std::vector<Element>& elements, const wchar_t* name)
{
    for (const auto& e : elements)
        if (e.name == name)
            return &e;
    return nullptr;
}

// A null element matches events from every element. The order of arrival is kept, so back() on the
// result is the latest event.
std::vector<Told> toldAbout(const wchar_t* element, Told::Kind kind, int id)
{
    std::vector<Told> found;
    for (const auto& t : told)
        if (t.kind == kind && t.id == id && (element == nullptr || t.element == element))
            found.push_back(t);
    return found;
}

class UiaReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module.factory, nullptr) << NIMBRALE_VST3_BINARY << ": " << module.error;
        // Must come before the editor's window is asked for its root, as the framework keeps the
        // functions it finds then.
        ASSERT_TRUE(answerLookUpsOf(module.library)) << "the module does not import GetProcAddress";
    }
    Vst3Module module{NIMBRALE_VST3_BINARY};
};
} // namespace

TEST_F(UiaReader, TheProviderSaysWhatEachElementIsAndTellsEachChange)
{
    Vst3Instance instance(module.factory, nullptr);
    ASSERT_TRUE(instance.ready()) << instance.error;
    instance.connect();
    HWND host = makeHostWindow(L"Host");
    ASSERT_NE(host, nullptr);
    IPlugView* view = instance.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    deliverWindowMessages(0.5);
    HWND plugin = GetWindow(host, GW_CHILD);
    ASSERT_NE(plugin, nullptr);

    // UIA's core asks the window for its root, as it does when a reader first looks at it.
    SendMessageW(plugin, WM_GETOBJECT, 0, (LPARAM)rootObjectId);
    ASSERT_NE(root, nullptr) << "the window gave no provider";
    // The keyboard moves into the plug-in's window, as a host's key for it does.
    SetFocus(plugin);
    // The focus has to settle before the walk, because each element's focus is read once, during
    // it, and the preset box is checked from that reading.
    deliverWindowMessages(0.5);

    IRawElementProviderFragment* top = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        root->QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(&top))));
    std::vector<Element> elements;
    walk(top, elements);
    ASSERT_GT(elements.size(), 20u);
    for (const auto& e : elements)
    {
        std::printf("%s | type %d", narrow(e.name).c_str(), e.controlType);
        if (!e.value.empty())
            std::printf(" | %s", narrow(e.value).c_str());
        if (e.toggle >= 0)
            std::printf(" | toggle %d", e.toggle);
        if (e.range)
            std::printf(" | steps %g / %g", e.small, e.large);
        if (e.live != 0)
            std::printf(" | live %d", e.live);
        if (e.focused)
            std::printf(" | focused");
        std::printf("\n");
    }

    // What each element is.
    const auto* bypass = named(elements, L"Bypass");
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->controlType, checkBoxType);
    EXPECT_EQ(bypass->toggle, (int)ToggleState_Off);
    const auto* status = named(elements, L"Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->live, 1) << "the status line is not a polite live region";
    const auto* preset = named(elements, L"Preset");
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->focused) << "the focus did not enter on the preset box";
    // Counted by the RangeValue pattern, not by control type, so whatever offers a range is
    // included.
    int sliders = 0;
    for (const auto& e : elements)
        if (e.range)
        {
            ++sliders;
            EXPECT_GT(e.large, e.small)
                << narrow(e.name) << ": the page step is no coarser than the smallest";
        }
    EXPECT_EQ(sliders, 13);
    const auto* site = named(elements, L"Quillmoth web site");
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->controlType, hyperlinkType);

    // Bypass from the keyboard: the switch tells its new state, the status line its change, and
    // the message comes as a notification, in the reader's own voice.
    told.clear();
    ASSERT_TRUE(SUCCEEDED(bypass->fragment->SetFocus()));
    deliverWindowMessages(0.2);
    // Keys go to the window that holds the keyboard focus, which is the path a real key press
    // takes.
    HWND focused = GetFocus();
    PostMessageW(focused, WM_KEYDOWN, VK_SPACE, 1);
    // The two top bits say that the key was down and is now being released; the low 1 is the
    // repeat count. Posted messages wait in the queue until deliverWindowMessages runs.
    PostMessageW(focused, WM_KEYUP, VK_SPACE, (LPARAM)0xC0000001u);
    deliverWindowMessages(1.0);
    auto toggles = toldAbout(L"Bypass", Told::property, UIA_ToggleToggleStatePropertyId);
    EXPECT_FALSE(toggles.empty()) << "Bypass pressed from the keyboard raised no toggle state change";
    if (!toggles.empty())
    {
        EXPECT_EQ(toggles.back().value, (int)ToggleState_On);
    }
    EXPECT_FALSE(toldAbout(L"Status", Told::event, liveRegionChanged).empty())
        << "the status line's change raised no live region event";
    // Notifications are recorded with id 0, and here any element may be the one that raised them.
    const auto notes = toldAbout(nullptr, Told::notification, 0);
    EXPECT_FALSE(notes.empty()) << "the status message was not a notification";
    if (!notes.empty())
    {
        EXPECT_NE(notes.back().text.find(L"bypassed"), std::wstring::npos) << narrow(notes.back().text);
    }

    // Bypass through the Toggle pattern: the state told is the new one, never the old.
    told.clear();
    IRawElementProviderSimple* simple = nullptr;
    ASSERT_TRUE(SUCCEEDED(bypass->fragment->QueryInterface(__uuidof(IRawElementProviderSimple),
                                                           reinterpret_cast<void**>(&simple))));
    auto* toggle = patternOf<IToggleProvider>(simple, UIA_TogglePatternId);
    ASSERT_NE(toggle, nullptr);
    // The key press above left Bypass on, so this toggle must end at Off. The two parts depend on
    // their order.
    ASSERT_TRUE(SUCCEEDED(toggle->Toggle()));
    deliverWindowMessages(1.0);
    toggles = toldAbout(L"Bypass", Told::property, UIA_ToggleToggleStatePropertyId);
    EXPECT_FALSE(toggles.empty()) << "the Toggle pattern raised no toggle state change";
    // Each change is checked, not just the last: a report of On followed by one of Off would pass
    // a check of back() alone.
    for (const auto& t : toggles)
        EXPECT_EQ(t.value, (int)ToggleState_Off) << "a toggle state change told the state before the toggle";
    toggle->Release();
    simple->Release();

    // Gives back the references the walk collected, while the view is still attached. Nothing may
    // use `bypass` or the other found elements after this.
    for (auto& e : elements)
        e.fragment->Release();
    top->Release();
    view->removed();
    view->release();
    DestroyWindow(host);
    root->Release();
    // With null here, returnRawElementProvider would accept a new provider again.
    root = nullptr;
}
