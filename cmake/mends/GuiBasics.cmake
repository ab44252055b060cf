# --- The framework's UI Automation provider on Windows (7.0.5, which the Windows build uses), as
# a screen reader meets it:
# - an announcement goes through the system's own speech voice, past the screen reader: it talks
#   over it, never reaches a braille display and cannot be stopped with the reader's keys. It now
#   goes to the reader as a UIA notification from the focused element (or the window's), where
#   Windows has them (10, 1709 and later); the speech voice only where it has not.
# - a component may be a live region (the property "accessibilityLiveSetting": 1 polite,
#   2 assertive): the provider says so, and each change of its value raises LiveRegionChanged.
# - a checkable element whose value changes raises the toggle state's change with the new state,
#   by whatever path it changed; the Toggle pattern no longer raises one itself with a state read
#   before an asynchronous toggle has happened.
# - a slider's LargeChange is the component's "accessibilityLargeChange" where it names one (the
#   framework gave the SmallChange for both).
set(mend_uia_wrapper_old [==[    BOOL clientsAreListening()
    {]==])
set(mend_uia_wrapper_new [==[    bool raiseNotificationEvent (IRawElementProviderSimple* provider, int kind, int processing, const String& text)
    {
        if (uiaRaiseNotificationEvent == nullptr || provider == nullptr)
            return false;

        auto* display = SysAllocString (text.toWideCharPointer());
        auto* activity = SysAllocString (L"announcement");
        const auto result = uiaRaiseNotificationEvent (provider, kind, processing, display, activity);
        SysFreeString (display);
        SysFreeString (activity);
        return SUCCEEDED (result);
    }

    BOOL clientsAreListening()
    {]==])
set(mend_uia_functions_old [==[    UiaDisconnectAllProvidersFunc              uiaDisconnectAllProviders              = getUiaFunction<UiaDisconnectAllProvidersFunc>              (uiaHandle, "UiaDisconnectAllProviders");]==])
set(mend_uia_functions_new [==[    UiaDisconnectAllProvidersFunc              uiaDisconnectAllProviders              = getUiaFunction<UiaDisconnectAllProvidersFunc>              (uiaHandle, "UiaDisconnectAllProviders");
    using UiaRaiseNotificationEventFunc = HRESULT (WINAPI*) (IRawElementProviderSimple*, int, int, BSTR, BSTR);
    UiaRaiseNotificationEventFunc uiaRaiseNotificationEvent = getUiaFunction<UiaRaiseNotificationEventFunc> (uiaHandle, "UiaRaiseNotificationEvent");]==])
set(mend_uia_announce_old [==[    if (! areAnyAccessibilityClientsActive())
        return;

    if (auto* sharedVoice = SpVoiceWrapper::getInstance())]==])
set(mend_uia_announce_new [==[    if (! areAnyAccessibilityClientsActive())
        return;

    if (auto* uiaWrapper = WindowsUIAWrapper::getInstanceWithoutCreating())
    {
        const AccessibilityHandler* from = currentlyFocusedHandler;

        for (int i = 0; from == nullptr && i < Desktop::getInstance().getNumComponents(); ++i)
            if (auto* window = Desktop::getInstance().getComponent (i))
                from = window->getAccessibilityHandler();

        if (from != nullptr && isHandlerValid (*from))
        {
            ComSmartPtr<IRawElementProviderSimple> provider;
            from->getNativeImplementation()->QueryInterface (IID_PPV_ARGS (provider.resetAndGetPointerAddress()));

            // NotificationKind_Other; NotificationProcessing_ImportantMostRecent, _MostRecent or
            // _CurrentThenMostRecent.
            const auto processing = priority == AnnouncementPriority::high ? 1 : (priority == AnnouncementPriority::medium ? 3 : 4);

            if (uiaWrapper->raiseNotificationEvent (provider, 4, processing, announcementString))
                return;
        }
    }

    if (auto* sharedVoice = SpVoiceWrapper::getInstance())]==])
set(mend_uia_changed_old [==[            sendAccessibilityPropertyChangedEvent (*this, propertyType, value);
        }

        return;
    }]==])
