# The editor's cost in a Windows host's window, under Wine (bench/editor/wine-window.sh): a program
# of the tests' minimal host, the SDK's interface headers alone.
add_executable(nimbrale-editor-window "${CMAKE_CURRENT_LIST_DIR}/windows_host.cpp")
target_include_directories(nimbrale-editor-window PRIVATE "${NIMBRALE_VST3_SDK}" "${PROJECT_SOURCE_DIR}/Source"
    "${PROJECT_SOURCE_DIR}/tests/support")
nimbrale_strict_sources("${CMAKE_CURRENT_LIST_DIR}/windows_host.cpp")
add_dependencies(nimbrale-editor-window Nimbrale_VST3)
set_target_properties(nimbrale-editor-window PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
