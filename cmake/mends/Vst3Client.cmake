# --- juce_VST3Common.h: the client (7.0.5) copies each input bus's channel mapping, a vector, in
# every process call: an allocation on the audio thread. Its later versions take a reference.
set(mend_mapping_old [==[const auto mapping = map[busIndex];]==])
set(mend_mapping_new [==[const auto& mapping = map[busIndex];]==])

# --- The VST3 client's edit controller listens to the bypass and program parameters that the
# client's processor object owns, and never stops: a host that terminates and releases the
# controller before the component (as the VST3 documents allow), then restores a state or
# changes the bypass, has the framework call into the freed controller. Each listener now stops
# listening when it goes, and the controller lets them go when it is terminated, while the
# parameters are still there. (The framework's later versions still have the fault.)
set(mend_listener_old [==[            jassert (parameterIndex >= 0);
            parameter.addListener (this);
        }
]==])
set(mend_listener_new [==[            jassert (parameterIndex >= 0);
            parameter.addListener (this);
            listenedTo = &parameter;
        }

        ~OwnedParameterListener() override
        {
            listenedTo->removeListener (this);
        }

        AudioProcessorParameter* listenedTo = nullptr;
]==])
set(mend_terminate_old [==[            pluginInstance->removeListener (this);

        audioProcessor = nullptr;

        return EditController::terminate();]==])
set(mend_terminate_new [==[            pluginInstance->removeListener (this);

        ownedParameterListeners.clear();
        audioProcessor = nullptr;

        return EditController::terminate();]==])

# --- From the framework's 7.0.9 (3edb072758, "Avoid returning real editor size until onSize has
# been called"): once the editor asks its host for another size, the view keeps reporting the size
# it last reported until the host calls onSize. A host that asks getSize between the two (as some
# do inside resizeView) would otherwise take the new size as its own decision and resize again.
set(mend_removed_old [==[                component = nullptr;
            }

           #if JUCE_LINUX || JUCE_BSD
            eventHandler->unregisterHandlerForFrame (plugFrame);]==])
set(mend_removed_new [==[                component = nullptr;
                lastReportedSize.reset();
            }

           #if JUCE_LINUX || JUCE_BSD
            eventHandler->unregisterHandlerForFrame (plugFrame);]==])