set(mend_uia_changed_new [==[            sendAccessibilityPropertyChangedEvent (*this, propertyType, value);
        }

        if (getCurrentState().isCheckable())
        {
            VARIANT toggled;
            VariantHelpers::setInt (getCurrentState().isChecked() ? ComTypes::ToggleState_On : ComTypes::ToggleState_Off, &toggled);
            sendAccessibilityPropertyChangedEvent (*this, UIA_ToggleToggleStatePropertyId, toggled);
        }

        if ((int) getComponent().getProperties().getWithDefault ("accessibilityLiveSetting", 0) != 0)
            sendAccessibilityAutomationEvent (*this, (EVENTID) 20024); // UIA_LiveRegionChangedEventId

        return;
    }]==])
set(mend_uia_live_old [==[            case UIA_AutomationIdPropertyId:
                VariantHelpers::setString (getAutomationId (accessibilityHandler), pRetVal);
                break;]==])
set(mend_uia_live_new [==[            case 30135: // UIA_LiveSettingPropertyId
                VariantHelpers::setInt ((int) accessibilityHandler.getComponent().getProperties().getWithDefault ("accessibilityLiveSetting", 0), pRetVal);
                break;
            case UIA_AutomationIdPropertyId:
                VariantHelpers::setString (getAutomationId (accessibilityHandler), pRetVal);
                break;]==])
set(mend_uia_toggle_old [==[        if (handler.getActions().invoke (AccessibilityActionType::toggle)
            || handler.getActions().invoke (AccessibilityActionType::press))
        {
            VARIANT newValue;
            VariantHelpers::setInt (getCurrentToggleState(), &newValue);

            sendAccessibilityPropertyChangedEvent (handler, UIA_ToggleToggleStatePropertyId, newValue);

            return S_OK;
        }]==])
set(mend_uia_toggle_new [==[        const auto before = getCurrentToggleState();

        if (handler.getActions().invoke (AccessibilityActionType::toggle)
            || handler.getActions().invoke (AccessibilityActionType::press))
        {
            // Told here only where the state has already changed; otherwise the element's value
            // change tells it once it has.
            if (getCurrentToggleState() != before)
            {
                VARIANT newValue;
                VariantHelpers::setInt (getCurrentToggleState(), &newValue);

                sendAccessibilityPropertyChangedEvent (handler, UIA_ToggleToggleStatePropertyId, newValue);
            }

            return S_OK;
        }]==])
set(mend_uia_large_old [==[    JUCE_COMRESULT get_LargeChange (double* pRetVal) override
    {
        return get_SmallChange (pRetVal);
    }]==])
set(mend_uia_large_new [==[    JUCE_COMRESULT get_LargeChange (double* pRetVal) override
    {
        const auto& properties = getHandler().getComponent().getProperties();

        if (properties.contains ("accessibilityLargeChange"))
            return withValueInterface (pRetVal, [&] (const AccessibilityValueInterface&)
            {
                return (double) properties["accessibilityLargeChange"];
            });

        return get_SmallChange (pRetVal);
    }]==])

# --- juce_win32_Windowing.cpp (7.0.5): a window's repaints wait for its monitor's vertical blank,
# told by a thread that waits on the monitor's DXGI output. Where that wait fails (Wine, whose
# WaitForVBlank is not implemented, and display adapters without one) the thread only sleeps, the
# repaints are never handed to Windows and the editor stops animating after its first paint. The
# blanks are now timed at 60 a second where the wait fails. From the framework's later versions
# (f46c72e854, fb670d209b): a blank is not posted while the last is still being handled, and a
# wait that returns at once (a display gone to sleep) is slowed to 1 ms.
set(mend_vblank_old [==[    void run() override
    {
        while (! threadShouldExit())
        {
            if (output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else
                Thread::sleep (1);
        }
    }

    void handleAsyncUpdate() override
    {
        for (auto& listener : listeners)
            listener.get().onVBlank();
    }]==])
set(mend_vblank_new [==[    void run() override
    {
        auto lastBlank = Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            if (output->WaitForVBlank() != S_OK)
            {
                const auto due = lastBlank + 1000.0 / 60.0;
                const auto now = Time::getMillisecondCounterHiRes();

                if (now < due)
                    wait (jmax (1, roundToInt (due - now)));
            }

            const auto now = Time::getMillisecondCounterHiRes();

            if (now - std::exchange (lastBlank, now) < 1.0)
                Thread::sleep (1);

            if (! blankPending.exchange (true))
                triggerAsyncUpdate();
        }
    }

    void handleAsyncUpdate() override
    {
        for (auto& listener : listeners)
            listener.get().onVBlank();

        blankPending = false;
    }

    std::atomic<bool> blankPending { false };]==])

