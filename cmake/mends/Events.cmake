# --- juce_MessageManager.cpp (7.0.5; the framework's 33e81616ad, after 7.0.5, rewrote the lock):
# a thread that gains the message manager's lock may return, and destroy its lock, while the
# message thread is still inside the lock's callback signalling it: the message thread then
# writes into freed memory (seen as a hang of every thread, instances taken down on several
# threads under ThreadSanitizer). The thread that gained the lock waits for the callback to end
# (it holds the message's own critical section throughout) before it returns.
set(mend_mmlock_old [==[        if (lockGained.get() != 0)
        {
            mm->threadWithLock = Thread::getCurrentThreadId();
            return true;
        }]==])
set(mend_mmlock_new [==[        if (lockGained.get() != 0)
        {
            {
                const ScopedLock callbackEnded (blockingMessage->ownerCriticalSection);
            }

            mm->threadWithLock = Thread::getCurrentThreadId();
            return true;
        }]==])

# nimbrale_mend_events(TARGET): compiles TARGET's juce_events module from a mended copy where the
# mend applies (the module's source, its includes pointed back into the framework, but the mended
# file).
function(nimbrale_mend_events target)
    set(module "${JUCE_MODULES_DIR}/juce_events")
    nimbrale_mended_copy("${module}/messages/juce_MessageManager.cpp"
        "${NIMBRALE_MENDS_DIR}/juce_events/messages/juce_MessageManager.cpp" applied mend_mmlock_old mend_mmlock_new)
    if(NOT applied)
        return()
    endif()
    set(relative_old [==[#include "]==])
    set(relative_new "#include \"${module}/")
    set(manager_old "#include \"${module}/messages/juce_MessageManager.cpp\"")
    set(manager_new "#include \"${NIMBRALE_MENDS_DIR}/juce_events/messages/juce_MessageManager.cpp\"")
    nimbrale_mended_copy("${module}/juce_events.cpp" "${NIMBRALE_MENDS_DIR}/juce_events/juce_events.cpp" ignored
        relative_old relative_new manager_old manager_new)
    set_source_files_properties("${module}/juce_events.cpp" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${NIMBRALE_MENDS_DIR}/juce_events/juce_events.cpp")
    message(STATUS "Framework mends for ${target}: ${applied}")
endfunction()
