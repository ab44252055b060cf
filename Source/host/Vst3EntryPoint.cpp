// The VST3 build's entry point: a thin layer around the framework's factory that hands the tail
// notice the component handler whichever order the host follows.
//
// The VST3 documents let a host give the edit controller its component handler before or after
// it connects the controller with the component. The framework's wrapper passes the handler to
// the processor only at the connection, so a host that gives it afterwards would never hear of a
// changed tail. Here each edit controller that the factory creates is wrapped: the wrapper
// forwards every call, names itself to the tail notice around the connection (where the framework
// installs the processor, which binds its notice to it), and passes on each handler the host
// gives it. Every other interface a host asks for is the framework's own object.
//
// Built into the VST3 target only; the framework's factory function is renamed at compile time
// (see CMakeLists.txt).
#include "TailNotice.h"

#include "Vst3Interfaces.h"

#include <atomic>
#include <cstring>
#include <mutex>

extern "C" Steinberg::IPluginFactory* PLUGIN_API nimbraleClientGetPluginFactory();
#if defined(__linux__)
// The framework and the client's message thread, started and kept (cmake/FrameworkMends.cmake).
extern "C" void* nimbraleClientKeepFramework();
extern "C" void nimbraleClientReleaseFramework(void* kept);
#endif

namespace
{
using namespace Steinberg;
using Steinberg::Vst::IConnectionPoint;
using Steinberg::Vst::IEditController;

bool same(const TUID a, const TUID b) noexcept
{
    return FUnknownPrivate::iidEqual(a, b);
}

// A wrapper's count of references: it starts with its creator's, and the last release deletes
// the wrapper.
class References
{
public:
    uint32 add() noexcept { return ++count; }
    template <class Destroy> uint32 release(Destroy destroy) noexcept
    {
        const auto left = --count;
        if (left == 0)
            destroy();
        return left;
    }

private:
    std::atomic<uint32> count{1};
};

class ControllerWrapper final : public IEditController, public IConnectionPoint
{
public:
    ControllerWrapper(IEditController* controller, IConnectionPoint* connection)
        : real(controller), realConnection(connection)
    {
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (same(wanted, FUnknown_iid) || same(wanted, IPluginBase_iid) ||
            same(wanted, Vst::IEditController_iid))
        {
            *obj = static_cast<IEditController*>(this);
            addRef();
            return kResultOk;
        }
        if (same(wanted, Vst::IConnectionPoint_iid) && realConnection != nullptr)
        {
            *obj = static_cast<IConnectionPoint*>(this);
            addRef();
            return kResultOk;
        }
        return real->queryInterface(wanted, obj);
    }
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override
    {
        return references.release([this] { delete this; });
    }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override { return real->initialize(context); }
    tresult PLUGIN_API terminate() override
    {
        nimbrale::TailNotice::controllerGone(this);
        return real->terminate();
    }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override { return real->setComponentState(state); }
    tresult PLUGIN_API setState(IBStream* state) override { return real->setState(state); }
    tresult PLUGIN_API getState(IBStream* state) override { return real->getState(state); }
    int32 PLUGIN_API getParameterCount() override { return real->getParameterCount(); }
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override
    {
        return real->getParameterInfo(index, info);
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                             Vst::String128 text) override
    {
        return real->getParamStringByValue(id, value, text);
    }
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* text,
                                             Vst::ParamValue& value) override
    {
        return real->getParamValueByString(id, text, value);
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue value) override
    {
        return real->normalizedParamToPlain(id, value);
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue value) override
    {
        return real->plainParamToNormalized(id, value);
    }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override
    {
        return real->getParamNormalized(id);
    }
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override
    {
        return real->setParamNormalized(id, value);
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override
    {
        const auto result = real->setComponentHandler(handler);
        nimbrale::TailNotice::handlerGivenTo(this, handler);
        return result;
    }
    IPlugView* PLUGIN_API createView(FIDString name) override { return real->createView(name); }

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override
    {
        nimbrale::TailNotice::connecting(this);
        const auto result = realConnection->connect(other);
        nimbrale::TailNotice::connecting(nullptr);
        return result;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override
    {
        return realConnection->disconnect(other);
    }
    tresult PLUGIN_API notify(Vst::IMessage* message) override { return realConnection->notify(message); }

private:
    ~ControllerWrapper()
    {
        nimbrale::TailNotice::controllerGone(this);
        if (realConnection != nullptr)
            realConnection->release();
        real->release();
    }

    IEditController* real;
    IConnectionPoint* realConnection;
    References references;
};

class FactoryWrapper final : public IPluginFactory3
{
public:
    explicit FactoryWrapper(IPluginFactory* factory) : real(factory)
    {
#if defined(__linux__)
        // Instances made and taken down on several threads at once never meet the framework's
        // shut-down: it is kept running for as long as this factory lives.
        framework = nimbraleClientKeepFramework();
#endif
        void* f = nullptr;
        if (real->queryInterface(IPluginFactory2_iid, &f) == kResultOk)
            real2 = static_cast<IPluginFactory2*>(f);
        f = nullptr;
        if (real->queryInterface(IPluginFactory3_iid, &f) == kResultOk)
            real3 = static_cast<IPluginFactory3*>(f);
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        const bool mine = same(wanted, FUnknown_iid) || same(wanted, IPluginFactory_iid) ||
                          (same(wanted, IPluginFactory2_iid) && real2 != nullptr) ||
                          (same(wanted, IPluginFactory3_iid) && real3 != nullptr);
        if (!mine)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        *obj = static_cast<IPluginFactory3*>(this);
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override
    {
        return references.add();
    }
    uint32 PLUGIN_API release() override
    {
        return references.release([this] { delete this; });
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        return real->getFactoryInfo(info);
    }
    int32 PLUGIN_API countClasses() override
    {
        return real->countClasses();
    }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        return real->getClassInfo(index, info);
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return real2 != nullptr ? real2->getClassInfo2(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return real3 != nullptr ? real3->getClassInfoUnicode(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return real3 != nullptr ? real3->setHostContext(context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString wanted, void** obj) override
    {
        // One instance made at a time: the framework names the kind of the processor it makes
        // next in a plain global, which instances made on several threads would write at once.
        static std::mutex making;
        const std::lock_guard<std::mutex> one(making);
        if (!isController(cid))
            return real->createInstance(cid, wanted, obj);
        *obj = nullptr;
        void* made = nullptr;
        const auto result = real->createInstance(cid, Vst::IEditController_iid, &made);
        if (result != kResultOk || made == nullptr)
            return result;
        auto* controller = static_cast<IEditController*>(made);
        void* connection = nullptr;
        if (controller->queryInterface(Vst::IConnectionPoint_iid, &connection) != kResultOk)
            connection = nullptr;
        auto* wrapper = new ControllerWrapper(controller, static_cast<IConnectionPoint*>(connection));
        const auto asked = wrapper->queryInterface(wanted, obj);
        wrapper->release();
        return asked;
    }

private:
    ~FactoryWrapper()
    {
        if (real3 != nullptr)
            real3->release();
        if (real2 != nullptr)
            real2->release();
        real->release();
#if defined(__linux__)
        nimbraleClientReleaseFramework(framework);
#endif
    }

    bool isController(FIDString cid)
    {
        for (int32 i = 0; i < real->countClasses(); ++i)
        {
            PClassInfo info{};
            if (real->getClassInfo(i, &info) == kResultOk && same(info.cid, cid) &&
                std::strcmp(info.category, kVstComponentControllerClass) == 0)
                return true;
        }
        return false;
    }

    IPluginFactory* real;
    IPluginFactory2* real2 = nullptr;
    IPluginFactory3* real3 = nullptr;
    References references;
#if defined(__linux__)
    void* framework = nullptr;
#endif
};
} // namespace

// The module's factory; hosts call it once and keep what it returns.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* client = nimbraleClientGetPluginFactory();
    if (client == nullptr)
        return nullptr;
    return new FactoryWrapper(client);
}

#if defined(_WIN32)
// Windows loads and unloads the module through these; they are the framework's, exported from
// here beside the factory (the framework's own are not exported).
extern "C" bool nimbraleClientInitDll();
extern "C" bool nimbraleClientExitDll();

extern "C" SMTG_EXPORT_SYMBOL bool InitDll()
{
    return nimbraleClientInitDll();
}

extern "C" SMTG_EXPORT_SYMBOL bool ExitDll()
{
    return nimbraleClientExitDll();
}
#endif
