// The VST3 build's entry point: a thin layer around the framework's factory that hands the tail
// notice the component handler whichever order the host follows.
//
// The VST3 documents let a host give the edit controller its component handler before or after
// it connects the controller with the component. The framework's wrapper passes the handler to
// the processor only at the connection, so a host that gives it afterwards would never hear of a
// changed tail. Here each edit controller that the factory creates is wrapped: the wrapper
// forwards every call, names itself to the tail notice around the connection (where the framework
// installs the processor, which binds its notice to it), and passes on each handler the host
// gives it. It answers for every public interface of the framework's controller, so that a host
// holding any of them reaches the same object (and its terminate).
//
// Built into the VST3 target only; the framework's factory function is renamed at compile time
// (see CMakeLists.txt).
#include "TailNotice.h"

#include "Vst3Interfaces.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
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

// The framework's private interfaces (how its component finds its controller) carry the plug-in's
// maker and plug-in codes in their last two words; every other interface is a public one.
bool frameworksOwn(const TUID wanted) noexcept
{
    static const TUID codes = INLINE_UID(0, 0, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    return std::memcmp(wanted + 8, codes + 8, 8) == 0;
}

// One interface of the framework's controller, taken when it is wrapped (null where it has none).
template <class Interface> Interface* interfaceOf(FUnknown* real, const TUID iid)
{
    void* obj = nullptr;
    return real->queryInterface(iid, &obj) == kResultOk ? static_cast<Interface*>(obj) : nullptr;
}

// The edit controller as the host sees it: every public interface the framework's controller has
// is answered by this one object, so that whichever interface a host holds, asking it for
// FUnknown or IPluginBase leads here, and so to the same terminate.
class ControllerWrapper final : public IEditController,
                                public Vst::IEditController2,
                                public IConnectionPoint,
                                public Vst::IMidiMapping,
                                public Vst::IUnitInfo,
                                public Vst::ChannelContext::IInfoListener
#if NIMBRALE_HAS_REMAP_PARAM_ID
    ,
                                public Vst::IRemapParamID
#endif
{
public:
    explicit ControllerWrapper(IEditController* controller)
        : real(controller),
          realConnection(interfaceOf<IConnectionPoint>(controller, Vst::IConnectionPoint_iid)),
          real2(interfaceOf<Vst::IEditController2>(controller, Vst::IEditController2_iid)),
          realMidi(interfaceOf<Vst::IMidiMapping>(controller, Vst::IMidiMapping_iid)),
          realUnits(interfaceOf<Vst::IUnitInfo>(controller, Vst::IUnitInfo_iid)),
          realInfo(interfaceOf<Vst::ChannelContext::IInfoListener>(controller,
                                                                   Vst::ChannelContext::IInfoListener_iid))
#if NIMBRALE_HAS_REMAP_PARAM_ID
          ,
          realRemap(interfaceOf<Vst::IRemapParamID>(controller, Vst::IRemapParamID_iid))
#endif
    {
    }

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        *obj = nullptr;
        if (same(wanted, FUnknown_iid) || same(wanted, IPluginBase_iid) ||
            same(wanted, Vst::IEditController_iid))
            *obj = static_cast<IEditController*>(this);
        else if (same(wanted, Vst::IEditController2_iid) && real2 != nullptr)
            *obj = static_cast<Vst::IEditController2*>(this);
        else if (same(wanted, Vst::IConnectionPoint_iid) && realConnection != nullptr)
            *obj = static_cast<IConnectionPoint*>(this);
        else if (same(wanted, Vst::IMidiMapping_iid) && realMidi != nullptr)
            *obj = static_cast<Vst::IMidiMapping*>(this);
        else if (same(wanted, Vst::IUnitInfo_iid) && realUnits != nullptr)
            *obj = static_cast<Vst::IUnitInfo*>(this);
        else if (same(wanted, Vst::ChannelContext::IInfoListener_iid) && realInfo != nullptr)
            *obj = static_cast<Vst::ChannelContext::IInfoListener*>(this);
#if NIMBRALE_HAS_REMAP_PARAM_ID
        else if (same(wanted, Vst::IRemapParamID_iid) && realRemap != nullptr)
            *obj = static_cast<Vst::IRemapParamID*>(this);
#endif
        else if (frameworksOwn(wanted))
            return real->queryInterface(wanted, obj); // the framework's component, at the connection
        if (*obj == nullptr)
            return kNoInterface;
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

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return real->initialize(context);
    }
    tresult PLUGIN_API terminate() override
    {
        nimbrale::TailNotice::controllerGone(this);
        return real->terminate();
    }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        return real->setComponentState(state);
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        return real->setState(state);
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        return real->getState(state);
    }
    int32 PLUGIN_API getParameterCount() override
    {
        return real->getParameterCount();
    }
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
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        return real->createView(name);
    }

    // IEditController2
    tresult PLUGIN_API setKnobMode(Vst::KnobMode mode) override
    {
        return real2->setKnobMode(mode);
    }
    tresult PLUGIN_API openHelp(TBool onlyCheck) override
    {
        return real2->openHelp(onlyCheck);
    }
    tresult PLUGIN_API openAboutBox(TBool onlyCheck) override
    {
        return real2->openAboutBox(onlyCheck);
    }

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
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        return realConnection->notify(message);
    }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(int32 bus, int16 channel, Vst::CtrlNumber number,
                                                   Vst::ParamID& id) override
    {
        return realMidi->getMidiControllerAssignment(bus, channel, number, id);
    }

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override
    {
        return realUnits->getUnitCount();
    }
    tresult PLUGIN_API getUnitInfo(int32 index, Vst::UnitInfo& info) override
    {
        return realUnits->getUnitInfo(index, info);
    }
    int32 PLUGIN_API getProgramListCount() override
    {
        return realUnits->getProgramListCount();
    }
    tresult PLUGIN_API getProgramListInfo(int32 index, Vst::ProgramListInfo& info) override
    {
        return realUnits->getProgramListInfo(index, info);
    }
    tresult PLUGIN_API getProgramName(Vst::ProgramListID list, int32 index, Vst::String128 name) override
    {
        return realUnits->getProgramName(list, index, name);
    }
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID list, int32 index, Vst::CString attribute,
                                      Vst::String128 value) override
    {
        return realUnits->getProgramInfo(list, index, attribute, value);
    }
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID list, int32 index) override
    {
        return realUnits->hasProgramPitchNames(list, index);
    }
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID list, int32 index, int16 pitch,
                                           Vst::String128 name) override
    {
        return realUnits->getProgramPitchName(list, index, pitch, name);
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override
    {
        return realUnits->getSelectedUnit();
    }
    tresult PLUGIN_API selectUnit(Vst::UnitID unit) override
    {
        return realUnits->selectUnit(unit);
    }
    tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection direction, int32 bus,
                                    int32 channel, Vst::UnitID& unit) override
    {
        return realUnits->getUnitByBus(type, direction, bus, channel, unit);
    }
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnit, int32 index, IBStream* data) override
    {
        return realUnits->setUnitProgramData(listOrUnit, index, data);
    }

    // IInfoListener
    tresult PLUGIN_API setChannelContextInfos(Vst::IAttributeList* list) override
    {
        return realInfo->setChannelContextInfos(list);
    }

#if NIMBRALE_HAS_REMAP_PARAM_ID
    // IRemapParamID
    tresult PLUGIN_API getCompatibleParamID(const TUID plugin, Vst::ParamID oldId,
                                            Vst::ParamID& newId) override
    {
        return realRemap->getCompatibleParamID(plugin, oldId, newId);
    }
#endif

private:
    ~ControllerWrapper()
    {
        nimbrale::TailNotice::controllerGone(this);
        for (FUnknown* each : std::initializer_list<FUnknown*> {
                 realConnection, real2, realMidi, realUnits, realInfo
#if NIMBRALE_HAS_REMAP_PARAM_ID
                     ,
                     realRemap
#endif
             })
            if (each != nullptr)
                each->release();
        real->release();
    }

    IEditController* real;
    IConnectionPoint* realConnection;
    Vst::IEditController2* real2;
    Vst::IMidiMapping* realMidi;
    Vst::IUnitInfo* realUnits;
    Vst::ChannelContext::IInfoListener* realInfo;
#if NIMBRALE_HAS_REMAP_PARAM_ID
    Vst::IRemapParamID* realRemap;
#endif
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
        auto* wrapper = new ControllerWrapper(static_cast<IEditController*>(made));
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
