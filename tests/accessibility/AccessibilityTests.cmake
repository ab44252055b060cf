# The editor's accessibility tree, keys and speech: the editor on a desktop window, on Linux under
# a virtual display and on Windows under Wine (whose handlers are what UI Automation reads).
add_executable(nimbrale_accessibility_tests "${CMAKE_CURRENT_LIST_DIR}/AccessibilityTest.cpp")
nimbrale_use_shared_code(nimbrale_accessibility_tests)
nimbrale_strict_sources("${CMAKE_CURRENT_LIST_DIR}/AccessibilityTest.cpp")
target_link_libraries(nimbrale_accessibility_tests PRIVATE GTest::gtest nimbrale_test_support)
if(WIN32)
    target_link_options(nimbrale_accessibility_tests PRIVATE -static)
    # The emulator (cmake/wine-run) gives the program a virtual display of its own.
    add_test(NAME accessibility_under_wine COMMAND nimbrale_accessibility_tests)
    set_tests_properties(accessibility_under_wine PROPERTIES LABELS host TIMEOUT 300)
else()
    find_package(X11 REQUIRED)
    target_link_libraries(nimbrale_accessibility_tests PRIVATE Threads::Threads X11::X11)
    add_test(NAME accessibility_on_a_desktop
        COMMAND xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$<TARGET_FILE:nimbrale_accessibility_tests>")
    set_tests_properties(accessibility_on_a_desktop PROPERTIES LABELS unit TIMEOUT 300)
endif()