# nimbrale_mend_gui_basics(TARGET): on Windows, compiles TARGET's juce_gui_basics module from a
# copy whose UI Automation files and windowing are the mended ones (the module's other includes
# pointed back into the framework).
function(nimbrale_mend_gui_basics target)
    if(NOT WIN32)
        return()
    endif()
    set(module "${JUCE_MODULES_DIR}/juce_gui_basics")
    set(native "native/accessibility")
    set(out "${NIMBRALE_MENDS_DIR}/juce_gui_basics")
    set(all_applied "")
    foreach(file_and_mends
            "juce_win32_WindowsUIAWrapper.h|mend_uia_wrapper_old;mend_uia_wrapper_new;mend_uia_functions_old;mend_uia_functions_new"
            "juce_win32_Accessibility.cpp|mend_uia_announce_old;mend_uia_announce_new;mend_uia_changed_old;mend_uia_changed_new"
            "juce_win32_AccessibilityElement.cpp|mend_uia_live_old;mend_uia_live_new"
            "juce_win32_UIAToggleProvider.h|mend_uia_toggle_old;mend_uia_toggle_new"
            "juce_win32_UIARangeValueProvider.h|mend_uia_large_old;mend_uia_large_new")
        string(REPLACE "|" ";" parts "${file_and_mends}")
        list(POP_FRONT parts file)
        nimbrale_mended_copy("${module}/${native}/${file}" "${out}/${native}/${file}" applied ${parts})
        list(APPEND all_applied ${applied})
    endforeach()
    nimbrale_mended_copy("${module}/native/juce_win32_Windowing.cpp" "${out}/native/juce_win32_Windowing.cpp" applied
        mend_vblank_old mend_vblank_new)
    list(APPEND all_applied ${applied})
    if(NOT all_applied)
        return()
    endif()
    # The providers' list and the module itself, their includes pointed at the framework but for
    # the mended files.
    set(relative_old [==[#include "]==])
    set(providers_new "#include \"${module}/${native}/")
    set(toggle_old "#include \"${module}/${native}/juce_win32_UIAToggleProvider.h\"")
    set(toggle_new "#include \"${out}/${native}/juce_win32_UIAToggleProvider.h\"")
    set(range_old "#include \"${module}/${native}/juce_win32_UIARangeValueProvider.h\"")
    set(range_new "#include \"${out}/${native}/juce_win32_UIARangeValueProvider.h\"")
    nimbrale_mended_copy("${module}/${native}/juce_win32_UIAProviders.h" "${out}/${native}/juce_win32_UIAProviders.h" ignored
        relative_old providers_new toggle_old toggle_new range_old range_new)
    set(module_new "#include \"${module}/")
    set(module_pairs relative_old module_new)
    foreach(file ${native}/juce_win32_WindowsUIAWrapper.h ${native}/juce_win32_UIAProviders.h
                 ${native}/juce_win32_AccessibilityElement.cpp ${native}/juce_win32_Accessibility.cpp
                 native/juce_win32_Windowing.cpp)
        set(${file}_old "#include \"${module}/${file}\"")
        set(${file}_new "#include \"${out}/${file}\"")
        list(APPEND module_pairs ${file}_old ${file}_new)
    endforeach()
    nimbrale_mended_copy("${module}/juce_gui_basics.cpp" "${out}/juce_gui_basics.cpp" ignored ${module_pairs})
    set_source_files_properties("${module}/juce_gui_basics.cpp" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${out}/juce_gui_basics.cpp")
    message(STATUS "Framework mends for ${target}'s windows and UI Automation: ${all_applied}")
endfunction()
