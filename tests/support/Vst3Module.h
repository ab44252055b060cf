#pragma once

// A VST3 module opened as a host opens it, on Linux and on Windows: the library loaded, its entry
// function called (ModuleEntry or InitDll), its factory fetched. The module stays loaded: the
// framework's threads belong to it.
#include "host/Vst3Interfaces.h"

#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

struct Vst3Module
{
    Steinberg::IPluginFactory* factory = nullptr;
    std::string error;
#if defined(_WIN32)
    HMODULE library = nullptr;
#else
    void* library = nullptr;
#endif

    explicit Vst3Module(const char* path)
    {
#if defined(_WIN32)
        library = LoadLibraryA(path);
        if (library == nullptr)
        {
            error = "LoadLibrary failed with error " + std::to_string(GetLastError());
            return;
        }
        using Init = bool (*)();
        // A library without InitDll is accepted; only one whose InitDll returns false fails.
        if (auto init = reinterpret_cast<Init>(symbol("InitDll")); init != nullptr && !init())
        {
            error = "InitDll failed";
            return;
        }
#else
        // RTLD_NOW makes an unresolved function fail here, with a text from dlerror, rather than
        // at some later call; RTLD_LOCAL keeps the module's symbols from libraries loaded
        // afterwards.
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return;
        }
        using Entry = bool (*)(void*);
        // The entry is optional here too, and gets the handle from dlopen.
        if (auto entry = reinterpret_cast<Entry>(symbol("ModuleEntry")); entry != nullptr && !entry(library))
        {
            error = "ModuleEntry failed";
            return;
        }
#endif
        using GetFactory = Steinberg::IPluginFactory* (*)();
        auto getFactory = reinterpret_cast<GetFactory>(symbol("GetPluginFactory"));
        if (getFactory == nullptr)
        {
            error = "no GetPluginFactory";
            return;
        }
        factory = getFactory();
        if (factory == nullptr)
            error = "GetPluginFactory returned nothing";
    }
    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();
    }
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    // Null if the library exports no such name. Needs a loaded library: with glibc a null handle
    // would make dlsym search the whole program instead.
    void* symbol(const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(library, name));
#else
        return dlsym(library, name);
#endif
    }

    // Lets the framework's posted messages run, as a host's message loop does (Windows has no
    // other thread for them; on Linux the framework runs its own).
    static void dispatchMessages()
    {
#if defined(_WIN32)
        MSG message;
        // Empties the calling thread's queue and returns without waiting when nothing is left.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
#endif
    }
};

// One instance as a host makes it: the audio component and its edit controller, created from the
// factory and initialised with the host's context; connected when asked; taken down as the
// format's documents describe (disconnected, terminated, released).
struct Vst3Instance
{
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::string error;

    Vst3Instance(Steinberg::IPluginFactory* factory, Steinberg::FUnknown* host)
    {
        using namespace Steinberg;
        TUID componentClass{};
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info{};
            if (factory->getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0)
                std::memcpy(componentClass, info.cid, sizeof(TUID));
        }
        void* made = nullptr;
        if (factory->createInstance(componentClass, Vst::IComponent_iid, &made) != kResultOk)
        {
            error = "no component";
            return;
        }
        component = static_cast<Vst::IComponent*>(made);
        if (component->initialize(host) != kResultOk)
        {
            error = "the component did not initialise";
            return;
        }
        TUID controllerClass{};
        if (component->getControllerClassId(controllerClass) != kResultOk)
        {
            error = "no controller class";
            return;
        }
        made = nullptr;
        if (factory->createInstance(controllerClass, Vst::IEditController_iid, &made) != kResultOk)
        {
            error = "no controller";
            return;
        }
        controller = static_cast<Vst::IEditController*>(made);
        if (controller->initialize(host) != kResultOk)
        {
            error = "the controller did not initialise";
            return;
        }
        void* point = nullptr;
        if (component->queryInterface(Vst::IConnectionPoint_iid, &point) == kResultOk)
            componentPoint = static_cast<Vst::IConnectionPoint*>(point);
        point = nullptr;
        if (controller->queryInterface(Vst::IConnectionPoint_iid, &point) == kResultOk)
            controllerPoint = static_cast<Vst::IConnectionPoint*>(point);
        if (componentPoint == nullptr || controllerPoint == nullptr)
        {
            error = "no connection points";
            return;
        }
    }
    ~Vst3Instance()
    {
        disconnect();
        dropController();
        dropComponent();
    }
    // The steps of taking an instance down, for hosts that order them differently: the
    // connection undone, then each side terminated and released.
    void disconnect()
    {
        if (connected)
        {
            controllerPoint->disconnect(componentPoint);
            componentPoint->disconnect(controllerPoint);
        }
        connected = false;
        for (auto** p : {&componentPoint, &controllerPoint})
            if (*p != nullptr)
            {
                (*p)->release();
                *p = nullptr;
            }
    }
    void dropController()
    {
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        controller = nullptr;
    }
    void dropComponent()
    {
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        component = nullptr;
    }
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // Must be true before connect, which uses both points without a null test.
    bool ready() const noexcept { return error.empty(); }
    void connect()
    {
        // Each side learns of the other by its own call; the flag tells the destructor to undo
        // both.
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        connected = true;
    }

private:
    bool connected = false;
};