set(mend_onsize_old [==[        tresult PLUGIN_API onSize (ViewRect* newSize) override
        {
            if (newSize != nullptr)
            {
                rect = convertFromHostBounds (*newSize);
]==])
set(mend_onsize_new [==[        tresult PLUGIN_API onSize (ViewRect* newSize) override
        {
            if (newSize != nullptr)
            {
                lastReportedSize.reset();
                rect = convertFromHostBounds (*newSize);
]==])
set(mend_getsize_old [==[            if (size != nullptr && component != nullptr)
            {
                auto editorBounds = component->getSizeToContainChild();

                *size = convertToHostBounds ({ 0, 0, editorBounds.getWidth(), editorBounds.getHeight() });
                return kResultTrue;
            }

            return kResultFalse;]==])
set(mend_getsize_new [==[            if (size == nullptr || component == nullptr)
                return kResultFalse;

            const auto editorBounds = component->getSizeToContainChild();
            const auto sizeToReport = lastReportedSize.has_value()
                                    ? *lastReportedSize
                                    : convertToHostBounds ({ 0, 0, editorBounds.getWidth(), editorBounds.getHeight() });

            lastReportedSize = *size = sizeToReport;
            return kResultTrue;]==])
set(mend_member_old [==[        VSTComSmartPtr<JuceVST3EditController> owner;
        AudioProcessor& pluginInstance;
]==])
set(mend_member_new [==[        VSTComSmartPtr<JuceVST3EditController> owner;
        AudioProcessor& pluginInstance;
        std::optional<ViewRect> lastReportedSize;
]==])

# --- A host may process more samples in one call than it set up as its largest block (FL Studio
# does, against the VST3 documents): the client (to 8.x) copies them into scratch buffers of the
# set-up size and writes past their end. Such a call is processed in pieces of at most that size
# (no allocation), each through the client's own path.
set(mend_pieces_call_old [==[            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);]==])
set(mend_pieces_call_new [==[            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudioInPieces<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudioInPieces<double> (data);]==])
set(mend_pieces_body_old [==[    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {]==])
set(mend_pieces_body_new [==[    //==============================================================================
    template <typename FloatType>
    static bool offsetBuses (Vst::AudioBusBuffers* from, Steinberg::int32 count, Vst::AudioBusBuffers* to,
                             FloatType* (*pointers)[64], Steinberg::int32 offset)
    {
        if (count > 16 || (count > 0 && from == nullptr))
            return false;

        for (Steinberg::int32 bus = 0; bus < count; ++bus)
        {
            to[bus] = from[bus];
            auto* channels = getAudioBusPointer (detail::Tag<FloatType>{}, from[bus]);

            if (channels == nullptr)
                continue;

            if (from[bus].numChannels > 64)
                return false;

            for (Steinberg::int32 c = 0; c < from[bus].numChannels; ++c)
                pointers[bus][c] = channels[c] != nullptr ? channels[c] + offset : nullptr;

            getAudioBusPointer (detail::Tag<FloatType>{}, to[bus]) = pointers[bus];
        }

        return true;
    }

    template <typename FloatType>
    void processAudioInPieces (Vst::ProcessData& data)
    {
        const auto most = processSetup.maxSamplesPerBlock;

        if (most <= 0 || data.numSamples <= most)
        {
            processAudio<FloatType> (data);
            return;
        }

        Vst::AudioBusBuffers inputs[16], outputs[16];
        FloatType* inputPointers[16][64];
        FloatType* outputPointers[16][64];

        for (Steinberg::int32 done = 0; done < data.numSamples; done += most)
        {
            auto piece = data;
            piece.numSamples = jmin (most, data.numSamples - done);

            if (! offsetBuses<FloatType> (data.inputs, data.numInputs, inputs, inputPointers, done)
                || ! offsetBuses<FloatType> (data.outputs, data.numOutputs, outputs, outputPointers, done))
            {
                processAudio<FloatType> (data);
                return;
            }

            piece.inputs = data.numInputs > 0 ? inputs : nullptr;
            piece.outputs = data.numOutputs > 0 ? outputs : nullptr;
            processAudio<FloatType> (piece);

            for (Steinberg::int32 bus = 0; bus < data.numOutputs; ++bus)
                data.outputs[bus].silenceFlags = outputs[bus].silenceFlags;
        }
    }

    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {]==])

# --- After the framework's 7.0.6 (13d27987f4): FL Studio calls process and setActive at the same
# time, against the VST3 documents, and the client's buffers and the processor are prepared while
# a block runs through them. setActive and setupProcessing now hold an activation lock; process
# only tries it, and a block that meets a change of activation is silence: the audio thread never
# waits. Unlike the framework's own mend this holds in every host, as each may do the same.
set(mend_active_old [==[    tresult PLUGIN_API setActive (TBool state) override
    {
        const auto willBeActive = (state != 0);]==])
set(mend_active_new [==[    tresult PLUGIN_API setActive (TBool state) override
    {
        const ScopedLock activation (activationLock);
        const auto willBeActive = (state != 0);]==])
set(mend_setup_old [==[    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& newSetup) override
    {
        ScopedInSetupProcessingSetter inSetupProcessingSetter (juceVST3EditController);]==])
# A set-up with no usable largest block (0 or below, which the client would size its scratch
# buffers by) is served with a largest block of the plug-in's own choosing; longer calls are then
# processed in pieces of that size. The host's set-up is read, never written.
set(mend_setup_new [==[    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setupFromHost) override
    {
        const ScopedLock activation (activationLock);
        auto newSetup = setupFromHost;

        if (newSetup.maxSamplesPerBlock <= 0)
            newSetup.maxSamplesPerBlock = 1024;

        ScopedInSetupProcessingSetter inSetupProcessingSetter (juceVST3EditController);]==])
set(mend_process_old [==[    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;]==])
set(mend_process_new [==[    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const ScopedTryLock activation (activationLock);

        if (! activation.isLocked())
        {
            for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
                for (Steinberg::int32 c = 0; c < data.outputs[bus].numChannels; ++c)
                {
                    if (data.outputs[bus].channelBuffers32 != nullptr && data.outputs[bus].channelBuffers32[c] != nullptr)
                        FloatVectorOperations::clear (data.outputs[bus].channelBuffers32[c], data.numSamples);
                    else if (data.outputs[bus].channelBuffers64 != nullptr && data.outputs[bus].channelBuffers64[c] != nullptr)
                        FloatVectorOperations::clear (data.outputs[bus].channelBuffers64[c], data.numSamples);
                }

            return kResultOk;
        }

        if (pluginInstance == nullptr)
            return kResultFalse;]==])
set(mend_activation_member_old [==[    static const char* kJucePrivateDataIdentifier;]==])
set(mend_activation_member_new [==[    static const char* kJucePrivateDataIdentifier;
    CriticalSection activationLock;]==])

# The same for the client from 7.0.6, which takes a lock of its own in FL Studio alone: the
# activation lock takes its place in setActive and process, in every host.
set(mend_active8_old [==[    tresult PLUGIN_API setActive (TBool state) override
    {
        const FLStudioDIYSpecificationEnforcementLock lock (flStudioDIYSpecificationEnforcementMutex);
]==])
set(mend_active8_new [==[    tresult PLUGIN_API setActive (TBool state) override
    {
        const ScopedLock activation (activationLock);
]==])
set(mend_setup8_old [==[    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& newSetup) override
    {
        ScopedInSetupProcessingSetter inSetupProcessingSetter (juceVST3EditController.get());]==])
set(mend_setup8_new [==[    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setupFromHost) override
    {
        const ScopedLock activation (activationLock);
        auto newSetup = setupFromHost;

        if (newSetup.maxSamplesPerBlock <= 0)
            newSetup.maxSamplesPerBlock = 1024;

        ScopedInSetupProcessingSetter inSetupProcessingSetter (juceVST3EditController.get());]==])
set(mend_process8_old [==[    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const FLStudioDIYSpecificationEnforcementLock lock (flStudioDIYSpecificationEnforcementMutex);

        if (pluginInstance == nullptr)
            return kResultFalse;]==])
string(REPLACE [==[    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
]==] "" mend_process8_body "${mend_process_new}")
set(mend_process8_new "    tresult PLUGIN_API process (Vst::ProcessData& data) override\n    {\n${mend_process8_body}")
set(mend_activation_member8_old [==[    CriticalSection flStudioDIYSpecificationEnforcementMutex;]==])
set(mend_activation_member8_new [==[    CriticalSection flStudioDIYSpecificationEnforcementMutex;
    CriticalSection activationLock;]==])

# --- Linux: instances made and taken down on several threads at once race the framework's start
# and shut-down. Each instance holds the framework (a count of users: the last shuts it down, and
# the next starts it again) and the client's own message thread apart, so one thread's shut-down
# can run while another thread's instance starts: the message thread then serves a queue that is
# gone (a crash), or spins without a run loop while a destructor waits for it (a hang). The
# module's entry point keeps both, from the factory it hands out to that factory's last release
# (Source/host/Vst3EntryPoint.cpp), so no instance of a living factory meets a shut-down.
set(mend_keep_old [==[// The VST3 plugin entry point.
]==])
set(mend_keep_new [==[// The framework and the client's message thread, held by the module's entry point.
#if JUCE_LINUX || JUCE_BSD
namespace juce::detail {}
namespace nimbrale_kept
{
using namespace juce;
using namespace juce::detail; // where later clients keep their message thread
struct Framework
{
    ::nimbrale::SerialJuceInitialiser libraryInitialiser;
    SharedResourcePointer<MessageThread> messageThread;
};
} // namespace nimbrale_kept
extern "C" void* nimbraleClientKeepFramework();
extern "C" void* nimbraleClientKeepFramework() { return new nimbrale_kept::Framework(); }
extern "C" void nimbraleClientReleaseFramework (void*);
extern "C" void nimbraleClientReleaseFramework (void* kept) { delete static_cast<nimbrale_kept::Framework*> (kept); }
#endif

// The VST3 plugin entry point.
]==])

# --- Every user of the framework in the client starts and ends its use under one lock (the
# framework counts its users in a plain number): Source/host/SerialInitialiser.h, included first
# where this mend applies.
set(mend_serial_old [==[ScopedJuceInitialiser_GUI libraryInitialiser;]==])
set(mend_serial_new [==[::nimbrale::SerialJuceInitialiser libraryInitialiser;]==])

# nimbrale_mend_vst3_client(TARGET DEFINITIONS): compiles TARGET's VST3 client from mended copies
# where any mend applies, with the compile definitions DEFINITIONS (a list).
function(nimbrale_mend_vst3_client target definitions)
    set(modules "${JUCE_MODULES_DIR}")
    set(client "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    set(wrapper "${modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    # The shared VST3 code is in juce_audio_processors up to 8.0.10, in juce_audio_processors_headless
    # from 8.0.11; the mended copy takes the same place under the mends' folder, which is searched first.
    set(common_relative "juce_audio_processors/format_types/juce_VST3Common.h")
    if(NOT EXISTS "${modules}/${common_relative}")
        set(common_relative "juce_audio_processors_headless/format_types/juce_VST3Common.h")
    endif()
    set(common "${modules}/${common_relative}")

    nimbrale_mended_copy("${common}" "${NIMBRALE_MENDS_DIR}/${common_relative}" common_applied
        mend_mapping_old mend_mapping_new)
    if(common_applied)
        target_include_directories(${target} BEFORE PRIVATE "${NIMBRALE_MENDS_DIR}")
    endif()

    # The client's code is in VST3/juce_VST3_Wrapper.cpp up to 7.0.5, included by the client's
    # source through relative paths that the copy points back into the framework; from 7.0.6 it
    # is the client's source itself, whose includes name their modules.
    set(code "${client}")
    if(EXISTS "${wrapper}")
        set(code "${wrapper}")
    endif()
    # A mend of several pieces is made whole or not at all.
    file(READ "${code}" code_text)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${code}")
    set(pairs "")
    foreach(group IN ITEMS "listener;terminate" "removed;onsize;getsize;member" "pieces_call;pieces_body"
                        "active;setup;process;activation_member" "active8;setup8;process8;activation_member8" "keep" "serial")
        set(whole TRUE)
        foreach(piece IN LISTS group)
            string(FIND "${code_text}" "${mend_${piece}_old}" at)
            if(at EQUAL -1)
                set(whole FALSE)
            endif()
        endforeach()
        if(whole)
            foreach(piece IN LISTS group)
                list(APPEND pairs mend_${piece}_old mend_${piece}_new)
            endforeach()
        endif()
    endforeach()
    set(client_applied "")
    if(pairs AND EXISTS "${wrapper}")
        set(mend_relative_old [==[#include "../utility/]==])
        set(mend_relative_new [==[#include "juce_audio_plugin_client/utility/]==])
        nimbrale_mended_copy("${wrapper}" "${NIMBRALE_MENDS_DIR}/vst3-client/VST3/juce_VST3_Wrapper.cpp" client_applied
            ${pairs} mend_relative_old mend_relative_new)
        list(REMOVE_ITEM client_applied mend_relative_old)
        nimbrale_mended_copy("${client}" "${NIMBRALE_MENDS_DIR}/vst3-client/juce_audio_plugin_client_VST3.cpp" ignored)
    elseif(pairs)
        nimbrale_mended_copy("${client}" "${NIMBRALE_MENDS_DIR}/vst3-client/juce_audio_plugin_client_VST3.cpp" client_applied
            ${pairs})
    endif()

    if(client_applied)
        set(compiled "${NIMBRALE_MENDS_DIR}/vst3-client/juce_audio_plugin_client_VST3.cpp")
        set_source_files_properties("${client}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
        # On Apple the framework compiles the client's Objective-C++ file (from 7.0.6), which
        # includes the .cpp beside it: a copy of it beside the mended .cpp is compiled instead, as
        # Objective-C++, and the framework's own is not.
        set(objc "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.mm")
        if(APPLE AND EXISTS "${objc}")
            nimbrale_mended_copy("${objc}" "${NIMBRALE_MENDS_DIR}/vst3-client/juce_audio_plugin_client_VST3.mm" ignored)
            set_source_files_properties("${objc}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
            set_source_files_properties("${compiled}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
            target_sources(${target} PRIVATE "${compiled}")
            set(compiled "${NIMBRALE_MENDS_DIR}/vst3-client/juce_audio_plugin_client_VST3.mm")
        endif()
        target_sources(${target} PRIVATE "${compiled}")
        set_source_files_properties("${compiled}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_DEFINITIONS "${definitions}")
        if("mend_serial_old" IN_LIST client_applied)
            set_source_files_properties("${compiled}" TARGET_DIRECTORY ${target} PROPERTIES
                COMPILE_OPTIONS "-include;${PROJECT_SOURCE_DIR}/Source/host/SerialInitialiser.h")
        endif()
    else()
        set_source_files_properties("${client}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_DEFINITIONS "${definitions}")
    endif()
    message(STATUS "Framework mends for ${target}: ${common_applied} ${client_applied}")
endfunction()
