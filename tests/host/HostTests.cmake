# Loads the built plug-ins through JUCE's own hosts: VST3 on every system, LV2 on Linux. The
# hosting code is compiled here once, apart from the plug-in (a plug-in must not carry a plug-in
# host). The offline renderer's output of a test input is written first, by the fixture test
# renders_for_hosts; the Windows build uses the Linux build's renderer (NIMBRALE_LINUX_RENDER).
juce_add_console_app(nimbrale_host_tests PRODUCT_NAME "nimbrale_host_tests")
set(NIMBRALE_HOST_TEST_SOURCES "${CMAKE_CURRENT_LIST_DIR}/HostTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/HostMain.cpp")
target_sources(nimbrale_host_tests PRIVATE ${NIMBRALE_HOST_TEST_SOURCES})
if(WIN32)
    set(NIMBRALE_HOSTS_LV2 0)
else()
    set(NIMBRALE_HOSTS_LV2 1)
endif()
target_compile_definitions(nimbrale_host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=${NIMBRALE_HOSTS_LV2}
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    NIMBRALE_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Nimbrale_VST3>"
    NIMBRALE_HOST_RENDERS_DIR="${CMAKE_CURRENT_BINARY_DIR}/renders")
if(NOT WIN32)
    target_compile_definitions(nimbrale_host_tests PRIVATE
        NIMBRALE_LV2_DIR="$<TARGET_FILE_DIR:Nimbrale_LV2>" NIMBRALE_LV2_URI="${NIMBRALE_LV2_URI}")
    add_dependencies(nimbrale_host_tests Nimbrale_LV2)
endif()
target_link_libraries(nimbrale_host_tests PRIVATE
    juce::juce_audio_processors juce::juce_audio_formats GTest::gtest nimbrale_allocation_counter
    juce::juce_recommended_config_flags)
target_include_directories(nimbrale_host_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
nimbrale_link_system_codecs(nimbrale_host_tests)
nimbrale_strict_sources(${NIMBRALE_HOST_TEST_SOURCES})
add_dependencies(nimbrale_host_tests Nimbrale_VST3)

if(WIN32)
    set(NIMBRALE_LINUX_RENDER "${PROJECT_SOURCE_DIR}/build/bin/nimbrale-render" CACHE FILEPATH
        "The Linux build's offline renderer, whose output the Windows plug-in must equal")
    set(NIMBRALE_HOSTS_RENDER "${NIMBRALE_LINUX_RENDER}")
else()
    set(NIMBRALE_HOSTS_RENDER "$<TARGET_FILE:nimbrale-render>")
    add_dependencies(nimbrale_host_tests nimbrale-render)
endif()
add_test(NAME renders_for_hosts
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/renders_for_hosts.sh" "${NIMBRALE_HOSTS_RENDER}" "${CMAKE_CURRENT_BINARY_DIR}/renders")
set_tests_properties(renders_for_hosts PROPERTIES LABELS host FIXTURES_SETUP renders_for_hosts)
