#pragma once

// A VST3 module opened as a host opens it, on Linux and on Windows: the library loaded, its entry
// function called (ModuleEntry or InitDll), its factory fetched. The module stays loaded: the
// framework's threads belong to it.
#include "host/Vst3Interfaces.h"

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
        if (auto init = reinterpret_cast<Init>(symbol("InitDll")); init != nullptr && !init())
        {
            error = "InitDll failed";
            return;
        }
#else
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return;
        }
        using Entry = bool (*)(void*);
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
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
#endif
    }
};
