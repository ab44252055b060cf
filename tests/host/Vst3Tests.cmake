# The VST3 build through a minimal host of the test's own (the SDK's interface headers, no
# framework), on Linux and on Windows: the module as a scanner reads it, and a changed tail that
# reaches the host in every order of set-up calls the format allows.
add_executable(nimbrale_vst3_tests "${CMAKE_CURRENT_LIST_DIR}/Vst3ModuleTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/Vst3OrderTest.cpp")
target_include_directories(nimbrale_vst3_tests PRIVATE "${NIMBRALE_VST3_SDK}" "${PROJECT_SOURCE_DIR}/Source"
    "${PROJECT_SOURCE_DIR}/tests/support")
target_compile_definitions(nimbrale_vst3_tests PRIVATE NIMBRALE_VST3_BINARY="$<TARGET_FILE:Nimbrale_VST3>")
target_link_libraries(nimbrale_vst3_tests PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS})
if(WIN32)
    # The editor as a screen reader receives it, through the framework's UI Automation provider.
    target_sources(nimbrale_vst3_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/UiaReaderTest.cpp")
    nimbrale_strict_sources("${CMAKE_CURRENT_LIST_DIR}/UiaReaderTest.cpp")
    target_link_libraries(nimbrale_vst3_tests PRIVATE version oleaut32 uuid)
endif()
nimbrale_strict_sources("${CMAKE_CURRENT_LIST_DIR}/Vst3ModuleTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/Vst3OrderTest.cpp")
add_dependencies(nimbrale_vst3_tests Nimbrale_VST3)
if(NOT WIN32 AND NOT APPLE)
    # The editor in a Linux host's X11 window.
    find_package(X11 REQUIRED)
    target_link_libraries(nimbrale_vst3_tests PRIVATE X11::X11 X11::Xtst)
endif()

# The module loaded and unloaded hundreds of times in one process, and instances made on several
# threads at once (a program of its own: it unloads the module, which the other tests keep).
add_executable(nimbrale_vst3_cycles "${CMAKE_CURRENT_LIST_DIR}/Vst3CyclesTest.cpp")
target_include_directories(nimbrale_vst3_cycles PRIVATE "${NIMBRALE_VST3_SDK}" "${PROJECT_SOURCE_DIR}/Source")
target_compile_definitions(nimbrale_vst3_cycles PRIVATE NIMBRALE_VST3_BINARY="$<TARGET_FILE:Nimbrale_VST3>")
target_link_libraries(nimbrale_vst3_cycles PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS})
nimbrale_strict_sources("${CMAKE_CURRENT_LIST_DIR}/Vst3CyclesTest.cpp")
add_dependencies(nimbrale_vst3_cycles Nimbrale_VST3)
